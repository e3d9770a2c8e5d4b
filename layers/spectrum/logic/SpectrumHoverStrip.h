#pragma once

#include "layers/common/logic/LayerPanelLayout.h"

namespace lumenoid
{
//==============================================================================
/** Where the hover readout's strip may write. The strip lies over the frame's title strip, whose
    caption (right) and "❄ frozen" badge (while frozen) must stay visible: the readout leaves
    those two boxes unpainted, so the frame's own pixels show there, and keeps its texts clear
    of them. Live, the readout row starts at x 12; frozen, to the right of the badge. The row
    ends before the caption, unless that leaves it narrower than kMinRowWidth (a narrow window):
    then the readout's values may run on over the caption, and the strip covers the caption only
    as far as they are drawn (captionCover); the hint and the track's name stay clear of it.
    The frame shows no caption where it would run into the frozen badge (captionDrawn).
    In the readout's own coordinates (the title strip's, scale 1). */
struct SpectrumHoverStripLayout
{
    static constexpr float kStripHeight = 36.0f;
    static constexpr float kInset = 12.0f; ///< the row's margins
    static constexpr float kGap = 6.0f;    ///< between a title box and the row
    static constexpr float kMinRowWidth = 180.0f;

    PanelRect strip;        ///< (0, 0, width, 36)
    PanelRect badge;        ///< the frame's "❄ frozen" box; empty while live
    PanelRect caption;      ///< the frame's caption box; empty when the frame shows no caption
    float rowLeft = kInset; ///< the readout's texts start here...
    float rowRight = 0;     ///< ...and stay left of here (rowRight >= rowLeft)
    float clearRight = 0;   ///< the hint and the name stay left of here: clear of the caption

    /** The layout of a strip `width` points wide, with or without the frozen badge. */
    static SpectrumHoverStripLayout forStrip (float width, bool frozen) noexcept;

    float rowWidth() const noexcept { return rowRight - rowLeft; }

    /** The part of the caption box the strip paints over when the readout's texts end at
        `textRight`: from the caption's left edge to kGap past the texts; empty when they end
        kGap or more before the caption, or when there is no caption. */
    PanelRect captionCover (float textRight) const noexcept;

    /** Whether the frame draws its caption into a strip `width` points wide: always while live;
        while frozen only when the caption's box clears the badge's by kGap. */
    static bool captionDrawn (float width, bool frozen) noexcept;

    /** The frame's title-strip boxes, as it draws them at scale 1 into a strip of that width. */
    static PanelRect badgeBox() noexcept { return { 140.0f, 11.0f, 90.0f, 14.0f }; }
    static PanelRect captionBox (float width) noexcept { return { width - 232.0f, 12.0f, 220.0f, 12.0f }; }
};
} // namespace lumenoid
