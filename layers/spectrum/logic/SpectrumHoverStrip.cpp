/*
 * Places the hover readout between the frame's title boxes. forStrip() sets the limits, asking
 * captionDrawn() whether a caption must be avoided; once the texts are measured, captionCover()
 * uses the stored caption box to say how much of it they overrun.
 */
#include "layers/spectrum/logic/SpectrumHoverStrip.h"

#include <algorithm>

namespace lumenoid
{
SpectrumHoverStripLayout SpectrumHoverStripLayout::forStrip (float width, bool frozen) noexcept
{
    SpectrumHoverStripLayout l;
    const float w = std::max (width, 0.0f);
    l.strip = { 0.0f, 0.0f, w, kStripHeight };

    if (frozen)
    {
        l.badge = badgeBox();
        l.rowLeft = l.badge.x + l.badge.width + kGap;
    }

    const auto caption = captionBox (w);
    const float beforeCaption = caption.x - kGap;
    // Live at width 480 the caption starts at 248, so the row runs 12 to 242. At 400 only 150
    // points would remain, so it runs on to 388 while clearRight stays at 162.
    l.rowRight = beforeCaption - l.rowLeft >= kMinRowWidth ? beforeCaption : w - kInset;
    l.rowRight = std::max (l.rowRight, l.rowLeft);
    l.clearRight = l.rowRight;
    if (captionDrawn (w, frozen))
    {
        l.caption = caption;
        l.clearRight = std::max (std::min (l.rowRight, beforeCaption), l.rowLeft);
    }
    return l;
}

PanelRect SpectrumHoverStripLayout::captionCover (float textRight) const noexcept
{
    if (caption.width <= 0.0f || textRight + kGap <= caption.x)
        return {};
    const float right = std::min (textRight + kGap, caption.x + caption.width);
    return { caption.x, caption.y, right - caption.x, caption.height };
}

bool SpectrumHoverStripLayout::captionDrawn (float width, bool frozen) noexcept
{
    if (! frozen)
        return true;
    const auto badge = badgeBox();
    return captionBox (width).x >= badge.x + badge.width + kGap;
}
} // namespace lumenoid
