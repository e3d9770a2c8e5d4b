/*
 * Measures what the processor's render thread costs in allocations and locks, alone and beside
 * threads that read the same hub. The tests prepare a processor, build their buffers, and only
 * then run the work inside a counting helper, so setup stays out of the numbers. Processors
 * publish into slots of one shared hub, which the reader threads reach through the processor's
 * slot index. The first test checks the counter itself, since the zeros expected elsewhere mean
 * nothing if it misses calls.
 */
#include "RenderThreadGuard.h"

#include "layers/aggregator/logic/AlignMarkers.h"
#include "layers/aggregator/logic/ReadoutInputAssembly.h"
#include "layers/aggregator/logic/ScopeFrame.h"
#include "plugin/LumenoidAudioProcessor.h"
#include "plugin/hub/LumenoidInstanceHub.h"
#include "support/ProcessorHarness.h"
#include "support/TestSignals.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <atomic>
#include <mutex>
#include <string>
#include <chrono>
#include <thread>
#include <vector>

using lumenoid::test::RenderThreadGuard;

namespace
{
struct Counts
{
    int news = 0, mallocs = 0, locks = 0;
};

// Runs fn under a fresh guard and takes the counts while the guard is still alive. Other threads
// may allocate and lock meanwhile without changing the result.
template <typename Fn>
Counts countOnThisThread (Fn&& fn)
{
    Counts c;
    {
        RenderThreadGuard guard;
        fn();
        c.news = guard.newCalls();
        c.mallocs = guard.mallocCalls();
        c.locks = guard.lockCalls();
    }
    return c;
}

/** Skips in sanitizer builds, where the allocation and lock counters are not installed. */
class CountedTest : public ::testing::Test
{
protected:
    // A skip raised in SetUp also keeps the test body from running, so derived tests need no check
    // of their own.
    void SetUp() override
    {
        if (! RenderThreadGuard::isAvailable())
            GTEST_SKIP() << "a sanitizer owns malloc and the locks in this build";
    }
};

TEST_F (CountedTest, GuardSeesAllocationsAndLocksOfItsThreadOnly)
{
    // Volatile pointers force the stores to happen. Without them the compiler may remove an
    // allocation whose result is never used, and the counts would drop to zero.
    static int* volatile sink = nullptr;
    static void* volatile rawSink = nullptr;
    juce::CriticalSection juceLock;
    std::mutex stdLock;

    const auto c = countOnThisThread ([&] {
        sink = new int (3);
        delete sink;
        rawSink = std::malloc (16);
        std::free (rawSink);
        juceLock.enter();
        juceLock.exit();
        stdLock.lock();
        stdLock.unlock();
    });
    EXPECT_EQ (c.news, 1);
    // One malloc, although new ran as well: an allocation through new is not counted twice, so
    // tests can add both numbers. The lock count of 2 is one for each mutex type.
    EXPECT_EQ (c.mallocs, 1);
    EXPECT_EQ (c.locks, 2);

    const auto none = countOnThisThread ([] {});
    EXPECT_EQ (none.news + none.mallocs + none.locks, 0);
}

//==============================================================================
// After prepareToPlay, processBlock with analysis, loudness, publication and ring append neither
// allocates nor takes a lock, from its very first block on.
struct RenderCase
{
    const char* name;
    bool mono;
    double rate;
    std::vector<int> blockSizes; // cycled
    bool withPlayHead;
    bool nonFinite;
    // Lets a failure print the case name instead of the raw bytes of the struct.
    friend void PrintTo (const RenderCase& c, std::ostream* os) { *os << c.name; }
};
// clang-format off
const RenderCase renderCases[] = {
    { "Stereo512WithPlayHead", false, 48000, { 512 },                              true,  false },
    { "Stereo64At96k",         false, 96000, { 64 },                               false, false },
    { "Mono480",               true,  44100, { 480 },                              false, false },
    { "Block8192",             false, 48000, { 8192 },                             true,  false },
    { "OddAndEmptyBlocks",     false, 48000, { 0, 1, 4095, 4096, 4097, 333, 0 },   false, false },
    { "NonFiniteInput",        false, 48000, { 512 },                              false, true },
};
// clang-format on
class RenderThread : public CountedTest, public ::testing::WithParamInterface<RenderCase>
{
};

TEST_P (RenderThread, ProcessBlockNeitherAllocatesNorLocks)
{
    const auto& c = GetParam();
    LumenoidAudioProcessor p;
    // The slot index is used on the hub's slot array at the end, so a processor without a slot
    // cannot go on.
    ASSERT_GE (p.hubSlot, 0);
    if (c.mono)
    {
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (juce::AudioChannelSet::mono());
        layout.outputBuses.add (juce::AudioChannelSet::mono());
        ASSERT_TRUE (p.setBusesLayout (layout));
    }
    const int numChannels = c.mono ? 1 : 2;
    // The largest size in the cycle is the limit announced to prepareToPlay, for example 4097 for
    // OddAndEmptyBlocks.
    int maxBlock = 1;
    for (int n : c.blockSizes)
        maxBlock = std::max (maxBlock, n);

    lumenoid::test::ScriptedPlayHead head;
    head.position = juce::AudioPlayHead::PositionInfo();
    head.position->setBpm (124.0);
    head.position->setPpqPosition (8.0);
    head.position->setTimeSignature (juce::AudioPlayHead::TimeSignature { 3, 4 });
    head.position->setIsPlaying (true);
    if (c.withPlayHead)
        p.setPlayHead (&head);

    // 20 s of a low sine: the meter's history and the freeze rings (16 s) both wrap.
    const auto total = (size_t) (20 * c.rate);
    auto signal = lumenoid::test::sine (c.rate, 55.0, 0.5f, total);
    // Start and step are both odd, so the index parity alternates: sample 7 becomes infinity, 1008
    // NaN, 2009 infinity again.
    if (c.nonFinite)
        for (size_t i = 7; i < signal.size(); i += 1001)
            signal[i] = (i % 2) == 0 ? NAN : INFINITY;

    // One buffer per entry of the size cycle, allocated ahead so that the counted loop only copies
    // into them.
    std::vector<juce::AudioBuffer<float>> buffers;
    for (int n : c.blockSizes)
        buffers.emplace_back (numChannels, n);
    juce::MidiBuffer midi;

    p.prepareToPlay (c.rate, maxBlock);
    size_t done = 0, blocks = 0;
    const auto counts = countOnThisThread ([&] {
        for (size_t b = 0; done < total; ++b, ++blocks)
        {
            auto& buffer = buffers[b % buffers.size()];
            // Near the end fewer samples may be left than the buffer holds; the copy must not read
            // past the signal.
            const int n = (int) std::min ((size_t) buffer.getNumSamples(), total - done);
            for (int ch = 0; ch < numChannels; ++ch)
                std::copy (signal.begin() + (long) done, signal.begin() + (long) done + n, buffer.getWritePointer (ch));
            p.processBlock (buffer, midi);
            // Advancing by at least one keeps the loop finite. One cycle of OddAndEmptyBlocks
            // moves 12624 samples: 12622 of audio and one for each of the two empty blocks.
            done += (size_t) std::max (n, 1); // an empty block still counts as a call
        }
    });
    // The play head is declared after the processor and so destroyed first; the processor must not
    // keep a pointer to it.
    p.setPlayHead (nullptr);

    EXPECT_EQ (counts.news, 0);
    EXPECT_EQ (counts.mallocs, 0);
    EXPECT_EQ (counts.locks, 0);
    // Block8192 makes the fewest calls: 960000 / 8192 rounds up to 118.
    EXPECT_GT (blocks, 10u);
    // NaN and infinity in the input must not stick in the running loudness.
    EXPECT_TRUE (std::isfinite (p.meter.integratedLufs));
    // More samples written than the ring holds shows that the wrap happened inside the counted
    // run.
    EXPECT_GT (lumenoid::LumenoidInstanceHub::get().slots[(size_t) p.hubSlot].freezeWritten.load(),
               (std::uint64_t) lumenoid::InstanceSlot::kFreezeSamples);
}
// The case name becomes the test name suffix, so it must be unique and free of spaces and
// punctuation.
INSTANTIATE_TEST_SUITE_P (Table, RenderThread, ::testing::ValuesIn (renderCases),
                          [] (const auto& info) { return std::string (info.param.name); });

TEST_F (CountedTest, ReadersOnTheirOwnThreadsDoNotMakeTheRenderThreadLock)
{
    // The hub's render-thread side stays lock-free while a frame thread reads the same slot and
    // the message thread renames it under the hub mutex.
    LumenoidAudioProcessor p;
    p.prepareToPlay (48000.0, 512);
    juce::AudioBuffer<float> buffer (2, 512);
    const auto tone = lumenoid::test::sine (48000.0, 440.0, 0.25f, 512);
    for (int ch = 0; ch < 2; ++ch)
        buffer.copyFrom (ch, 0, tone.data(), 512);
    juce::MidiBuffer midi;

    std::atomic<bool> stop { false };
    // This thread allocates strings and vectors freely; only the calls of the rendering thread are
    // counted below.
    std::thread reader ([&] {
        lumenoid::AudioDataSnapshot copy;
        std::vector<float> l, r;
        auto& hub = lumenoid::LumenoidInstanceHub::get();
        for (int i = 0; ! stop.load(); ++i)
        {
            hub.readSnapshot (p.hubSlot, copy);
            hub.readFreezeBuffer (p.hubSlot, l, r, 4096);
            hub.setName (p.hubSlot, "Name " + std::to_string (i % 10), false);
        }
    });
    const auto counts = countOnThisThread ([&] {
        for (int i = 0; i < 2000; ++i)
            p.processBlock (buffer, midi);
    });
    // The reader uses the processor and the flag by reference, so it must be joined before either
    // goes out of scope.
    stop = true;
    reader.join();
    EXPECT_EQ (counts.news + counts.mallocs, 0);
    EXPECT_EQ (counts.locks, 0);
}

TEST_F (CountedTest, PhaseReadoutBesideTheRenderThreadLeavesItLockFree)
{
    // The Aggregator open in PHASE: its frame thread publishes trace snapshots with the signed
    // low-pass columns, the message thread copies them, reads names and polarity flags and flips
    // a polarity as the strip's button does, all while the processor renders.
    LumenoidAudioProcessor p, q; // the compare pair
    p.prepareToPlay (48000.0, 512);
    q.prepareToPlay (48000.0, 512);
    juce::AudioBuffer<float> buffer (2, 512);
    const auto tone = lumenoid::test::sine (48000.0, 55.0, 0.5f, 512);
    for (int ch = 0; ch < 2; ++ch)
        buffer.copyFrom (ch, 0, tone.data(), 512);
    juce::MidiBuffer midi;
    // Gives both slots 10240 samples before the threads start, so that the first frames find a
    // signal.
    for (int i = 0; i < 20; ++i)
    {
        p.processBlock (buffer, midi);
        q.processBlock (buffer, midi);
    }

    auto& hub = lumenoid::LumenoidInstanceHub::get();
    std::mutex snapshotMutex;
    lumenoid::AlignTraceSnapshot published;
    std::atomic<bool> stop { false };
    std::thread frameThread ([&] {
        lumenoid::ScopeFrame frame;
        lumenoid::ScopeFrameInputs in;
        in.hasSidebar = true;
        in.mode = 0;
        in.compareMode = false;
        in.publishAlignSnapshot = true;
        while (! stop.load())
        {
            frame.compute (hub, in);
            if (frame.hasAlignSnapshot())
            {
                const std::lock_guard<std::mutex> lock (snapshotMutex);
                // Swapping exchanges storage instead of copying it, which keeps the lock short and
                // hands the frame the old buffers for its next snapshot.
                std::swap (published, frame.getAlignSnapshot());
            }
        }
    });
    std::atomic<int> correlated { 0 };
    std::thread messageThread ([&] {
        lumenoid::AlignMarkerMap markers;
        lumenoid::PhaseCorrelationSmoother smoother;
        lumenoid::AlignTraceSnapshot copy;
        lumenoid::ReadoutSources src;
        src.scenario = lumenoid::MeasurementScenario::Phase;
        src.hubName = [&hub] (int slot) { return juce::String (hub.getName (slot)); };
        src.polarityInverted = [&hub] (int slot) { return hub.slots[(size_t) slot].polarityInverted.load(); };
        for (std::uint32_t k = 1; ! stop.load(); ++k)
        {
            {
                const std::lock_guard<std::mutex> lock (snapshotMutex);
                // Only the copy needs the lock. Assembling and building the readout work on the
                // private copy and do not hold up the frame thread.
                lumenoid::copyAlignSnapshot (published, copy, { false, false, true });
            }
            const auto in = lumenoid::assembleScenarioReadoutInput (src, copy, markers, smoother, k);
            // Counts the passes in which a second slot was found to compare with; the warm-up loop
            // below waits for the first.
            correlated += in.compareSlotB >= 0 ? 1 : 0;
            (void) lumenoid::buildScenarioReadout (in);
            // Odd passes invert the first track and even ones restore it, so the flag changes
            // constantly while the processor renders.
            hub.slots[(size_t) p.hubSlot].polarityInverted.store ((k & 1) != 0);
        }
    });
    // On a loaded machine the two threads may take a while to get going: render until the readout
    // has seen both tracks (10 s at most), so that the counted blocks below surely run beside it.
    for (int i = 0; i < 10000 && correlated.load() == 0; ++i)
    {
        p.processBlock (buffer, midi);
        q.processBlock (buffer, midi);
        std::this_thread::sleep_for (std::chrono::milliseconds (1));
    }
    const auto counts = countOnThisThread ([&] {
        for (int i = 0; i < 2000; ++i)
        {
            p.processBlock (buffer, midi);
            q.processBlock (buffer, midi);
        }
    });
    stop = true;
    frameThread.join();
    messageThread.join();
    // The last pass may have left the flag set. The hub outlives this test, so the flag is cleared
    // once no thread can write it.
    hub.slots[(size_t) p.hubSlot].polarityInverted.store (false);
    EXPECT_GT (correlated.load(), 0) << "the readout saw both tracks";
    EXPECT_EQ (counts.news + counts.mallocs, 0);
    EXPECT_EQ (counts.locks, 0);
}

TEST_F (CountedTest, HubReadsAllocateOnlyWhileTheirVectorsFirstGrow)
{
    LumenoidAudioProcessor p;
    p.prepareToPlay (48000.0, 512);
    juce::AudioBuffer<float> buffer (2, 512);
    buffer.clear();
    juce::MidiBuffer midi;
    // 100 blocks make 51200 samples, more than the 40000 requested from the freeze buffer below.
    for (int i = 0; i < 100; ++i)
        p.processBlock (buffer, midi);

    auto& hub = lumenoid::LumenoidInstanceHub::get();
    lumenoid::AudioDataSnapshot copy;
    std::vector<float> l, r;
    const auto first = countOnThisThread ([&] {
        hub.readSnapshot (p.hubSlot, copy);
        hub.readFreezeBuffer (p.hubSlot, l, r, 40000);
    });
    EXPECT_GT (first.news, 0); // the output vectors grow once

    const auto later = countOnThisThread ([&] {
        for (int i = 0; i < 50; ++i)
        {
            p.processBlock (buffer, midi);
            EXPECT_TRUE (hub.readSnapshot (p.hubSlot, copy));
            // The request shrinks from 40000 to 35100 samples, so the vectors grown by the first
            // read are large enough each time.
            hub.readFreezeBuffer (p.hubSlot, l, r, 40000 - i * 100);
        }
    });
    EXPECT_EQ (later.news + later.mallocs, 0);
    EXPECT_EQ (later.locks, 0);
}
} // namespace
