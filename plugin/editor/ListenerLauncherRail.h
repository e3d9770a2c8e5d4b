#pragma once

#include "plugin/editor/ListenerLauncherTile.h"

#include <array>
#include <functional>

namespace lumenoid
{
/** The row of four launcher tiles at the foot of the editor (Aggregator, Spectrum, Vectorscope,
    Cube). It knows nothing of the windows: clicking tile i calls handler i. It paints nothing
    itself. [message thread] */
class ListenerLauncherRail : public juce::Component
{
public:
    static constexpr int kNumTiles = 4;
    static constexpr int kGap = 10;

    /** Builds the four tiles in kind order, visible, each forwarding its click to its handler. */
    ListenerLauncherRail();
    ~ListenerLauncherRail() override = default;

    /** Call after assigning the handlers: a tile is enabled, with the pointing-hand cursor,
        exactly when its handler is set; otherwise disabled with the default cursor. */
    void bindHandlers();

    /** The tile rectangles in a rail of this size: tile width (W - 30) / 4 truncated, gaps of
        10, every rounding remainder in the last tile; all clamped to the width there is. */
    static std::array<juce::Rectangle<int>, kNumTiles> tileBoundsFor (int width, int height);

    void resized() override;

    /** Index = the tile kind's value. Empty at construction; the owner fills them. */
    std::array<std::function<void()>, kNumTiles> handlers;

    std::array<ListenerLauncherTile, kNumTiles> tiles;

private:
    void forwardClicks();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ListenerLauncherRail)
};
} // namespace lumenoid
