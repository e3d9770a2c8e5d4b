// Concurrency of the Aggregator's scope frame: one writer publishes blocks and appends them to the
// freeze rings as the processor does, a message-thread stand-in flips view flags, gains, colours
// and validates the compare pair, while the frame thread runs live and frozen frames against the
// same hub. The frame must keep producing sane columns. Built with clang's ThreadSanitizer (with
// juce_core, the hub and the aggregator's logic files) it also proves the accesses race-free.
// Bounded by frame count, never by time.

#include "layers/aggregator/logic/AlignScopeDecor.h"
#include "layers/aggregator/logic/ComparePair.h"
#include "layers/aggregator/logic/ReadoutInputAssembly.h"
#include "layers/aggregator/logic/ScopeFrame.h"
#include "plugin/hub/LumenoidInstanceHub.h"
#include "support/HubFeed.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <memory>
#include <mutex>
#include <thread>

namespace lumenoid
{
namespace
{
constexpr int kFrames = 80;
constexpr int kSlots = 3;

TEST (AggregatorFrameStress, FramesRunBesideTheWriterAndTheMessageThread)
{
    auto hub = std::make_unique<LumenoidInstanceHub>();
    for (int i = 0; i < kSlots; ++i)
        ASSERT_EQ (hub->claimSlot ("Track"), i);

    std::atomic<bool> stop { false };
    test::HubWriterThread writer (*hub, { 0, 1, 2 }, [] (int it, AudioDataSnapshot& block) {
        const auto position = (std::uint64_t) it * 512;
        block.bpm = 120;
        block.numSamples = 512;
        for (int i = 0; i < 512; ++i)
            block.left[(size_t) i] = block.right[(size_t) i] = (float) std::sin ((double) (position + (std::uint64_t) i) * 0.01);
        block.ppqPosition = (double) (position + 512) / 24000.0;
        block.ppqOfLastBarStart = std::floor (block.ppqPosition / 4.0) * 4.0;
        block.isPlaying = (it / 400) % 2 == 0; // the host starts and stops
    });
    std::thread messageThread ([&] {
        for (int k = 0; ! stop.load (std::memory_order_relaxed); ++k)
        {
            hub->setPolarityInverted (1, (k & 1) != 0);
            hub->setShownInLayers (2, (k & 2) != 0);
            hub->setVGain (0, 1.0f + (float) (k % 4));
            hub->setColour (1, 0xff000000u + (std::uint32_t) k, true);
            (void) ComparePair { 0, 2 }.afterTick (*hub);
            std::this_thread::yield();
        }
    });

    ScopeFrame frame;
    for (int f = 0; f < kFrames; ++f)
    {
        ScopeFrameInputs in;
        in.hasSidebar = true;
        in.bars = 1 + f % 3;
        in.freeze = f % 7 == 0;
        in.sum = true;
        in.compareMode = f % 5 == 0;
        in.compareA = 0;
        in.compareB = 2;
        in.viewZoom = 1.0f + (float) (f % 3);
        frame.compute (*hub, in);
        frame.placeScope (1100, 720, 1.0f);
        ASSERT_LE (frame.getTimebase().laneCount, kSlots);
        for (int lane = 0; lane < frame.getTimebase().laneCount; ++lane)
            for (float v : frame.getLanes().peaks[(size_t) lane])
                ASSERT_LE (std::fabs (v), 1.0f);
    }
    stop = true;
    writer.stop();
    messageThread.join();
}

TEST (AggregatorFrameStress, SnapshotPublishesBesideRefreshesAndDecorations)
{
    // The window's hand-over: the frame thread swaps each new trace snapshot in under the snapshot
    // mutex; the message thread copies what it reads under the same mutex (the readout refresh in
    // ALIGN and PHASE, the decoration, a mouse-down's snapping) and works on its copy alone.
    auto hub = std::make_unique<LumenoidInstanceHub>();
    for (int i = 0; i < 2; ++i)
        ASSERT_EQ (hub->claimSlot ("Track"), i);
    AudioDataSnapshot block;
    block.left.assign (4096, 0.0f);
    block.right.assign (4096, 0.0f);
    block.sampleRate = 48000;
    block.numSamples = 4096;
    block.isPlaying = true;
    std::uint64_t position = 0;
    auto play = [&] (int blocks) {
        for (int b = 0; b < blocks; ++b, position += 4096)
        {
            for (int i = 0; i < 4096; ++i)
                block.left[(size_t) i] = block.right[(size_t) i] = (float) std::sin ((double) (position + (std::uint64_t) i) * 0.008);
            block.ppqPosition = (double) position / 24000.0;
            block.ppqOfLastBarStart = std::floor (block.ppqPosition / 4.0) * 4.0;
            for (int s = 0; s < 2; ++s)
                test::feedBlock (*hub, s, block);
        }
    };
    play (30);

    std::mutex snapshotMutex;
    AlignTraceSnapshot published;
    std::atomic<bool> stop { false };
    std::atomic<int> readouts { 0 };
    std::thread messageThread ([&] {
        AlignMarkerMap markers;
        PhaseCorrelationSmoother smoother;
        AlignTraceSnapshot copy;
        ReadoutSources src;
        src.hubName = [] (int) { return juce::String ("Track"); };
        src.polarityInverted = [] (int) { return false; };
        ScopeTimebaseView frozen;
        frozen.frozen = true;
        for (std::uint32_t k = 1; ! stop.load (std::memory_order_relaxed); ++k)
        {
            src.scenario = (k & 1) != 0 ? MeasurementScenario::Phase : MeasurementScenario::Align;
            {
                const std::lock_guard<std::mutex> lock (snapshotMutex);
                copyAlignSnapshot (published, copy, { true, true, true });
            }
            if (copy.valid && copy.traceCount > 0)
                setMarkerAtHubSlot (markers, copy.slots[(size_t) (k % 2) % (size_t) copy.traceCount], 0.3f, true, copy);
            const auto model = buildScenarioReadout (assembleScenarioReadoutInput (src, copy, markers, smoother, k * 10));
            const auto decor = buildAlignScopeDecor (copy, frozen, markers, src.hubName, 0.5f);
            EXPECT_LE (std::fabs (model.correlation), 1.0f);
            EXPECT_LE (decor.markers.size(), (size_t) 2);
            readouts.fetch_add (1, std::memory_order_relaxed);
        }
    });

    ScopeFrame frame;
    for (int f = 0; f < kFrames || readouts.load() < 10; ++f)
    {
        play (1);
        ScopeFrameInputs in;
        in.hasSidebar = true;
        in.mode = f % 2;
        in.publishAlignSnapshot = true;
        in.freeze = f % 20 >= 10;
        in.viewZoom = 1.0f + (float) (f % 40);
        frame.compute (*hub, in);
        if (frame.hasAlignSnapshot())
        {
            const std::lock_guard<std::mutex> lock (snapshotMutex);
            std::swap (published, frame.getAlignSnapshot());
        }
        if (f > 100000)
            break; // a guard against a stalled reader, never reached in a sane run
    }
    stop = true;
    messageThread.join();
    EXPECT_GT (readouts.load(), 0);
    ASSERT_EQ (published.lowPassPeaks[0].size(), (size_t) ScopeLanes::kColumns);
}
} // namespace
} // namespace lumenoid
