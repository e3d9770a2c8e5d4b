#include "layers/aggregator/logic/LayerScopeRenderer.h"

#include "layers/aggregator/logic/AggregatorLayout.h"

#include <algorithm>
#include <cmath>

namespace lumenoid
{
namespace
{
// Plot insets inside the scope area, in points.
constexpr PlotInsets kRendererInsets = AggregatorLayout::kPlotInsets;

// Lane furniture colours.
constexpr float kLaneBoxR = 4.0f / 255.0f, kLaneBoxG = 8.0f / 255.0f, kLaneBoxB = 10.0f / 255.0f;
constexpr float kLaneLineR = 0.71f, kLaneLineG = 0.78f, kLaneLineB = 0.75f;
constexpr float kLaneBorderAlpha = 0.14f, kLaneCentreAlpha = 0.08f;
constexpr float kGreenR = 0.4f, kGreenG = 0.82f, kGreenB = 0.6f;
constexpr float kOverlayCentreAlpha = 0.1f;

// Grid lines slightly outside 0..1 are still drawn, at the edge.
constexpr float kGridTolerance = 0.001f;
constexpr float kMinVisibleAlpha = 0.001f;

// Vertical scale of a trace as a fraction of its lane (or plot) height, and the lane inset in points.
constexpr float kOverlayAmplitude = 0.45f, kLanesAmplitude = 0.32f;
constexpr float kLaneInset = 3.0f;

// Half widths in points (the core's comes from the trace) and opacities of the ribbons.
struct RibbonPass
{
    float halfWidth;
    float opacity;
};
constexpr RibbonPass kHalo { 3.5f, 0.04f };
constexpr RibbonPass kGlow { 1.6f, 0.14f };
constexpr float kCoreHalfWidth = 1.15f;

inline float snap (float v) noexcept { return std::floor (v) + 0.5f; }

// GL rasterisers place vertices on a grid of 1/256 pixel before they decide which pixel centres a
// triangle covers; the columns are cut from the ribbons placed the same way.
constexpr float kSubpixels = 256.0f;
// (Adding 1.5 * 2^23 leaves no bits below the point: below 2^22 that rounds to the nearest integer,
// ties to even, as nearbyint does in the default rounding mode, without a library call.)
constexpr float kRoundingOffset = 12582912.0f, kExactlyRounded = 4194304.0f;
inline float roundToNearest (float v) noexcept
{
    const float magnitude = std::fabs (v);
    if (! (magnitude < kExactlyRounded))
        return std::nearbyint (v);
    return std::copysign ((magnitude + kRoundingOffset) - kRoundingOffset, v);
}
inline float toSubpixel (float v) noexcept { return roundToNearest (v * kSubpixels) / kSubpixels; }

// A column that a ribbon misses.
constexpr float kEmptyLo = 1.0e30f, kEmptyHi = -1.0e30f;

// The rows whose pixel centres (row + 0.5) lie in [lo, hi]: the first in the low 16 bits, the
// last in the high ones; first > last when there are none.
constexpr float kLastRow = 65534.0f;
inline std::uint32_t packRows (float lo, float hi) noexcept
{
    const float first = std::max (0.0f, std::ceil (lo - 0.5f));
    const float last = std::min (kLastRow, std::floor (hi - 0.5f));
    if (! (first <= last))
        return 0xffffu;
    return (std::uint32_t) first | ((std::uint32_t) last << 16);
}
// A channel of 0..1 in 8 bits as GL stores a colour in an RGBA8 target: clamped, then rounded to
// the nearest step (ties to even). (Adding 1.5 * 2^23 leaves no bits below the point.)
inline std::uint32_t toUnorm8 (float v) noexcept
{
    const float scaled = std::clamp (v, 0.0f, 1.0f) * 255.0f;
    return (std::uint32_t) ((scaled + kRoundingOffset) - kRoundingOffset);
}
} // namespace

void LayerScopeRenderer::alignVertices()
{
    while (vertices.size() % 4 != 0)
        vertices.push_back (0.0f);
}

void LayerScopeRenderer::addQuad (float x0, float y0, float x1, float y1, float r, float g, float b, float a)
{
    alignVertices();
    const auto first = (std::int64_t) vertices.size();
    const float quad[] = { x0, y0, x0, y1, x1, y0, x1, y1 };
    vertices.insert (vertices.end(), std::begin (quad), std::end (quad));
    // Background items are additive: the colour goes to the shader premultiplied.
    items.push_back ({ first, 4, r * a, g * a, b * a, 1.0f, true });
}

bool LayerScopeRenderer::buildDrawList (float x, float y, float w, float h,
                                        const std::vector<Trace>& traces,
                                        const std::vector<GridLine>& gridLines,
                                        Mode mode, float scale)
{
    vertices.clear();
    items.clear();
    columnTraces.clear();
    bands.clear();
    intervals.clear();
    rows.clear();
    pixelCount = 0;
    firstColumn = columnCount = 0;

    if (! (w >= 2.0f) || ! (h >= 2.0f) || (traces.empty() && gridLines.empty()))
        return false;

    const float s = scale > 0.0f ? scale : 1.0f;
    const bool lanes = mode != Mode::Overlay;

    const float left = x + kRendererInsets.left * s;
    const float pw = w - kRendererInsets.horizontal() * s;
    const float top = y + kRendererInsets.top * s;
    const float ph = h - kRendererInsets.vertical() * s;
    const float span = ph > 1.0f ? ph : 1.0f;

    const int n = (int) traces.size();
    const float lh = (lanes && n > 0) ? span / (float) n : 0.0f;

    //==============================================================================
    if (pw > 1.0f && ph > 1.0f)
    {
        if (lanes && n > 0)
        {
            const float xl = snap (left), xr = snap (left + pw);
            for (int j = 0; j < n; ++j)
            {
                const float yt = snap (top + (float) j * lh);
                const float yb = snap (top + (float) (j + 1) * lh);
                const float yc = snap (top + ((float) j + 0.5f) * lh);
                addQuad (xl, yt, xr, yb, kLaneBoxR, kLaneBoxG, kLaneBoxB, 1.0f);
                addQuad (xl, yt - 0.5f, xr, yt + 0.5f, kLaneLineR, kLaneLineG, kLaneLineB, kLaneBorderAlpha);
                addQuad (xl, yb - 0.5f, xr, yb + 0.5f, kLaneLineR, kLaneLineG, kLaneLineB, kLaneBorderAlpha);
                addQuad (xl - 0.5f, yt, xl + 0.5f, yb, kLaneLineR, kLaneLineG, kLaneLineB, kLaneBorderAlpha);
                addQuad (xr - 0.5f, yt, xr + 0.5f, yb, kLaneLineR, kLaneLineG, kLaneLineB, kLaneBorderAlpha);
                addQuad (xl, yc - 0.5f, xr, yc + 0.5f, kLaneLineR, kLaneLineG, kLaneLineB, kLaneCentreAlpha);
            }
        }
        else
        {
            const float yc = snap (top + span * 0.5f);
            addQuad (left, yc - 0.5f, left + pw, yc + 0.5f, kGreenR, kGreenG, kGreenB, kOverlayCentreAlpha);
        }

        for (const auto& line : gridLines)
        {
            // NaN positions or alphas fail these comparisons and are skipped too.
            if (! (line.x >= -kGridTolerance && line.x <= 1.0f + kGridTolerance) || ! (line.alpha > kMinVisibleAlpha))
                continue;
            const float gx = snap (std::clamp (line.x, 0.0f, 1.0f) * pw + left);
            addQuad (gx - 0.5f, top, gx + 0.5f, top + span, kGreenR, kGreenG, kGreenB, line.alpha);
        }
    }

    //==============================================================================
    // The columns a ribbon can reach: the plot widened by the widest half width, inside the area.
    float widest = std::max (kHalo.halfWidth, kGlow.halfWidth) * s;
    for (const auto& trace : traces)
        widest = std::max (widest, kCoreHalfWidth * (trace.width > 0.0f ? trace.width : 1.0f) * s);
    if (n > 0 && pw > 0.0f && std::isfinite (widest))
    {
        // (Starting on a multiple of 4: GPUs shade pixels in blocks, and the columns go in fours.)
        const float c0 = 4.0f * std::floor (std::max (std::floor (x), std::floor (left - widest) - 1.0f) / 4.0f);
        const float c1 = std::min (std::ceil (x + w), std::ceil (left + pw + widest) + 1.0f);
        // (An area beyond any drawable, millions of pixels off, draws no trace.)
        if (c1 > c0 && std::abs (c0) < 1.0e7f && std::abs (c1) < 1.0e7f)
        {
            firstColumn = (std::int32_t) c0;
            columnCount = (std::int32_t) (c1 - c0);
        }
    }

    if (columnCount > 0)
    {
        // Room for every trace's columns at once, so the lists grow to the largest frame (not beyond).
        const auto columns = (size_t) columnCount * (size_t) n;
        if (intervals.capacity() < columns * kIntervalFloats)
            intervals.reserve (columns * kIntervalFloats);
        if (rows.capacity() < columns * kRowWords)
            rows.reserve (columns * kRowWords);
    }
    for (int j = 0; j < n && columnCount > 0; ++j)
    {
        const auto& trace = traces[(size_t) j];
        if (trace.data == nullptr || trace.count < 2 || ! (trace.a >= kMinVisibleAlpha))
            continue;

        float tj = top, hj = span;
        if (lanes)
        {
            tj = top + (float) j * lh + kLaneInset * s;
            hj = std::max (1.0f, lh - 2.0f * kLaneInset * s);
        }
        const float gain = trace.gain > 0.0f ? trace.gain : 1.0f;
        const float amp = gain * (lanes ? kLanesAmplitude : kOverlayAmplitude) * hj;
        const float yLow = tj, yHigh = tj + hj;

        // Resample to at most kMaxTracePoints with linear interpolation; the end points are kept.
        const int m = std::min ((int) trace.count, kMaxTracePoints);
        points.resize ((size_t) m * 4); // x, y, then the unit direction along the trace

        for (int k = 0; k < m; ++k)
        {
            const double p = (double) k * (double) (trace.count - 1) / (double) (m - 1);
            const int i0 = std::min ((int) p, trace.count - 1);
            const int i1 = std::min (i0 + 1, trace.count - 1);
            const float f = (float) (p - (double) i0);
            const float value = (1.0f - f) * trace.data[i0] + f * trace.data[i1];
            const float px = (float) k / (float) (m - 1) * pw + left;
            const float py = std::clamp (tj + hj * 0.5f - value * amp, yLow, yHigh);
            points[(size_t) k * 4] = px;
            points[(size_t) k * 4 + 1] = std::isnan (py) ? tj + hj * 0.5f : py;
        }
        // The direction at each point: from its neighbour before to its neighbour after (the
        // first and last points look at their one neighbour).
        for (int k = 0; k < m; ++k)
        {
            const int k0 = k == 0 ? 0 : (k == m - 1 ? m - 2 : k - 1);
            const int k1 = k == 0 ? 1 : (k == m - 1 ? m - 1 : k + 1);
            float dx = points[(size_t) k1 * 4] - points[(size_t) k0 * 4];
            float dy = points[(size_t) k1 * 4 + 1] - points[(size_t) k0 * 4 + 1];
            const float len = std::sqrt (dx * dx + dy * dy);
            if (len > 0.0001f)
            {
                dx /= len;
                dy /= len;
            }
            points[(size_t) k * 4 + 2] = dx;
            points[(size_t) k * 4 + 3] = dy;
        }

        // A row of columns for this trace, every ribbon empty to begin with.
        const auto t = (std::int32_t) columnTraces.size();
        const auto rowFloats = (size_t) columnCount * kIntervalFloats;
        intervals.resize (intervals.size() + rowFloats);
        float* const row = intervals.data() + (size_t) t * rowFloats;
        for (size_t i = 0; i < rowFloats; i += 2)
        {
            row[i] = kEmptyLo;
            row[i + 1] = kEmptyHi;
        }

        const float coreHalf = kCoreHalfWidth * (trace.width > 0.0f ? trace.width : 1.0f) * s;
        const struct
        {
            float halfWidth;
            float* lo;
        } passes[] = { { kHalo.halfWidth * s, row + 2 * (int) Ribbon::Halo },
                       { kGlow.halfWidth * s, row + 2 * (int) Ribbon::Glow },
                       { coreHalf, row + 2 * (int) Ribbon::Core } };
        for (const auto& pass : passes)
        {
            // The ribbon as a triangle strip: a pair of vertices across the trace at every point.
            ribbon.resize ((size_t) m * 4);
            const float hw = pass.halfWidth;
            for (int k = 0; k < m; ++k)
            {
                const float* const point = points.data() + (size_t) k * 4;
                const float px = point[0], py = point[1], dx = point[2], dy = point[3];
                float* const pair = ribbon.data() + (size_t) k * 4;
                pair[0] = toSubpixel (px - dy * hw);
                pair[1] = toSubpixel (std::clamp (py + dx * hw, yLow, yHigh));
                pair[2] = toSubpixel (px + dy * hw);
                pair[3] = toSubpixel (std::clamp (py - dx * hw, yLow, yHigh));
            }
            coverColumns (pass.lo, pass.lo + 1);
        }

        // The rows the pixel centres of which the stretches hold: all three together, then each;
        // and the trace's extent.
        float minLo = kEmptyLo, maxHi = kEmptyHi;
        int firstCovered = -1, lastCovered = -1;
        rows.resize (rows.size() + (size_t) columnCount * kRowWords);
        std::uint32_t* const words = rows.data() + (size_t) t * (size_t) columnCount * kRowWords;
        for (int i = 0; i < columnCount; ++i)
        {
            const float* const r = row + (size_t) i * kIntervalFloats;
            const float anyLo = std::min ({ r[0], r[2], r[4] });
            const float anyHi = std::max ({ r[1], r[3], r[5] });
            if (anyLo <= anyHi)
            {
                minLo = std::min (minLo, anyLo);
                maxHi = std::max (maxHi, anyHi);
                firstCovered = firstCovered < 0 ? i : firstCovered;
                lastCovered = i;
            }
            std::uint32_t* const w = words + (size_t) i * kRowWords;
            w[0] = packRows (anyLo, anyHi);
            for (int k = 0; k < 3; ++k)
                w[k + 1] = packRows (r[2 * k], r[2 * k + 1]);
        }

        ColumnTrace paint;
        const float haloA = trace.a * kHalo.opacity, glowA = trace.a * kGlow.opacity;
        const float rgb[] = { trace.r, trace.g, trace.b };
        for (int c = 0; c < 3; ++c)
        {
            paint.halo[c] = rgb[c] * haloA;
            paint.glow[c] = rgb[c] * glowA;
            paint.core[c] = rgb[c];
        }
        paint.core[3] = trace.a;
        columnTraces.push_back (paint);

        // Lanes: a band per trace. Overlay: the traces share a band until it is full.
        if (firstCovered < 0)
            continue;
        const ColumnBand extent { (float) (firstColumn + firstCovered), std::floor (minLo),
                                  (float) (firstColumn + lastCovered + 1), std::ceil (maxHi), t, 1 };
        if (lanes || bands.empty() || bands.back().traceCount >= kMaxBandTraces)
        {
            bands.push_back (extent);
            continue;
        }
        auto& band = bands.back();
        band.x0 = std::min (band.x0, extent.x0);
        band.y0 = std::min (band.y0, extent.y0);
        band.x1 = std::max (band.x1, extent.x1);
        band.y1 = std::max (band.y1, extent.y1);
        band.traceCount = t + 1 - band.firstTrace;
    }

    // Every band's pixels in one go: the buffer is sized once per frame, and grows only to the
    // largest frame seen (not to twice it).
    std::size_t total = 0;
    for (auto& band : bands)
    {
        band.pixelOffset = (std::int64_t) total;
        total += bandPixelCount (band);
    }
    if (total > pixels.size())
    {
        // Their old pixels need no copying: a larger buffer starts empty.
        if (total > pixels.capacity())
        {
            pixels = {};
            pixels.reserve (total);
        }
        pixels.resize (total);
    }
    pixelCount = total;
    for (auto& band : bands)
        compositeBand (band);

    return ! items.empty() || ! bands.empty();
}

std::size_t LayerScopeRenderer::bandPixelCount (const ColumnBand& band) const noexcept
{
    const int from = (int) band.x0 - firstColumn, to = (int) band.x1 - firstColumn;
    const int height = (int) band.y1 - (int) band.y0;
    if (from < 0 || to > columnCount || from >= to || height <= 0 || band.traceCount < 1)
        return 0;
    return (std::size_t) (to - from) * (std::size_t) height;
}

namespace
{
using Composite = std::array<float, 4>; // premultiplied colour, then the transmittance

// What a trace's run of a ribbon does to a stretch it covers: halo and glow add (the fourth
// channel adds 0 to the transmittance), the core is blended over as dst * (1 - a) + rgb * a.
inline void addRibbon (Composite& v, const float* add) noexcept
{
    for (int c = 0; c < 4; ++c)
        v[(size_t) c] += add[c];
}
inline void blendCore (Composite& v, const LayerScopeRenderer::ColumnTrace& paint) noexcept
{
    const float a = paint.core[3], keep = 1.0f - a;
    const Composite over { paint.core[0] * a, paint.core[1] * a, paint.core[2] * a, 0.0f };
    for (int c = 0; c < 4; ++c)
        v[(size_t) c] = v[(size_t) c] * keep + over[(size_t) c];
}
inline std::uint32_t packComposite (const Composite& v) noexcept
{
    return toUnorm8 (v[0]) | toUnorm8 (v[1]) << 8 | toUnorm8 (v[2]) << 16 | toUnorm8 (1.0f - v[3]) << 24;
}
constexpr Composite kClearComposite { 0.0f, 0.0f, 0.0f, 1.0f };
} // namespace

void LayerScopeRenderer::compositeBand (ColumnBand& band)
{
    const int from = (int) band.x0 - firstColumn, to = (int) band.x1 - firstColumn;
    const int top = (int) band.y0, height = (int) band.y1 - top;
    if (bandPixelCount (band) == 0)
        return;
    if (band.traceCount == 1)
    {
        compositeSingleTrace (band);
        return;
    }
    breaks.resize ((size_t) height / 64 + 1);
    stretchOf.resize ((size_t) height + 1);
    stretchStart.resize ((size_t) height + 1);
    stretches.resize ((size_t) height);
    runs.resize ((size_t) band.traceCount * 3);

    const auto mark = [this] (int row) { breaks[(size_t) row / 64] |= std::uint64_t { 1 } << (row % 64); };
    std::uint32_t* out = pixels.data() + band.pixelOffset;
    for (int i = from; i < to; ++i, out += height)
    {
        // The halo, glow and core runs of each trace as rows of the band, [first, end); the column
        // splits into stretches at every row where one starts or ends.
        std::fill (breaks.begin(), breaks.end(), 0);
        mark (0);
        mark (height);
        for (int t = 0; t < band.traceCount; ++t)
        {
            const std::uint32_t* const words = rows.data() + ((size_t) (band.firstTrace + t) * (size_t) columnCount + (size_t) i) * kRowWords;
            for (int k = 0; k < 3; ++k)
            {
                const std::uint32_t word = words[k + 1];
                const int first = std::clamp ((int) (word & 0xffffu) - top, 0, height);
                const int end = std::clamp ((int) (word >> 16) + 1 - top, 0, height);
                auto& run = runs[(size_t) t * 3 + (size_t) k];
                run = { first, first };
                if (first < end)
                {
                    mark (first);
                    mark (end);
                    run[1] = end;
                }
            }
        }
        int count = 0;
        for (size_t w = 0; w < breaks.size(); ++w)
            for (auto bits = breaks[w]; bits != 0; bits &= bits - 1)
            {
                const int row = (int) (w * 64) + __builtin_ctzll (bits);
                stretchOf[(size_t) row] = count;
                stretchStart[(size_t) count++] = row;
            }
        const int numStretches = count - 1;
        std::fill (stretches.begin(), stretches.begin() + numStretches, kClearComposite);

        // Each trace in turn: halo and glow added, the core blended over.
        for (int t = 0; t < band.traceCount; ++t)
        {
            const auto& paint = columnTraces[(size_t) (band.firstTrace + t)];
            const auto* const run = runs.data() + (size_t) t * 3;
            for (int k = 0; k < 2; ++k)
                for (int j = stretchOf[(size_t) run[k][0]], last = stretchOf[(size_t) run[k][1]]; j < last; ++j)
                    addRibbon (stretches[(size_t) j], k == 0 ? paint.halo : paint.glow);
            for (int j = stretchOf[(size_t) run[2][0]], last = stretchOf[(size_t) run[2][1]]; j < last; ++j)
                blendCore (stretches[(size_t) j], paint);
        }

        for (int j = 0; j < numStretches; ++j)
            std::fill (out + stretchStart[(size_t) j], out + stretchStart[(size_t) j + 1], packComposite (stretches[(size_t) j]));
    }
}

void LayerScopeRenderer::compositeSingleTrace (const ColumnBand& band) noexcept
{
    // With one trace a stretch's composite depends only on which of the three ribbons cover it:
    // the eight composites are worked out once, exactly as a stretch of the general case is.
    const auto& paint = columnTraces[(size_t) band.firstTrace];
    std::uint32_t packed[8];
    for (int covered = 0; covered < 8; ++covered)
    {
        auto v = kClearComposite;
        if ((covered & 1) != 0)
            addRibbon (v, paint.halo);
        if ((covered & 2) != 0)
            addRibbon (v, paint.glow);
        if ((covered & 4) != 0)
            blendCore (v, paint);
        packed[covered] = packComposite (v);
    }

    const int from = (int) band.x0 - firstColumn, to = (int) band.x1 - firstColumn;
    const int top = (int) band.y0, height = (int) band.y1 - top;
    std::uint32_t* out = pixels.data() + band.pixelOffset;
    const std::uint32_t* words = rows.data() + ((size_t) band.firstTrace * (size_t) columnCount + (size_t) from) * kRowWords;
    for (int i = from; i < to; ++i, out += height, words += kRowWords)
    {
        // The column splits at the rows where a run starts or ends (an empty run's rows split
        // nothing that matters: both sides have the same cover); each stretch takes the composite
        // of the runs that cover its first row.
        int first[3], end[3], cuts[8];
        for (int k = 0; k < 3; ++k)
        {
            const std::uint32_t word = words[k + 1];
            first[k] = std::clamp ((int) (word & 0xffffu) - top, 0, height);
            end[k] = std::max (first[k], std::clamp ((int) (word >> 16) + 1 - top, 0, height));
            cuts[2 * k] = first[k];
            cuts[2 * k + 1] = end[k];
        }
        cuts[6] = 0;
        cuts[7] = height;
        // In order by a sorting network of eight, written out so that the rows stay in registers
        // and no branch is mispredicted.
        const auto order = [&cuts] (int a, int b) {
            const int low = std::min (cuts[a], cuts[b]);
            cuts[b] = std::max (cuts[a], cuts[b]);
            cuts[a] = low;
        };
        order (0, 2), order (1, 3), order (4, 6), order (5, 7);
        order (0, 4), order (1, 5), order (2, 6), order (3, 7);
        order (0, 1), order (2, 3), order (4, 5), order (6, 7);
        order (2, 4), order (3, 5);
        order (1, 4), order (3, 6);
        order (1, 2), order (3, 4), order (5, 6);
        const auto fillStretch = [&] (int row, int next) {
            if (row == next)
                return;
            int covered = 0;
            for (int k = 0; k < 3; ++k)
                covered |= (first[k] <= row && row < end[k]) ? 1 << k : 0;
            std::fill (out + row, out + next, packed[covered]);
        };
        fillStretch (cuts[0], cuts[1]);
        fillStretch (cuts[1], cuts[2]);
        fillStretch (cuts[2], cuts[3]);
        fillStretch (cuts[3], cuts[4]);
        fillStretch (cuts[4], cuts[5]);
        fillStretch (cuts[5], cuts[6]);
        fillStretch (cuts[6], cuts[7]);
    }
}

void LayerScopeRenderer::coverColumns (float* lo, float* hi) noexcept
{
    // A column's centre line meets the strip's triangles where it crosses their edges: the
    // pair edges (vertex i to i + 1) and the side edges (vertex i to i + 2). The stretch it
    // covers runs from the highest crossing to the lowest.
    const auto vertexCount = (int) (ribbon.size() / 2);
    const float* const v = ribbon.data();
    const int lastColumn = columnCount - 1;

    // Each vertex's first column whose centre lies at or right of it, and last at or left of it
    // (a vertex is an end of up to four edges).
    vertexColumns.resize ((size_t) vertexCount * 2);
    std::int32_t* const fromOf = vertexColumns.data();
    std::int32_t* const toOf = fromOf + vertexCount;
    for (int i = 0; i < vertexCount; ++i)
    {
        fromOf[i] = std::max (0, (int) std::ceil (v[i * 2] - 0.5f) - firstColumn);
        toOf[i] = std::min (lastColumn, (int) std::floor (v[i * 2] - 0.5f) - firstColumn);
    }

    for (int i = 0; i + 1 < vertexCount; ++i)
        for (int step = 1; step <= 2 && i + step < vertexCount; ++step)
        {
            int ia = i, ib = i + step;
            if (v[ib * 2] < v[ia * 2])
                std::swap (ia, ib);
            const int from = fromOf[ia], to = toOf[ib];
            if (from > to)
                continue;
            const float ax = v[ia * 2], ay = v[ia * 2 + 1];
            const float bx = v[ib * 2], by = v[ib * 2 + 1];
            if (bx > ax)
            {
                const float slope = (by - ay) / (bx - ax);
                const float yMin = std::min (ay, by), yMax = std::max (ay, by);
                for (int c = from; c <= to; ++c)
                {
                    const float y = std::clamp (ay + ((float) (firstColumn + c) + 0.5f - ax) * slope, yMin, yMax);
                    float& l = lo[(size_t) c * kIntervalFloats];
                    float& h = hi[(size_t) c * kIntervalFloats];
                    l = std::min (l, y);
                    h = std::max (h, y);
                }
            }
            else
            {
                // An upright edge on a column centre: the column meets all of it.
                for (int c = from; c <= to; ++c)
                {
                    float& l = lo[(size_t) c * kIntervalFloats];
                    float& h = hi[(size_t) c * kIntervalFloats];
                    l = std::min ({ l, ay, by });
                    h = std::max ({ h, ay, by });
                }
            }
        }
}

LayerScopeRenderer::Interval LayerScopeRenderer::getInterval (int trace, Ribbon which, int column) const noexcept
{
    const int i = column - firstColumn;
    if (trace < 0 || trace >= (int) columnTraces.size() || i < 0 || i >= columnCount)
        return {};
    const float* const at = intervals.data() + ((size_t) trace * (size_t) columnCount + (size_t) i) * kIntervalFloats + 2 * (size_t) which;
    return { at[0], at[1] };
}
} // namespace lumenoid
