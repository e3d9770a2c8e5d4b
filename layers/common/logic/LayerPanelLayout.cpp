/*
 * Works out the boxes and colours of the panel header, its swatches and the Cube panel from a
 * width and height alone. The functions keep no state, and the header and swatch positions must
 * agree on the strip reserved at the right.
 */
#include "layers/common/logic/LayerPanelLayout.h"

#include "layers/common/logic/ArgbColour.h"

#include <algorithm>

namespace lumenoid
{
namespace
{
constexpr int kSwatchArea = 120; // right end of the bar kept for the swatches
constexpr int kTitleLeft = 28;
} // namespace

PanelHeaderLayout PanelHeaderLayout::forPanel (int w, int h) noexcept
{
    PanelHeaderLayout l;
    // A panel lower than the bar shrinks the bar, so the body height ends at 0 and not below it.
    const int hh = std::min (h, kBarHeight);
    l.bar = { 0, 0, (float) w, (float) hh };
    l.dot = { 14.0f, (float) (hh / 2) - 3.5f, 7.0f, 7.0f };
    // At width 300 the title runs from 28 to 180; at 148 or less its width is 0.
    l.title = { (float) kTitleLeft, 0, (float) (std::max (w - kTitleLeft, kSwatchArea) - kSwatchArea), (float) hh };
    l.body = { 0, (float) hh, (float) w, (float) (h - hh) };
    return l;
}

PanelRect swatchBounds (int w, int h, int i) noexcept
{
    // Swatch 4 starts at w - 14 and so ends flush with the row.
    return { (float) (w - 98 + 21 * i), (float) ((h - 14) / 2), 14.0f, 14.0f };
}

SwatchLook SwatchLook::forButton (int w, int h, std::uint32_t colour, bool selected) noexcept
{
    SwatchLook s;
    s.fill = { 1.0f, 1.0f, (float) std::max (w - 2, 0), (float) std::max (h - 2, 0) };
    // An unselected swatch is dimmed to alpha 0x8c, as 0.55 * 255 rounds to 140.
    s.fillColour = argb::withAlpha (colour, selected ? 1.0f : 0.55f);
    s.outlined = selected;
    if (selected)
        s.outline = { s.fill.x - 1.5f, s.fill.y - 1.5f, s.fill.width + 3.0f, s.fill.height + 3.0f };
    return s;
}

CubePanelLayout CubePanelLayout::forPanel (int w, int h) noexcept
{
    return { { 0, 0, (float) w, (float) PanelHeaderLayout::kBarHeight },
             { 0, (float) PanelHeaderLayout::kBarHeight, (float) w, (float) (h - PanelHeaderLayout::kBarHeight) } };
}
} // namespace lumenoid
