/*
 * Turns the window's resize, screen-change and close callbacks into calls on the controller,
 * skipping the call while that pointer is null.
 */
#include "layers/spectrum/view/SpectrumWindowDelegate.h"

#include "layers/spectrum/view/SpectrumWindowController.h"
#include "platform/LayerWindow.h"

namespace lumenoid
{
void SpectrumWindowDelegate::windowDidResize()
{
    if (controller == nullptr)
        return;
    // The callback carries no size, so it is read from the window.
    if (auto* w = controller->getWindow())
    {
        const auto r = w->getContentRect();
        controller->layoutContent (r.w, r.h);
    }
}

void SpectrumWindowDelegate::windowDidChangeScreen()
{
    if (controller != nullptr)
        controller->prepareLabels();
}

bool SpectrumWindowDelegate::windowShouldClose()
{
    if (controller != nullptr)
        controller->setVisible (false);
    return false;
}
} // namespace lumenoid
