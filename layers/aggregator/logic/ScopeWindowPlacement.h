#pragma once

#include <cstdint>

namespace lumenoid
{
/** Where a lane's newest samples land on the plot.

    The scope window holds W samples (positions 0..W-1, the newest at the right end); the view
    shows the part [lo * W, hi * W) of it, with f = hi - lo. A lane's n newest samples occupy the
    positions [W - n, W). place() works out which of those samples are visible and which display
    columns they fill. Pure value type; any thread. */
struct ScopeWindowPlacement
{
    static constexpr int kColumns = 2048;

    /** The visible part of the window for a view zoom z (1..4096) and centre c (0..1):
        lo = clamp(c - 0.5/z, 0, 1), hi = clamp(c + 0.5/z, 0, 1). A zoom that is not a number
        or below 1 counts as 1, a centre that is not a number as 0.5. */
    struct Range
    {
        double lo = 0, hi = 1, f = 1;

        static Range fromView (float zoom, double centre) noexcept;
    };

    bool valid = false;     ///< there is at least one visible sample and one column to fill
    std::int64_t skip = 0;  ///< samples of the n to skip before the first visible one
    std::int64_t count = 0; ///< visible samples N
    int firstColumn = 0;    ///< first display column filled
    int columnCount = 0;    ///< display columns filled (ending at kColumns - 1 when right-aligned)

    /** Places n samples in a window of W samples under the view range r. With `spreadOverAllColumns`
        the visible samples fill all kColumns columns (a lane locked to the bar anchor); otherwise
        they fill the right-hand share of the columns that matches their share of the visible span,
        at the true time scale. n above W counts as W; W or n below 1 gives nothing. */
    static ScopeWindowPlacement place (std::int64_t W, std::int64_t n, const Range& r, bool spreadOverAllColumns) noexcept;
};
} // namespace lumenoid
