#include "layers/aggregator/logic/LayerScopeRenderer.h"

#include "layers/aggregator/logic/AggregatorLayout.h"

#include <algorithm>
#include <cmath>

namespace lumenoid
{
namespace
{
// Plot insets inside the scope area, in points.
constexpr PlotInsets kInsets = AggregatorLayout::kPlotInsets;

// Lane furniture colours.
constexpr float kLaneBoxR = 4.0f / 255.0f, kLaneBoxG = 8.0f / 255.0f, kLaneBoxB = 10.0f / 255.0f;
constexpr float kLaneLineR = 0.71f, kLaneLineG = 0.78f, kLaneLineB = 0.75f;
constexpr float kLaneBorderAlpha = 0.14f, kLaneCentreAlpha = 0.08f;
constexpr float kGreenR = 0.4f, kGreenG = 0.82f, kGreenB = 0.6f;
constexpr float kOverlayCentreAlpha = 0.1f;

// Grid lines slightly outside 0..1 are still drawn, at the edge.
constexpr float kGridTolerance = 0.001f;
constexpr float kMinAlpha = 0.001f;

// Vertical scale of a trace as a fraction of its lane (or plot) height, and the lane inset in points.
constexpr float kOverlayAmplitude = 0.45f, kLanesAmplitude = 0.32f;
constexpr float kLaneInset = 3.0f;

struct RibbonPass
{
    float halfWidth; // in points; the core's comes from the trace
    float opacity;
    bool additive;
};
constexpr RibbonPass kHalo { 3.5f, 0.04f, true };
constexpr RibbonPass kGlow { 1.6f, 0.14f, true };
constexpr float kCoreHalfWidth = 1.15f;

inline float snap (float v) noexcept { return std::floor (v) + 0.5f; }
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

void LayerScopeRenderer::addStrip (float r, float g, float b, float a, bool additive)
{
    const auto vertexCount = (std::int32_t) (ribbon.size() / 2);
    if (vertexCount < 4)
        return;
    alignVertices();
    const auto first = (std::int64_t) vertices.size();
    vertices.insert (vertices.end(), ribbon.begin(), ribbon.end());
    if (additive)
        items.push_back ({ first, vertexCount, r * a, g * a, b * a, 1.0f, true });
    else
        items.push_back ({ first, vertexCount, r, g, b, a, false });
}

bool LayerScopeRenderer::buildDrawList (float x, float y, float w, float h,
                                        const std::vector<Trace>& traces,
                                        const std::vector<GridLine>& gridLines,
                                        Mode mode, float scale)
{
    vertices.clear();
    items.clear();

    if (! (w >= 2.0f) || ! (h >= 2.0f) || (traces.empty() && gridLines.empty()))
        return false;

    const float s = scale > 0.0f ? scale : 1.0f;
    const bool lanes = mode != Mode::Overlay;

    const float left = x + kInsets.left * s;
    const float pw = w - kInsets.horizontal() * s;
    const float top = y + kInsets.top * s;
    const float ph = h - kInsets.vertical() * s;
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
            if (! (line.x >= -kGridTolerance && line.x <= 1.0f + kGridTolerance) || ! (line.alpha > kMinAlpha))
                continue;
            const float gx = snap (std::clamp (line.x, 0.0f, 1.0f) * pw + left);
            addQuad (gx - 0.5f, top, gx + 0.5f, top + span, kGreenR, kGreenG, kGreenB, line.alpha);
        }
    }

    //==============================================================================
    for (int j = 0; j < n && pw > 0.0f; ++j)
    {
        const auto& trace = traces[(size_t) j];
        if (trace.data == nullptr || trace.count < 2 || ! (trace.a >= kMinAlpha))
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
        points.resize ((size_t) m * 2);
        for (int k = 0; k < m; ++k)
        {
            const double p = (double) k * (double) (trace.count - 1) / (double) (m - 1);
            const int i0 = std::min ((int) p, trace.count - 1);
            const int i1 = std::min (i0 + 1, trace.count - 1);
            const float f = (float) (p - (double) i0);
            const float value = (1.0f - f) * trace.data[i0] + f * trace.data[i1];
            const float px = (float) k / (float) (m - 1) * pw + left;
            const float py = std::clamp (tj + hj * 0.5f - value * amp, yLow, yHigh);
            points[(size_t) k * 2] = px;
            points[(size_t) k * 2 + 1] = std::isnan (py) ? tj + hj * 0.5f : py;
        }

        const float coreHalf = kCoreHalfWidth * (trace.width > 0.0f ? trace.width : 1.0f) * s;
        const RibbonPass passes[] = { { kHalo.halfWidth * s, kHalo.opacity, true },
                                      { kGlow.halfWidth * s, kGlow.opacity, true },
                                      { coreHalf, 1.0f, false } };
        for (const auto& pass : passes)
        {
            ribbon.clear();
            const float hw = pass.halfWidth;
            for (int k = 0; k < m; ++k)
            {
                const int k0 = k == 0 ? 0 : (k == m - 1 ? m - 2 : k - 1);
                const int k1 = k == 0 ? 1 : (k == m - 1 ? m - 1 : k + 1);
                float dx = points[(size_t) k1 * 2] - points[(size_t) k0 * 2];
                float dy = points[(size_t) k1 * 2 + 1] - points[(size_t) k0 * 2 + 1];
                const float len = std::sqrt (dx * dx + dy * dy);
                if (len > 0.0001f)
                {
                    dx /= len;
                    dy /= len;
                }
                const float px = points[(size_t) k * 2], py = points[(size_t) k * 2 + 1];
                ribbon.push_back (px - dy * hw);
                ribbon.push_back (std::clamp (py + dx * hw, yLow, yHigh));
                ribbon.push_back (px + dy * hw);
                ribbon.push_back (std::clamp (py - dx * hw, yLow, yHigh));
            }
            addStrip (trace.r, trace.g, trace.b, trace.a * pass.opacity, pass.additive);
        }
    }

    return ! items.empty() && ! vertices.empty();
}
} // namespace lumenoid
