#pragma once

#include "plugin/hub/LumenoidInstanceHub.h"

#include <atomic>
#include <functional>
#include <thread>
#include <utility>
#include <vector>

namespace lumenoid::test
{
/** One block as processBlock writes it: the rings first, then the snapshot, which pairs the rings'
    write count with the block's transport. Every test and bench feeds the hub through this.
    [the slot's writer thread] */
inline void feedBlock (LumenoidInstanceHub& hub, int slot, const AudioDataSnapshot& block) noexcept
{
    hub.appendFreeze (slot, block);
    hub.publishSnapshot (slot, block);
}

/** A block of silence as a slot's writer starts it: `vectorSamples` zeros per channel, of which
    `numSamples` count, at `sampleRate`; the other fields keep AudioDataSnapshot's defaults. */
inline AudioDataSnapshot silentBlock (int numSamples = 0, double sampleRate = 48000.0, int vectorSamples = InstanceSlot::kSnapshotSamples)
{
    AudioDataSnapshot block;
    block.left.assign ((size_t) vectorSamples, 0.0f);
    block.right.assign ((size_t) vectorSamples, 0.0f);
    block.numSamples = numSamples;
    block.sampleRate = sampleRate;
    return block;
}

//==============================================================================
/** A render thread's stand-in for the stress tests: prepares block 0, 1, 2 ... with `fill` and
    feeds each as processBlock does (feedBlock), to every slot in `slots` or, with
    Slots::onePerBlock, to slots[block % slots.size()] only. Runs until stop() or, when
    `maxBlocks` is 0 or more, until that many blocks are fed. The block starts as silentBlock():
    4096 zeros per channel at 48 kHz; `fill` changes what it needs and may touch the hub's view
    settings too (the writer thread then flips them). The destructor stops and joins. */
class HubWriterThread
{
public:
    enum class Slots
    {
        everyPerBlock, ///< each block goes to every slot, in the order given
        onePerBlock    ///< block k goes to slots[k % slots.size()]
    };

    using Fill = std::function<void (int blockIndex, AudioDataSnapshot& block)>;

    HubWriterThread (LumenoidInstanceHub& hubToFeed, std::vector<int> slotsToFeed, Fill fillBlock, Slots which = Slots::everyPerBlock,
                     int maxBlocks = -1)
        : hub (hubToFeed), slots (std::move (slotsToFeed)), fill (std::move (fillBlock))
    {
        thread = std::thread ([this, which, maxBlocks] {
            auto block = silentBlock();
            for (int k = 0; (maxBlocks < 0 || k < maxBlocks) && ! stopping.load (std::memory_order_relaxed); ++k)
            {
                fill (k, block);
                if (which == Slots::onePerBlock)
                    feedBlock (hub, slots[(size_t) k % slots.size()], block);
                else
                    for (int s : slots)
                        feedBlock (hub, s, block);
                blocksFed.store (k + 1, std::memory_order_release);
            }
            finished.store (true, std::memory_order_release);
        });
    }

    ~HubWriterThread() { stop(); }

    /** Asks the writer to stop after its block under way and waits for it. [the test's thread] */
    void stop()
    {
        stopping.store (true, std::memory_order_relaxed); // the loop only polls it; the join orders the rest
        if (thread.joinable())
            thread.join();
    }

    /** True once a writer with a block limit has fed its last block (or was stopped). */
    bool isFinished() const noexcept { return finished.load (std::memory_order_acquire); }

    /** Blocks fed so far. */
    int getBlocksFed() const noexcept { return blocksFed.load (std::memory_order_acquire); }

private:
    LumenoidInstanceHub& hub;
    const std::vector<int> slots;
    const Fill fill;
    std::atomic<bool> stopping { false };
    std::atomic<bool> finished { false };
    std::atomic<int> blocksFed { 0 };
    std::thread thread;
};
} // namespace lumenoid::test
