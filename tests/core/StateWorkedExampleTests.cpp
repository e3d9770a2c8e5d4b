// The block of an instance in hub slot 2 named Kick, written byte for byte, and what restoring it
// into an instance on another slot does.
#include "tests/core/StateObserved.h"

#include "plugin/state/LumenoidStateCodec.h"

#include <gtest/gtest.h>

using namespace lumenoid;
using namespace lumenoid::test;

namespace
{
// Pins an instance's saved state to one fixed text and checks saving and restoring against it. The
// text, the prefs builder and the window constant describe the same state, so a change to one
// needs the matching change in the others. The save test sets that state through the hub and
// LayerAggregator and compares bytes, while the restore tests feed blocks to an instance and look
// at what changed. The prefs and the window are process-wide, so the latest restore decides what
// the next save writes, whichever instance does it.
const std::string kWorkedExampleText =
    R"(<?xml version="1.0" encoding="UTF-8"?> <LumenoidState version="1">)"
    R"(<GateWindow x="-1" y="-1" w="1280" h="720" isFullscreen="0" lastDisplayIdx="0"/>)"
    R"(<LayerWindow x="-1" y="-1" w="220" h="480"/>)"
    R"(<ListenerArt presetId="orb" trackName="Kick" trackNameOverridden="1" trackColour="ff5ed4ff" trackColourOverridden="0"/>)"
    R"(<AggregatorMeasurement scenario="align" daw="logic" alignSnapLowEnd="1" compareA="0" compareB="2" alignMarkSlot="0"/>)"
    R"(<AggregatorWindow x="312" y="189" w="1100" h="720"/></LumenoidState>)";

// Mirrors the AggregatorMeasurement element of the text field by field: alignSnapLowEnd="1" is
// true here and compareB="2" is 2. One test sets these values before saving, another compares them
// after restoring.
AggregatorMeasurementPrefs workedExamplePrefs()
{
    AggregatorMeasurementPrefs p;
    p.scenario = MeasurementScenario::Align;
    p.daw = MeasurementDaw::Logic;
    p.alignSnapLowEnd = true;
    p.compareA = 0;
    p.compareB = 2;
    p.alignMarkSlot = 0;
    return p;
}

// The open window's frame (312.4, 188.6, 1100, 720) reaches the state rounded by the window layer.
const AggregatorWindowState kWorkedExampleWindow { 312, 189, 1100, 720 };

using StateWorkedExample = StateFixture;
} // namespace

TEST_F (StateWorkedExample, InstanceInSlotTwoWritesTheBlockByteForByte)
{
    auto& writer = holders.holding (2);
    auto& hub = LumenoidInstanceHub::get();
    hub.setName (2, "Kick", true);
    // The palette colour ends up as trackColour in the expected text, so a changed palette stops
    // the test here and not at a long text mismatch.
    ASSERT_EQ (hub.slots[2].colour, 0xff5ed4ffu); // the palette colour of slot 2, not overridden
    LayerAggregator::setMeasurementPrefs (workedExamplePrefs());
    LayerAggregator::setWindowState (kWorkedExampleWindow);

    juce::MemoryBlock block;
    writer.getStateInformation (block);

    // 503 is 8 header bytes, 494 bytes of text and a closing zero. ASSERT ends the test on another
    // size, because the checks below read up to bytes[502].
    ASSERT_EQ (block.getSize(), 503u);
    const auto* bytes = static_cast<const unsigned char*> (block.getData());
    // The last four header bytes hold the text's length, low byte first: 0xee + 0x01 * 256 = 238 +
    // 256 = 494. The closing zero is not counted.
    EXPECT_EQ (std::vector<unsigned char> (bytes, bytes + 8), (std::vector<unsigned char> { 0x56, 0x43, 0x32, 0x21, 0xee, 0x01, 0x00, 0x00 }));
    EXPECT_EQ (std::string (reinterpret_cast<const char*> (bytes) + 8, 494), kWorkedExampleText);
    EXPECT_EQ (bytes[502], 0);
}

TEST_F (StateWorkedExample, RestoringIntoSlotFiveNamesItKickAndSetsTheProcessWideRecords)
{
    auto& reader = holders.holding (5);
    const auto block = rawBlock (kWorkedExampleText);
    ASSERT_EQ (block.getSize(), 503u);

    reader.setStateInformation (block.getData(), (int) block.getSize());

    const auto seen = StateObserved::of (reader);
    EXPECT_EQ (seen.name, "Kick");
    EXPECT_TRUE (seen.nameOverridden);
    EXPECT_EQ (seen.colour, 0xff5ed4ffu);
    // The block's colour is applied even though it is no override: the slot takes ff5ed4ff and the
    // flag stays false.
    EXPECT_FALSE (seen.colourOverridden);
    EXPECT_EQ (seen.presetId, "orb");
    EXPECT_EQ (seen.prefs, workedExamplePrefs());
    EXPECT_EQ (seen.window, kWorkedExampleWindow);
}

// The text was made for slot 2 and is saved again from slot 5, so equal bytes also show that
// nothing in the block depends on the slot number.
TEST_F (StateWorkedExample, SaveAfterRestoreGivesTheSameBlockBack)
{
    auto& reader = holders.holding (5);
    const auto block = rawBlock (kWorkedExampleText);
    reader.setStateInformation (block.getData(), (int) block.getSize());

    juce::MemoryBlock again;
    reader.getStateInformation (again);
    EXPECT_EQ (again, block);
}

TEST_F (StateWorkedExample, RestoringTwoInstancesInTurnLeavesTheSecondsProcessWideRecords)
{
    auto& first = holders.holding (0);
    auto& second = holders.holding (1);
    const auto firstBlock = blockFromText (R"(<LumenoidState><AggregatorMeasurement scenario="tune" daw="fl"/><AggregatorWindow x="1" y="2" w="300" h="400"/></LumenoidState>)");
    const auto secondBlock = blockFromText (R"(<LumenoidState><AggregatorMeasurement scenario="timing" daw="bitwig"/><AggregatorWindow x="5" y="6" w="700" h="800"/></LumenoidState>)");

    first.setStateInformation (firstBlock.getData(), (int) firstBlock.getSize());
    // The order matters: this call replaces the prefs and the window that the first restore has
    // just set.
    second.setStateInformation (secondBlock.getData(), (int) secondBlock.getSize());

    EXPECT_EQ (LayerAggregator::measurementPrefs().scenario, MeasurementScenario::Timing);
    EXPECT_EQ (LayerAggregator::measurementPrefs().daw, MeasurementDaw::Bitwig);
    EXPECT_EQ (LayerAggregator::windowState(), (AggregatorWindowState { 5, 6, 700, 800 }));

    // Every instance saves the process-wide records, whoever restored them.
    juce::MemoryBlock saved;
    // Saved through the first instance on purpose: its own block said "tune" and a width of 300,
    // so "timing" and 700 can only come from the shared records.
    first.getStateInformation (saved);
    const auto doc = documentOf (saved);
    ASSERT_NE (doc, nullptr);
    EXPECT_EQ (doc->getChildByName ("AggregatorMeasurement")->getStringAttribute ("scenario"), "timing");
    EXPECT_EQ (doc->getChildByName ("AggregatorWindow")->getIntAttribute ("w"), 700);
}

TEST_F (StateWorkedExample, AnInstanceWithoutSlotWritesNoTrackAndIgnoresOne)
{
    auto& holder = holders.holding (3);
    // Kept because hubSlot is about to be overwritten: the name checks need the real index, and
    // the last line puts it back.
    const int slot = holder.hubSlot;
    holder.hubSlot = -1; // as if every slot had been taken

    juce::MemoryBlock block;
    holder.getStateInformation (block);
    const auto doc = documentOf (block);
    ASSERT_NE (doc, nullptr);
    const auto* art = doc->getChildByName ("ListenerArt");
    ASSERT_NE (art, nullptr);
    EXPECT_EQ (art->getNumAttributes(), 1);
    EXPECT_EQ (art->getStringAttribute ("presetId"), "orb");

    const auto before = LumenoidInstanceHub::get().getName (slot);
    const auto withTrack = blockFromText (R"(<LumenoidState><ListenerArt presetId="x" trackName="Snare" trackColour="ff00ff00"/></LumenoidState>)");
    holder.setStateInformation (withTrack.getData(), (int) withTrack.getSize());
    // The slot itself still exists in the hub, so a restore that named it Snare regardless of
    // hubSlot would show here.
    EXPECT_EQ (LumenoidInstanceHub::get().getName (slot), before);
    EXPECT_EQ (holder.presetId, "x"); // the other elements still apply
    holder.hubSlot = slot;
}
