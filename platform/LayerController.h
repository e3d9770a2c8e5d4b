#pragma once

#include <juce_events/juce_events.h>

#include <memory>

namespace lumenoid
{
/** What every process-wide GPU layer does with its one window controller. A controller offers
    open(), hasWindow(), hasFailed(), isWindowVisible(), setVisible (bool), bringToFront() and
    stopFrameThread().
    [message thread unless said otherwise] */
namespace layer_controller
{
/** True when the controller's window opened but cannot draw (it says why in its body). */
template <class Controller>
bool hasFailed (const std::unique_ptr<Controller>& controller)
{
    return controller != nullptr && controller->hasFailed();
}

/** A window that cannot draw is released rather than hidden: the click that closes it (or the
    next one, after its close button) drops it, and the next opening tries a new one. True when
    the toggle is done (the failed window was visible and is now gone). */
template <class Controller>
bool dropFailed (std::unique_ptr<Controller>& controller)
{
    if (! hasFailed (controller))
        return false;
    const bool wasVisible = controller->isWindowVisible();
    auto old = std::move (controller);
    old.reset();
    return wasVisible;
}

/** Hides a visible window; otherwise builds the controller on first use, opens it and shows the
    window in front. The window shows at once; when it cannot draw it says so in its body, and
    the next toggle closes it (see dropFailed()). Without a display nothing opens and the new
    controller is dropped at once, so that a later toggle tries again. */
template <class Controller>
void toggle (std::unique_ptr<Controller>& controller)
{
    if (dropFailed (controller))
        return;
    if (controller != nullptr && controller->hasWindow() && controller->isWindowVisible())
    {
        controller->setVisible (false);
        return;
    }
    if (controller == nullptr)
    {
        controller = std::make_unique<Controller>();
        controller->open();
        if (! controller->hasWindow())
        {
            controller.reset();
            return;
        }
    }
    controller->setVisible (true);
    controller->bringToFront();
}

/** True when the controller exists, has its window and the window shows. */
template <class Controller>
bool isVisible (const std::unique_ptr<Controller>& controller)
{
    return controller != nullptr && controller->hasWindow() && controller->isWindowVisible();
}

/** Destroys the controller, if any (taken out of the layer first); the next toggle builds a new one. */
template <class Controller>
void release (std::unique_ptr<Controller>& controller)
{
    auto old = std::move (controller);
    old.reset();
}

/** At process exit the window can only be taken down on the message thread while JUCE still
    runs. Elsewhere (JUCE gone, or the statics destroyed on another thread, even the frame thread
    itself) the controller is left behind and no JUCE component is freed, but its frame thread is
    still stopped first (bounded, never joined from itself): it must not go on reading the hub and
    drawing while the process's statics are destroyed. [any thread] */
template <class Controller>
void releaseAtExit (std::unique_ptr<Controller>& controller)
{
    auto* mm = juce::MessageManager::getInstanceWithoutCreating();
    if (mm != nullptr && mm->isThisTheMessageThread())
    {
        controller.reset();
    }
    else if (controller != nullptr)
    {
        controller->stopFrameThread();
        (void) controller.release();
    }
}
} // namespace layer_controller
} // namespace lumenoid
