/*
 * Does the arithmetic behind zooming, panning and hovering over the scope plot. A wheel event
 * becomes a zoom factor or a pan delta, and the view state applies either while keeping its range
 * inside the 0..1 window. For hovering, the pointer is clamped into the plot rectangle and its
 * horizontal fraction becomes beats, samples and milliseconds for the text lines. The box is sized
 * last, from the number of lines.
 */
#include "layers/aggregator/logic/ScopeReadout.h"

#include "layers/aggregator/logic/AggregatorLayout.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace lumenoid
{
void ScopeViewState::zoomBy (float factor, double anchor) noexcept
{
    if (! (factor > 0.0f))
        return;
    const float z = zoom;
    const double c = centre;
    const float z2 = std::clamp (factor * z, 1.0f, kMaxZoom);
    // From zoom 1 and centre 0.5, factor 2 at anchor 0.25 gives under 0.25 and centre 0.375: the
    // view 0.125..0.625 still has 0.25 a quarter of the way in.
    const double under = c - 0.5 / z + anchor / z; // window position under the anchor
    double c2 = under + (0.5 - anchor) / z2;
    // Near the window's ends staying inside wins over holding the anchor, so the point under the
    // pointer may shift there.
    if (z2 <= 1.0001f)
        c2 = 0.5;
    else
        c2 = std::clamp (c2, 0.5 / z2, 1.0 - 0.5 / z2);
    zoom = z2;
    centre = c2;
}

void ScopeViewState::panBy (double delta) noexcept
{
    // Dividing by zoom makes delta a fraction of the visible width, so a pan moves the picture
    // equally far at any zoom.
    if (zoom > 1.0001f && std::isfinite (delta))
        centre = std::clamp (centre + delta / zoom, 0.5 / zoom, 1.0 - 0.5 / zoom);
}

double scopeZoomAnchor (float x, float overlayWidth) noexcept
{
    constexpr auto insets = AggregatorLayout::kPlotInsets;
    const double w = (double) overlayWidth - insets.horizontal();
    if (! (w > 0.0))
        return 0.5;
    return std::clamp (((double) x - insets.left) / w, 0.0, 1.0);
}

ScopeWheelAction ScopeWheelAction::fromDeltas (double dx, double dy) noexcept
{
    ScopeWheelAction a;
    // Equal deltas count as a zoom.
    if (std::abs (dy) >= std::abs (dx))
    {
        if (std::abs (dy) > 0.0001)
        {
            a.kind = Kind::Zoom;
            // The exponential makes opposite scrolls cancel: 0.1 gives about 1.35 and -0.1 about
            // 0.74, whose product is 1.
            a.zoomFactor = (float) std::exp (3.0 * dy);
        }
    }
    else if (std::abs (dx) > 0.0001)
    {
        a.kind = Kind::Pan;
        a.panDelta = -1.5 * dx;
    }
    return a;
}

//==============================================================================
namespace
{
std::string fixed (double v, int decimals)
{
    char text[64];
    std::snprintf (text, sizeof (text), "%.*f", decimals, v);
    return text;
}

// Callers print the magnitude separately, so a tiny negative value shows as "-0.00", while zero
// takes the plus.
std::string sign (double v)
{
    return v >= 0.0 ? "+" : "-";
}
} // namespace

bool ScopeHoverReadout::timebaseReady (const ScopeTimebaseView& tb) noexcept
{
    return tb.hasTraces && tb.visibleBeats > 0.0 && tb.bpm > 0.0;
}

void ScopeHoverReadout::plotRect (const ScopeTimebaseView& tb, float width, float height, float& left, float& top,
                                  float& right, float& bottom) noexcept
{
    if (tb.plotValid)
    {
        left = tb.plotLeft;
        top = tb.plotTop;
        right = tb.plotRight;
        bottom = tb.plotBottom;
    }
    else
    {
        constexpr auto insets = AggregatorLayout::kPlotInsets;
        left = insets.left;
        top = insets.top;
        right = width - insets.right;
        bottom = height - insets.bottom;
    }
}

ScopeHoverReadout ScopeHoverReadout::build (const ScopeTimebaseView& tb, float px, float py, float width, float height)
{
    ScopeHoverReadout r;
    plotRect (tb, width, height, r.plotLeft, r.plotTop, r.plotRight, r.plotBottom);
    const float left = r.plotLeft, top = r.plotTop, right = r.plotRight, bottom = r.plotBottom;
    const float pw = right - left, ph = bottom - top;
    // Returning here leaves visible false but the plot rectangle filled in. It also protects the
    // clamps and divisions below, which need right above left and a bpm above 0.
    if (! timebaseReady (tb) || pw < 4.0f || ph < 4.0f)
        return r;
    r.visible = true;

    const float cx = std::clamp (px, left, right), cy = std::clamp (py, top, bottom);
    const double frac = std::clamp ((double) (cx - left) / pw, 0.0, 1.0);

    const double spb = 60.0 / tb.bpm;
    const double startBeat = tb.endBeat - tb.visibleBeats;
    const double hoverBeat = startBeat + tb.visibleBeats * frac;

    const long long sampleInWindow = std::llround ((double) tb.visibleSamples * frac);
    const double bpb = tb.beatsPerBar > 0.0 ? tb.beatsPerBar : 4.0;
    // Bars are counted from the anchor first, then shifted by the anchor's own bar number. With
    // anchor 8, 4 beats per bar and hoverBeat 13.5, barIndex is 1 and beatInBar 1.5, which reads
    // as bar 4, beat 2.50.
    const double barIndex = std::floor ((hoverBeat - tb.barAnchorBeat) / bpb);
    double beatInBar = (hoverBeat - tb.barAnchorBeat) - barIndex * bpb;
    if (beatInBar < 0.0)
        beatInBar += bpb;
    const double bar = std::floor (tb.barAnchorBeat / bpb + 0.000001) + barIndex + 1.0;
    const double beat = beatInBar + 1.0;

    const double nearestBeat = std::round (hoverBeat); // halves away from zero
    // Positive means the pointer is after the nearest beat: at 120 bpm, beat 5.1 is 0.1 * 0.5 s,
    // or +50 ms.
    const double gridSec = (hoverBeat - nearestBeat) * spb;
    const double gridMs = gridSec * 1000.0;
    const long long gridSamples = std::llround (tb.sampleRate * gridSec);
    const double timeMs = spb * tb.visibleBeats * frac * 1000.0;

    const bool overlay = tb.mode == 0;
    r.cursorX = (int) cx;
    r.cursorY = (int) cy;
    r.horizontalLine = overlay;

    r.lines.push_back ("\xce\x94 grid  " + sign (gridMs) + fixed (std::abs (gridMs), 2) + " ms  " + sign ((double) gridSamples)
                       + std::to_string (std::llabs (gridSamples)) + " smp");
    r.lines.push_back ("t  " + fixed (timeMs, 1) + " ms");
    r.lines.push_back ("bar " + fixed (bar, 0) + "  \xc2\xb7  beat " + fixed (beat, 2));
    r.lines.push_back ("smp  " + std::to_string (sampleInWindow));
    if (overlay)
    {
        // Full scale lies 0.45 of the plot height from the centre line, above or below: in a plot
        // 200 high, 45 from the centre is 0.5, or -6.0 dB.
        const double a = 0.45 * ph > 0.0 ? (top + 0.5 * ph - cy) / (0.45 * ph) : 0.0;
        const std::string level = std::abs (a) < 0.00001 ? "-inf" : fixed (std::max (20.0 * std::log10 (std::abs (a)), -120.0), 1);
        r.lines.push_back ("lvl  " + level + " dB");
    }

    r.boxH = 15.0f * (float) r.lines.size() + 12.0f;
    float x = cx + 14.0f, y = cy + 14.0f;
    // 198 is the box width of 184 plus the gap of 14, so the flipped box sits equally far left of
    // the pointer.
    if (x + r.boxW > right)
        x = cx - 198.0f;
    if (y + r.boxH > bottom)
        y = cy - 14.0f - r.boxH;
    // The left and top limits are applied last, so a box larger than the plot keeps its top left
    // corner inside.
    r.boxX = std::max (std::min (x, right - r.boxW), left);
    r.boxY = std::max (std::min (y, bottom - r.boxH), top);
    return r;
}
} // namespace lumenoid
