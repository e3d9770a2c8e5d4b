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
/** A per-window frame thread (the stand-in for a display link). One thread per running window, so
    a slow window cannot stall another. It paces itself at a fixed rate, or, once
    setPacedByPresent (true) says that the client's present blocks until the display's vertical
    blank, runs each frame as soon as the previous one has returned.

    The threads themselves are kept in a small process-wide pool: a stopped clock hands its thread
    back, and the next start() of any clock with the same nice value takes it. A window opened and
    closed many times therefore runs on the same few threads, and the allocator's per-thread
    memory (glibc keeps one arena per thread that allocates) is reused rather than spread over a
    new thread each time.

    start() and stop() are called by the window's owner on the message thread (or any one thread).
    stop() sets a flag, wakes the thread and waits at most kStopWaitMs for its loop to end (a
    frame under way returns, then frameThreadStopping() runs); the thread then goes back to the
    pool. A thread whose loop has not ended by then (stuck in a call to the X server or the GL
    driver) is left behind: it finishes when that call returns, keeping the client alive while it
    runs, and only then goes back to the pool. The pool's threads are joined, left-behind ones
    after they have finished, at the latest when the program ends or the plug-in's library is
    unloaded, so that none runs on inside code that is going. stop() called on the frame thread
    itself only asks the loop to end: a thread never waits for itself.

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

    /** Starts the frame loop on a pooled thread (see the class comment); does nothing when it
        already runs. False when the loop of an earlier start() is still finishing after
        kStopWaitMs: nothing started. [owner thread] */
    bool start();

    /** Flag, wake, wait at most waitMs (see the class comment). True when the loop has ended (or
        never ran) and its thread is back in the pool; false when it was left behind or stop() ran
        on the frame thread.
        Safe to call repeatedly and when the message manager is already gone (it touches nothing
        of JUCE). [owner thread, or the frame thread itself] */
    bool stop (int waitMs = kStopWaitMs);

    /** Frames run only while active; an inactive thread sleeps until woken. [any thread] */
    void setActive (bool shouldRun);

    /** True: the client's present blocks until the vertical blank, so frames follow each other
        without the clock's own wait. [any thread] */
    void setPacedByPresent (bool byPresent);

    /** The CPU priority of the frame thread as a nice value, from 0 (normal: the thread keeps the
        priority it was created with) to 19 (lowest). The loop takes it first, before
        frameThreadStarted(), so threads its client starts there (a software rasteriser's) inherit
        it. Only ever lowers a priority; where the system refuses, the thread runs on as it is. A
        thread lowered once stays lowered, so the pool hands a clock only a thread whose nice value
        is not above its own. Applies from the next start(). [owner thread] */
    void setThreadNice (int nice);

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
        bool finished = false;      // guarded by wakeMutex
        int nice = 0;               // set before the loop starts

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
    std::atomic<int> threadNice { 0 };
    bool loopStarted = false;   // owner thread: start() handed a loop to a thread, stop() not yet called
    std::thread::id loopThread; // owner thread: the pooled thread running the loop

    FrameClock (const FrameClock&) = delete;
    FrameClock& operator= (const FrameClock&) = delete;
};
} // namespace lumenoid
