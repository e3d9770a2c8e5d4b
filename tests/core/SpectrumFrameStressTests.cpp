// Concurrency of the Spectrum frame: one writer publishes blocks and appends them to the freeze
// rings as the processor does, a message-thread stand-in flips view flags and renames and
// recolours tracks (names at the longest, 63 bytes), and a third thread releases and claims a slot
// again while the frame thread runs live and frozen frames against the same hub. Every level must
// stay within 0..1. Built with a sanitizer (LUMENOID_SANITIZE=thread with clang) it also checks
// the accesses. Bounded by frame count, never by time.

#include "layers/spectrum/logic/SpectrumFrame.h"
#include "plugin/hub/LumenoidInstanceHub.h"
#include "support/HubFeed.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace lumenoid
{
namespace
{
constexpr int kSpectrumStressFrames = 120;
constexpr int kSpectrumStressSlots = 4;

TEST (SpectrumFrameStress, FramesRunBesideTheWriterTheMessageThreadAndAReclaim)
{
    auto hub = std::make_unique<LumenoidInstanceHub>();
    for (int i = 0; i < kSpectrumStressSlots; ++i)
        ASSERT_EQ (hub->claimSlot ("Track"), i);

    std::atomic<bool> stop { false };
    std::vector<int> written;
    for (int s = 0; s < kSpectrumStressSlots; ++s)
        written.push_back (s);
    test::HubWriterThread writer (*hub, written, [] (int it, AudioDataSnapshot& block) {
        const auto position = (std::uint64_t) it * 512;
        block.numSamples = 512;
        for (int i = 0; i < 512; ++i)
        {
            const auto k = (double) (position + (std::uint64_t) i);
            block.left[(size_t) i] = (float) std::sin (k * 0.13);
            block.right[(size_t) i] = (float) (it % 50 == 0 ? 3.0e38 : std::sin (k * 0.021)); // now and then huge
        }
        block.sampleRate = it % 3 == 0 ? 44100 : 48000;
    });
    std::thread messageThread ([&] {
        for (int k = 0; ! stop.load (std::memory_order_relaxed); ++k)
        {
            hub->setPolarityInverted (1, (k & 1) != 0);
            hub->setShownInLayers (2, (k & 2) != 0);
            hub->setColour (1, 0xff000000u + (std::uint32_t) k, true);
            hub->setName (0, std::string (63, (char) ('a' + k % 26)), true);
            std::this_thread::yield();
        }
    });
    std::thread host ([&] {
        for (int k = 0; ! stop.load (std::memory_order_relaxed); ++k)
        {
            hub->releaseSlot (3);
            std::this_thread::yield();
            hub->claimSlot ("Again");
            std::this_thread::yield();
        }
    });

    SpectrumFrame frame;
    SpectrumViewState state;
    for (int f = 0; f < kSpectrumStressFrames; ++f)
    {
        auto settings = state.settings;
        settings.energyMode = (SpectrumEnergyMode) (f % 3);
        state.applySettings (settings, f % 9 >= 6);
        frame.compute (*hub, state.takeForFrame());
        ASSERT_LE (frame.getRenderList().size(), (size_t) kSpectrumStressSlots);
        for (const auto& t : frame.getRenderList())
            for (const auto& row : t.levels)
                for (float v : row)
                    ASSERT_TRUE (v >= 0.0f && v <= 1.0f) << v;
        ASSERT_LE (frame.getClashes().size(), 3u);
    }
    stop = true;
    writer.stop();
    messageThread.join();
    host.join();
}

TEST (SpectrumFrameStress, DisplayedMetricsAreReadBesideFreezesAndToggles)
{
    auto hub = std::make_unique<LumenoidInstanceHub>();
    AudioDataSnapshot block;
    block.left.assign (4096, 0.0f);
    block.right.assign (4096, 0.0f);
    block.sampleRate = 48000;
    block.numSamples = 4096;
    for (int s = 0; s < kSpectrumStressSlots; ++s)
    {
        ASSERT_EQ (hub->claimSlot ("Track"), s);
        for (int i = 0; i < 4096; ++i)
            block.left[(size_t) i] = block.right[(size_t) i] = (float) std::sin (i * 0.05 * (s + 1));
        test::feedBlock (*hub, s, block);
    }

    SpectrumFrame frame;
    std::atomic<bool> stop { false };
    std::thread reader ([&] {
        while (! stop.load (std::memory_order_relaxed))
        {
            const auto m = frame.getDisplayedMetrics();
            ASSERT_LE (m.peakCount, SpectrumFreezeMetrics::kMaxPeaks);
            ASSERT_LE (m.fundamentalCount, SpectrumFreezeMetrics::kMaxFundamentals);
            std::this_thread::yield();
        }
    });

    SpectrumViewState state;
    for (int f = 0; f < kSpectrumStressFrames; ++f)
    {
        hub->slots[(size_t) (f % kSpectrumStressSlots)].shownInLayers.store ((f & 4) != 0);
        state.applySettings (state.settings, f % 10 >= 3);
        frame.compute (*hub, state.takeForFrame());
    }
    stop = true;
    reader.join();
}
} // namespace
} // namespace lumenoid
