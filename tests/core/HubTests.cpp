/*
 * Checks the hub one call at a time on a single thread: claiming and releasing slots, names,
 * colours and gains, snapshot publication and the freeze rings. Each test builds its own hub,
 * claims slots in order from 0, and then compares either the public reads or the slot's own fields
 * with expected values. Sample data are ramps that count upwards, so a value tells which sample it
 * was and a shifted, lost or stale one is noticed. The rule behind many cases is that sample data
 * pass only through active slots, while names, colours and gains can be set on any valid index.
 * Table tests take their test names from the rows.
 */
#include "plugin/hub/LumenoidInstanceHub.h"
#include "support/HubFeed.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

using lumenoid::AudioDataSnapshot;
using lumenoid::InstanceSlot;
using lumenoid::kLayerPalette;
using lumenoid::LumenoidInstanceHub;

namespace
{
// A fresh hub for each test keeps slot numbers and counts predictable: the first claim gets slot
// 0.
std::unique_ptr<LumenoidInstanceHub> makeHub()
{
    return std::make_unique<LumenoidInstanceHub>();
}

/** A block of n samples: left[i] = first + i, right[i] = -(first + i). */
AudioDataSnapshot rampBlock (int n, double first)
{
    // The right channel is the negated left one, so swapped or mixed-up channels show. The values
    // are whole numbers below 2^24, which float holds exactly, so the tests can compare with
    // equality.
    AudioDataSnapshot b;
    b.left.resize ((size_t) n);
    b.right.resize ((size_t) n);
    for (int i = 0; i < n; ++i)
    {
        b.left[(size_t) i] = (float) (first + i);
        b.right[(size_t) i] = (float) -(first + i);
    }
    b.numSamples = n;
    return b;
}

/** Appends total samples counting up from 0 in blocks of at most blockSize. */
void appendRamp (LumenoidInstanceHub& hub, int slot, int total, int blockSize = InstanceSlot::kSnapshotSamples)
{
    // The last block is cut to what remains: 30000 samples in blocks of 4096 are seven full blocks
    // and one of 1328. A total of 0 appends nothing. The block size must be positive or the loop
    // does not advance.
    for (int done = 0; done < total; done += blockSize)
        hub.appendFreeze (slot, rampBlock (std::min (blockSize, total - done), done));
}

/** What a user and the render thread leave in a slot: an overridden name and colour, a gain,
    flipped view flags and a block of n samples in the snapshot and the rings. */
void useSlot (LumenoidInstanceHub& hub, int slot, const std::string& name, std::uint32_t colour, int n)
{
    // The slot must be active, since the block fed at the end is ignored otherwise. Each value set
    // here differs from its default, so a reset that forgets one of them is caught.
    hub.setName (slot, name, true);
    hub.setColour (slot, colour, true);
    hub.setVGain (slot, 4.0f);
    hub.setPolarityInverted (slot, true);
    hub.setShownInLayers (slot, false);
    // The ramp starts at 1, not 0, so that even the first sample differs from cleared memory.
    auto block = rampBlock (n, 1);
    block.bpm = 90;
    block.integratedLufs = -12;
    lumenoid::test::feedBlock (hub, slot, block);
}

//==============================================================================
// Claim rules.
struct ClaimCase
{
    const char* name;
    // Brings the empty hub into the state the claim under test starts from.
    std::function<void (LumenoidInstanceHub&)> before;
    std::string claimName;
    int expectedSlot;
    // Written as a number rather than read from the palette, so the row also pins the link between
    // slot and colour.
    std::uint32_t expectedColour;
    friend void PrintTo (const ClaimCase& c, std::ostream* os) { *os << c.name; }
};

// On an empty hub this takes slots 0 to n - 1, because a claim gets the lowest free slot.
void claimN (LumenoidInstanceHub& hub, int n)
{
    for (int i = 0; i < n; ++i)
        hub.claimSlot ("Track " + std::to_string (i + 1));
}

// clang-format off
const ClaimCase claimCases[] = {
    { "EmptyHubGivesSlot0",        [] (auto&) {},                       "Track 1", 0,  0xffc08cff },
    { "Slot3TakesAccentGreen",     [] (auto& h) { claimN (h, 3); },     "Track 4", 3,  0xff6ee5a0 },
    { "Slot16SharesSlot0Colour",   [] (auto& h) { claimN (h, 16); },    "Track 17", 16, 0xffc08cff },
    { "LowestFreedSlotIsReused",   [] (auto& h) { claimN (h, 3); h.releaseSlot (1); }, "Track 4", 1, 0xffff5860 },
    { "FifthInstanceOnSlot0",      [] (auto& h) { claimN (h, 4); for (int i = 0; i < 4; ++i) h.releaseSlot (i); },
                                                                        "Track 5", 0,  0xffc08cff },
};
// clang-format on
class HubClaim : public ::testing::TestWithParam<ClaimCase>
{
};

// The slot depends on which ones are free, not on how many claims there have been: after four
// claims and four releases the fifth gets slot 0 again. The colour follows the slot number and
// wraps after 16, so slot 16 has the colour of slot 0.
TEST_P (HubClaim, TakesLowestFreeSlotWithNameAndPaletteColour)
{
    const auto& c = GetParam();
    auto hub = makeHub();
    c.before (*hub);
    // Read after the set-up, because the rows leave different counts behind: 0, 3, 16, 2 and 0.
    const int before = hub->activeCount.load();

    EXPECT_EQ (hub->claimSlot (c.claimName), c.expectedSlot);
    EXPECT_EQ (hub->activeCount.load(), before + 1);
    // The stored counter and the counting method must agree after the claim.
    EXPECT_EQ (hub->countActive(), before + 1);
    EXPECT_EQ (hub->getName (c.expectedSlot), c.claimName);
    const auto& s = hub->slots[(size_t) c.expectedSlot];
    EXPECT_EQ (s.colour, c.expectedColour);
    EXPECT_TRUE (s.active.load());
}
// The row names become part of the test names, so they have to be unique and made of letters and
// digits.
INSTANTIATE_TEST_SUITE_P (Table, HubClaim, ::testing::ValuesIn (claimCases),
                          [] (const auto& info) { return std::string (info.param.name); });

// The colours are spelled out a second time so that an edited or reordered palette entry fails
// here. The wrap to entry 0 is covered by the claim row for slot 16.
TEST (Hub, PaletteMatchesSlotModulo16)
{
    // clang-format off
    const std::uint32_t expected[16] = {
        0xffc08cff, 0xffff5860, 0xff5ed4ff, 0xff6ee5a0, 0xffffb547, 0xffff8e3c, 0xffa8ff60, 0xffff6ab0,
        0xff4dd6c4, 0xffffd24d, 0xff9a8cff, 0xffff7a5c, 0xff5cffd0, 0xffe86aff, 0xff8affc4, 0xffffa0c4,
    };
    // clang-format on
    for (size_t i = 0; i < 16; ++i)
        EXPECT_EQ (kLayerPalette[i], expected[i]) << "entry " << i;
}

// A slot starts with usable view values but no sample storage. Its name is "Track 1" whatever its
// index, and its colour is 0 until a claim assigns one from the palette.
TEST (Hub, NeverClaimedSlotHoldsConstructionValues)
{
    auto hub = makeHub();
    const auto& s = hub->slots[7];
    EXPECT_EQ (hub->getName (7), "Track 1");
    EXPECT_FALSE (s.active.load());
    EXPECT_EQ (s.colour, 0u);
    EXPECT_TRUE (s.shownInLayers.load());
    EXPECT_FALSE (s.polarityInverted.load());
    EXPECT_EQ (s.vGain.load(), 1.0f);
    EXPECT_TRUE (s.snapshot.left.empty());
    EXPECT_TRUE (s.freezeLeft.empty());
    EXPECT_EQ (hub->activeCount.load(), 0);

    AudioDataSnapshot out;
    // Reading fails because the slot is not active, although the index is valid.
    EXPECT_FALSE (hub->readSnapshot (7, out));
}

TEST (Hub, The129thClaimGetsNoSlotAndAFreedSlotIsReused)
{
    auto hub = makeHub();
    for (int i = 0; i < LumenoidInstanceHub::kNumSlots; ++i)
        ASSERT_EQ (hub->claimSlot ("Track " + std::to_string (i + 1)), i);

    // A full hub answers -1 and leaves the count at 128, so a failed claim must not be released or
    // counted.
    EXPECT_EQ (hub->claimSlot ("Track 129"), -1);
    EXPECT_EQ (hub->activeCount.load(), 128);

    // The return value is the number of slots still active after the release.
    EXPECT_EQ (hub->releaseSlot (57), 127);
    EXPECT_EQ (hub->releaseSlot (9), 126);
    // Slot 57 was freed first, yet 9 is given out first: the lowest index decides, not the order
    // of release.
    EXPECT_EQ (hub->claimSlot ("Track 130"), 9);
    EXPECT_EQ (hub->getName (9), "Track 130");
    EXPECT_EQ (hub->claimSlot ("Track 131"), 57);
    EXPECT_EQ (hub->claimSlot ("Track 132"), -1);
}

// A new owner must see nothing of the previous one. The slot is used, released and claimed again;
// settings, counters and samples must be back at their defaults while the buffers stay at the same
// addresses.
TEST (Hub, ClaimResetsEverythingTheLastOwnerLeft)
{
    auto hub = makeHub();
    const int slot = hub->claimSlot ("Track 1");
    useSlot (*hub, slot, "Bass", 0x80112233, 512);
    // Taken while the first owner has the slot, to compare with the addresses after the second
    // claim. A reader or a late writer may still be using these buffers, so the reset has to clear
    // them in place.
    const float* storage = hub->slots[0].freezeLeft.data();
    const float* snapshotStorage = hub->slots[0].snapshot.left.data();
    hub->releaseSlot (slot);

    ASSERT_EQ (hub->claimSlot ("Track 2"), 0);
    const auto& s = hub->slots[0];
    EXPECT_EQ (hub->getName (0), "Track 2");
    EXPECT_EQ (s.colour, kLayerPalette[0]);
    EXPECT_FALSE (s.nameOverridden);
    EXPECT_FALSE (s.colourOverridden);
    EXPECT_TRUE (s.shownInLayers.load());
    EXPECT_FALSE (s.polarityInverted.load());
    EXPECT_EQ (s.vGain.load(), 1.0f);
    // The first owner's block had moved this to 2 and the ring count to 512.
    EXPECT_EQ (s.seq.load(), 0u);
    EXPECT_EQ (s.freezeWritten.load(), 0u);
    EXPECT_EQ (s.freezeLeft.data(), storage) << "ring storage must never move";
    EXPECT_EQ (s.snapshot.left.data(), snapshotStorage);

    AudioDataSnapshot out;
    // A claimed slot can be read before anything is published: the read succeeds and delivers 0
    // samples with default values.
    ASSERT_TRUE (hub->readSnapshot (0, out));
    EXPECT_EQ (out.numSamples, 0);
    EXPECT_EQ (out.bpm, 120);
    EXPECT_EQ (out.integratedLufs, -std::numeric_limits<double>::infinity());
    EXPECT_EQ (out.transientIndex, -1);
    for (float x : out.left)
        ASSERT_EQ (x, 0.0f);
    for (size_t i = 0; i < s.freezeLeft.size(); ++i)
        ASSERT_EQ (s.freezeLeft[i] + s.freezeRight[i], 0.0f) << i;
    // The mirrored ramp also adds up to zero, so the left samples are checked by themselves where
    // useSlot had written 1 to 512. Together the two loops show both channels cleared there.
    for (size_t i = 0; i < 512; ++i)
        ASSERT_EQ (s.freezeLeft[i], 0.0f) << i;
}

//==============================================================================
// Release rules.
TEST (Hub, ReleaseResetsViewFlagsButKeepsNameColourAndData)
{
    auto hub = makeHub();
    // This slot stays active, so the release below has to return 1 and not 0.
    hub->claimSlot ("Track 1");
    const int slot = hub->claimSlot ("Track 2");
    useSlot (*hub, slot, "Snare", 0xff010203, 64);

    // Release resets what affects the view but leaves identity and samples in place; they are
    // wiped by the next claim instead, as the test above shows.
    EXPECT_EQ (hub->releaseSlot (slot), 1);
    const auto& s = hub->slots[1];
    EXPECT_FALSE (s.active.load());
    EXPECT_TRUE (s.shownInLayers.load());
    EXPECT_FALSE (s.polarityInverted.load());
    EXPECT_EQ (s.vGain.load(), 1.0f);
    EXPECT_EQ (hub->getName (slot), "Snare");
    EXPECT_EQ (s.colour, 0xff010203u);
    EXPECT_TRUE (s.nameOverridden);
    EXPECT_TRUE (s.colourOverridden);

    // The data stays, but readers no longer get it.
    EXPECT_EQ (s.snapshot.numSamples, 64);
    // The ramp began at 1, so element 63 holds 64.
    EXPECT_EQ (s.snapshot.left[63], 64.0f);
    EXPECT_EQ (s.freezeWritten.load(), 64u);
    AudioDataSnapshot out;
    // The samples are still there; the cleared active flag is what stops both kinds of read.
    EXPECT_FALSE (hub->readSnapshot (slot, out));
    std::vector<float> l, r;
    EXPECT_EQ (hub->readFreezeBuffer (slot, l, r, 100), 0);
}

struct ReleaseCase
{
    const char* name;
    int slot;
    friend void PrintTo (const ReleaseCase& c, std::ostream* os) { *os << c.name; }
};
// Releasing one of these must do nothing: a slot never claimed, one released before, and indices
// below and above the valid range.
const ReleaseCase idleReleaseCases[] = { { "NotActive", 5 }, { "AlreadyReleased", 1 }, { "MinusOne", -1 }, { "PastTheEnd", 128 }, { "FarOut", 100000 } };
class HubIdleRelease : public ::testing::TestWithParam<ReleaseCase>
{
};

TEST_P (HubIdleRelease, ReturnsTheCountAndChangesNothing)
{
    auto hub = makeHub();
    claimN (*hub, 3);
    // Makes slot 1 the released slot of the table and leaves 0 and 2 active. A second release that
    // counted again would bring the count to 1.
    hub->releaseSlot (1);
    ASSERT_EQ (hub->activeCount.load(), 2);

    EXPECT_EQ (hub->releaseSlot (GetParam().slot), 2);
    EXPECT_EQ (hub->activeCount.load(), 2);
    EXPECT_EQ (hub->countActive(), 2);
}
INSTANTIATE_TEST_SUITE_P (Table, HubIdleRelease, ::testing::ValuesIn (idleReleaseCases),
                          [] (const auto& info) { return std::string (info.param.name); });

//==============================================================================
// Names.
struct NameCase
{
    const char* name;
    // A std::string rather than a C string, so that a row can carry a zero byte in the middle.
    std::string input;
    std::string expected;
    friend void PrintTo (const NameCase& c, std::ostream* os) { *os << c.name; }
};
// clang-format off
const NameCase nameCases[] = {
    { "Short",                "Kick",                          "Kick" },
    { "Empty",                "",                              "" },
    { "Exactly63Bytes",       std::string (63, 'a'),           std::string (63, 'a') },
    { "HundredBytesKeeps63",  std::string (100, 'b'),          std::string (63, 'b') },
    { "Utf8AtTheEndFits",     std::string (61, 'c') + "\xc3\xa9", std::string (61, 'c') + "\xc3\xa9" },
    { "Utf8CutBeforeTheChar", std::string (62, 'd') + "\xc3\xa9", std::string (62, 'd') },
    { "ThreeByteCharCut",     std::string (61, 'e') + "\xe2\x80\x94", std::string (61, 'e') },
    { "StopsAtEmbeddedNul",   std::string ("ab\0cd", 5),       "ab" },
};
// clang-format on
class HubName : public ::testing::TestWithParam<NameCase>
{
};

// The limit is in bytes, but a UTF-8 character is not split. After 61 bytes a two-byte character
// just fits at 63; after 62 it would need 64, so the name ends at 62. A three-byte character after
// 61 bytes is dropped whole as well.
TEST_P (HubName, SetNameStoresAtMost63Bytes)
{
    auto hub = makeHub();
    const int slot = hub->claimSlot ("Track 1");
    hub->setName (slot, std::string (63, 'z'), false); // a longer old name must not show through
    hub->setName (slot, GetParam().input, true);
    EXPECT_EQ (hub->getName (slot), GetParam().expected);
    EXPECT_TRUE (hub->slots[0].nameOverridden);
    // The terminator must be present even when the name fills all 63 bytes before it.
    EXPECT_EQ (hub->slots[0].name[63], '\0');

    // The flag takes the value of the latest call; setting the same text again without override
    // clears it.
    hub->setName (slot, GetParam().input, false);
    EXPECT_FALSE (hub->slots[0].nameOverridden);
}
INSTANTIATE_TEST_SUITE_P (Table, HubName, ::testing::ValuesIn (nameCases),
                          [] (const auto& info) { return std::string (info.param.name); });

TEST (Hub, NamesOfBadIndicesAreEmptyAndWritesAreIgnored)
{
    auto hub = makeHub();
    // The values just outside both ends of the range, and two far away.
    for (int bad : { -1, 128, -1000, 1 << 30 })
    {
        hub->setName (bad, "x", true);
        hub->setColour (bad, 0xffffffff, true);
        hub->setVGain (bad, 3.0f);
        EXPECT_EQ (hub->getName (bad), "");
    }
    // The whole hub is searched, so a write that landed in some other slot would be found too.
    for (const auto& s : hub->slots)
    {
        EXPECT_EQ (std::string (s.name), "Track 1");
        EXPECT_EQ (s.colour, 0u);
        EXPECT_EQ (s.vGain.load(), 1.0f);
    }
}

// Names and colours do not need an active slot, unlike snapshots and ring data. A later claim
// replaces them with the new owner's name and the palette colour.
TEST (Hub, NamesAndColoursOfInactiveSlotsCanBeSet)
{
    auto hub = makeHub();
    hub->setName (12, "Pad", true);
    hub->setColour (12, 0x7f00ff00, true);
    EXPECT_EQ (hub->getName (12), "Pad");
    EXPECT_EQ (hub->slots[12].colour, 0x7f00ff00u);
}

//==============================================================================
// Colour and gain.
TEST (Hub, SetColourStoresTheValueUnchangedWithItsFlag)
{
    auto hub = makeHub();
    const int slot = hub->claimSlot ("Track 1");
    // The alpha byte 0x40 must survive; the hub does not force colours to be opaque.
    hub->setColour (slot, 0x40abcdef, true);
    EXPECT_EQ (hub->slots[0].colour, 0x40abcdefu);
    EXPECT_TRUE (hub->slots[0].colourOverridden);
    hub->setColour (slot, 0xff000000, false);
    EXPECT_EQ (hub->slots[0].colour, 0xff000000u);
    EXPECT_FALSE (hub->slots[0].colourOverridden);
}

// One row of the gain table: the value handed to setVGain and the one the slot must hold
// afterwards.
struct GainCase
{
    const char* name;
    float gain;
    float expected;
    friend void PrintTo (const GainCase& c, std::ostream* os) { *os << c.name; }
};
// clang-format off
const GainCase gainCases[] = {
    { "Unity",          1.0f,      1.0f },
    { "InRange",        3.5f,      3.5f },
    { "LowerBound",     0.25f,     0.25f },
    { "UpperBound",     16.0f,     16.0f },
    { "HundredClamps",  100.0f,    16.0f },
    { "ZeroClamps",     0.0f,      0.25f },
    { "Negative",      -4.0f,      0.25f },
    { "Infinity",       INFINITY,  16.0f },
    { "NaNToLowest",    NAN,       0.25f },
};
// clang-format on
class HubVGain : public ::testing::TestWithParam<GainCase>
{
};

// Out-of-range gains move to the nearer bound. NaN needs care: comparisons with it are false, so a
// clamp made of two comparisons can let it through, and here it has to end at 0.25. Both bounds
// are exact in float, so equality is a fair check.
TEST_P (HubVGain, IsClampedTo025Through16)
{
    auto hub = makeHub();
    const int slot = hub->claimSlot ("Track 1");
    hub->setVGain (slot, GetParam().gain);
    EXPECT_EQ (hub->slots[0].vGain.load(), GetParam().expected);
}
INSTANTIATE_TEST_SUITE_P (Table, HubVGain, ::testing::ValuesIn (gainCases),
                          [] (const auto& info) { return std::string (info.param.name); });

// With 128 slots, index 200 lies past the end; the call must leave the gain of each slot at 1.
TEST (Hub, SetVGainOnSlot200DoesNothing)
{
    auto hub = makeHub();
    hub->setVGain (200, 5.0f);
    for (const auto& s : hub->slots)
        EXPECT_EQ (s.vGain.load(), 1.0f);
}

//==============================================================================
// Snapshot publication and reading.
TEST (Hub, PublishedSnapshotReadsBackWhole)
{
    auto hub = makeHub();
    const int slot = hub->claimSlot ("Track 1");
    // Each field gets a value different from its default, and values differ among fields of a
    // kind, so one that is left out or swapped with its neighbour shows. The fractions are exact
    // in binary.
    auto b = rampBlock (300, 10);
    b.sampleRate = 96000;
    b.lowEndHit = true;
    // Too large for 32 bits, so a narrowed copy would lose it.
    b.lowEndHitSample = 1234567890123;
    b.transientIndex = 7;
    b.peakL = 0.5f;
    b.peakR = 0.25f;
    b.peakHoldL = 0.75f;
    b.peakHoldR = 0.625f;
    b.rmsL = 0.125f;
    b.rmsR = 0.0625f;
    b.momentaryLufs = -14;
    b.shortTermLufs = -15;
    b.integratedLufs = -16;
    b.bpm = 133;
    b.ppqPosition = 17.5;
    b.ppqOfLastBarStart = 16;
    b.timeSigNumerator = 7;
    b.timeSigDenominator = 8;
    b.isPlaying = true;
    hub->publishSnapshot (slot, b);

    AudioDataSnapshot out;
    ASSERT_TRUE (hub->readSnapshot (slot, out));
    // The reader's vectors have the full 4096 elements whatever the block length; numSamples tells
    // how many belong to the block.
    ASSERT_EQ (out.left.size(), 4096u);
    ASSERT_EQ (out.right.size(), 4096u);
    for (int i = 0; i < 300; ++i)
    {
        ASSERT_EQ (out.left[(size_t) i], b.left[(size_t) i]);
        ASSERT_EQ (out.right[(size_t) i], b.right[(size_t) i]);
    }
    // The first sample after the block still has the zero from the claim.
    EXPECT_EQ (out.left[300], 0.0f);
    EXPECT_EQ (out.numSamples, 300);
    EXPECT_EQ (out.sampleRate, 96000);
    EXPECT_TRUE (out.lowEndHit);
    EXPECT_EQ (out.lowEndHitSample, 1234567890123);
    EXPECT_EQ (out.transientIndex, 7);
    EXPECT_EQ (out.peakL, 0.5f);
    EXPECT_EQ (out.peakR, 0.25f);
    EXPECT_EQ (out.peakHoldL, 0.75f);
    EXPECT_EQ (out.peakHoldR, 0.625f);
    EXPECT_EQ (out.rmsL, 0.125f);
    EXPECT_EQ (out.rmsR, 0.0625f);
    EXPECT_EQ (out.momentaryLufs, -14);
    EXPECT_EQ (out.shortTermLufs, -15);
    EXPECT_EQ (out.integratedLufs, -16);
    EXPECT_EQ (out.bpm, 133);
    EXPECT_EQ (out.ppqPosition, 17.5);
    EXPECT_EQ (out.ppqOfLastBarStart, 16);
    EXPECT_EQ (out.timeSigNumerator, 7);
    EXPECT_EQ (out.timeSigDenominator, 8);
    EXPECT_TRUE (out.isPlaying);
    // One publication raises the sequence by two: it is odd while the writer is at work and even
    // once the block is complete.
    EXPECT_EQ (hub->slots[0].seq.load(), 2u);
}

// One row of the publish table. The vector length and the stated sample count may disagree, and
// the hub has to survive either being the smaller.
struct PublishCase
{
    const char* name;
    int vectorSize;
    int numSamples;
    int expectedNumSamples;
    friend void PrintTo (const PublishCase& c, std::ostream* os) { *os << c.name; }
};
// clang-format off
const PublishCase publishCases[] = {
    { "FullBlock",            4096, 4096, 4096 },
    { "LongerBlockCutTo4096", 5000, 5000, 4096 },
    { "CountBeyondVectors",     50,  100,   50 },
    { "EmptyBlock",              0,    0,    0 },
    { "NegativeCount",          10,   -3,    0 },
};
// clang-format on
class HubPublish : public ::testing::TestWithParam<PublishCase>
{
};

// The number copied is the smallest of the stated count, the vector length and 4096, and a
// negative count becomes 0. Elements after that are not cleared.
TEST_P (HubPublish, CopiesTheSmallestCountAndKeepsOlderTail)
{
    auto hub = makeHub();
    const int slot = hub->claimSlot ("Track 1");
    hub->publishSnapshot (slot, rampBlock (4096, 10000)); // older samples everywhere

    auto b = rampBlock (GetParam().vectorSize, 1);
    // Replaces the count rampBlock had set to match the vectors.
    b.numSamples = GetParam().numSamples;
    hub->publishSnapshot (slot, b);

    AudioDataSnapshot out;
    ASSERT_TRUE (hub->readSnapshot (slot, out));
    const int m = GetParam().expectedNumSamples;
    EXPECT_EQ (out.numSamples, m);
    // For a count of 100 with 50-element vectors, element 49 is 50 from the new block and element
    // 50 is 10050 from the older one.
    for (int i = 0; i < 4096; ++i)
        ASSERT_EQ (out.left[(size_t) i], i < m ? (float) (1 + i) : (float) (10000 + i)) << i;
    // Two publications, two steps each: even an empty block counts as one.
    EXPECT_EQ (hub->slots[0].seq.load(), 4u);
}
INSTANTIATE_TEST_SUITE_P (Table, HubPublish, ::testing::ValuesIn (publishCases),
                          [] (const auto& info) { return std::string (info.param.name); });

TEST (Hub, WritesToInactiveOrBadSlotsAreIgnored)
{
    auto hub = makeHub();
    const int slot = hub->claimSlot ("Track 1");
    hub->releaseSlot (slot);
    const auto block = rampBlock (128, 1);
    // A released slot, one never claimed, and an index on either side of the range.
    for (int s : { slot, 3, -1, 128 })
        lumenoid::test::feedBlock (*hub, s, block);
    EXPECT_EQ (hub->slots[0].seq.load(), 0u);
    EXPECT_EQ (hub->slots[0].freezeWritten.load(), 0u);
    EXPECT_EQ (hub->slots[0].snapshot.numSamples, 0);
    // A refused write must not create storage in a slot nobody has claimed.
    EXPECT_TRUE (hub->slots[3].snapshot.left.empty());
}

TEST (Hub, ReadSnapshotOfBadIndexIsFalse)
{
    auto hub = makeHub();
    // With an active slot in the hub, the refusals below can come from the index alone.
    hub->claimSlot ("Track 1");
    AudioDataSnapshot out;
    EXPECT_FALSE (hub->readSnapshot (-1, out));
    EXPECT_FALSE (hub->readSnapshot (128, out));
}

TEST (Hub, ReadSnapshotGivesUpOnAWriterMidBlock)
{
    auto hub = makeHub();
    const int slot = hub->claimSlot ("Track 1");
    // An odd value set by hand, which no writer will ever make even. The read has to end with
    // false after a limited effort instead of waiting for good.
    hub->slots[0].seq.store (5); // the writer is inside a publication
    AudioDataSnapshot out;
    EXPECT_FALSE (hub->readSnapshot (slot, out));
    // Even again means complete, so the same read now succeeds.
    hub->slots[0].seq.store (6);
    EXPECT_TRUE (hub->readSnapshot (slot, out));
}

//==============================================================================
// Freeze rings.
struct RingCase
{
    const char* name;
    int appended;  // samples appended so far, counting up from 0
    int blockSize; // in blocks of this size
    int maxSamples;
    int expected; // samples returned; they are the newest ones
    friend void PrintTo (const RingCase& c, std::ostream* os) { *os << c.name; }
};
// The ring holds 768000 samples per channel; the wrap cases are chosen around that length.
constexpr int kRing = InstanceSlot::kFreezeSamples;
// clang-format off
const RingCase ringCases[] = {
    { "FewerThanAsked",           30000,  4096, 100000,  30000 },
    { "WrappedNewestInOrder",    800000,  4096, 100000, 100000 },
    { "WholeRingAfterWrap",   kRing + 5,  4096, 1000000,  kRing },
    { "ExactlyOneRing",           kRing,  4000,   kRing,  kRing },
    { "FewNewest",                 1000,   512,      10,     10 },
    { "OneBlockLongerThanRing",  800000, 800000,  kRing,  kRing },
    { "NothingWritten",               0,  4096,   1000,      0 },
    { "MaxZero",                   5000,  4096,      0,      0 },
    { "MaxNegative",               5000,  4096,     -7,      0 },
};
// clang-format on
class HubFreezeRing : public ::testing::TestWithParam<RingCase>
{
};

// The result has the smallest of the samples written, the ring length and the number asked for.
// With 800000 written and 100000 asked for, it starts at sample 700000, and the reader joins the
// end of the ring with its beginning to keep the order.
TEST_P (HubFreezeRing, ReturnsTheNewestSamplesOldestFirst)
{
    const auto& c = GetParam();
    auto hub = makeHub();
    const int slot = hub->claimSlot ("Track 1");
    appendRamp (*hub, slot, c.appended, c.blockSize);
    // The counter holds the total ever appended and is not limited to the ring length, even when
    // one block is longer than the ring.
    EXPECT_EQ (hub->slots[0].freezeWritten.load(), (std::uint64_t) c.appended);

    // Filled with a marker to tell an untouched vector from one that was resized or cleared.
    std::vector<float> left (3, 42.0f), right (3, 42.0f);
    const int n = hub->readFreezeBuffer (slot, left, right, c.maxSamples);
    ASSERT_EQ (n, c.expected);
    if (n == 0)
    {
        EXPECT_EQ (left, std::vector<float> (3, 42.0f)) << "vectors must stay untouched";
        EXPECT_EQ (right, std::vector<float> (3, 42.0f));
        return;
    }
    ASSERT_EQ (left.size(), (size_t) n);
    ASSERT_EQ (right.size(), (size_t) n);
    // The newest sample is appended - 1, so n samples back from the end start here. In the row for
    // kRing + 5 this is 5, the first five having been overwritten.
    const int oldest = c.appended - n;
    for (int i = 0; i < n; ++i)
    {
        ASSERT_EQ (left[(size_t) i], (float) (oldest + i)) << "element " << i;
        ASSERT_EQ (right[(size_t) i], (float) -(oldest + i)) << "element " << i;
    }
}
INSTANTIATE_TEST_SUITE_P (Table, HubFreezeRing, ::testing::ValuesIn (ringCases),
                          [] (const auto& info) { return std::string (info.param.name); });

TEST (Hub, WrappedRingHoldsTheSplitTheReaderStitches)
{
    auto hub = makeHub();
    const int slot = hub->claimSlot ("Track 1");
    appendRamp (*hub, slot, 800000);
    const auto& s = hub->slots[0];
    // Ring positions 700,000..767,999 hold samples 700,000..767,999; positions 0..31,999 the
    // samples 768,000..799,999.
    EXPECT_EQ (s.freezeLeft[700000], 700000.0f);
    EXPECT_EQ (s.freezeLeft[767999], 767999.0f);
    EXPECT_EQ (s.freezeLeft[0], 768000.0f);
    EXPECT_EQ (s.freezeLeft[31999], 799999.0f);
    // The next write would go here, since 800000 - 768000 = 32000. The second pass has not reached
    // this place, so it holds the oldest sample left.
    EXPECT_EQ (s.freezeLeft[32000], 32000.0f);
}

// A block can be empty in two ways: vectors without elements, or vectors with samples and a count
// of 0. Neither may move the write counter.
TEST (Hub, EmptyBlockLeavesTheRingAlone)
{
    auto hub = makeHub();
    const int slot = hub->claimSlot ("Track 1");
    appendRamp (*hub, slot, 100);
    hub->appendFreeze (slot, rampBlock (0, 0));
    auto b = rampBlock (10, 0);
    b.numSamples = 0;
    hub->appendFreeze (slot, b);
    EXPECT_EQ (hub->slots[0].freezeWritten.load(), 100u);
}

// Bad indices and a slot without storage both read as 0 samples, the same answer as a ring that is
// still empty.
TEST (Hub, ReadFreezeBufferOfBadIndexIsZero)
{
    auto hub = makeHub();
    std::vector<float> l, r;
    EXPECT_EQ (hub->readFreezeBuffer (-1, l, r, 10), 0);
    EXPECT_EQ (hub->readFreezeBuffer (128, l, r, 10), 0);
    EXPECT_EQ (hub->readFreezeBuffer (0, l, r, 10), 0); // never claimed
}
} // namespace
