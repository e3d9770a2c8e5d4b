// Concurrency of the hub's render-thread paths: one writer publishing blocks and appending them to
// the freeze rings while several readers copy snapshots and ring tails. Every successful snapshot
// read must be internally consistent. The same file runs in the ThreadSanitizer build
// (tests/tsan, scripts/tsan.sh), which also proves the accesses race-free.
// Bounded by iteration counts, never by time: sanitizers slow the readers a hundredfold.

#include "plugin/hub/HubReader.h"
#include "plugin/hub/LumenoidInstanceHub.h"
#include "plugin/hub/SlotLevels.h"
#include "support/HubFeed.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#ifndef LUMENOID_STRESS_BLOCKS
 #define LUMENOID_STRESS_BLOCKS 20000
#endif

using lumenoid::AudioDataSnapshot;
using lumenoid::InstanceSlot;
using lumenoid::LumenoidInstanceHub;

namespace
{
constexpr int kBlocks = LUMENOID_STRESS_BLOCKS;
constexpr int kReaders = 3;

// Every sample and scalar of block k is a function of k alone; float values stay exact below 2^24.
int blockLength (int k) { return 1 + (k * 37) % InstanceSlot::kSnapshotSamples; }
float leftSample (int k, int i) { return (float) (k * 8 + i % 8); }
float rightSample (int k, int i) { return -leftSample (k, i) - 0.5f; }

void fillBlock (AudioDataSnapshot& b, int k)
{
    const int n = blockLength (k);
    for (int i = 0; i < n; ++i)
    {
        b.left[(size_t) i] = leftSample (k, i);
        b.right[(size_t) i] = rightSample (k, i);
    }
    b.numSamples = n;
    b.sampleRate = 1000.0 + k;
    b.lowEndHit = (k % 2) == 1;
    b.lowEndHitSample = (std::int64_t) k * 3;
    b.transientIndex = k % 100;
    b.peakL = (float) k;
    b.peakR = (float) k + 0.25f;
    b.peakHoldL = (float) k + 0.5f;
    b.peakHoldR = (float) k + 0.75f;
    b.rmsL = (float) -k;
    b.rmsR = (float) -k - 0.5f;
    b.momentaryLufs = k * 0.5;
    b.shortTermLufs = k * 0.25;
    b.integratedLufs = k * 0.125;
    b.bpm = 60.0 + k;
    b.ppqPosition = k * 2.0;
    b.ppqOfLastBarStart = k * 4.0;
    b.timeSigNumerator = 1 + k % 13;
    b.timeSigDenominator = 1 << (k % 5);
    b.isPlaying = (k % 3) == 0;
}

/** Empty when the copy is block k's, whole; otherwise what is wrong. */
std::string inconsistency (const AudioDataSnapshot& s)
{
    const int k = (int) s.peakL;
    if (s.left.size() != (size_t) InstanceSlot::kSnapshotSamples || s.right.size() != s.left.size())
        return "vector size";
    if (s.numSamples != blockLength (k))
        return "numSamples " + std::to_string (s.numSamples) + " for block " + std::to_string (k);
    // clang-format off
    const bool scalarsAgree = s.sampleRate == 1000.0 + k && s.lowEndHit == ((k % 2) == 1)
        && s.lowEndHitSample == (std::int64_t) k * 3 && s.transientIndex == k % 100
        && s.peakR == (float) k + 0.25f && s.peakHoldL == (float) k + 0.5f && s.peakHoldR == (float) k + 0.75f
        && s.rmsL == (float) -k && s.rmsR == (float) -k - 0.5f
        && s.momentaryLufs == k * 0.5 && s.shortTermLufs == k * 0.25 && s.integratedLufs == k * 0.125
        && s.bpm == 60.0 + k && s.ppqPosition == k * 2.0 && s.ppqOfLastBarStart == k * 4.0
        && s.timeSigNumerator == 1 + k % 13 && s.timeSigDenominator == (1 << (k % 5)) && s.isPlaying == ((k % 3) == 0);
    // clang-format on
    if (! scalarsAgree)
        return "scalars of block " + std::to_string (k);
    for (int i = 0; i < s.numSamples; ++i)
        if (s.left[(size_t) i] != leftSample (k, i) || s.right[(size_t) i] != rightSample (k, i))
            return "sample " + std::to_string (i) + " of block " + std::to_string (k);
    return {};
}

struct ReaderResult
{
    int successes = 0;
    int lastBlock = -1;
    std::string firstError;
};

/** A hub whose slot 0 already holds block 0 in its snapshot and rings, so readers never see the
    empty slot of the claim; `block` is left sized for the writer's next blocks. */
std::unique_ptr<LumenoidInstanceHub> hubWithFirstBlock (AudioDataSnapshot& block)
{
    auto hub = std::make_unique<LumenoidInstanceHub>();
    EXPECT_EQ (hub->claimSlot ("Track 1"), 0);
    block.left.assign (InstanceSlot::kSnapshotSamples, 0.0f);
    block.right.assign (InstanceSlot::kSnapshotSamples, 0.0f);
    fillBlock (block, 0);
    lumenoid::test::feedBlock (*hub, 0, block);
    return hub;
}

TEST (HubSeqlockStress, EverySuccessfulReadIsOneWholeBlock)
{
    AudioDataSnapshot block;
    auto hub = hubWithFirstBlock (block);
    const int slot = 0;
    std::uint64_t appended = (std::uint64_t) block.numSamples;

    std::atomic<bool> writerDone { false };
    std::vector<ReaderResult> results (kReaders);
    std::vector<std::thread> readers;
    for (int r = 0; r < kReaders; ++r)
    {
        readers.emplace_back ([&, r] {
            auto& result = results[(size_t) r];
            AudioDataSnapshot copy;
            std::vector<float> ringL, ringR;
            std::uint64_t lastWritten = 0;
            auto readOnce = [&] {
                if (hub->readSnapshot (slot, copy))
                {
                    ++result.successes;
                    const int k = (int) copy.peakL;
                    if (result.firstError.empty())
                    {
                        result.firstError = inconsistency (copy);
                        if (result.firstError.empty() && k < result.lastBlock)
                            result.firstError = "block " + std::to_string (k) + " after " + std::to_string (result.lastBlock);
                    }
                    result.lastBlock = std::max (result.lastBlock, k);
                }
                // Ring readers see no guard; they must only never race or see the count go back.
                const int n = hub->readFreezeBuffer (slot, ringL, ringR, 2048 * (1 + r));
                const auto written = hub->slots[(size_t) slot].freezeWritten.load (std::memory_order_acquire);
                if (written < lastWritten && result.firstError.empty())
                    result.firstError = "freezeWritten went back";
                if ((std::uint64_t) n > written && result.firstError.empty())
                    result.firstError = "ring read more than was written";
                lastWritten = written;
            };
            while (! writerDone.load (std::memory_order_acquire))
                readOnce();
            readOnce(); // the writer is finished: this read cannot be torn
        });
    }

    for (int k = 1; k < kBlocks; ++k)
    {
        fillBlock (block, k);
        lumenoid::test::feedBlock (*hub, slot, block);
        appended += (std::uint64_t) block.numSamples;
    }
    writerDone.store (true, std::memory_order_release);
    for (auto& t : readers)
        t.join();

    int total = 0;
    for (int r = 0; r < kReaders; ++r)
    {
        SCOPED_TRACE ("reader " + std::to_string (r));
        EXPECT_EQ (results[(size_t) r].firstError, "");
        EXPECT_EQ (results[(size_t) r].lastBlock, kBlocks - 1);
        total += results[(size_t) r].successes;
    }
    EXPECT_EQ (hub->slots[0].seq.load(), 2u * kBlocks);
    EXPECT_EQ (hub->slots[0].freezeWritten.load(), appended);
    std::printf ("[          ] %d blocks, %d consistent reads by %d readers\n", kBlocks, total, kReaders);
}

TEST (HubSeqlockStress, EveryReadSucceedsBesideAPacedWriter)
{
    // A writer that publishes blocks of up to 4096 samples at a steady pace, as a render thread does,
    // only faster: its publications are in progress a few percent of the time, so a reader that
    // gave up after a few back-to-back attempts would lose many reads here. Waiting out the
    // publication, every read gets its copy. In the sanitizer build a copy is a hundred times
    // slower, up to a millisecond on a loaded machine: the writer leaves 5 ms between blocks, so
    // that the reader's own slowness does not tear copy after copy.
    const auto period = std::chrono::microseconds (LUMENOID_THREAD_SANITIZER ? 5000 : 50);
    const int reads = LUMENOID_THREAD_SANITIZER ? kBlocks / 40 : kBlocks;

    AudioDataSnapshot block;
    auto hub = hubWithFirstBlock (block);
    const int slot = 0;

    // A reader may give up only on a publication that outlasted its wait (a writer descheduled in
    // mid-publication on a loaded machine): the writer counts those.
    const auto bound = std::chrono::microseconds (lumenoid::HubReader::kMaxPublicationWaitMicros);
    std::atomic<int> readersLeft { 2 };
    int stalledPublications = 0;
    std::thread writer ([&] {
        auto next = std::chrono::steady_clock::now();
        for (int k = 1; readersLeft.load (std::memory_order_acquire) > 0; ++k)
        {
            fillBlock (block, k);
            hub->appendFreeze (slot, block); // the rings first, as processBlock does; the publication alone is timed
            const auto start = std::chrono::steady_clock::now();
            hub->publishSnapshot (slot, block);
            if (std::chrono::steady_clock::now() - start > bound)
                ++stalledPublications;
            next = std::max (next + period, std::chrono::steady_clock::now());
            std::this_thread::sleep_until (next);
        }
    });

    struct Count
    {
        int failed = 0;
        std::string firstError;
    };
    Count whole, levels;
    std::thread wholeReader ([&] {
        AudioDataSnapshot copy;
        for (int i = 0; i < reads; ++i)
        {
            if (! hub->readSnapshot (slot, copy))
                ++whole.failed;
            else if (whole.firstError.empty())
                whole.firstError = inconsistency (copy);
        }
        readersLeft.fetch_sub (1, std::memory_order_release);
    });
    std::thread levelsReader ([&] {
        lumenoid::SlotLevels copy;
        for (int i = 0; i < reads; ++i)
        {
            if (! lumenoid::SlotLevels::read (*hub, slot, copy))
                ++levels.failed;
            else if (copy.rmsL != -copy.peakL && levels.firstError.empty())
                levels.firstError = "rmsL " + std::to_string (copy.rmsL) + " beside peakL " + std::to_string (copy.peakL);
        }
        readersLeft.fetch_sub (1, std::memory_order_release);
    });
    wholeReader.join();
    levelsReader.join();
    writer.join();

    std::printf ("[          ] %d whole and %d level reads beside a writer every %d us: %d and %d lost, %d publications "
                 "outlasted the reader's wait\n",
                 reads, reads, (int) period.count(), whole.failed, levels.failed, stalledPublications);
    EXPECT_LE (whole.failed, stalledPublications) << "whole snapshot reads that gave up";
    EXPECT_LE (levels.failed, stalledPublications) << "level reads that gave up";
    EXPECT_EQ (whole.firstError, "");
    EXPECT_EQ (levels.firstError, "");
}

TEST (HubSeqlockStress, ClaimReleaseAndNameTrafficBesideTheRenderThread)
{
    // A slot released and claimed again while the render thread of the previous owner still
    // finishes a block and readers copy it: the data may mix, but nothing races or moves.
    auto hub = std::make_unique<LumenoidInstanceHub>();
    const int slot = hub->claimSlot ("Track 1");
    ASSERT_EQ (slot, 0);
    const auto* storage = hub->slots[0].freezeLeft.data();

    constexpr int kCycles = 6;
    constexpr int kWrites = kBlocks / 10;
    std::atomic<bool> done { false };

    std::thread writer ([&] {
        AudioDataSnapshot block;
        block.left.assign (512, 0.25f);
        block.right.assign (512, -0.25f);
        block.numSamples = 512;
        for (int k = 0; k < kWrites; ++k)
            lumenoid::test::feedBlock (*hub, slot, block);
    });
    std::thread reader ([&] {
        AudioDataSnapshot copy;
        std::vector<float> l, r;
        while (! done.load (std::memory_order_acquire))
        {
            hub->readSnapshot (slot, copy);
            hub->readFreezeBuffer (slot, l, r, 4096);
            (void) hub->getName (slot);
            (void) hub->slots[0].vGain.load (std::memory_order_relaxed);
            (void) hub->slots[0].shownInLayers.load (std::memory_order_relaxed);
        }
    });
    std::thread messageThread ([&] {
        for (int i = 0; i < kCycles * 50; ++i)
        {
            hub->setName (slot, "Name " + std::to_string (i), (i % 2) == 0);
            hub->setColour (slot, 0xff000000u | (std::uint32_t) i, false);
            hub->setVGain (slot, (float) (i % 20));
            hub->slots[0].polarityInverted.store ((i % 2) == 1, std::memory_order_relaxed);
        }
    });
    for (int c = 0; c < kCycles; ++c)
    {
        hub->releaseSlot (slot);
        EXPECT_EQ (hub->claimSlot ("Track " + std::to_string (c + 2)), slot);
    }
    messageThread.join();
    writer.join();
    done.store (true, std::memory_order_release);
    reader.join();

    EXPECT_EQ (hub->activeCount.load(), 1);
    EXPECT_EQ (hub->slots[0].freezeLeft.data(), storage);
}
} // namespace
