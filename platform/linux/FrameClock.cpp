#include "platform/FrameClock.h"

#include <pthread.h>

namespace lumenoid
{
FrameClock::FrameClock (FrameClockClient& c, double framesPerSecond)
    : client (c),
      period (1.0 / (framesPerSecond > 1.0 ? framesPerSecond : 60.0))
{
}

FrameClock::~FrameClock() { stop(); }

void FrameClock::start()
{
    if (thread.joinable())
        return;

    {
        const std::lock_guard<std::mutex> lock (wakeMutex);
        stopRequested = false;
        wakeRequested = false;
    }
    running.store (true, std::memory_order_release);
    thread = std::thread ([this] { run(); });
}

void FrameClock::stop()
{
    if (! thread.joinable())
        return;

    {
        const std::lock_guard<std::mutex> lock (wakeMutex);
        stopRequested = true;
    }
    wakeCondition.notify_all();
    thread.join(); // returns after the frame under way and frameThreadStopping()
    running.store (false, std::memory_order_release);
}

void FrameClock::setActive (bool shouldRun)
{
    if (active.exchange (shouldRun, std::memory_order_acq_rel) != shouldRun)
        wake();
}

void FrameClock::wake()
{
    {
        const std::lock_guard<std::mutex> lock (wakeMutex);
        wakeRequested = true;
    }
    wakeCondition.notify_all();
}

void FrameClock::run()
{
    pthread_setname_np (pthread_self(), "lumenoid-frame");
    using Clock = std::chrono::steady_clock;
    const auto step = std::chrono::duration_cast<Clock::duration> (period);

    client.frameThreadStarted();
    auto nextFrame = Clock::now();

    for (;;)
    {
        {
            std::unique_lock<std::mutex> lock (wakeMutex);
            for (;;)
            {
                if (stopRequested)
                    break;
                if (wakeRequested)
                    break;
                if (active.load (std::memory_order_acquire))
                {
                    if (Clock::now() >= nextFrame)
                        break;
                    wakeCondition.wait_until (lock, nextFrame);
                }
                else
                {
                    wakeCondition.wait (lock);
                }
            }
            if (stopRequested)
                break;
            wakeRequested = false;
        }

        client.frameThreadHousekeeping();

        if (! active.load (std::memory_order_acquire))
            continue;

        const auto now = Clock::now();
        if (now < nextFrame)
            continue; // woken for housekeeping only

        client.renderFrame();
        frameCount.fetch_add (1, std::memory_order_acq_rel);

        // Keep a steady cadence, as a display's refresh would. After a stall (a slow frame or a
        // hidden period) the next frame falls on the next tick of the same grid: no burst of
        // catch-up frames, and no full extra period of waiting either.
        nextFrame += step;
        const auto afterFrame = Clock::now();
        if (nextFrame < afterFrame)
            nextFrame += step * ((afterFrame - nextFrame) / step + 1);
    }

    client.frameThreadStopping();
}
} // namespace lumenoid
