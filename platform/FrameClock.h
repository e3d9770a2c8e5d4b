#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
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

    /** Asked after each frame while the clock is paced by present (setPacedByPresent): true when
        the frame's present really waited for the vertical blank, so the next frame may follow at
        once; false makes the clock keep its own pace. [frame thread] */
    virtual bool presentWaitsForVblank() { return true; }

    /** Last call before the frame thread ends: release the GL context and X objects here. [frame thread] */
    virtual void frameThreadStopping() {}
};

//==============================================================================
/** A per-window frame thread (the stand-in for a display link). One thread per window, so a slow
    window cannot stall another. It paces itself at a fixed rate, or, once setPacedByPresent (true)
    says that the client's present blocks until the display's vertical blank, runs each frame as
    soon as the previous one has returned.

    start() and stop() are called by the window's owner on the message thread (or any one thread).
    stop() sets a flag, wakes the thread and waits at most kStopWaitMs for it to end (a frame under
    way returns, then frameThreadStopping() runs); then it joins. The last frame thread of the
    process to end first hands the memory the frame threads freed back to the system. A thread that has not ended by then (stuck in a call to the X server or the GL driver) is left behind: it ends by itself when
    that call returns, and it keeps the client alive while it runs. Threads the owner no longer
    waits for are joined once they have ended, and at the latest when the program ends; a
    plug-in's library that has left one behind stays loaded until then, so that none runs on
    inside code that is gone. stop() called on
    the frame thread itself only asks the thread to end: a thread never joins itself.

    While inactive (a hidden window) the thread sleeps without drawing; setActive (true) resumes
    frames at once. */
class FrameClock
{
public:
    /** How long stop() waits for the thread before leaving it behind, in milliseconds. */
    static constexpr int kStopWaitMs = 500;

    /** The thread shares ownership of the client, so a thread left behind by stop() can finish
        its last call safely. */
    explicit FrameClock (std::shared_ptr<FrameClockClient> client, double framesPerSecond = 60.0);

    /** A client that the caller keeps alive at least until stop() has returned true (or, after
        stop() returned false, until the left-behind thread has ended). */
    explicit FrameClock (FrameClockClient& client, double framesPerSecond = 60.0);

    /** stop(). */
    ~FrameClock();

    /** Starts the frame thread; does nothing when it already runs. False when the thread of an
        earlier start() is still finishing after kStopWaitMs: nothing started. [owner thread] */
    bool start();

    /** Flag, wake, wait at most waitMs, join (see the class comment). True when the thread has
        ended (or never ran); false when it was left behind or stop() ran on the frame thread.
        Safe to call repeatedly and when the message manager is already gone (it touches nothing
        of JUCE). [owner thread, or the frame thread itself] */
    bool stop (int waitMs = kStopWaitMs);

    /** Waits up to waitMs in all for the threads stop() left behind and joins every one that has
        ended; true when none is left. Call it before the code those threads run can go (the
        plug-in's JUCE shutdown, which comes before its library is unloaded): a thread leaving the
        GL driver unloads the driver's own libraries, which needs the dynamic loader's lock, and
        an unload holds that lock while it runs the library's destructors, so a destructor could
        only wait for such a thread until its limit and then leave it to crash. [any thread but a
        frame thread] */
    static bool finishLeftThreads (int waitMs);

    /** True when the thread with this id (gettid) is a frame thread of a running clock; the
        threads a frame thread starts inherit its name, not this. [any thread] */
    static bool isFrameThread (int threadId);

    /** Frames run only while active; an inactive thread sleeps until woken. [any thread] */
    void setActive (bool shouldRun);

    /** True: the client's present blocks until the vertical blank, so frames follow each other
        without the clock's own wait. [any thread] */
    void setPacedByPresent (bool byPresent);

    /** Wakes the thread for housekeeping (and a frame, when one is due). [any thread] */
    void wake();

    /** True between start() and stop(). [any thread] */
    bool isRunning() const noexcept { return running.load (std::memory_order_acquire); }

    /** True while frames run (see setActive). [any thread] */
    bool isActive() const noexcept { return state->active.load (std::memory_order_acquire); }

    /** True while frames are paced by the client's present (see setPacedByPresent). [any thread] */
    bool isPacedByPresent() const noexcept { return state->pacedByPresent.load (std::memory_order_acquire); }

    /** Frames rendered since construction. [any thread] */
    std::uint64_t getFrameCount() const noexcept
    {
        return frameCountBefore + state->frameCount.load (std::memory_order_acquire);
    }

    /** The pacing interval in seconds when the clock paces itself. */
    double getFramePeriodSeconds() const noexcept { return period.count(); }

private:
    /** What the thread touches: owned together by the clock and its thread, so that a thread
        left behind never reads a destroyed clock. */
    struct State
    {
        std::shared_ptr<FrameClockClient> client;
        std::mutex wakeMutex;
        std::condition_variable wakeCondition;
        bool stopRequested = false; // guarded by wakeMutex
        bool wakeRequested = false; // guarded by wakeMutex
        bool finished = false;      // guarded by wakeMutex: the client is no longer called nor held
        bool exited = false;        // guarded by wakeMutex: the thread has left run() but for its return

        std::atomic<bool> active { true };
        std::atomic<bool> pacedByPresent { false };
        std::atomic<std::uint64_t> frameCount { 0 };
    };

    static void run (std::shared_ptr<State> state, std::chrono::duration<double> period);

    std::shared_ptr<FrameClockClient> client;
    const std::chrono::duration<double> period;
    std::shared_ptr<State> state;
    std::uint64_t frameCountBefore = 0; // frames of earlier threads, owner thread

    std::atomic<bool> running { false };
    std::thread thread;

    FrameClock (const FrameClock&) = delete;
    FrameClock& operator= (const FrameClock&) = delete;
};
} // namespace lumenoid
