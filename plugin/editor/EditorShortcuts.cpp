#include "plugin/editor/EditorShortcuts.h"

namespace lumenoid
{
EditorShortcuts::Action EditorShortcuts::actionFor (const juce::KeyPress& key)
{
    struct Entry
    {
        char letter;
        Action action;
    };
    // clang-format off
    static constexpr Entry table[] = {
        { 'p', Action::TogglePerfOverlay },
        { 'o', Action::ToggleAggregator },
        { 's', Action::ToggleSpectrum },
        { 'c', Action::ToggleCube },
        { 'v', Action::ToggleVectorscope },
        { 'l', Action::ToggleAggregator },
        { 'g', Action::ToggleGate },
    };
    // clang-format on

    // KeyPress equality compares the modifier flags exactly and letters in either case; a zero
    // text character matches any.
    for (const auto& e : table)
        if (key == juce::KeyPress (e.letter, juce::ModifierKeys::altModifier, 0))
            return e.action;
    return Action::None;
}
} // namespace lumenoid
