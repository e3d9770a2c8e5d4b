#pragma once

namespace lumenoid
{
class AggregatorWindowController;

/** Receives the Aggregator window's resize and close notifications (a move needs nothing of it:
    the GPU window keeps its area in place itself) and passes them to its
    controller. Its only state is a plain, non-owning pointer back to the controller, set by
    open() and cleared by the controller's destructor before the window goes. [message thread] */
class AggregatorWindowDelegate
{
public:
    explicit AggregatorWindowDelegate (AggregatorWindowController* owner) noexcept : controller (owner) {}

    /** Re-lays the children for the new content size and stores the window's rectangle. */
    void windowDidResize();

    /** The close button: stores the rectangle and hides the window; the window is never closed,
        so the answer is always false. Without a controller nothing happens. */
    bool windowShouldClose();

    AggregatorWindowController* controller = nullptr;
};
} // namespace lumenoid
