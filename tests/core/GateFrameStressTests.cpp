// Concurrency of The Gate's frame: a writer publishes blocks into the hub, a message-thread
// stand-in pulls the mix every tick, chooses presets, opens, closes (also from full screen),
// reports full-screen exits and finishes closes the frame posts or that stall, while the frame
// thread runs frames against the same cache. Built with ThreadSanitizer it checks every shared
// access. Bounded by iteration count, never by time.

#include "layers/gate/logic/GateFrameCore.h"
#include "layers/gate/logic/GateHubMix.h"
#include "plugin/hub/LumenoidInstanceHub.h"
#include "support/HubFeed.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <memory>
#include <thread>

namespace lumenoid
{
namespace
{
constexpr int kGateStressTicks = 400;

TEST (GateFrameStress, FramesRunBesideThePullPresetChoicesAndCloses)
{
    auto hub = std::make_unique<LumenoidInstanceHub>();
    for (int i = 0; i < 3; ++i)
        ASSERT_EQ (hub->claimSlot ("Track"), i);

    std::atomic<bool> stop { false };
    test::HubWriterThread writer (
        *hub, { 0, 1, 2 },
        [] (int it, AudioDataSnapshot& block) {
        block.numSamples = 256 + (it % 3) * 128;
        for (int n = 0; n < block.numSamples; ++n)
            block.left[(size_t) n] = block.right[(size_t) n] = 0.5f * std::sin (0.01f * (float) (n + it));
        block.transientIndex = it % 7 == 0 ? 3 : -1;
        std::this_thread::yield();
        },
        test::HubWriterThread::Slots::onePerBlock);

    // The clock advances with real time so that stalled closes happen too.
    GateWindowState state;
    GateSnapshotCache cache;
    GateFrameCore core (state, cache);
    GatePresetManager presets;
    presets.appendBuiltIns (presets.presets);
    std::atomic<std::uint32_t> closePostedFor { 0 }; // the close block's generation, 0 none
    std::atomic<int> framesDrawn { 0 };
    float worstLevel = 0.0f;

    std::thread frame ([&] {
        while (! stop.load (std::memory_order_relaxed))
        {
            const auto r = core.runFrame (0.7f, 640 + (framesDrawn.load() % 2) * 64, 360);
            if (r.fade.step == GateFrameStep::postClose)
                closePostedFor.store (r.fade.generation, std::memory_order_release);
            if (r.drawFlux)
            {
                framesDrawn.fetch_add (1, std::memory_order_relaxed);
                worstLevel = std::max (worstLevel, std::abs (core.getBridge().uniforms.bassEnergy));
            }
            std::this_thread::yield();
        }
    });

    GateHubMix mix;
    const HubReader reader (*hub);
    bool fullscreen = false;
    // At least kGateStressTicks ticks, and on a loaded machine more until the frame thread has drawn a few
    // frames (bounded by a count, not by time).
    for (int tick = 0; tick < kGateStressTicks || (framesDrawn.load() < 10 && tick < kGateStressTicks * 500); ++tick)
    {
        if (! state.isOpen())
        {
            state.beginOpen();
            core.setActivePreset (&presets, 0, true);
        }
        mix.pull (reader, &cache);
        switch (tick % 9)
        {
            case 1: core.setActivePreset (&presets, tick % 5); break;
            case 4:
                fullscreen = tick % 2 == 0;
                state.requestClose (fullscreen);
                break;
            case 6: state.fullscreenExited(); break;
            case 7: state.requestClose (false); break;
            default: break;
        }
        if (const auto generation = closePostedFor.exchange (0, std::memory_order_acq_rel); generation != 0)
            state.finishClose (generation);
        if (state.isCloseStalled())
            state.finishClose (state.getGeneration());
        std::this_thread::yield();
    }
    stop.store (true);
    frame.join();
    writer.stop();

    EXPECT_GT (framesDrawn.load(), 0);
    EXPECT_LE (worstLevel, 1.0f);
    const float a = state.getAlpha();
    EXPECT_TRUE (a >= 0.0f && a <= 1.0f);
}
} // namespace
} // namespace lumenoid
