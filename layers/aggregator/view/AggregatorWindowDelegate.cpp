/*
 * Turns a window resize into a new layout and a close into a hide, storing the window's rectangle
 * either way.
 */
#include "layers/aggregator/view/AggregatorWindowDelegate.h"

#include "layers/aggregator/view/AggregatorWindowController.h"
#include "layers/aggregator/view/LayerAggregator.h"
#include "platform/LayerWindow.h"

namespace lumenoid
{
void AggregatorWindowDelegate::windowDidResize()
{
    // Null once the controller's destructor has cleared it.
    if (controller == nullptr)
        return;
    if (auto* w = controller->getWindow())
    {
        const auto r = w->getContentRect();
        controller->layoutScopeOverlays (r.w, r.h);
    }
    controller->storeWindowFrame();
}

bool AggregatorWindowDelegate::windowShouldClose()
{
    if (controller == nullptr)
        return false;
    controller->storeWindowFrame();
    controller->setVisible (false);
    // Refusing the close keeps the hidden window, so it can be shown again.
    return false;
}
} // namespace lumenoid
