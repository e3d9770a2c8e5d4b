#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>

namespace lumenoid
{
//==============================================================================
/** The work a FrameClock drives on its own thread. Every call runs on the frame thread. */
class FrameClockClient
{
public:
    virtual ~FrameClockClient() = default;

    /** First call on a new frame thread, before any frame: create the GL context here. [frame thread] */
    virtual void frameThreadStarted() {}

    /** Called on every wake-up, active or not, before a frame would run: apply window geometry or
        visibility that the message thread changed. Must not draw. [frame thread] */
    virtual void frameThreadHousekeeping() {}

    /** One frame. Called only while the clock is active, paced at the clock's rate. [frame thread] */
    virtual void renderFrame() = 0;

    /** Last call before the frame thread ends: release the GL context and X objects here. [frame thread] */
    virtual void frameThreadStopping() {}
};

//==============================================================================
/** A per-window frame thread paced at a fixed rate (the stand-in for a display link; the X server
    under test has no vsync). One thread per window, so a slow window cannot stall another.

    start() and stop() are called by the window's owner on the message thread (or any one thread).
    stop() sets a flag, wakes the thread and joins it: it returns only after a frame that was under
    way has returned and frameThreadStopping() has run. While inactive (a hidden window) the thread
    sleeps without drawing; setActive (true) resumes frames at once. */
class FrameClock
{
public:
    /** The client must outlive the running thread (call stop() before destroying it). */
    explicit FrameClock (FrameClockClient& client, double framesPerSecond = 60.0);

    /** Stops and joins the thread if it still runs. */
    ~FrameClock();

    /** Starts the frame thread; does nothing when it already runs. [owner thread] */
    void start();

    /** Flag, wake, join; waits for a frame under way. Safe to call repeatedly and when the
        message manager is already gone (it touches nothing of JUCE). [owner thread] */
    void stop();

    /** Frames run only while active; an inactive thread sleeps until woken. [any thread] */
    void setActive (bool shouldRun);

    /** Wakes the thread for housekeeping (and a frame, when one is due). [any thread] */
    void wake();

    /** True between start() and stop(). [any thread] */
    bool isRunning() const noexcept { return running.load (std::memory_order_acquire); }

    /** True while frames run (see setActive). [any thread] */
    bool isActive() const noexcept { return active.load (std::memory_order_acquire); }

    /** Frames rendered since construction. [any thread] */
    std::uint64_t getFrameCount() const noexcept { return frameCount.load (std::memory_order_acquire); }

    /** The pacing interval in seconds. */
    double getFramePeriodSeconds() const noexcept { return period.count(); }

private:
    void run();

    FrameClockClient& client;
    const std::chrono::duration<double> period;

    std::mutex wakeMutex;
    std::condition_variable wakeCondition;
    bool stopRequested = false; // guarded by wakeMutex
    bool wakeRequested = false; // guarded by wakeMutex

    std::atomic<bool> active { true };
    std::atomic<bool> running { false };
    std::atomic<std::uint64_t> frameCount { 0 };
    std::thread thread;

    FrameClock (const FrameClock&) = delete;
    FrameClock& operator= (const FrameClock&) = delete;
};
} // namespace lumenoid
