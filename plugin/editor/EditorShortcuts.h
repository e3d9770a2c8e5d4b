#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace lumenoid
{
/** The editor's Option-key (Alt on Linux) shortcuts. A shortcut matches only with exactly the
    Alt modifier (no Shift, Control, Command or mouse button) and the letter in either case. */
class EditorShortcuts
{
public:
    enum class Action
    {
        None,
        TogglePerfOverlay, ///< Option+P
        ToggleAggregator,  ///< Option+O and Option+L
        ToggleSpectrum,    ///< Option+S
        ToggleCube,        ///< Option+C
        ToggleVectorscope, ///< Option+V
        ToggleGate,        ///< Option+G
    };

    /** The action of a key press, None for every other key. */
    static Action actionFor (const juce::KeyPress& key);
};
} // namespace lumenoid
