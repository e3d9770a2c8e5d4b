#pragma once

#include "platform/DeferredCall.h"
#include "platform/FrameClock.h"
#include "platform/GlOverlayCompositor.h"
#include "platform/GpuAreaComponent.h"
#include "platform/GpuLayer.h"
#include "platform/OverlaySnapshot.h"

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

namespace lumenoid
{
/** What a GPU window draws; every call runs on the view's frame thread with its context current. */
class GpuViewRenderer
{
public:
    virtual ~GpuViewRenderer() = default;

    /** The context is new: compile programs. False means the view cannot draw. [frame thread] */
    virtual bool gpuStarted() = 0;

    /** Draws one frame into the default framebuffer of width x height pixels, `scale` pixels per
        point. Called only while the view is visible and its token alive. [frame thread] */
    virtual void drawFrame (int width, int height, float scale) = 0;

    /** After the frame's draws, before the overlay and present: fence per-frame buffers. */
    virtual void frameFinished() {}

    /** The context is about to go: delete GL objects. [frame thread] */
    virtual void gpuStopping() = 0;
};

//==============================================================================
/** One GPU area of a window with its own frame thread: the GPU layer (child window and GL
    context), the frame clock, and the overlay snapshot blended over every frame as its last step.
    Put getArea() into the window's component tree, then start(). Hiding stops frame work (the
    thread sleeps), stop() joins the thread after the frame under way. The owner calls stop()
    before the JUCE window goes. [message thread unless said otherwise] */
class GpuView : private FrameClockClient
{
public:
    /** `alive` (may be null) is checked first in every frame; the renderer must outlive stop(). */
    GpuView (GpuViewRenderer& renderer, AliveToken alive, double framesPerSecond = 60.0);
    ~GpuView() override;

    /** The component that marks the area; overlays are its children. */
    GpuAreaComponent& getArea() noexcept { return *area; }

    /** Starts the frame thread for the area inside the window with that X id and waits up to
        timeoutMs for its GL context. False (thread stopped again) without one. */
    bool start (std::uintptr_t parentWindowId, int timeoutMs = 5000);

    /** Flag, wake, join: returns after the frame under way. Touches nothing of JUCE. [owner thread] */
    void stop();

    /** Frames run while active (the window shows); an inactive view does no frame work. */
    void setActive (bool shouldDraw);

    /** Sends the area's geometry again and wakes the thread so that it applies it. */
    void updateGeometry();

    /** Frames drawn (visible, alive, with a context). [any thread] */
    std::uint64_t getFramesDrawn() const noexcept { return framesDrawn.load (std::memory_order_acquire); }

    /** Frame callbacks of the clock, drawn or not. [any thread] */
    std::uint64_t getFrameCallbacks() const noexcept { return clock.getFrameCount(); }

    /** True while the frame thread has its context and the renderer started. [any thread] */
    bool hasGpu() const noexcept { return gpuReady.load (std::memory_order_acquire); }

    /** Reads back the next drawn frame (0xAARRGGBB, top row first, overlay included); false after
        timeoutMs. Must not be called from the frame thread. [any thread] */
    bool readBackNextFrame (std::vector<std::uint32_t>& argb, int& width, int& height, int timeoutMs);

    /** The last frame's duration in milliseconds, overlay included. [any thread] */
    double getLastFrameMs() const noexcept { return lastFrameMs.load (std::memory_order_relaxed); }

private:
    void frameThreadStarted() override;
    void frameThreadHousekeeping() override;
    void renderFrame() override;
    void frameThreadStopping() override;

    GpuViewRenderer& renderer;
    AliveToken alive;
    GpuLayer layer;
    OverlaySnapshot overlay;
    GlOverlayCompositor compositor;
    std::unique_ptr<GpuAreaComponent> area;

    std::atomic<bool> gpuReady { false };
    std::atomic<std::uint64_t> framesDrawn { 0 };
    std::atomic<double> lastFrameMs { 0.0 };

    std::mutex attachMutex;
    std::condition_variable attachCondition;
    int attachResult = 0; // guarded by attachMutex: 0 pending, 1 ok, -1 failed

    std::mutex readbackMutex;
    std::condition_variable readbackCondition;
    bool readbackRequested = false;             // guarded by readbackMutex
    bool readbackDone = false;                  // guarded by readbackMutex
    std::vector<std::uint32_t> readbackPixels;  // guarded by readbackMutex
    int readbackWidth = 0, readbackHeight = 0;  // guarded by readbackMutex

    FrameClock clock; // last: stopped first

    GpuView (const GpuView&) = delete;
    GpuView& operator= (const GpuView&) = delete;
};
} // namespace lumenoid
