/*
 * Holds one constant table whose rows pair a window's tile and shortcut with plain function
 * pointers into its layer, so callers can drive a window without knowing the layer's type. Both
 * lookups scan that table and return a pointer into it, which callers must not delete. The Gate's
 * row asks and releases through getIfMade and closeIfOpen, while the other rows go through get()
 * even to ask whether a window is visible. Only The Gate has different calls for release and
 * releaseNow.
 */
#include "plugin/LumenoidWindows.h"

#include "layers/aggregator/view/LayerAggregator.h"
#include "layers/cube/LayerCube.h"
#include "layers/gate/GateLauncher.h"
#include "layers/spectrum/LayerSpectrum.h"
#include "layers/vectorscope/LayerVectorscope.h"
#include "plugin/editor/ListenerLauncherTile.h"

namespace lumenoid
{
namespace
{
using Action = EditorShortcuts::Action;
using Tile = ListenerLauncherTile::Kind;

void releaseGateNow()
{
    // A Gate that was never used is not made here.
    if (auto* gate = GateLauncher::getIfMade())
        gate->releaseNow();
}

// clang-format off
const std::array<LumenoidWindow, 5> windows { {
    { "The Gate", -1, Action::ToggleGate,
      [] (juce::Component* host) { GateLauncher::get().toggle (host); },
      [] { auto* gate = GateLauncher::getIfMade(); return gate != nullptr && gate->isOpen(); },
      [] { return false; }, // a Gate that cannot draw closes at once
      [] { GateLauncher::closeIfOpen(); },
      releaseGateNow },
    { "Aggregator", (int) Tile::Aggregator, Action::ToggleAggregator,
      [] (juce::Component*) { LayerAggregator::get().toggleVisibility(); },
      [] { return LayerAggregator::get().isVisible(); },
      [] { return LayerAggregator::get().hasFailed(); },
      [] { LayerAggregator::get().releaseWindow(); },
      [] { LayerAggregator::get().releaseWindow(); } },
    { "Spectrum", (int) Tile::Spectrum, Action::ToggleSpectrum,
      [] (juce::Component*) { LayerSpectrum::get().toggleVisibility(); },
      [] { return LayerSpectrum::get().isVisible(); },
      [] { return LayerSpectrum::get().hasFailed(); },
      [] { LayerSpectrum::get().releaseWindow(); },
      [] { LayerSpectrum::get().releaseWindow(); } },
    { "Vectorscope", (int) Tile::Vectorscope, Action::ToggleVectorscope,
      [] (juce::Component* host) { LayerVectorscope::get().toggleVisibility (host); },
      [] { return LayerVectorscope::get().isVisible(); },
      [] { return false; }, // painted without GL
      [] { LayerVectorscope::get().releaseWindow(); },
      [] { LayerVectorscope::get().releaseWindow(); } },
    { "Cube", (int) Tile::Cube, Action::ToggleCube,
      [] (juce::Component*) { LayerCube::get().toggleVisibility(); },
      [] { return LayerCube::get().isVisible(); },
      [] { return LayerCube::get().hasFailed(); },
      [] { LayerCube::get().releaseWindow(); },
      [] { LayerCube::get().releaseWindow(); } },
} };
// clang-format on
} // namespace

const std::array<LumenoidWindow, 5>& lumenoidWindows() { return windows; }

// Takes a tile kind cast to int, as the rows store it: (int) Tile::Cube gives the Cube row.
const LumenoidWindow* lumenoidWindowForTile (int railTile)
{
    // The Gate's row stores -1 for "no tile", so without the railTile >= 0 test a caller passing
    // -1 would get The Gate instead of nullptr.
    for (const auto& w : windows)
        if (railTile >= 0 && w.railTile == railTile)
            return &w;
    return nullptr;
}

const LumenoidWindow* lumenoidWindowForShortcut (EditorShortcuts::Action action)
{
    // None never matches, so a row added without a shortcut could carry None and still not be
    // found here.
    for (const auto& w : windows)
        if (action != EditorShortcuts::Action::None && w.shortcut == action)
            return &w;
    return nullptr;
}
} // namespace lumenoid
