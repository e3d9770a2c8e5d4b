#include "platform/FrameClock.h"

#include <pthread.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <vector>

namespace lumenoid
{
namespace
{
double sanePeriod (double framesPerSecond) { return 1.0 / (framesPerSecond > 1.0 ? framesPerSecond : 60.0); }

/** The calling thread's nice value (Linux keeps it per thread; 0 when it cannot be read). */
int niceOfThisThread()
{
    errno = 0;
    const int current = getpriority (PRIO_PROCESS, (id_t) gettid());
    return errno != 0 ? 0 : current;
}

/** Gives the calling thread a nice value of at least `nice`. Threads inherit their creator's when
    they start. Never raises a priority; a refusal leaves the thread as it was. */
void niceThisThread (int nice)
{
    if (nice > 0 && niceOfThisThread() < nice)
        (void) setpriority (PRIO_PROCESS, (id_t) gettid(), nice);
}

/** The frame threads, kept for the next clock that starts. A thread runs one clock's loop at a
    time; when the loop ends it waits here for the next one. glibc gives every thread that
    allocates an arena of its own and keeps what that arena holds when the thread ends, so a new
    thread for every window opening spread the frame's memory over ever more arenas (measured on a
    loaded 8-core machine: 2.4 GB more after 200 openings and closings of the five windows); a
    reused thread reuses its arena.

    The threads are joined when this object goes with the program or the plug-in's library (it is
    built when the library is loaded, so it goes after every object that could stop a clock), and
    before that at exit, after the GL driver's own exit handlers are registered (see
    registerExitJoin()). A thread whose loop was asked to end but is still inside a call to the X
    server or the driver is waited for then; no thread of this code runs on after that. */
class FrameThreadPool
{
public:
    /** One clock's loop, as the pool runs it. */
    struct Job
    {
        std::function<void()> run;        ///< the loop, on the pooled thread
        std::function<bool()> askedToEnd; ///< whether the loop was asked to end (worth waiting for at exit)
        std::function<void()> finished;   ///< after the loop, once the thread is back in the pool
    };

    /** More idle threads than this end instead of waiting. */
    static constexpr std::size_t kMaxIdle = 8;

    FrameThreadPool() : core (std::make_shared<Core>()) {}

    /** joinAll(); a thread still running a loop nobody asked to end (an owner that never stopped
        its clock) is let go with the pool's state, which it keeps alive. */
    ~FrameThreadPool()
    {
        joinAll();
        const std::lock_guard<std::mutex> lock (core->mutex);
        for (auto& w : core->workers)
            if (w->thread.joinable())
                w->thread.detach();
    }

    /** Runs `job` on an idle thread whose nice value is `nice` (or below it: the job lowers it
        itself), or on a new thread; returns that thread's id. */
    std::thread::id run (Job job, int nice)
    {
        joinEnded();
        // A new thread starts with the caller's nice value, and the job only ever lowers it.
        const int wanted = std::max (nice, niceOfThisThread());
        const std::lock_guard<std::mutex> lock (core->mutex);
        Worker* chosen = nullptr;
        for (auto& w : core->workers)
        {
            if (w->busy || w->exit || w->ended || w->nice > wanted)
                continue;
            // The nearest nice value (the lowest priority that fits), then the thread that went
            // idle last: its memory is the likeliest still to be resident.
            if (chosen == nullptr || w->nice > chosen->nice || (w->nice == chosen->nice && w->idleSince > chosen->idleSince))
                chosen = w.get();
        }
        if (chosen == nullptr)
        {
            core->workers.push_back (std::make_unique<Worker>());
            chosen = core->workers.back().get();
            chosen->thread = std::thread (&FrameThreadPool::loop, core, chosen);
        }
        chosen->job = std::move (job);
        chosen->busy = true;
        chosen->wake.notify_one();
        return chosen->thread.get_id();
    }

    /** Ends every idle thread and joins it; waits (at most kExitWaitMs in all: the program is
        ending, and a thread still inside the driver while the driver goes would crash it) for the
        threads whose loops were asked to end, and joins them too. A thread running a loop nobody
        asked to end is not waited for. */
    void joinAll()
    {
        constexpr int kExitWaitMs = 10000;
        std::vector<std::unique_ptr<Worker>> done;
        {
            std::unique_lock<std::mutex> lock (core->mutex);
            for (auto& w : core->workers)
            {
                w->exit = true;
                w->wake.notify_one();
            }
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds (kExitWaitMs);
            const auto settled = [this] {
                for (auto& w : core->workers)
                    if (! w->ended && ! (w->busy && ! w->job.askedToEnd()))
                        return false;
                return true;
            };
            // A loop's stop flag is not the pool's to watch: look again every few milliseconds.
            while (! settled() && std::chrono::steady_clock::now() < deadline)
                core->changed.wait_for (lock, std::chrono::milliseconds (20));
            takeEnded (done);
        }
        for (auto& w : done)
            w->thread.join(); // it has left its loop: returns at once
    }

private:
    struct Worker
    {
        std::thread thread;
        std::condition_variable wake;
        Job job;                     // guarded by Core::mutex
        int nice = 0;                // guarded by Core::mutex: the thread's nice value while idle
        std::uint64_t idleSince = 0; // guarded by Core::mutex: Core::idleCount when it went idle
        bool busy = false;           // guarded by Core::mutex
        bool exit = false;           // guarded by Core::mutex: end once idle
        bool ended = false;          // guarded by Core::mutex: the thread has left its loop
    };

    /** Shared with the threads, so that one let go by the destructor never reads a freed pool. */
    struct Core
    {
        std::mutex mutex;
        std::condition_variable changed; // a thread went idle or ended
        std::vector<std::unique_ptr<Worker>> workers;
        std::uint64_t idleCount = 0; // threads that went idle so far
    };

    static void registerExitJoin();

    static void loop (std::shared_ptr<Core> core, Worker* w)
    {
        pthread_setname_np (pthread_self(), "lumenoid-frame");
        std::unique_lock<std::mutex> lock (core->mutex);
        for (;;)
        {
            w->wake.wait (lock, [w] { return w->busy || w->exit; });
            if (! w->busy)
                break;

            auto run = std::move (w->job.run);
            lock.unlock();
            run();
            run = nullptr; // what the loop holds goes on this thread, outside the lock
            registerExitJoin();
            const int nice = niceOfThisThread();
            lock.lock();

            w->busy = false;
            w->nice = nice;
            w->idleSince = ++core->idleCount;
            // Back in the pool before the owner hears that the loop has ended: a start() that
            // follows the stop() at once takes this thread.
            w->job.finished();
            w->job = {};
            std::size_t idle = 0;
            for (auto& other : core->workers)
                idle += (! other->busy && ! other->ended) ? 1 : 0;
            core->changed.notify_all();
            if (idle > kMaxIdle)
                break;
        }
        w->ended = true;
        core->changed.notify_all();
    }

    /** Moves the threads that have left their loops out of the pool. [Core::mutex held] */
    void takeEnded (std::vector<std::unique_ptr<Worker>>& done)
    {
        auto& all = core->workers;
        for (auto it = all.begin(); it != all.end();)
        {
            if ((*it)->ended)
            {
                done.push_back (std::move (*it));
                it = all.erase (it);
            }
            else
            {
                ++it;
            }
        }
    }

    /** Joins the threads that have ended (more idle ones than kMaxIdle); never waits for one that has not. */
    void joinEnded()
    {
        std::vector<std::unique_ptr<Worker>> done;
        {
            const std::lock_guard<std::mutex> lock (core->mutex);
            takeEnded (done);
        }
        for (auto& w : done)
            w->thread.join();
    }

    std::shared_ptr<Core> core;
};

FrameThreadPool framePool;

void FrameThreadPool::registerExitJoin()
{
    // The GL driver registers its own exit handlers when the first context is made, and those run
    // in the reverse order of registration: registered after them (a loop has run, so any context
    // its client made exists by now), this one runs first, so that no thread is still destroying
    // its context while the driver takes itself down (at the program's exit, or when the
    // plug-in's library is unloaded).
    static const bool joinedAtExit = std::atexit ([] { framePool.joinAll(); }) == 0;
    (void) joinedAtExit;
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
    if (loopStarted)
        return true;

    {
        // A loop that stop() let finish on its own may still be closing its connection.
        std::unique_lock<std::mutex> lock (state->wakeMutex);
        if (! state->wakeCondition.wait_for (lock, std::chrono::milliseconds (kStopWaitMs), [this] { return state->finished; }))
            return false;
    }

    // Each loop gets its own state: one left behind by an earlier stop() keeps the old one.
    auto next = std::make_shared<State>();
    next->client = client;
    next->nice = threadNice.load (std::memory_order_acquire);
    next->active.store (state->active.load (std::memory_order_acquire), std::memory_order_release);
    next->pacedByPresent.store (state->pacedByPresent.load (std::memory_order_acquire), std::memory_order_release);
    frameCountBefore += state->frameCount.load (std::memory_order_acquire);
    state = std::move (next);

    running.store (true, std::memory_order_release);
    loopStarted = true;
    loopThread = framePool.run ({ [s = state, p = period] { run (s, p); },
                                  [s = state] {
        const std::lock_guard<std::mutex> lock (s->wakeMutex);
        return s->stopRequested;
                                 },
                                  [s = state] {
        {
            const std::lock_guard<std::mutex> lock (s->wakeMutex);
            s->finished = true;
        }
        s->wakeCondition.notify_all();
    } },
    state->nice);
    return true;
}

bool FrameClock::stop (int waitMs)
{
    if (! loopStarted)
        return true;
    loopStarted = false;

    {
        const std::lock_guard<std::mutex> lock (state->wakeMutex);
        state->stopRequested = true;
    }
    state->wakeCondition.notify_all();
    running.store (false, std::memory_order_release);

    // Called from inside a frame (for example while the process exits from this thread): the loop
    // ends when the call under way returns. Waiting here would never return.
    if (std::this_thread::get_id() == loopThread)
        return false;

    // Still inside the X server or the driver after the wait: the loop ends by itself when that
    // call returns, and its thread goes back to the pool then.
    std::unique_lock<std::mutex> lock (state->wakeMutex);
    return state->wakeCondition.wait_for (lock, std::chrono::milliseconds (waitMs > 0 ? waitMs : 0),
                                          [this] { return state->finished; });
}

void FrameClock::setThreadNice (int nice) { threadNice.store (std::clamp (nice, 0, 19), std::memory_order_release); }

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
    // Before the client starts: threads it starts (a GL driver's) take the thread's priority.
    niceThisThread (s->nice);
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
    std::shared_ptr<FrameClockClient> last; // let go on this thread, before the owner hears the loop ended
    {
        const std::lock_guard<std::mutex> lock (s->wakeMutex);
        last = std::move (s->client);
    }
    // The pool marks the loop finished once this thread is idle again (Job::finished).
}
} // namespace lumenoid
