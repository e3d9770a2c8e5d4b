#pragma once

#include "layers/common/logic/Rects.h"
#include "ui/Look.h"
#include <cstdint>

namespace lumenoid
{
/** The 34-pixel header bar of the Cube and Vectorscope panels: its gradient box, the green dot
    and the title box (the 120 pixels at the right are left to the swatches). */
struct PanelHeaderLayout
{
    static constexpr int kBarHeight = 34;
    static constexpr std::uint32_t kTopColour = 0xff0a1110, kBottomColour = 0xff070d0c;
    static constexpr std::uint32_t kDotColour = Look::kGreen;
    static constexpr std::uint32_t kBodyColour = Look::kPanel;
    static constexpr float kTitleFontHeight = 11.0f;

    PanelRect bar;   ///< (0, 0, w, min (h, 34)), a vertical gradient top to bottom colour
    PanelRect dot;   ///< the ellipse's box
    PanelRect title; ///< centred-left, with an ellipsis; empty at widths of 148 or less
    PanelRect body;  ///< below the bar

    static PanelHeaderLayout forPanel (int width, int height) noexcept;
};

/** The five palette swatches at the right end of a row (the header bar): swatch i at
    (w - 98 + 21 i, (h - 14) / 2, 14, 14). */
PanelRect swatchBounds (int rowWidth, int rowHeight, int index) noexcept;

/** How one swatch button is painted in its own w x h box. */
struct SwatchLook
{
    PanelRect fill; ///< rounded, corner 4
    std::uint32_t fillColour = 0;
    bool outlined = false; ///< selected: an outline, corner 5, 1.5 px, in the swatch colour
    PanelRect outline;

    static SwatchLook forButton (int width, int height, std::uint32_t colour, bool selected) noexcept;
};

/** The Cube panel's children: the swatch row over the header, the viewport below it. */
struct CubePanelLayout
{
    PanelRect swatchRow, viewport;

    static CubePanelLayout forPanel (int width, int height) noexcept;
};
} // namespace lumenoid
