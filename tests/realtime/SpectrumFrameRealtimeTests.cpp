#include "RenderThreadGuard.h"

#include "layers/spectrum/logic/SpectrumDrawList.h"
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

namespace lumenoid
{
namespace
{
TEST (SpectrumFrameRealtime, WarmFramesBuildTheirPictureWithoutAllocating)
{
    // The frame's whole CPU side: the analysis and the picture's geometry and labels (the GL calls
    // that follow are the driver's and are not counted). A first pass through the same scenario
    // warms the lists up; the second pass is counted.
    if (! RenderThreadGuard::isAvailable())
        GTEST_SKIP() << "allocation counting is off in sanitizer builds";

    constexpr int kTracks = 17;
    test::SpectrumTestHub hub;
    for (int i = 0; i < kTracks; ++i)
    {
        const int slot = hub.addTone ({ 60.0 + 97.0 * i, -12 });
        hub.get().setName (slot, std::string (63, (char) ('a' + i)), true);
    }

    SpectrumFrame frame;
    SpectrumDrawList picture;
    SpectrumViewState state;
    int allocations = 0;
    char name[InstanceSlot::kNameBytes];
    for (int pass = 0; pass < 2; ++pass)
        for (int f = 0; f < 1000; ++f)
        {
            for (int s = 0; s < kTracks; s += 4)
                hub.play (s, { 60.0 + 97.0 * s, -12 }, 800);
            auto settings = state.settings;
            settings.energyMode = (SpectrumEnergyMode) ((f / 50) % 3);
            settings.peakHold = (f / 70) % 2 == 1;
            settings.subZone = (f / 90) % 2 == 1;
            state.applySettings (settings, f % 100 >= 60);
            hub.setShown (3, f % 30 < 15);
            if (f % 45 == 0)
                state.tracksChanged();
            const auto view = state.takeForFrame();

            RenderThreadGuard guard;
            frame.compute (hub.get(), view);
            hub.get().readName (f % kTracks, name); // a name read into a fixed buffer, as a readout would
            SpectrumDrawList::Inputs in;
            in.width = 840;
            in.height = 640;
            in.scale = (f / 200) % 2 == 0 ? 1.0f : 2.0f;
            in.traces = &frame.getRenderList();
            in.clashes = &frame.getClashes();
            in.settings = frame.getSettings();
            in.frozen = frame.isFrozen();
            picture.build (in);
            if (pass == 1)
                allocations += guard.newCalls() + guard.mallocCalls();
        }
    EXPECT_EQ (allocations, 0);
    EXPECT_GT (picture.getInstances().size(), 1000u);
    EXPECT_EQ (name[63], 0);
}
} // namespace
} // namespace lumenoid
