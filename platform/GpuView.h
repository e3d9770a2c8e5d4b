#pragma once

#include "platform/DeferredCall.h"
#include "platform/FrameClock.h"
#include "platform/GlOverlayCompositor.h"
#include "platform/GpuAreaComponent.h"
#include "platform/GpuLayer.h"
#include "platform/OverlaySnapshot.h"

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace lumenoid
{
/** What a GPU window draws; every call runs on the view's frame thread with its context current. */
class GpuViewRenderer
{
public:
    virtual ~GpuViewRenderer() = default;

    /** The context is new: compile programs. False means the renderer has no pipelines: the view
        still runs and drawFrame() is still called, so that the window shows its clear colour
        (a program that does not compile has told why on standard error). [frame thread] */
    virtual bool gpuStarted() = 0;

    /** Draws one frame into the default framebuffer of width x height pixels, `scale` pixels per
        point. Called only while the view is visible and its token alive. [frame thread] */
    virtual void drawFrame (int width, int height, float scale) = 0;

    /** After the frame's draws, before the overlay and present: fence per-frame buffers. */
    virtual void frameFinished() {}

    /** One tick of a hidden view that was made to tick while hidden (GpuView's `ticksWhileHidden`):
        frame work without drawing and without any GL call. [frame thread] */
    virtual void hiddenFrame() {}

    /** The frame's opacity, asked after drawFrame(): below 1 the finished frame, overlay
        included, is darkened toward black by 1 - opacity as its very last step (windows on this
        platform have no alpha of their own). [frame thread] */
    virtual float frameOpacity() { return 1.0f; }

    /** The context is about to go: delete GL objects. [frame thread] */
    virtual void gpuStopping() = 0;
};

//==============================================================================
/** One GPU area of a window with its own frame thread: the GPU layer (child window and GL
    context), the frame clock, and the overlay snapshot blended over every frame as its last step.
    Put getArea() into the window's component tree, then start(). Hiding stops frame work (the
    thread sleeps), stop() ends the thread after the frame under way. The owner calls stop()
    before the JUCE window goes.

    The message thread never waits for the frame thread's GL set-up: start() returns at once and
    the thread attaches, compiles and then draws, however long that takes on a loaded machine.
    Only a real failure ends it (no display, no GL 3.2 core context, an X or GLX error on the
    view's own connection, a context that cannot be made current): the frame thread prints one
    line naming the window, and the message thread hears of it through onFailure. stop() waits at
    most FrameClock::kStopWaitMs for the thread, and then only for a renderer call already under
    way (frame work on the CPU, never a call into the X server or the GLX driver). A thread that is
    still inside such a call is left behind; it no longer calls the renderer, reports nothing,
    releases its own context and child window when the call returns, and ends.
    [message thread unless said otherwise] */
class GpuView
{
public:
    /** `alive` (may be null) is checked first in every frame; the renderer must outlive stop().
        With `ticksWhileHidden` the thread keeps its pace while the view is inactive and calls the
        renderer's hiddenFrame() instead of drawing. */
    GpuView (GpuViewRenderer& renderer, AliveToken alive, double framesPerSecond = 60.0, bool ticksWhileHidden = false);
    ~GpuView();

    /** The component that marks the area; overlays are its children. */
    GpuAreaComponent& getArea() noexcept { return *area; }

    /** The window's name (its title), which begins the line a failure prints on standard error. */
    void setName (const std::string& windowName);

    /** Starts the frame thread for the area inside the window with that X id and returns at once:
        the thread makes its GL context, the renderer compiles, and frames follow. False only when
        the view cannot start: a view whose thread was left behind does not start again, nor one
        whose earlier thread is still closing its connection after FrameClock::kStopWaitMs. */
    bool start (std::uintptr_t parentWindowId);

    /** Called on the message thread, once per start(), when the frame thread could not get its
        GL context, with the reason (getFailure()); the thread has ended by then. Never called
        after stop() or for a thread left behind. */
    std::function<void (const std::string& reason)> onFailure;

    /** Waits up to timeoutMs for the frame thread's answer to start(): true when it has its GL
        context, false when it failed (or gave no answer within the wait). Blocks the calling
        thread: for tests and benchmarks, never the way a window opens. [any thread but the frame thread] */
    bool waitForAttach (int timeoutMs);

    /** True when the last start() ended in a failure (getFailure() says why). [any thread] */
    bool hasFailed() const noexcept;

    /** Flag, wake, bounded wait (see the class comment); after it returns the renderer is never
        called again. True when the thread has ended. Touches nothing of JUCE. [owner thread] */
    bool stop();

    /** Frames run while active (the window shows); an inactive view does no frame work, or only
        hidden ticks (see the constructor). */
    void setActive (bool shouldDraw);

    /** The CPU priority of the frame thread as a nice value, from 0 (normal, the default: the
        thread keeps the priority it was created with) to 19 (lowest). The thread takes it first,
        before it creates its GL context, so the threads the GL driver starts with the context
        (a software rasteriser's threads) inherit it. A window that is decoration lowers it so that
        on a software rasteriser with the processors busy its frames give way to the measuring
        windows and the message thread; with processors to spare it draws as fast as before. Only
        ever lowers a priority (a thread already nicer keeps its value); where the system refuses,
        the thread runs on as it is. Applies from the next start(). */
    void setFrameThreadNice (int nice);

    /** Sends the area's geometry again and wakes the thread so that it applies it. */
    void updateGeometry();

    /** Frames drawn (visible, alive, with a context). [any thread] */
    std::uint64_t getFramesDrawn() const noexcept;

    /** Hidden ticks run (see the constructor). [any thread] */
    std::uint64_t getHiddenFrames() const noexcept;

    /** Frame callbacks of the clock, drawn or not. [any thread] */
    std::uint64_t getFrameCallbacks() const noexcept { return clock.getFrameCount(); }

    /** True while the frame thread has its context. [any thread] */
    bool hasGpu() const noexcept;

    /** True while the renderer has its pipelines (its gpuStarted() succeeded). [any thread] */
    bool hasPipelines() const noexcept;

    /** True when frames are paced by the display's vertical blank rather than a timer. [any thread] */
    bool isPacedByVblank() const noexcept;

    /** Why the last start() found no GPU ("" when it found one or has no answer yet). [any thread] */
    std::string getFailure() const;

    /** X errors trapped on the view's own X connections (none reach the process's handler). [any thread] */
    int getTrappedXErrors() const noexcept;

    /** Reads back the next drawn frame (0xAARRGGBB, top row first, overlay included); false after
        timeoutMs. Must not be called from the frame thread. [any thread] */
    bool readBackNextFrame (std::vector<std::uint32_t>& argb, int& width, int& height, int timeoutMs);

    /** The last frame's duration in milliseconds, overlay included. [any thread] */
    double getLastFrameMs() const noexcept;

    /** While held, every frame thread waits before it attaches, as on a machine too busy to give
        it any time (a thread its view stops gives up waiting). For tests. [any thread] */
    static void holdAttachForTests (bool hold);

    /** The text a window shows in its body when its view failed for `reason` (getFailure()). */
    static std::string describeFailure (const std::string& reason);

private:
    class Worker;
    void failed (std::uint64_t attempt);

    std::shared_ptr<Worker> worker; // shared with the frame thread
    std::unique_ptr<GpuAreaComponent> area;
    FrameClock clock;
    bool leftBehind = false;
    const bool ticksWhileHidden;

    GpuView (const GpuView&) = delete;
    GpuView& operator= (const GpuView&) = delete;
};
} // namespace lumenoid
