/*
 * Checks over 40 ticks that a warm gate pull allocates nothing and that the frames after it
 * neither allocate nor lock. The mix reads the hub with the same snapshot cache the frame core was
 * built on, so each tick pulls first and runs the frame second. Pull and frame have separate
 * guards: the pull may grow its buffers in tick 0, while frames count from the very first one.
 */
#include "RenderThreadGuard.h"

#include "layers/gate/logic/GateFrameCore.h"
#include "layers/gate/logic/GateHubMix.h"
#include "logic/GateTestSignals.h"

#include <gtest/gtest.h>

#include <memory>

using lumenoid::test::RenderThreadGuard;

namespace lumenoid
{
namespace
{
TEST (GateFrameRealtime, WarmPullsAndFramesAllocateNothing)
{
    if (! RenderThreadGuard::isAvailable())
        GTEST_SKIP() << "allocation counting is off in sanitizer builds";
    auto hub = std::make_unique<LumenoidInstanceHub>();
    for (int i = 0; i < 16; ++i)
        test::publishGateTrack (*hub, test::gateBlock (4096, test::sineAt (100.0 + 50.0 * i), 1.0f, 48000, i == 2 ? 9 : -1));
    const HubReader reader (*hub);

    test::GateManualClock clock;
    GateWindowState state ([&clock] { return clock.now; });
    GateSnapshotCache cache;
    GateFrameCore core (state, cache);
    GatePresetManager presets;
    presets.appendBuiltIns (presets.presets);
    GateHubMix mix;
    state.beginOpen();
    core.setActivePreset (&presets, 0, true);

    int pullAllocations = 0, frameAllocations = 0, frameLocks = 0;
    for (int tick = 0; tick < 40; ++tick)
    {
        clock.now += 1.0 / 60.0;
        {
            RenderThreadGuard guard;
            mix.pull (reader, &cache);
            if (tick > 0) // the first pull sizes the mix and the slot copies
                pullAllocations += guard.newCalls() + guard.mallocCalls();
        }
        // The preset changes between the two guards, so the switch itself is not counted but the
        // frames from tick 20 on are.
        if (tick == 20)
            core.setActivePreset (&presets, 3);
        RenderThreadGuard guard;
        const auto r = core.runFrame (0.7f, 2560, 1440);
        ASSERT_TRUE (r.drawFlux);
        frameAllocations += guard.newCalls() + guard.mallocCalls();
        frameLocks += guard.lockCalls();
    }
    EXPECT_EQ (pullAllocations, 0);
    EXPECT_EQ (frameAllocations, 0);
    EXPECT_EQ (frameLocks, 0);
}
} // namespace
} // namespace lumenoid
