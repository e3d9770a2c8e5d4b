#pragma once

#include "ui/Look.h"
#include "layers/common/logic/LayerPanelLayout.h"
#include "layers/vectorscope/logic/VectPalette.h"

#include <juce_core/juce_core.h>

#include <cstdint>

namespace lumenoid
{
/** The Vectorscope panel's boxes: the swatch row over the header, the square plot and the
    correlation readout under it (560 x 640 gives the plot (26, 34, 508, 508) and the readout
    (26, 552, 508, 88)). */
struct VectPanelLayout
{
    PanelRect swatchRow, plot, readout;

    static VectPanelLayout forPanel (int width, int height) noexcept;
};

/** Where the plot draws its guides, trail and labels, for a plot of w x h pixels. */
struct VectPlotGeometry
{
    static constexpr int kMinSide = 32; ///< smaller plots show only their background

    int side = 0;
    float cx = 0, cy = 0, radius = 0; ///< centre (integer halves) and R = 0.4 side
    float trailX = 0, trailY = 0;     ///< the trail image's top left, so its centre is the plot's
    float labelFontHeight = 10;       ///< bold, 0.07 R within 10..12
    // Label boxes, positions truncated to whole pixels.
    PanelRect mid;       ///< "M", centred
    PanelRect plusSide;  ///< "+S", left of the plot (the left channel's side), right-aligned
    PanelRect minusSide; ///< "−S", right of the plot, left-aligned
    PanelRect left;      ///< "L", upper left diagonal, centred
    PanelRect right;     ///< "R", upper right diagonal, left-aligned

    bool isDrawn() const noexcept { return side >= kMinSide; }

    static VectPlotGeometry forPlot (int width, int height) noexcept;
};

/** The correlation readout under the plot for a correlation c in a box (x, y, W, H). Text, badge,
    colour and fill follow c as shown with two decimals (shownCorrelationHundredths). */
struct VectReadout
{
    juce::String value;                        ///< c rounded to two decimals, "+" unless that is below 0 (never "-0.00")
    juce::String badge;                        ///< "⚠ PHASE — cancels in mono", "watch — narrowing" or "mono-safe ✓"
    std::uint32_t colour = 0;                  ///< the badge colour: value, fill and badge
    PanelRect header;                          ///< "CORRELATION" left-aligned, the value right-aligned, font 12
    PanelRect track;                           ///< rounded, corner 4, 0x0fffffff
    PanelRect centreMark, leftMark, rightMark; ///< 0x33ffffff; end marks empty when the track has no height
    PanelRect fill;                            ///< rounded, corner 4, from the centre toward the sign of the shown value
    PanelRect scale;                           ///< "-1", "0", "+1" at font 9
    PanelRect badgeBox;                        ///< the badge at font 9, with an ellipsis
    bool drawn = false;                        ///< false for a box without width or height

    static constexpr std::uint32_t kLabelColour = Look::withAlpha (Look::kMist, 0x80), kScaleColour = Look::withAlpha (Look::kMist, 0x52);
    static constexpr std::uint32_t kTrackColour = 0x0fffffff, kMarkColour = 0x33ffffff;
    static constexpr std::uint32_t kWatchColour = Look::kAmber;

    static VectReadout forCorrelation (float c, const VectPalette& palette, PanelRect box);
};
} // namespace lumenoid
