/*
 * Drives the cube and the vectorscope pipeline side by side for twelve ticks and requires that the
 * ticks after the first neither allocate nor lock. In each tick the hub is read into two separate
 * mixes. One advances the waterfall engine, whose angle, pulse and history then feed the draw
 * list; the other goes to the goniometer engine together with the value its mix returned.
 */
#include "RenderThreadGuard.h"

#include "layers/cube/logic/CubeDrawList.h"
#include "layers/cube/logic/CubeWaterfallEngine.h"
#include "layers/common/logic/LayerMix.h"
#include "layers/vectorscope/logic/VectorscopeGoniometerEngine.h"
#include "logic/CubeTestSignals.h"

#include <gtest/gtest.h>

#include <memory>

using lumenoid::test::RenderThreadGuard;

namespace lumenoid
{
namespace
{
/** A hub with `tracks` shown slots each playing a 4096-sample tone block. */
std::unique_ptr<LumenoidInstanceHub> toneHub (int tracks)
{
    auto hub = std::make_unique<LumenoidInstanceHub>();
    for (int i = 0; i < tracks; ++i)
    {
        test::StereoTone tone;
        // The pitches differ per track, from 200 Hz for the first to 1700 Hz for the sixteenth.
        tone.hz = 200.0 + 100.0 * i;
        tone.transient = i == 3 ? 5 : -1;
        test::publishTone (*hub, hub->claimSlot ("Track"), tone);
    }
    return hub;
}

TEST (CubeVectTickRealtime, WarmTicksAllocateNothing)
{
    if (! RenderThreadGuard::isAvailable())
        GTEST_SKIP() << "allocation counting is off in sanitizer builds";
    auto hub = toneHub (16);
    const HubReader reader (*hub);
    test::ManualClock clock;
    CubeWaterfallEngine cube ([&clock] { return clock.now; });
    VectorscopeGoniometerEngine vect ([&clock] { return clock.now; });
    LayerMixBuffers cubeMix, vectMix;
    CubeFrameInputs frame;
    CubeDrawList list;

    int allocations = 0, locks = 0;
    for (int tick = 0; tick < 12; ++tick)
    {
        // Both engines read this clock, so it moves before they run and by the same 0.016 s that
        // advance() is given.
        clock.now += 0.016;
        RenderThreadGuard guard;
        cubeMix.mixForCube (reader);
        cube.advance (cubeMix.mixed, 0.016f);
        frame.angle = cube.getAngle();
        frame.pulse = cube.getPulse();
        frame.history = cube.getHistory();
        buildCubeDrawList (frame, 1100, 686, list);
        const int taken = vectMix.mixForVectorscope (reader);
        vect.tick (vectMix.mixed, taken);
        if (tick > 0) // the first tick sizes the mix vectors and the draw list
        {
            allocations += guard.newCalls() + guard.mallocCalls();
            locks += guard.lockCalls();
        }
    }
    // Zero counts would prove little if the waterfall had stood still, so at least six new rows
    // are required.
    EXPECT_GT (cube.getRowsAppended(), 5u);
    EXPECT_EQ (allocations, 0);
    EXPECT_EQ (locks, 0);
}
} // namespace
} // namespace lumenoid
