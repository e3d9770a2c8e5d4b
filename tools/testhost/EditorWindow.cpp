#include "testhost/EditorWindow.h"

namespace lumenoid
{
EditorWindow::EditorWindow (const juce::String& title, juce::Component* editor, int offset)
    : DocumentWindow (title, juce::Colours::black, DocumentWindow::closeButton, true)
{
    setUsingNativeTitleBar (true);
    setContentOwned (editor, true);
    setTopLeftPosition (40 + offset, 40 + offset);
    setVisible (true);
}

EditorWindow::~EditorWindow()
{
    // The editor goes before the window's peer, as a host must do.
    clearContentComponent();
}

void EditorWindow::closeButtonPressed()
{
    if (onClose)
        onClose();
}
} // namespace lumenoid
