#include "platform/FrameClock.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

namespace lumenoid
{
namespace
{
/** Counts calls; a frame can be made to block until released, to catch stop() mid-frame. */
struct CountingClient : FrameClockClient
{
    std::atomic<int> started { 0 }, stopping { 0 }, frames { 0 }, housekeeping { 0 };
    std::atomic<bool> blockFrames { false }, inFrame { false }, frameReturned { false };
    std::atomic<bool> stoppingSawFrameInFlight { false };

    void frameThreadStarted() override { ++started; }
    void frameThreadHousekeeping() override { ++housekeeping; }
    void renderFrame() override
    {
        inFrame = true;
        ++frames;
        while (blockFrames.load())
            std::this_thread::sleep_for (std::chrono::milliseconds (1));
        inFrame = false;
        frameReturned = true;
    }
    void frameThreadStopping() override
    {
        stoppingSawFrameInFlight = inFrame.load();
        ++stopping;
    }
};

/** Waits (bounded by count of polls, not asserted on time) until pred holds. */
template <typename Pred>
bool waitFor (Pred pred)
{
    for (int i = 0; i < 5000 && ! pred(); ++i)
        std::this_thread::sleep_for (std::chrono::milliseconds (1));
    return pred();
}

TEST (FrameClock, StartRunsFramesAndStopJoins)
{
    CountingClient client;
    FrameClock clock (client, 240.0);
    clock.start();
    EXPECT_TRUE (clock.isRunning());
    ASSERT_TRUE (waitFor ([&] { return client.frames.load() >= 3; }));
    clock.stop();
    EXPECT_FALSE (clock.isRunning());
    EXPECT_EQ (client.started.load(), 1);
    EXPECT_EQ (client.stopping.load(), 1);

    const int after = client.frames.load();
    std::this_thread::sleep_for (std::chrono::milliseconds (30));
    EXPECT_EQ (client.frames.load(), after) << "no frame after stop()";
}

TEST (FrameClock, InactiveClockDrawsNoFrames)
{
    CountingClient client;
    FrameClock clock (client, 240.0);
    clock.setActive (false);
    clock.start();
    ASSERT_TRUE (waitFor ([&] { return client.started.load() == 1; }));
    std::this_thread::sleep_for (std::chrono::milliseconds (50)); // about 12 frame periods
    EXPECT_EQ (client.frames.load(), 0);

    clock.setActive (true);
    ASSERT_TRUE (waitFor ([&] { return client.frames.load() >= 2; }));
    clock.setActive (false);
    std::this_thread::sleep_for (std::chrono::milliseconds (10));
    const int frozen = client.frames.load();
    std::this_thread::sleep_for (std::chrono::milliseconds (50));
    EXPECT_EQ (client.frames.load(), frozen);
    EXPECT_GT (client.housekeeping.load(), 0) << "a wake-up while inactive still does housekeeping";
}

TEST (FrameClock, StopWaitsForTheFrameUnderWay)
{
    CountingClient client;
    FrameClock clock (client, 240.0);
    client.blockFrames = true;
    clock.start();
    ASSERT_TRUE (waitFor ([&] { return client.inFrame.load(); }));

    std::thread releaser ([&] {
        std::this_thread::sleep_for (std::chrono::milliseconds (40));
        client.blockFrames = false;
    });
    clock.stop(); // must not return while the frame is still running
    EXPECT_TRUE (client.frameReturned.load());
    EXPECT_FALSE (client.inFrame.load());
    EXPECT_FALSE (client.stoppingSawFrameInFlight.load());
    EXPECT_EQ (client.stopping.load(), 1);
    releaser.join();
}

TEST (FrameClock, StopIsIdempotentAndRestartWorks)
{
    CountingClient client;
    FrameClock clock (client, 240.0);
    clock.stop(); // never started
    clock.start();
    ASSERT_TRUE (waitFor ([&] { return client.frames.load() >= 1; }));
    clock.stop();
    clock.stop();
    clock.start();
    ASSERT_TRUE (waitFor ([&] { return client.started.load() == 2; }));
    clock.stop();
    EXPECT_EQ (client.stopping.load(), 2);
}

TEST (FrameClock, StopOfAHiddenClockReturns)
{
    CountingClient client;
    FrameClock clock (client, 60.0);
    clock.setActive (false);
    clock.start();
    ASSERT_TRUE (waitFor ([&] { return client.started.load() == 1; }));
    clock.stop(); // the thread sleeps without a deadline: stop() must wake it
    EXPECT_EQ (client.stopping.load(), 1);
    EXPECT_EQ (client.frames.load(), 0);
}
} // namespace
} // namespace lumenoid

namespace lumenoid
{
namespace
{
/** A client that stops its own clock from inside a frame, as a process exiting from the frame
    thread tears everything down there. */
struct SelfStoppingClient : FrameClockClient
{
    FrameClock* clock = nullptr;
    std::atomic<int> frames { 0 }, stopping { 0 };
    std::atomic<int> stopResult { -1 };

    void renderFrame() override
    {
        if (++frames == 2)
            stopResult = clock->stop() ? 1 : 0;
    }
    void frameThreadStopping() override { ++stopping; }
};

TEST (FrameClock, StopFromItsOwnThreadEndsTheThreadWithoutJoiningItself)
{
    auto client = std::make_shared<SelfStoppingClient>();
    FrameClock clock (client, 240.0);
    client->clock = &clock;
    clock.start();
    ASSERT_TRUE (waitFor ([&] { return client->stopping.load() == 1; })) << "the thread left its loop and ended";
    EXPECT_EQ (client->stopResult.load(), 0) << "a thread does not join itself";
    EXPECT_EQ (client->frames.load(), 2);
    EXPECT_FALSE (clock.isRunning());
    EXPECT_TRUE (clock.stop()); // nothing left to wait for
}

/** A frame that stays inside a call (as in a driver that does not return) until released. */
struct StuckClient : FrameClockClient
{
    std::atomic<bool> release { false }, inFrame { false };
    std::atomic<int> stopping { 0 };

    void renderFrame() override
    {
        inFrame = true;
        while (! release.load())
            std::this_thread::sleep_for (std::chrono::milliseconds (1));
    }
    void frameThreadStopping() override { ++stopping; }
};

TEST (FrameClock, StopLeavesAStuckThreadBehindAfterItsBoundAndTheThreadEndsLater)
{
    auto client = std::make_shared<StuckClient>();
    std::weak_ptr<StuckClient> watch = client;
    {
        FrameClock clock (client, 240.0);
        clock.start();
        ASSERT_TRUE (waitFor ([&] { return client->inFrame.load(); }));

        const auto before = std::chrono::steady_clock::now();
        EXPECT_FALSE (clock.stop (50)) << "the thread was left behind";
        const auto waited = std::chrono::steady_clock::now() - before;
        EXPECT_LT (waited, std::chrono::milliseconds (FrameClock::kStopWaitMs)) << "the wait is bounded";
        EXPECT_EQ (client->stopping.load(), 0);
    } // the clock is gone; the thread keeps its client alive

    auto* raw = client.get();
    client.reset();
    ASSERT_FALSE (watch.expired()) << "the left-behind thread owns the client";
    raw->release = true;
    ASSERT_TRUE (waitFor ([&] { return watch.expired(); })) << "the thread ended and let the client go";
}

/** A frame whose present waits a fixed time, as a swap waits for the vertical blank. */
struct BlockingPresentClient : FrameClockClient
{
    std::atomic<int> frames { 0 };
    void renderFrame() override
    {
        std::this_thread::sleep_for (std::chrono::milliseconds (4));
        ++frames;
    }
};

TEST (FrameClock, PacedByPresentRunsFrameAfterFrameAndTheTimerPacesOtherwise)
{
    BlockingPresentClient client;
    FrameClock clock (client, 2.0); // the timer alone: one frame per 500 ms
    clock.setPacedByPresent (true);
    EXPECT_TRUE (clock.isPacedByPresent());
    clock.start();
    EXPECT_TRUE (waitFor ([&] { return client.frames.load() >= 20; })) << "the present paces: 20 frames well within the timer's 10 s";

    clock.setPacedByPresent (false);
    std::this_thread::sleep_for (std::chrono::milliseconds (20));
    const int atSwitch = client.frames.load();
    std::this_thread::sleep_for (std::chrono::milliseconds (200));
    EXPECT_LE (client.frames.load() - atSwitch, 2) << "back on the 2 Hz timer";
    clock.stop();
}
/** Frames that take a little longer than the clock's period; records when each one starts. */
struct SlowFrameClient : FrameClockClient
{
    std::mutex mutex;
    std::vector<std::chrono::steady_clock::time_point> starts;

    void renderFrame() override
    {
        {
            const std::lock_guard<std::mutex> lock (mutex);
            starts.push_back (std::chrono::steady_clock::now());
        }
        std::this_thread::sleep_for (std::chrono::milliseconds (110));
    }
};

TEST (FrameClock, AFrameOverItsPeriodIsFollowedAtOnce)
{
    // 10 Hz and frames of 110 ms: waiting for the next tick would give one frame per 200 ms.
    SlowFrameClient client;
    FrameClock clock (client, 10.0);
    clock.start();
    EXPECT_TRUE (waitFor ([&] {
        const std::lock_guard<std::mutex> lock (client.mutex);
        return client.starts.size() >= 7;
    }));
    clock.stop();

    std::vector<double> gaps;
    for (size_t i = 1; i < client.starts.size(); ++i)
        gaps.push_back (std::chrono::duration<double, std::milli> (client.starts[i] - client.starts[i - 1]).count());
    ASSERT_GE (gaps.size(), 6u);
    std::sort (gaps.begin(), gaps.end());
    EXPECT_LT (gaps[gaps.size() / 2], 160.0) << "the median time from one frame to the next";
    EXPECT_GE (gaps.front(), 100.0) << "no catch-up burst";
}
} // namespace
} // namespace lumenoid
