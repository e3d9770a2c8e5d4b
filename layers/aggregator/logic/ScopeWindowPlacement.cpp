/*
 * Maps a lane's newest samples onto the visible part of the scope window: fromView() turns zoom
 * and centre into a range of fractions, and place() intersects it with the stretch the samples
 * occupy.
 */
#include "layers/aggregator/logic/ScopeWindowPlacement.h"

#include <algorithm>
#include <cmath>

namespace lumenoid
{
ScopeWindowPlacement::Range ScopeWindowPlacement::Range::fromView (float zoom, double centre) noexcept
{
    const double z = (zoom >= 1.0f) ? (double) zoom : 1.0; // NaN and out-of-range zoom read as 1
    const double c = std::isnan (centre) ? 0.5 : centre;
    Range r;
    // Clamping at an edge narrows the range: zoom 2 at centre 0 shows 0 to 0.25.
    r.lo = std::clamp (c - 0.5 / z, 0.0, 1.0);
    r.hi = std::clamp (c + 0.5 / z, 0.0, 1.0);
    r.f = r.hi - r.lo;
    return r;
}

ScopeWindowPlacement ScopeWindowPlacement::place (std::int64_t W, std::int64_t n, const Range& r, bool spreadOverAllColumns) noexcept
{
    ScopeWindowPlacement p;
    if (W < 1 || n < 1)
        return p;
    n = std::min (n, W);

    const double w = (double) W;
    if (! (r.f * w > 0.0))
        return p;
    // With W = 1000, n = 400 and the full range, first is 600: skip 0, count 400, and
    // right-aligned they fill round(0.4 * 2048) = 819 columns from 1229.
    const double first = std::max ((double) (W - n), r.lo * w);
    if (! (r.hi * w > first))
        return p;

    p.skip = std::llround (first - (double) (W - n));
    const auto visible = std::llround (r.hi * w - first);
    p.count = visible < 0 ? 0 : std::min (std::max (n - std::max (p.skip, (std::int64_t) 0), (std::int64_t) 0), (std::int64_t) visible);

    if (spreadOverAllColumns)
    {
        p.firstColumn = 0;
        p.columnCount = kColumns;
    }
    else
    {
        const auto c = std::clamp (std::llround (std::clamp ((r.hi * w - first) / (r.f * w), 0.0, 1.0) * kColumns),
                                   0LL, (long long) kColumns);
        p.firstColumn = kColumns - (int) c;
        p.columnCount = (int) c;
    }
    p.valid = p.skip >= 0 && p.count > 0 && p.columnCount > 0;
    return p;
}
} // namespace lumenoid
