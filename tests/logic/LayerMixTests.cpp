// The Cube's and the Vectorscope's mix of the shown tracks on a real hub, and the Cube's rows
// from it.
#include "layers/cube/logic/CubeWaterfallEngine.h"
#include "layers/common/logic/LayerMix.h"
#include "logic/CubeTestSignals.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace lumenoid
{
namespace
{
using test::StereoTone;

// Publishes test tones into a real hub, mixes them and checks the mix's length, rate, transient
// and samples. hubWith turns a list of tracks into slots, LayerMixBuffers reads them through a
// HubReader, and the last test feeds the mix on to the waterfall engine. The expected levels
// follow from a sum divided by the square root of the number of tracks taken.
struct MixTrack
{
    StereoTone tone;
    bool shown = true, inverted = false;
};

std::unique_ptr<LumenoidInstanceHub> hubWith (const std::vector<MixTrack>& tracks)
{
    auto hub = std::make_unique<LumenoidInstanceHub>();
    for (const auto& t : tracks)
    {
        // Slots are claimed in list order, one per track, and the two flags are set on the slot
        // itself, apart from the published block.
        const int slot = hub->claimSlot ("Track");
        test::publishTone (*hub, slot, t.tone);
        hub->slots[(size_t) slot].shownInLayers = t.shown;
        hub->slots[(size_t) slot].polarityInverted = t.inverted;
    }
    return hub;
}

MixTrack mixTrack (int samples, double rate = 48000, std::int32_t transient = -1)
{
    // Level and frequency stay at the tone's defaults; only length, rate and transient vary.
    MixTrack t;
    t.tone.samples = samples;
    t.tone.rate = rate;
    t.tone.transient = transient;
    return t;
}

struct CubeMixCase
{
    const char* name;
    std::vector<MixTrack> tracks;
    // taken is the return value of mixForCube. A block of one sample is neither counted nor
    // allowed to shorten the mix: lengths 1 and 300 give one track and 300 samples.
    int taken, numSamples;
    double rate;
    // -1 means none. A transient anywhere in a track's block shows as 0 in the mix, so index 3
    // becomes 0.
    std::int32_t transient;
    friend void PrintTo (const CubeMixCase& c, std::ostream* os) { *os << c.name; }
};
const CubeMixCase cubeMixCases[] = {
    { "ShortestBlockSetsTheLength", { mixTrack (512), mixTrack (256) }, 2, 256, 48000, -1 },
    { "LastPositiveRateWhicheverComesFirst", { mixTrack (512, 44100), mixTrack (512, 0) }, 2, 512, 44100, -1 },
    { "ZeroRateFirstToo", { mixTrack (512, 0), mixTrack (512, 44100) }, 2, 512, 44100, -1 },
    { "AllZeroRatesRead48k", { mixTrack (512, 0), mixTrack (512, 0) }, 2, 512, 48000, -1 },
    { "OneSampleIsNotTaken", { mixTrack (1), mixTrack (300) }, 1, 300, 48000, -1 },
    { "AnyTransientMarksTheCubeMix", { mixTrack (512), mixTrack (512, 48000, 3) }, 2, 512, 48000, 0 },
    { "NothingShown", {}, 0, 0, 48000, -1 },
};
class CubeLayerMix : public ::testing::TestWithParam<CubeMixCase>
{};

TEST_P (CubeLayerMix, MixesTheShownTracks)
{
    const auto& c = GetParam();
    auto hub = hubWith (c.tracks);
    LayerMixBuffers buffers;
    EXPECT_EQ (buffers.mixForCube (HubReader (*hub)), c.taken);
    EXPECT_EQ (buffers.mixed.numSamples, c.numSamples);
    EXPECT_EQ (buffers.mixed.sampleRate, c.rate);
    EXPECT_EQ (buffers.mixed.transientIndex, c.transient);

    // Separate buffers, so the Cube's result is still there to compare with.
    LayerMixBuffers vect;
    vect.mixForVectorscope (HubReader (*hub));
    EXPECT_EQ (vect.mixed.transientIndex, -1) << "the Vectorscope records no transient";
    EXPECT_EQ (vect.mixed.rmsL, buffers.mixed.rmsL);
}
// The row names become test names, so they must be unique and hold only letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P (Table, CubeLayerMix, ::testing::ValuesIn (cubeMixCases), [] (const auto& info) { return std::string (info.param.name); });

TEST (CubeLayerMix, InvertedTrackIsNegatedAndTwoIdenticalOnesGainRootTwo)
{
    MixTrack inverted;
    inverted.inverted = true;
    auto hub = hubWith ({ inverted });
    LayerMixBuffers one;
    one.mixForCube (HubReader (*hub));
    const auto block = test::toneBlock ({});
    // Exact, since a single track is divided by the square root of 1.
    EXPECT_EQ (one.mixed.left[100], -block.left[100]);
    EXPECT_EQ (one.mixed.right[100], -block.right[100]);

    auto twin = hubWith ({ MixTrack {}, MixTrack {} });
    LayerMixBuffers two;
    two.mixForCube (HubReader (*twin));
    // The sum of two equal tracks is 2x, and 2x / sqrt 2 = x sqrt 2.
    EXPECT_FLOAT_EQ (two.mixed.left[100], block.left[100] * std::sqrt (2.0f));
}

TEST (CubeLayerMix, SixteenSlotsOfTheToneReadAsTheIssueFigures)
{
    // Sixteen tracks of 0.1 sin at 1 kHz mix to 0.4 sin (16 / sqrt 16 = 4), +12 dB over one track;
    // once the energy has settled on the mix's level (4 x 0.0707) the tone reads 0.736 and 0.723.
    // A 100 Hz track in slot 16 is not mixed: bands 13 and 14 stay dark.
    std::vector<MixTrack> tracks (16);
    MixTrack low;
    low.tone.hz = 100;
    low.tone.gainL = low.tone.gainR = 0.5f;
    // The seventeenth track, one more than the mix takes. Its 100 Hz would light the low bands if
    // it got in.
    tracks.push_back (low);
    auto hub = hubWith (tracks);

    LayerMixBuffers buffers;
    ASSERT_EQ (buffers.mixForCube (HubReader (*hub)), 16);
    test::ManualClock clock;
    CubeWaterfallEngine engine ([&clock] { return clock.now; });
    // 300 ticks of 0.016 seconds make 4.8 seconds of the same block, long enough for the energy to
    // settle. The clock moves by the same step that advance is given.
    for (int tick = 0; tick < 300; ++tick)
    {
        clock.now += 0.016;
        engine.advance (buffers.mixed, 0.016f);
    }
    // The RMS of a sine with amplitude 0.4, about 0.283.
    EXPECT_NEAR (engine.getEnergy(), 4.0f * 0.1f / std::sqrt (2.0f), 1e-3f);
    const auto& row = engine.getNewestRow();
    EXPECT_NEAR (row[33], 0.736f, 0.0005f);
    EXPECT_NEAR (row[34], 0.723f, 0.0005f);
    EXPECT_EQ (row[13], 0.0f);
    EXPECT_EQ (row[14], 0.0f);
}
} // namespace
} // namespace lumenoid
