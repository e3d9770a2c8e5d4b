#include "platform/FrameClock.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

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

    std::thread releaser ([&]
                          {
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
