#pragma once

#include <vector>

namespace lumenoid
{
/** A rectangle in JUCE desktop points: x right, y down from the top-left of the main screen. */
struct PlacementRect
{
    int x = 0, y = 0, w = 0, h = 0;

    bool intersects (const PlacementRect& o) const noexcept
    {
        return w > 0 && h > 0 && o.w > 0 && o.h > 0 && x < o.x + o.w && o.x < x + w && y < o.y + o.h && o.y < y + h;
    }
    bool operator== (const PlacementRect& o) const noexcept { return x == o.x && y == o.y && w == o.w && h == o.h; }
};

/** The rules by which a layer window opens from a saved content rectangle. */
struct PlacementRules
{
    int minWidth = 520;      ///< a saved width must be above this to be used ...
    int minHeight = 320;     ///< ... and a saved height above this
    int defaultWidth = 1100; ///< used when the saved width is not
    int defaultHeight = 720; ///< used when the saved height is not
};

/** Where a window opens, given its saved content rectangle and the user areas of the screens
    present (main screen first). Width and height are each taken when above the rule's minimum,
    else the default. The window is centred on the main screen when x or y is negative, or when
    the rectangle touches no present screen (a screen since unplugged); otherwise it opens at the
    saved origin. Without screens the main screen counts as (0, 0, 1440, 900). Pure logic. */
PlacementRect placeLayerWindow (const PlacementRect& saved,
                                const std::vector<PlacementRect>& screenUserAreas,
                                const PlacementRules& rules = {});
} // namespace lumenoid
