#pragma once

#include "plugin/editor/EditorShortcuts.h"

#include <array>

namespace juce
{
class Component;
} // namespace juce

namespace lumenoid
{
/** One process-wide window as the plug-in wires it: its launcher tile, its Alt shortcut, and the
    calls the editor and the teardown make on its layer. [message thread] */
struct LumenoidWindow
{
    /** The window's name, for messages and tests. */
    const char* name;
    /** Its tile on the editor's launcher rail (the tile kind's value), -1 for none. */
    int railTile;
    /** The Alt shortcut that toggles it (Option+L also toggles the Aggregator: EditorShortcuts). */
    EditorShortcuts::Action shortcut;
    /** Shows or hides it; a window made now opens on the screen of `host` (the editor) where the
        window places itself by its host. */
    void (*toggle) (juce::Component* host);
    /** True when it is on screen. */
    bool (*isVisible)();
    /** True when it is open but cannot draw (no GL context); false for windows without GL. */
    bool (*hasFailed)();
    /** When the last instance goes: the window is released (The Gate starts its fade-out). */
    void (*release)();
    /** When JUCE shuts down: the window goes at once (The Gate cannot wait for its fade). */
    void (*releaseNow)();
};

/** Every process-wide window, in teardown order. Adding a window means adding its row here (in
    LumenoidWindows.cpp); the editor's rail, its tiles' lights, the Alt shortcuts, the last-instance
    teardown and the teardown at JUCE's shutdown all iterate this list. */
const std::array<LumenoidWindow, 5>& lumenoidWindows();

/** The window with this launcher tile, nullptr for none. */
const LumenoidWindow* lumenoidWindowForTile (int railTile);

/** The window this shortcut toggles, nullptr for none. */
const LumenoidWindow* lumenoidWindowForShortcut (EditorShortcuts::Action action);
} // namespace lumenoid
