#include "RenderThreadGuard.h"

#include "layers/spectrum/logic/SpectrumFrame.h"
#include "logic/SpectrumTestHub.h"

#include <gtest/gtest.h>

#include <string>

using lumenoid::test::RenderThreadGuard;

namespace lumenoid
{
namespace
{
TEST (SpectrumFrameRealtime, WarmFramesDoNotAllocate)
{
    if (! RenderThreadGuard::isAvailable())
        GTEST_SKIP() << "allocation counting is off in sanitizer builds";

    constexpr int kTracks = 17; // one more than is drawn
    test::SpectrumTestHub hub;
    for (int i = 0; i < kTracks; ++i)
    {
        const int slot = hub.addTone ({ 60.0 + 97.0 * i, -12 });
        hub.get().setName (slot, std::string (63, (char) ('a' + i)), true); // names at the longest
    }

    SpectrumFrame frame;
    SpectrumViewState state;
    int allocations = 0;
    for (int f = 0; f < 1000; ++f)
    {
        // The message thread's side, outside the count: new audio, a mode change every 50
        // frames, FREEZE for 40 of every 100 frames, and a track hidden and shown again.
        for (int s = 0; s < kTracks; s += 4)
            hub.play (s, { 60.0 + 97.0 * s, -12 }, 800);
        auto settings = state.settings;
        if (f % 50 == 0)
            settings.energyMode = (SpectrumEnergyMode) ((f / 50) % 3);
        settings.peakHold = (f / 70) % 2 == 1;
        state.applySettings (settings, f % 100 >= 60);
        hub.setShown (3, f % 30 < 15);
        if (f % 45 == 0)
            state.tracksChanged();
        const auto view = state.takeForFrame();

        RenderThreadGuard guard;
        frame.compute (hub.get(), view);
        if (f > 0) // the first frame is the warm-up
            allocations += guard.newCalls() + guard.mallocCalls();
    }
    EXPECT_EQ (allocations, 0);
    EXPECT_EQ (frame.getRenderList().size(), 16u) << "the last frame is live with 16 traces";
}
} // namespace
} // namespace lumenoid
