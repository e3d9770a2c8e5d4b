#include "platform/FrameClock.h"

#include <dlfcn.h>
#include <pthread.h>
#include <unistd.h>

#if defined(__GLIBC__)
 #include <malloc.h>
#endif

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <vector>

namespace lumenoid
{
namespace
{
double sanePeriod (double framesPerSecond) { return 1.0 / (framesPerSecond > 1.0 ? framesPerSecond : 60.0); }

/** Threads that stop() left behind, still inside a call to the X server or the GL driver. They
    are joined once they have left: by the next start() or stop() of any clock, at the plug-in's
    JUCE shutdown (finishLeftThreads), and at the latest when this object goes with the program
    (it is built when the library is loaded, so it goes after every object that could stop a
    clock). A plug-in's library whose shutdown found a thread still inside the driver stays loaded
    until the program ends (see keepThisLibraryLoaded): no thread of this code runs on after its
    code is gone. */
class FinishingThreads
{
public:
    struct Entry
    {
        std::thread thread;
        std::function<bool (int waitMs)> waitFinished;
    };

    ~FinishingThreads() { joinAll(); }

    /** Waits for every parked thread (at most kExitWaitMs each: the program is ending, and a
        thread still inside the driver while the driver goes would crash it) and joins it. */
    void joinAll()
    {
        constexpr int kExitWaitMs = 10000;
        const std::lock_guard<std::mutex> lock (mutex);
        for (auto& e : entries)
        {
            if (e.waitFinished (kExitWaitMs))
            {
                e.thread.join();
            }
            else
            {
                std::fputs ("Lumenoid: a frame thread was still inside the GL driver when the program ended\n", stderr);
                e.thread.detach();
            }
        }
        entries.clear();
    }

    /** Waits up to waitMs in all and joins the parked threads that ended; true when none is left. */
    bool joinWithin (int waitMs)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds (waitMs > 0 ? waitMs : 0);
        std::vector<Entry> ended;
        bool allEnded = true;
        {
            const std::lock_guard<std::mutex> lock (mutex);
            for (auto it = entries.begin(); it != entries.end();)
            {
                const auto left = std::chrono::duration_cast<std::chrono::milliseconds> (deadline - std::chrono::steady_clock::now());
                if (it->waitFinished ((int) std::max<long long> (0, left.count())))
                {
                    ended.push_back (std::move (*it));
                    it = entries.erase (it);
                }
                else
                {
                    allEnded = false;
                    ++it;
                }
            }
        }
        for (auto& e : ended)
            e.thread.join(); // it has left its last call: returns at once
        return allEnded;
    }

    void park (Entry entry);

    /** Joins the threads that have finished; never waits for one that has not. */
    void joinFinished()
    {
        std::vector<Entry> done;
        {
            const std::lock_guard<std::mutex> lock (mutex);
            for (auto it = entries.begin(); it != entries.end();)
            {
                if (it->waitFinished (0))
                {
                    done.push_back (std::move (*it));
                    it = entries.erase (it);
                }
                else
                {
                    ++it;
                }
            }
        }
        for (auto& e : done)
            e.thread.join(); // it has left its last call: returns at once
    }

private:
    std::mutex mutex;
    std::vector<Entry> entries;
};

FinishingThreads finishingThreads;

/** Frame threads of the process that have not yet left FrameClock::run(). */
std::atomic<int> frameThreadsAlive { 0 };

/** Their thread ids. */
std::mutex frameThreadIdsMutex;
std::vector<int> frameThreadIds;

/** Run by the last frame thread to end, after its client has let go of the GL context and the
    X connection; the window that stopped it does not wait for this (see FrameClock::stop()).

    glibc gives each thread that allocates an arena of its own (up to eight per processor), and a
    software rasteriser's threads, started with every GL context, take theirs too. Memory freed
    into an arena stays with the arena: the trim threshold is 64 MB once the process has freed a
    large block (see GpuLayer.cpp), so the freed frames of every opening stayed resident in
    whichever arenas its threads were given, tens of MB per arena, and a host that opened and
    closed windows grew by gigabytes. With no frame thread left, the free pages of every arena go
    back to the system (malloc_trim: milliseconds, more on a loaded machine); the arenas stay for
    the next opening, which faults its pages in again once. Other allocators keep their own ways. */
void giveBackFreedMemory()
{
#if defined(__GLIBC__)
    malloc_trim (0);
#endif
}

/** The wait FinishingThreads uses for a thread of this state: until it has left run(). */
template <class State>
std::function<bool (int)> waitForExit (std::shared_ptr<State> s)
{
    return [s = std::move (s)] (int waitMs) {
        std::unique_lock<std::mutex> lock (s->wakeMutex);
        return s->wakeCondition.wait_for (lock, std::chrono::milliseconds (waitMs), [&s] { return s->exited; });
    };
}

/** Keeps the shared library that holds this code (a plug-in's) loaded until the program ends;
    does nothing in a program's own code. */
void keepThisLibraryLoaded()
{
    Dl_info info {};
    if (dladdr (reinterpret_cast<const void*> (&keepThisLibraryLoaded), &info) != 0 && info.dli_fname != nullptr)
        (void) dlopen (info.dli_fname, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
}

void FinishingThreads::park (Entry entry)
{
    // The GL driver registers its own exit handlers when the first context is made, and those run
    // in the reverse order of registration: registered after them, this one runs first, so that
    // no thread is still destroying its context while the driver takes itself down at the
    // program's exit.
    static const bool joinedAtExit = std::atexit ([] { finishingThreads.joinAll(); }) == 0;
    (void) joinedAtExit;
    const std::lock_guard<std::mutex> lock (mutex);
    entries.push_back (std::move (entry));
}
} // namespace

FrameClock::FrameClock (std::shared_ptr<FrameClockClient> c, double framesPerSecond)
    : client (std::move (c)),
      period (sanePeriod (framesPerSecond)),
      state (std::make_shared<State>())
{
    state->finished = true; // no thread yet
}

FrameClock::FrameClock (FrameClockClient& c, double framesPerSecond)
    : FrameClock (std::shared_ptr<FrameClockClient> (&c, [] (FrameClockClient*) {}), framesPerSecond)
{
}

FrameClock::~FrameClock() { stop(); }

bool FrameClock::start()
{
    if (thread.joinable())
        return true;
    finishingThreads.joinFinished();

    {
        // A thread that stop() let finish on its own may still be closing its connection.
        std::unique_lock<std::mutex> lock (state->wakeMutex);
        if (! state->wakeCondition.wait_for (lock, std::chrono::milliseconds (kStopWaitMs), [this] { return state->finished; }))
            return false;
    }

    // Each thread gets its own state: one left behind by an earlier stop() keeps the old one.
    auto next = std::make_shared<State>();
    next->client = client;
    next->active.store (state->active.load (std::memory_order_acquire), std::memory_order_release);
    next->pacedByPresent.store (state->pacedByPresent.load (std::memory_order_acquire), std::memory_order_release);
    frameCountBefore += state->frameCount.load (std::memory_order_acquire);
    state = std::move (next);

    running.store (true, std::memory_order_release);
    thread = std::thread (&FrameClock::run, state, period);
    return true;
}

bool FrameClock::stop (int waitMs)
{
    if (! thread.joinable())
        return true;

    {
        const std::lock_guard<std::mutex> lock (state->wakeMutex);
        state->stopRequested = true;
    }
    state->wakeCondition.notify_all();
    running.store (false, std::memory_order_release);

    if (std::this_thread::get_id() == thread.get_id())
    {
        // Called from inside a frame (for example while the process exits from this thread):
        // the loop ends when the call under way returns. Joining here would never return.
        thread.detach();
        return false;
    }

    bool ended = false;
    {
        std::unique_lock<std::mutex> lock (state->wakeMutex);
        ended = state->wakeCondition.wait_for (lock, std::chrono::milliseconds (waitMs > 0 ? waitMs : 0),
                                               [this] { return state->finished; });
    }
    if (ended)
    {
        bool exited = false;
        {
            const std::lock_guard<std::mutex> lock (state->wakeMutex);
            exited = state->exited;
        }
        if (exited)
        {
            thread.join(); // it has left run(): returns at once
            return true;
        }
        // The thread has left its loop and let go of the client; the last one of the process is
        // still giving memory back, which the closing window need not wait for. It is joined once
        // it has left (see FinishingThreads), at the latest at the plug-in's shutdown.
        finishingThreads.park ({ std::move (thread), waitForExit (state) });
        return true;
    }
    // Still inside the X server or the driver: the thread ends by itself when that call returns
    // and is joined once it has left (see FinishingThreads).
    finishingThreads.park ({ std::move (thread), waitForExit (state) });
    finishingThreads.joinFinished();
    return ended;
}

bool FrameClock::isFrameThread (int threadId)
{
    const std::lock_guard<std::mutex> lock (frameThreadIdsMutex);
    return std::find (frameThreadIds.begin(), frameThreadIds.end(), threadId) != frameThreadIds.end();
}

bool FrameClock::finishLeftThreads (int waitMs)
{
    if (finishingThreads.joinWithin (waitMs))
        return true;
    // A host may unload the plug-in's library after this while a thread is still inside the
    // driver (seen on a loaded machine: setting up a context for longer than any wait), and a
    // thread that returns into unmapped code crashes the host. Nor can the unload itself wait: it
    // runs under the loader's lock, which the driver takes too when it loads and lets go of its
    // parts. The library stays loaded instead; the thread ends on its own and is joined at the
    // latest when the program ends.
    keepThisLibraryLoaded();
    return false;
}

void FrameClock::setActive (bool shouldRun)
{
    if (state->active.exchange (shouldRun, std::memory_order_acq_rel) != shouldRun)
        wake();
}

void FrameClock::setPacedByPresent (bool byPresent)
{
    if (state->pacedByPresent.exchange (byPresent, std::memory_order_acq_rel) != byPresent)
        wake();
}

void FrameClock::wake()
{
    {
        const std::lock_guard<std::mutex> lock (state->wakeMutex);
        state->wakeRequested = true;
    }
    state->wakeCondition.notify_all();
}

void FrameClock::run (std::shared_ptr<State> s, std::chrono::duration<double> period)
{
    const int threadId = (int) gettid();
    {
        const std::lock_guard<std::mutex> lock (frameThreadIdsMutex);
        frameThreadIds.push_back (threadId); // before the name, which isFrameThread's callers read
    }
    pthread_setname_np (pthread_self(), "lumenoid-frame");
    frameThreadsAlive.fetch_add (1, std::memory_order_acq_rel);
    using Clock = std::chrono::steady_clock;
    const auto step = std::chrono::duration_cast<Clock::duration> (period);
    auto& client = *s->client;

    client.frameThreadStarted();
    auto nextFrame = Clock::now();

    for (;;)
    {
        {
            std::unique_lock<std::mutex> lock (s->wakeMutex);
            for (;;)
            {
                if (s->stopRequested)
                    break;
                if (s->wakeRequested)
                    break;
                if (s->active.load (std::memory_order_acquire))
                {
                    if (Clock::now() >= nextFrame)
                        break;
                    s->wakeCondition.wait_until (lock, nextFrame);
                }
                else
                {
                    s->wakeCondition.wait (lock);
                }
            }
            if (s->stopRequested)
                break;
            s->wakeRequested = false;
        }

        client.frameThreadHousekeeping();

        if (! s->active.load (std::memory_order_acquire))
            continue;

        const auto now = Clock::now();
        if (now < nextFrame)
            continue; // woken for housekeeping only

        client.renderFrame();
        s->frameCount.fetch_add (1, std::memory_order_acq_rel);

        if (s->pacedByPresent.load (std::memory_order_acquire) && client.presentWaitsForVblank())
        {
            // The present inside the frame waited for the vertical blank: the next frame is due now.
            nextFrame = Clock::now();
            continue;
        }

        // Keep a steady cadence, as a display's refresh would. After a stall (a slow frame or a
        // hidden period) the next frame starts at once and the cadence goes on from there: no
        // burst of catch-up frames, and no idle wait for a later tick either (a frame slightly
        // over the period then runs at nearly the full rate instead of half of it, as a display
        // with a spare drawable would).
        nextFrame += step;
        const auto afterFrame = Clock::now();
        if (nextFrame < afterFrame)
            nextFrame = afterFrame;
    }

    client.frameThreadStopping();
    {
        std::shared_ptr<FrameClockClient> last; // let go by this thread, not by whoever joins it
        {
            const std::lock_guard<std::mutex> lock (s->wakeMutex);
            s->finished = true;
            last = std::move (s->client);
        }
        s->wakeCondition.notify_all();
    }

    {
        const std::lock_guard<std::mutex> lock (frameThreadIdsMutex);
        frameThreadIds.erase (std::remove (frameThreadIds.begin(), frameThreadIds.end(), threadId), frameThreadIds.end());
    }
    if (frameThreadsAlive.fetch_sub (1, std::memory_order_acq_rel) == 1)
        giveBackFreedMemory();
    {
        const std::lock_guard<std::mutex> lock (s->wakeMutex);
        s->exited = true;
    }
    s->wakeCondition.notify_all();
}
} // namespace lumenoid
