/*
 * Lays the launcher tiles out in a row and relays a tile's click to the handler with the same
 * index. The owner fills the handlers after construction and then calls bindHandlers(), which
 * matches the enabled state and cursor to them.
 */
#include "plugin/editor/ListenerLauncherRail.h"

#include "ui/Look.h"

namespace lumenoid
{
using Kind = ListenerLauncherTile::Kind;

ListenerLauncherRail::ListenerLauncherRail()
    : tiles { ListenerLauncherTile (Kind::Aggregator, juce::Colour (Look::kGreen)),
              ListenerLauncherTile (Kind::Spectrum, juce::Colour (Look::kIce)),
              ListenerLauncherTile (Kind::Vectorscope, juce::Colour (0xffb547ff)),
              ListenerLauncherTile (Kind::Cube, juce::Colour (0xffc08cff)) }
{
    for (auto& tile : tiles)
        addAndMakeVisible (tile);
    forwardClicks();
}

void ListenerLauncherRail::forwardClicks()
{
    for (size_t i = 0; i < tiles.size(); ++i)
        tiles[i].onClick = [this, i] {
            // The handler is looked up at click time, so one assigned later is used without new
            // wiring. The test matters because calling an empty std::function throws.
            if (handlers[i])
                handlers[i]();
        };
}

void ListenerLauncherRail::bindHandlers()
{
    for (size_t i = 0; i < tiles.size(); ++i)
    {
        const bool bound = static_cast<bool> (handlers[i]);
        tiles[i].setEnabled (bound);
        tiles[i].setMouseCursor (bound ? juce::MouseCursor::PointingHandCursor : juce::MouseCursor::NormalCursor);
    }
    forwardClicks();
}

std::array<juce::Rectangle<int>, ListenerLauncherRail::kNumTiles> ListenerLauncherRail::tileBoundsFor (int width, int height)
{
    // At width 400 this is (400 - 30) / 4 = 92: the first three tiles start at 0, 102 and 204, and
    // the last runs from 306 to 400, 94 wide. Below width 30 the result can be negative, hence the
    // clamp in the loop.
    const int tileWidth = (width - (kNumTiles - 1) * kGap) / kNumTiles;
    auto free = juce::Rectangle<int> (0, 0, std::max (width, 0), std::max (height, 0));

    std::array<juce::Rectangle<int>, kNumTiles> out;
    for (int i = 0; i < kNumTiles - 1; ++i)
    {
        out[(size_t) i] = free.removeFromLeft (std::max (tileWidth, 0));
        free.removeFromLeft (kGap);
    }
    out[kNumTiles - 1] = free;
    return out;
}

void ListenerLauncherRail::resized()
{
    const auto bounds = tileBoundsFor (getWidth(), getHeight());
    for (size_t i = 0; i < tiles.size(); ++i)
        tiles[i].setBounds (bounds[i]);
}
} // namespace lumenoid
