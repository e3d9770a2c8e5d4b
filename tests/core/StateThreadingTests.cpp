// Saving and restoring from a host thread that is not the message thread (the VST3 wrapper on
// Linux does this) while the editor's timer runs on the message thread. Meaningful under the
// sanitizers: build with -DLUMENOID_SANITIZE=address (or thread, with clang). Bounded by
// iteration count, not by time.
#include "tests/core/StateObserved.h"

#include "plugin/editor/LumenoidAudioProcessorEditor.h"
#include "plugin/state/LumenoidStateCodec.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using namespace lumenoid;
using namespace lumenoid::test;

namespace
{
constexpr int kRounds = 200;

// The part of a restored state that the tests compare after a save. Gate window, layer window and
// colour are left out.
struct Round
{
    AggregatorMeasurementPrefs prefs;
    AggregatorWindowState window;
    juce::String presetId;
    std::string name;
};

// Depends on i alone, so a test can rebuild the expected values instead of storing them. Round 42
// gives scenario 2, daw 2, snap on, compareA 42, compareB 294 % 128 = 38 and the window 42, -42,
// 442, 342.
Round roundNumber (int i)
{
    Round r;
    r.prefs.scenario = (MeasurementScenario) (i % 4);
    // Dividing by 4 first lets the daw advance once per full cycle of scenarios, so 16 rounds in a
    // row cover all 16 pairs.
    r.prefs.daw = (MeasurementDaw) ((i / 4) % 4);
    r.prefs.alignSnapLowEnd = (i % 3) == 0;
    // Stays within 0 to 127, because a restore turns 128 into -1 and the comparison would then
    // fail. Rounds 0 and 128 share this value but still differ in their window.
    r.prefs.compareA = i % 128;
    r.prefs.compareB = (i * 7) % 128;
    r.prefs.alignMarkSlot = r.prefs.compareA;
    // For the 200 rounds the width runs from 400 to 599 and the height from 300 to 499, inside the
    // limits a restore accepts, so the values come back unchanged.
    r.window = { i, -i, 400 + i, 300 + i };
    r.presetId = "preset" + juce::String (i);
    r.name = "Track from round " + std::to_string (i);
    return r;
}

// Encodes a round with the codec itself, so the block has the same form as one saved by a host.
juce::MemoryBlock blockFor (const Round& r)
{
    LumenoidStateCodec::Values v;
    v.hasSlot = true;
    v.trackName = r.name;
    v.trackNameOverridden = true;
    // Opaque, with the width in the low bits: round 42 has width 442 and gives 0xff0001ba.
    v.trackColour = 0xff000000u | (std::uint32_t) r.window.w;
    v.presetId = r.presetId;
    v.measurementPrefs = r.prefs;
    v.aggregatorWindow = r.window;
    juce::MemoryBlock block;
    LumenoidStateCodec::write (v, block);
    return block;
}

using StateOffMessageThread = StateFixture;
} // namespace

// Each save must return the restore just before it, even if the message thread has not applied
// that restore yet. Meanwhile the editor's timer, the posted applies and further saves run on the
// message thread.
TEST_F (StateOffMessageThread, SaveRightAfterRestoreGivesBackWhatWasRestored)
{
    auto& p = holders.holding (0);
    // The editor is a local of the test, so it is destroyed before TearDown clears the holders and
    // deletes its processor.
    auto editor = std::unique_ptr<LumenoidAudioProcessorEditor> (static_cast<LumenoidAudioProcessorEditor*> (p.createEditor()));
    if (! editor->perfOverlay.shown) // the overlay makes every tick read presetId
        editor->keyPressed (juce::KeyPress ('p', juce::ModifierKeys::altModifier, 0));

    std::atomic<bool> done { false };
    // The host thread only counts, and the checks on the counters follow after the join on the
    // test's own thread.
    std::atomic<int> mismatches { 0 };
    std::atomic<int> checked { 0 };

    std::thread host ([&] {
        for (int i = 0; i < kRounds; ++i)
        {
            const auto round = roundNumber (i);
            const auto block = blockFor (round);
            p.setStateInformation (block.getData(), (int) block.getSize());

            juce::MemoryBlock saved;
            // No wait comes between the restore and this save, so the Aggregator values may still
            // be pending at this point.
            p.getStateInformation (saved);
            const auto back = LumenoidStateCodec::read (saved.getData(), (int) saved.getSize());
            // has_value is tested first, as the accesses after it are valid only when the block
            // could be read.
            const bool same = back.has_value() && back->measurementPrefs == round.prefs
                              && back->aggregatorWindow == round.window && back->presetId == round.presetId
                              && back->trackName == round.name;
            if (! same)
                mismatches.fetch_add (1, std::memory_order_relaxed);
            checked.fetch_add (1, std::memory_order_relaxed);
        }
        done.store (true, std::memory_order_release);
    });

    // Meanwhile the message thread runs the editor's timer and saves now and then itself.
    while (! done.load (std::memory_order_acquire))
    {
        // Runs the editor's timer and the posted applies for 2 ms, so they fall at changing points
        // between the host's restores and saves.
        juce::MessageManager::getInstance()->runDispatchLoopUntil (2);
        juce::MemoryBlock onMessageThread;
        p.getStateInformation (onMessageThread);
        // Only readability is checked, because the round this save meets depends on the timing.
        EXPECT_TRUE (LumenoidStateCodec::read (onMessageThread.getData(), (int) onMessageThread.getSize()).has_value());
    }
    host.join();

    EXPECT_EQ (checked.load(), kRounds);
    EXPECT_EQ (mismatches.load(), 0);

    // The posted applies have run or run now; the last restore decides.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
    // Applies directly whatever is left, so the checks below do not depend on 20 ms having been
    // enough.
    AggregatorStateHandover::get().applyPending();
    // Round 199 is the last one restored: compareA 71, compareB 113, window 199, -199, 599, 499.
    const auto last = roundNumber (kRounds - 1);
    EXPECT_FALSE (AggregatorStateHandover::get().hasPending());
    EXPECT_EQ (LayerAggregator::measurementPrefs(), last.prefs);
    EXPECT_EQ (LayerAggregator::windowState(), last.window);
    EXPECT_EQ (StateObserved::of (p).presetId, last.presetId);
}

TEST_F (StateOffMessageThread, RestoreOffTheMessageThreadIsAppliedByTheMessageThread)
{
    auto& p = holders.holding (0);
    const auto round = roundNumber (42);
    const auto block = blockFor (round);

    std::atomic<bool> done { false };
    std::thread host ([&] {
        p.setStateInformation (block.getData(), (int) block.getSize());
        done.store (true, std::memory_order_release);
    });
    // Joined without dispatching any messages, so the posted apply cannot have run yet and the
    // pending state below does not depend on timing.
    host.join();

    // Not applied yet: the process-wide records belong to the message thread...
    EXPECT_TRUE (AggregatorStateHandover::get().hasPending());
    // The fixture reset the records before the test, so the defaults here mean that the restore
    // has not reached them.
    EXPECT_EQ (LayerAggregator::measurementPrefs(), AggregatorMeasurementPrefs {});
    // ...which applies them when its queue runs.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
    EXPECT_FALSE (AggregatorStateHandover::get().hasPending());
    EXPECT_EQ (LayerAggregator::measurementPrefs(), round.prefs);
    EXPECT_EQ (LayerAggregator::windowState(), round.window);
    // The published copy has to follow the records, since a save from another thread relies on it
    // when nothing is pending.
    EXPECT_EQ (LayerAggregator::publishedMeasurementPrefs(), round.prefs);
}

TEST_F (StateOffMessageThread, ALaterRestoreOnTheMessageThreadWinsOverAnEarlierPendingOne)
{
    auto& p = holders.holding (0);
    const auto first = blockFor (roundNumber (1));
    std::thread host ([&] { p.setStateInformation (first.getData(), (int) first.getSize()); });
    // No messages are dispatched from here to the second restore, so the first one is still
    // pending when the second arrives.
    host.join();

    const auto second = roundNumber (2);
    const auto secondBlock = blockFor (second);
    p.setStateInformation (secondBlock.getData(), (int) secondBlock.getSize()); // on the message thread

    juce::MessageManager::getInstance()->runDispatchLoopUntil (20); // the first's posted apply finds nothing left
    // If the first restore had survived, its posted apply would have put round 1 back over round
    // 2.
    EXPECT_EQ (LayerAggregator::measurementPrefs(), second.prefs);
    EXPECT_EQ (LayerAggregator::windowState(), second.window);
}

TEST_F (StateOffMessageThread, SaveOffTheMessageThreadWithNothingPendingReadsThePublishedRecords)
{
    auto& p = holders.holding (0);
    const auto round = roundNumber (9);
    // Set directly on the message thread, without a restore, so nothing is pending and the save
    // has to find the values elsewhere.
    LayerAggregator::setMeasurementPrefs (round.prefs); // as the measurement strip would
    LayerAggregator::setWindowState (round.window);

    juce::MemoryBlock saved;
    std::thread host ([&] { p.getStateInformation (saved); });
    // The join also makes it valid to read saved here without a lock.
    host.join();
    const auto back = LumenoidStateCodec::read (saved.getData(), (int) saved.getSize());
    ASSERT_TRUE (back.has_value());
    EXPECT_EQ (back->measurementPrefs, round.prefs);
    EXPECT_EQ (back->aggregatorWindow, round.window);
}
