#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace lumenoid
{
/** A top-level window that holds one plug-in editor, as a DAW's plug-in window does. It owns
    the editor and deletes it first when it goes, so the editor never outlives the window.
    [message thread] */
class EditorWindow : public juce::DocumentWindow
{
public:
    /** Shows `editor` (taking ownership) in a window titled `title`, placed at the screen's
        top left plus `offset`. */
    EditorWindow (const juce::String& title, juce::Component* editor, int offset);
    ~EditorWindow() override;

    /** Called when the user presses the close button; the owner deletes the window. Tests
        call closeButtonPressed() themselves, as a bare X server has no title bar. */
    std::function<void()> onClose;

    void closeButtonPressed() override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (EditorWindow)
};
} // namespace lumenoid
