// The windows' one way into the hub: shown tracks, colours and the mix of the shown tracks.
#include "plugin/hub/HubReader.h"
#include "support/HubFeed.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace lumenoid
{
namespace
{
// One track of a test hub: the block it publishes and the view flags of its slot. The tables fill
// it by position, so { 256, 0.3f, 0.1f } sets blockSize, level and right; a new field belongs at
// the end, or the existing rows change meaning without a compile error.
struct Track
{
    int blockSize = 512;
    float level = 0.5f;  ///< every left sample
    float right = 0.25f; ///< every right sample
    bool shown = true;
    bool inverted = false;
    double rate = 48000;
    std::int32_t transient = -1;
    float rms = 0.0f;
};

/** A hub with one published block per track, in slot order. */
std::unique_ptr<LumenoidInstanceHub> hubWith (const std::vector<Track>& tracks)
{
    auto hub = std::make_unique<LumenoidInstanceHub>();
    for (const auto& t : tracks)
    {
        const int slot = hub->claimSlot ("Track");
        AudioDataSnapshot block;
        // The vectors are longer than the block, so numSamples alone has to limit what the mix
        // takes from this track.
        block.left.assign (4096, t.level);
        block.right.assign (4096, t.right);
        block.numSamples = t.blockSize;
        block.sampleRate = t.rate;
        block.transientIndex = t.transient;
        block.rmsL = block.rmsR = t.rms;
        test::feedBlock (*hub, slot, block);
        // The flags come after claimSlot, because a claim puts both back to their defaults.
        hub->slots[(size_t) slot].shownInLayers = t.shown;
        hub->slots[(size_t) slot].polarityInverted = t.inverted;
    }
    return hub;
}

// One row of the mix table: the tracks that go in and what mixShownSlots must return and write.
struct MixCase
{
    const char* name;
    std::vector<Track> tracks;
    // The return value of mixShownSlots. It counts the tracks really summed, so hidden tracks and
    // one-sample blocks are not in it.
    int taken;
    std::int32_t numSamples;
    double sampleRate;
    float left, right; ///< the first mixed sample
    std::int32_t transientIndex;
    friend void PrintTo (const MixCase& c, std::ostream* os) { *os << c.name; }
};

// Defined above mixCases because the table divides by it while it is being initialised, and
// objects in one file are initialised in order of definition.
const float kRoot2 = std::sqrt (2.0f);

// clang-format off
const MixCase mixCases[] = {
    { "TheShortestBlockAndRootOfTwo", { { 512, 0.5f, 0.25f }, { 480, 0.3f, 0.1f } },
      2, 480, 48000, 0.8f / kRoot2, 0.35f / kRoot2, -1 },
    { "AnInvertedTwinCancels", { { 512, 0.5f, 0.25f }, { 512, 0.5f, 0.25f, true, true } },
      2, 512, 48000, 0.0f, 0.0f, -1 },
    { "HiddenTracksAreLeftOut", { { 512, 0.5f, 0.25f, false }, { 256, 0.3f, 0.1f } },
      1, 256, 48000, 0.3f, 0.1f, -1 },
    { "AllHiddenGivesSilenceAt48k", { { 512, 0.5f, 0.25f, false, false, 44100 } },
      0, 0, 48000, 0.0f, 0.0f, -1 },
    { "AOneSampleBlockIsNotMixed", { { 1, 0.5f, 0.25f } },
      0, 0, 48000, 0.0f, 0.0f, -1 },
    { "TheLastPositiveRateWins", { { 512, 0.5f, 0.5f, true, false, 44100 }, { 512, 0.5f, 0.5f, true, false, 0 } },
      2, 512, 44100, 1.0f / kRoot2, 1.0f / kRoot2, -1 },
    { "AnyTransientMarksTheMix", { { 512, 0.5f, 0.5f, true, false, 48000, -1 }, { 512, 0.5f, 0.5f, true, false, 48000, 7 } },
      2, 512, 48000, 1.0f / kRoot2, 1.0f / kRoot2, 0 },
};
// clang-format on

class HubMix : public ::testing::TestWithParam<MixCase>
{};

TEST_P (HubMix, SumsPolaritySignedSamplesOverTheRootOfTheCount)
{
    const auto& c = GetParam();
    const auto hub = hubWith (c.tracks);
    AudioDataSnapshot mixed;
    std::array<AudioDataSnapshot, HubReader::kMaxShown> copies;
    HubReader::MixFields fields;
    // The transient index is written on request only; without this flag the last row could not
    // turn from -1 to 0.
    fields.transient = true;
    EXPECT_EQ (HubReader (*hub).mixShownSlots (mixed, copies, fields), c.taken);
    EXPECT_EQ (mixed.numSamples, c.numSamples);
    // A rate of 0 does not replace the 44100 of an earlier track, and with no track taken the
    // result is 48000 whatever the hidden track had.
    EXPECT_EQ (mixed.sampleRate, c.sampleRate);
    // The mixed index marks that some track had a transient, not where: 7 in the second track
    // becomes 0.
    EXPECT_EQ (mixed.transientIndex, c.transientIndex);
    if (c.numSamples > 0)
    {
        EXPECT_FLOAT_EQ (mixed.left[0], c.left);
        EXPECT_FLOAT_EQ (mixed.right[0], c.right);
        // The tracks are constant, so the last mixed sample equals the first if the sum ran over
        // the whole length.
        EXPECT_FLOAT_EQ (mixed.left[(size_t) c.numSamples - 1], c.left);
    }
}

INSTANTIATE_TEST_SUITE_P (Table, HubMix, ::testing::ValuesIn (mixCases), [] (const auto& info) { return std::string (info.param.name); });

// Sixteen tracks of 0.25 give 4 / 4 = 1. With the seventeenth the result would be 104 over the
// root of 17, about 25, so a wrong selection cannot pass for rounding.
TEST (HubReader, OnlyTheSixteenLowestShownSlotsAreMixed)
{
    std::vector<Track> tracks (17, Track { 512, 0.25f, 0.25f });
    tracks[16].level = 100.0f; // would show in the mix if it were taken
    const auto hub = hubWith (tracks);
    AudioDataSnapshot mixed;
    std::array<AudioDataSnapshot, HubReader::kMaxShown> copies;
    EXPECT_EQ (HubReader (*hub).mixShownSlots (mixed, copies, {}), 16);
    EXPECT_FLOAT_EQ (mixed.left[0], 16 * 0.25f / 4.0f);

    std::array<int, HubReader::kMaxShown> shown {};
    // The slot indices come back in ascending order, so the last entry is slot 15 and slot 16 is
    // dropped.
    ASSERT_EQ (HubReader (*hub).shownActiveSlots (shown), 16);
    EXPECT_EQ (shown[15], 15);
}

TEST (HubReader, MixKeepsItsVectorsAndWritesOnlyItsFields)
{
    const auto hub = hubWith ({ { 512, 0.5f, 0.5f, true, false, 48000, 3, 0.2f }, { 256, 0.5f, 0.5f, true, false, 48000, -1, 0.4f } });
    AudioDataSnapshot mixed;
    // The value 9 cannot come out of this mix, so wherever it is still found the mixer has not
    // written.
    mixed.left.assign (1000, 9.0f);
    mixed.right.assign (1000, 9.0f);
    mixed.peakL = 0.7f;
    std::array<AudioDataSnapshot, HubReader::kMaxShown> copies;
    HubReader::MixFields levels;
    levels.levels = true;
    HubReader (*hub).mixShownSlots (mixed, copies, levels);
    EXPECT_EQ (mixed.left.size(), 1000u) << "never shrinks";
    EXPECT_EQ (mixed.left[256], 9.0f) << "samples past the mix stay";
    // The level of the mix is the plain mean of the tracks' levels: (0.2 + 0.4) / 2.
    EXPECT_FLOAT_EQ (mixed.rmsL, 0.3f);
    EXPECT_EQ (mixed.transientIndex, -1) << "not asked for";
    EXPECT_EQ (mixed.peakL, 0.7f);

    // Second pass into the same target: with nothing shown, the count and the requested levels go
    // to zero while the old samples remain, so callers must go by numSamples.
    for (auto& s : hub->slots)
        s.shownInLayers = false;
    HubReader (*hub).mixShownSlots (mixed, copies, levels);
    EXPECT_EQ (mixed.numSamples, 0);
    EXPECT_EQ (mixed.rmsL, 0.0f);
    EXPECT_EQ (mixed.left[0], 1.0f / std::sqrt (2.0f)) << "the vectors keep their contents";
}

// Bad indices give neutral answers instead of failing: colour 0, gain 1, not active. Index 128 is
// the first one past the end.
TEST (HubReader, ColoursAndFlagsOfGoodAndBadSlots)
{
    const auto hub = hubWith ({ {}, { 512, 0.5f, 0.25f, true, true } });
    hub->setColour (0, 0xff123456u, true);
    hub->setVGain (1, 3.0f);
    const HubReader reader (*hub);
    EXPECT_EQ (reader.colourOf (0), 0xff123456u);
    // Slot 1 was given no colour of its own, so it still has the palette entry from its claim.
    EXPECT_EQ (reader.colourOf (1), kLayerPalette[1]);
    EXPECT_EQ (reader.colourOf (-1), 0u);
    EXPECT_EQ (reader.colourOf (128), 0u);
    EXPECT_EQ (reader.polaritySign (0), 1.0f);
    EXPECT_EQ (reader.polaritySign (1), -1.0f);
    EXPECT_EQ (reader.displayGain (1), 3.0f);
    EXPECT_EQ (reader.displayGain (200), 1.0f);
    EXPECT_TRUE (reader.isShownActive (1));
    // Slot 2 is a valid index that was never claimed.
    EXPECT_FALSE (reader.isActive (2));
    EXPECT_FALSE (reader.isActive (-1));
}
} // namespace
} // namespace lumenoid
