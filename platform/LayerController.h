#pragma once

#include <juce_events/juce_events.h>

#include <memory>
#include <type_traits>
#include <utility>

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

/** True for a controller that offers stopFrameThread() (a window drawn by its own frame thread). */
template <class Controller, class = void>
struct hasFrameThread : std::false_type
{
};
template <class Controller>
struct hasFrameThread<Controller, std::void_t<decltype (std::declval<Controller&>().stopFrameThread())>> : std::true_type
{
};

/** At process exit the window can only be taken down on the message thread while JUCE still
    runs: there `releaseInOrder` runs (the layer's own ordered release, e.g. its releaseWindow())
    and then the object goes. Elsewhere (JUCE gone, or the statics destroyed on another thread,
    even the frame thread itself) the object is left behind and no JUCE component is freed, but
    a controller's frame thread is still stopped first (bounded, never joined from itself): it
    must not go on reading the hub and drawing while the process's statics are destroyed. Takes
    any owned object (a controller, a layer's timer). [any thread] */
template <class Owned, class ReleaseInOrder>
void releaseAtExit (std::unique_ptr<Owned>& owned, ReleaseInOrder&& releaseInOrder)
{
    auto* mm = juce::MessageManager::getInstanceWithoutCreating();
    if (mm != nullptr && mm->isThisTheMessageThread())
    {
        releaseInOrder();
        owned.reset();
    }
    else if (owned != nullptr)
    {
        if constexpr (hasFrameThread<Owned>::value)
            owned->stopFrameThread();
        (void) owned.release();
    }
}

/** releaseAtExit() with nothing to do before the object goes. [any thread] */
template <class Owned>
void releaseAtExit (std::unique_ptr<Owned>& owned)
{
    releaseAtExit (owned, [] {});
}
} // namespace layer_controller
} // namespace lumenoid
