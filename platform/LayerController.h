#pragma once

#include <juce_events/juce_events.h>

#include <memory>

namespace lumenoid
{
/** What every process-wide GPU layer does with its one window controller. A controller offers
    open(), hasWindow(), isWindowVisible(), setVisible (bool), bringToFront() and stopFrameThread().
    [message thread unless said otherwise] */
namespace layer_controller
{
/** Hides a visible window; otherwise builds the controller on first use, opens it and shows the
    window in front. When the window cannot open (no display or no GL) the new controller is
    dropped at once, so that a later toggle tries again. */
template <class Controller>
void toggle (std::unique_ptr<Controller>& controller)
{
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
