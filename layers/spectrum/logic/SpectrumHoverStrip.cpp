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
    if (beforeCaption - l.rowLeft >= kMinRowWidth)
    {
        l.caption = caption;
        l.rowRight = beforeCaption;
    }
    else
    {
        l.rowRight = w - kInset;
    }
    l.rowRight = std::max (l.rowRight, l.rowLeft);
    return l;
}
} // namespace lumenoid
