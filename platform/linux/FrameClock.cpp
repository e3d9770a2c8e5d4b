#include "platform/FrameClock.h"

#include <pthread.h>

namespace lumenoid
{
namespace
{
double sanePeriod (double framesPerSecond) { return 1.0 / (framesPerSecond > 1.0 ? framesPerSecond : 60.0); }
} // namespace

FrameClock::FrameClock (std::shared_ptr<FrameClockClient> c, double framesPerSecond)
    : client (std::move (c)),
      period (sanePeriod (framesPerSecond)),
      state (std::make_shared<State>())
{
}

FrameClock::FrameClock (FrameClockClient& c, double framesPerSecond)
    : FrameClock (std::shared_ptr<FrameClockClient> (&c, [] (FrameClockClient*) {}), framesPerSecond)
{
}

FrameClock::~FrameClock() { stop(); }

void FrameClock::start()
{
    if (thread.joinable())
        return;

    // Each thread gets its own state: one left behind by an earlier stop() keeps the old one.
    auto next = std::make_shared<State>();
    next->client = client;
    next->active.store (state->active.load (std::memory_order_acquire), std::memory_order_release);
    next->pacedByPresent.store (state->pacedByPresent.load (std::memory_order_acquire), std::memory_order_release);
    frameCountBefore += state->frameCount.load (std::memory_order_acquire);
    state = std::move (next);

    running.store (true, std::memory_order_release);
    thread = std::thread (&FrameClock::run, state, period);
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
        thread.join(); // the thread has left its loop: this returns at once
        return true;
    }
    thread.detach(); // still inside the X server or the driver: it ends by itself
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
    pthread_setname_np (pthread_self(), "lumenoid-frame");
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
        const std::lock_guard<std::mutex> lock (s->wakeMutex);
        s->finished = true;
    }
    s->wakeCondition.notify_all();
}
} // namespace lumenoid
