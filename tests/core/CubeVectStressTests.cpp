// Concurrency of the Cube and Vectorscope ticks: the layer mix beside a render thread that
// publishes blocks of changing length and flips the tracks' shown and polarity flags; and the
// Cube's hand-over from its tick to its frame thread. Built with ThreadSanitizer these check every
// shared access. Bounded by iteration count, never by time.

#include "layers/cube/logic/CubeDrawList.h"
#include "layers/cube/logic/CubeFrameHandOver.h"
#include "layers/cube/logic/CubeWaterfallEngine.h"
#include "layers/common/logic/LayerMix.h"
#include "layers/vectorscope/logic/VectorscopeGoniometerEngine.h"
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
// Both tests stop after this many ticks. Time is a counter moved by 16 ms a tick, so nothing waits
// for a real clock.
constexpr int kTicks = 300;

TEST (CubeVectStress, TheMixRunsBesideAWriterFlippingFlags)
{
    auto hub = std::make_unique<LumenoidInstanceHub>();
    // The writer below addresses slots 0 to 3 by number, so the hub must have handed out exactly
    // these.
    for (int i = 0; i < 4; ++i)
        ASSERT_EQ (hub->claimSlot ("Track"), i);

    test::HubWriterThread writer (
        *hub, { 0, 1, 2, 3 },
        [&hub] (int it, AudioDataSnapshot& block) {
        block.numSamples = 256 << (it % 4); // 256 .. 2048
        for (int n = 0; n < block.numSamples; ++n)
            block.left[(size_t) n] = block.right[(size_t) n] = 0.5f * std::sin (0.01f * (float) (n + it));
        block.rmsL = block.rmsR = 0.35f;
        block.transientIndex = it % 5 == 0 ? 3 : -1;
        // Slots repeat every 4 blocks, hiding every 7 and inversion every 3. These periods share
        // no factor, so within 84 blocks each slot meets every combination of the two flags.
        const int slot = it % 4; // the slot this block goes to
        hub->setShownInLayers (slot, it % 7 != 0);
        hub->setPolarityInverted (slot, it % 3 == 0);
        },
        test::HubWriterThread::Slots::onePerBlock);

    const HubReader reader (*hub);
    double now = 0.0;
    // Both engines read `now` through this reference, so one step at the top of the loop moves
    // them together.
    const SecondsClock clock = [&now] { return now; };
    CubeWaterfallEngine cube (clock);
    VectorscopeGoniometerEngine vect (clock);
    LayerMixBuffers cubeMix, vectMix;
    for (int tick = 0; tick < kTicks; ++tick)
    {
        now += 0.016;
        const int cubeTracks = cubeMix.mixForCube (reader);
        ASSERT_LE (cubeTracks, 4);
        cube.advance (cubeMix.mixed, 0.016f);
        const int vectTracks = vectMix.mixForVectorscope (reader);
        vect.tick (vectMix.mixed, vectTracks);
        for (int i = 0; i < vectMix.mixed.numSamples; ++i)
            ASSERT_LE (std::abs (vectMix.mixed.left[(size_t) i]), 1.01f) << "a torn block would show here";
        ASSERT_TRUE (std::isfinite (vect.getCorrelation()));
        for (float v : cube.getNewestRow())
            ASSERT_TRUE (v >= 0.0f && v <= 1.0f);
    }
    // Stopped here, while the hub and everything the writer's callback refers to still exist.
    writer.stop();
}

TEST (CubeVectStress, TheCubeHandsItsStateToTheFrameThread)
{
    double now = 0.0;
    CubeWaterfallEngine engine ([&now] { return now; });
    CubeFrameHandOver handOver;
    std::atomic<bool> stop { false };

    std::thread frames ([&] {
        CubeFrameInputs in;
        CubeDrawList list;
        std::vector<std::uint32_t> atlas;
        int w = 0, h = 0;
        std::uint64_t version = 0;
        while (! stop.load (std::memory_order_relaxed))
        {
            if (handOver.take (in, atlas, w, h, version))
            {
                // Width, height and pixels must belong to the same publication. An assertion that
                // fails here ends only this thread's function, not the test's loop.
                ASSERT_EQ (atlas.size(), (size_t) (w * h)) << "the atlas comes whole";
            }
            // Runs on every pass, with or without a new hand-over, so the list is also built from
            // default inputs and from the same inputs again.
            buildCubeDrawList (in, 600.0f, 560.0f, list);
        }
    });

    AudioDataSnapshot silence;
    for (int tick = 0; tick < kTicks; ++tick)
    {
        now += 0.016;
        engine.advance (silence, 0.016f);
        if (tick % 50 == 0)
        {
            engine.setPalette (tick / 50);
            // The atlas is 10 wide and grows by one row each time: 10 pixels at tick 0, 60 at tick
            // 250. A size from one atlas with pixels from another would therefore not match.
            handOver.publishAtlas (std::vector<std::uint32_t> ((size_t) (10 * (tick / 50 + 1)), 0xff000000u + (std::uint32_t) tick), 10, tick / 50 + 1);
        }
        handOver.publish (engine);
    }
    stop.store (true);
    // The thread uses this function's locals by reference, so it must end before they go out of
    // scope.
    frames.join();
}
} // namespace
} // namespace lumenoid
