/*
 * Computes the panel's geometry and readout by plain arithmetic, keeping nothing between calls.
 * The panel size yields the swatch row, plot and readout boxes; the plot size yields the guide
 * circle, trail origin and label boxes; a correlation with a palette and a box yields the text,
 * colour and bars of the readout.
 */
#include "layers/vectorscope/logic/VectPanelLayout.h"

#include "layers/vectorscope/logic/VectorscopeGoniometerEngine.h"

#include <algorithm>
#include <cmath>

namespace lumenoid
{
namespace
{
constexpr int kBar = PanelHeaderLayout::kBarHeight;
constexpr int kReadoutGap = 10, kReadoutHeight = 88;
constexpr int kBelowPlot = 98; // readout and its gap
} // namespace

VectPanelLayout VectPanelLayout::forPanel (int w, int h) noexcept
{
    VectPanelLayout l;
    l.swatchRow = { 0, 0, (float) w, (float) kBar };
    const int avail = std::max (h - kBar, 0);
    const int a = avail - kBelowPlot;
    // The plot is the largest square that leaves room for the readout, but never under the minimum
    // side. For 560 x 640 with a 34 pixel bar, a is 640 - 34 - 98 = 508, which is also the side.
    const int side = std::max (std::min (a, w), VectPlotGeometry::kMinSide);
    int plotY = kBar;
    // At a height of 150, a is 18 and the side is raised to 32; 32 + 132 exceeds 150, so the plot
    // starts at 34 + (18 - 32) / 2 = 27.
    if (side + 132 > avail + kBar) // too low for the plot and the readout: centre what fits
        plotY = kBar + (a - side) / 2;
    const int plotX = w / 2 - side / 2;
    l.plot = { (float) plotX, (float) plotY, (float) side, (float) side };
    l.readout = { (float) plotX, (float) (plotY + side + kReadoutGap), (float) side, (float) kReadoutHeight };
    return l;
}

VectPlotGeometry VectPlotGeometry::forPlot (int w, int h) noexcept
{
    VectPlotGeometry g;
    g.side = std::min (w, h);
    g.cx = (float) (w / 2);
    g.cy = (float) (h / 2);
    g.radius = 0.4f * (float) g.side;
    // Both halves are cut to integers separately, which keeps the trail on whole pixels and
    // matches the way cx and cy are cut.
    g.trailX = (float) (w / 2 - g.side / 2);
    g.trailY = (float) (h / 2 - g.side / 2);
    // A 508 pixel plot has R = 203.2, and 0.07 R = 14.2 is limited to 12.
    g.labelFontHeight = std::clamp (0.07f * g.radius, 10.0f, 12.0f);

    const float R = g.radius, cx = g.cx, cy = g.cy;
    const auto box = [] (float x, float y, float bw, float bh) { return PanelRect { std::trunc (x), std::trunc (y), bw, bh }; };
    g.mid = box (cx - 8.0f, cy - R - 14.0f, 16.0f, 14.0f);
    g.plusSide = box (cx - R - 34.0f, cy + 4.0f, 28.0f, 14.0f);
    g.minusSide = box (cx + R + 6.0f, cy + 4.0f, 28.0f, 14.0f);
    g.left = box (cx - 0.78f * R - 12.0f, cy - 0.78f * R - 4.0f, 16.0f, 14.0f);
    g.right = box (cx + 0.78f * R + 4.0f, cy - 0.78f * R - 4.0f, 16.0f, 14.0f);
    return g;
}

VectReadout VectReadout::forCorrelation (float c, const VectPalette& palette, PanelRect box)
{
    VectReadout r;
    // Everything below follows the value as shown, so the badge never contradicts the number.
    const int hundredths = shownCorrelationHundredths (c);
    const float shown = (float) hundredths / 100.0f;
    // Testing the rounded number means 0.199, shown as +0.20, already counts as mono-safe.
    if (hundredths < 0)
    {
        r.badge = juce::CharPointer_UTF8 ("\xe2\x9a\xa0 PHASE \xe2\x80\x94 cancels in mono");
        r.colour = palette.antiPhase;
    }
    else if (hundredths < 20)
    {
        r.badge = juce::CharPointer_UTF8 ("watch \xe2\x80\x94 narrowing");
        r.colour = kWatchColour;
    }
    else
    {
        r.badge = juce::CharPointer_UTF8 ("mono-safe \xe2\x9c\x93");
        r.colour = palette.trace;
    }
    const int magnitude = std::abs (hundredths);
    // The sign is written apart from the digits because -5 / 100 is 0 in integers and would lose
    // it; -5 becomes "-0.05".
    r.value = juce::String (hundredths < 0 ? "-" : "+") + juce::String (magnitude / 100) + "."
              + juce::String (magnitude % 100).paddedLeft ('0', 2);

    const float x = box.x, y = box.y, W = box.width, H = box.height;
    r.drawn = W > 0 && H > 0;
    if (! r.drawn)
        return r;

    // Rows take their height from the top down, each limited to what is left, so a low box loses
    // the badge first. A height of 30 gives 18 to the header, 8 to the bar, 4 to the gap and
    // nothing to the scale or badge.
    const float rowH = std::min (H, 18.0f);
    r.header = { x, y, W, rowH };

    const float rest = H - rowH;
    const float barH = std::min (rest, 8.0f);
    const float trackH = std::max (barH - 2.0f, 0.0f);
    const float trackY = y + rowH + 1.0f;
    const float Wp = std::max (W, 0.0f);
    r.track = { x, trackY, Wp, trackH };
    const float centreX = x + (float) ((int) Wp / 2);
    r.centreMark = { centreX, trackY - 2.0f, 1.0f, trackH + 4.0f };
    if (trackH > 0)
    {
        r.leftMark = { x, trackY, 1.0f, trackH };
        r.rightMark = { x + Wp, trackY, 1.0f, trackH };
    }
    // Full correlation fills half the track. With x = 26, W = 508 and -0.50 shown, the fill is 127
    // wide and runs from 153 to the centre at 280.
    const float fillW = std::abs (shown) * Wp / 2.0f;
    r.fill = { hundredths >= 0 ? centreX : centreX - fillW, trackY, fillW, trackH };

    const float gap = std::min (rest - barH, 4.0f);
    const float scaleH = std::min (rest - barH - gap, 12.0f);
    const float scaleY = y + rowH + barH + gap;
    r.scale = { x, scaleY, W, scaleH };

    const float left = rest - barH - gap - scaleH;
    const float gap2 = std::min (left, 6.0f);
    const float badgeH = std::min (left - gap2, 18.0f);
    r.badgeBox = { x, scaleY + scaleH + gap2, W, badgeH };
    return r;
}
} // namespace lumenoid
