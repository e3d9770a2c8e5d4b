/*
 * Turns a saved rectangle into the window's opening bounds: width and height are checked
 * separately against the rules, then the position is kept or centred on the first screen.
 */
#include "platform/WindowPlacement.h"

namespace lumenoid
{
PlacementRect placeLayerWindow (const PlacementRect& saved,
                                const std::vector<PlacementRect>& screenUserAreas,
                                const PlacementRules& rules)
{
    constexpr PlacementRect kNoScreen { 0, 0, 1440, 900 };
    const PlacementRect main = screenUserAreas.empty() ? kNoScreen : screenUserAreas.front();

    PlacementRect r;
    r.w = saved.w > rules.minWidth ? saved.w : rules.defaultWidth;
    r.h = saved.h > rules.minHeight ? saved.h : rules.defaultHeight;
    r.x = saved.x;
    r.y = saved.y;

    bool onAScreen = false;
    for (const auto& screen : screenUserAreas)
        onAScreen = onAScreen || r.intersects (screen);
    if (screenUserAreas.empty())
        onAScreen = r.intersects (main);

    if (saved.x < 0 || saved.y < 0 || ! onAScreen)
    {
        // Integer halves: a desktop point is the smallest unit JUCE places windows at.
        r.x = main.x + (main.w - r.w) / 2;
        // With no screens and a 1000 by 600 window, x is (1440 - 1000) / 2 = 220 and y is (900 -
        // 600) / 2 = 150.
        r.y = main.y + (main.h - r.h) / 2;
    }
    return r;
}
} // namespace lumenoid
