// The Gate's hub pull on a real hub and its try-lock hand-over to the frame.
#include "layers/gate/logic/GateAudioBridge.h"
#include "layers/gate/logic/GateHubMix.h"
#include "logic/GateTestSignals.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace lumenoid
{
namespace
{
using test::dc;
using test::gateBlock;

struct Track
{
    int samples = 512;
    float level = 0.1f;
    bool shown = true, inverted = false;
    double rate = 48000;
    // -1 means no transient, otherwise it is a position in the block.
    std::int32_t transient = -1;
};

// Tracks are published in the order given. The flags are set on the slot afterwards, as they
// belong to the slot and not to the block. The caller must keep the hub alive while a HubReader
// made from it is in use.
std::unique_ptr<LumenoidInstanceHub> hubWith (const std::vector<Track>& tracks)
{
    auto hub = std::make_unique<LumenoidInstanceHub>();
    for (const auto& t : tracks)
    {
        const int slot = test::publishGateTrack (*hub, gateBlock (t.samples, dc (t.level), 1.0f, t.rate, t.transient));
        hub->slots[(size_t) slot].shownInLayers = t.shown;
        hub->slots[(size_t) slot].polarityInverted = t.inverted;
    }
    return hub;
}

Track track (int samples, float level = 0.1f)
{
    Track t;
    t.samples = samples;
    t.level = level;
    return t;
}

struct MixCase
{
    const char* name;
    std::vector<Track> tracks;
    // taken is the number of tracks mixed, which pull() returns, and not the number published.
    int taken, numSamples;
    float sample0;
    double rate;
    std::int32_t transient;
    friend void PrintTo (const MixCase& c, std::ostream* os) { *os << c.name; }
};

Track inverted()
{
    Track t;
    t.inverted = true;
    return t;
}
Track hidden()
{
    Track t;
    t.shown = false;
    return t;
}
Track withRate (double r)
{
    Track t;
    t.rate = r;
    return t;
}
Track withTransient()
{
    Track t;
    t.transient = 7;
    return t;
}

// The mix is the sum divided by the root of the number of tracks taken: 0.3 and 0.1 give 0.4 /
// 1.414 = 0.283. A track with rate 0 is still mixed, and only its rate is passed over. A transient
// at 7 comes out as 0, so the mix tells that there was one but not where.
const MixCase mixCases[] = {
    { "ShortestBlockSetsTheLength", { track (512, 0.3f), track (480, 0.1f) }, 2, 480, 0.4f / std::sqrt (2.0f), 48000, -1 },
    { "OppositePolaritiesCancel", { Track {}, inverted() }, 2, 512, 0.0f, 48000, -1 },
    { "OneSampleBlockIsNotMixed", { track (1) }, 0, 0, 0.0f, 48000, -1 },
    { "HiddenTracksPublishSilenceAt48k", { hidden(), hidden() }, 0, 0, 0.0f, 48000, -1 },
    { "LastPositiveRateWins", { withRate (44100), withRate (0), withRate (96000) }, 3, 512, 0.3f / std::sqrt (3.0f), 96000, -1 },
    { "AnyTransientMarksTheMix", { Track {}, withTransient() }, 2, 512, 0.2f / std::sqrt (2.0f), 48000, 0 },
};
class GateHubMixTable : public ::testing::TestWithParam<MixCase>
{};

TEST_P (GateHubMixTable, MixesTheShownTracks)
{
    const auto& c = GetParam();
    auto hub = hubWith (c.tracks);
    GateHubMix mix;
    GateSnapshotCache cache;
    EXPECT_EQ (mix.pull (HubReader (*hub), &cache), c.taken);
    // This also holds for the rows that take no track: an empty mix is published as silence, so
    // the frame does not go on with old audio.
    EXPECT_TRUE (cache.hasData);
    const auto& s = cache.snapshot;
    EXPECT_EQ (s.numSamples, c.numSamples);
    EXPECT_EQ (s.sampleRate, c.rate);
    EXPECT_EQ (s.transientIndex, c.transient);
    // An empty mix has no valid samples, so left[0] is not looked at.
    if (c.numSamples > 0)
    {
        EXPECT_NEAR (s.left[0], c.sample0, 1e-6f);
    }
    EXPECT_EQ (s.rmsL, 0.0f) << "the pull writes no levels";
    // pull() must give the cache back, or each later tryAcquire() would fail.
    EXPECT_EQ (cache.busy.load(), 0);
}
INSTANTIATE_TEST_SUITE_P (Table, GateHubMixTable, ::testing::ValuesIn (mixCases), [] (const auto& info) { return std::string (info.param.name); });

TEST (GateHubMix, SeventeenTracksMixTheSixteenLowestSlots)
{
    std::vector<Track> tracks (16, track (512, 0.1f));
    // The loud track makes a wrong choice obvious. Sixteen tracks of 0.1 give 1.6 / 4 = 0.4, while
    // the 5.0 in place of one of them would give 6.5 / 4 = 1.625.
    tracks.push_back (track (512, 5.0f));
    auto hub = hubWith (tracks);
    GateHubMix mix;
    // Without a cache the mix is still computed and can be read through getMixed().
    EXPECT_EQ (mix.pull (HubReader (*hub), nullptr), 16);
    EXPECT_NEAR (mix.getMixed().left[10], 0.4f, 1e-6f);
}

TEST (GateHubMix, HiddenTracksKeepTheOldSamples)
{
    auto hub = hubWith ({ track (512, 0.25f) });
    GateHubMix mix;
    mix.pull (HubReader (*hub), nullptr);
    hub->slots[0].shownInLayers = false;
    EXPECT_EQ (mix.pull (HubReader (*hub), nullptr), 0);
    EXPECT_EQ (mix.getMixed().numSamples, 0);
    // Only numSamples is reset, the buffer is not cleared. Readers must go by numSamples and never
    // by what the buffer holds.
    EXPECT_EQ (mix.getMixed().left[5], 0.25f);
}

TEST (GateHubMix, AHeldCachePublishesNothingAndKeepsHasData)
{
    auto hub = hubWith ({ track (512, 0.25f) });
    GateHubMix mix;
    GateSnapshotCache cache;

    // The test plays the frame on the same thread, so pull() has to return without waiting; a
    // blocking lock would hang here.
    ASSERT_TRUE (cache.tryAcquire()); // the frame is copying
    mix.pull (HubReader (*hub), &cache);
    cache.release();
    EXPECT_FALSE (cache.hasData);
    EXPECT_EQ (cache.snapshot.numSamples, 0);

    mix.pull (HubReader (*hub), &cache);
    EXPECT_TRUE (cache.hasData);
    hub->slots[0].shownInLayers = false;
    ASSERT_TRUE (cache.tryAcquire());
    // Had this pull got the cache, it would have published an empty mix and numSamples would be 0.
    mix.pull (HubReader (*hub), &cache);
    cache.release();
    EXPECT_TRUE (cache.hasData);
    EXPECT_EQ (cache.snapshot.numSamples, 512) << "the skipped publication left the last mix";
}

TEST (GateHubMix, AFrameFindingTheCacheHeldRunsWithoutAudio)
{
    auto hub = hubWith ({ track (512, 0.25f) });
    GateHubMix mix;
    GateSnapshotCache cache;
    mix.pull (HubReader (*hub), &cache);

    AudioDataSnapshot frame;
    ASSERT_TRUE (cache.tryAcquire());
    EXPECT_FALSE (takeFromCache (cache, frame));
    cache.release();
    // The refused call leaves frame as it was constructed, so a frame without audio reads as zero
    // samples.
    EXPECT_EQ (frame.numSamples, 0);
    EXPECT_EQ (frame.sampleRate, 0.0);

    EXPECT_TRUE (takeFromCache (cache, frame));
    EXPECT_EQ (frame.numSamples, 512);
    EXPECT_EQ (frame.sampleRate, 48000.0);
    EXPECT_EQ (frame.bpm, 120.0) << "the transport is not handed over";
}

TEST (GateHubMix, CopyForCacheLeavesTheTransport)
{
    AudioDataSnapshot src = gateBlock (3, dc (0.5f));
    src.bpm = 90;
    src.isPlaying = true;
    src.peakHoldR = 0.75f;
    src.integratedLufs = -14;
    AudioDataSnapshot dst;
    // 133 differs both from the source's 90 and from the default of 120, so neither a copy nor a
    // reset of the field would pass.
    dst.bpm = 133;
    copySnapshotForCache (src, dst);
    EXPECT_EQ (dst.left.size(), 4096u);
    EXPECT_EQ (dst.peakHoldR, 0.75f);
    EXPECT_EQ (dst.integratedLufs, -14.0);
    EXPECT_EQ (dst.bpm, 133.0);
    EXPECT_FALSE (dst.isPlaying);
}

class GateMixLevel : public ::testing::TestWithParam<int>
{};

// The sum of k equal tracks is 0.1 k, and dividing by the root of k leaves 0.1 times that root:
// 0.1 for one track, 0.2 for four, 0.4 for sixteen. As the pull writes no levels, the bridge has
// to get its value from the samples.
TEST_P (GateMixLevel, TracksOfDcTenthGiveRmsTenthRootK)
{
    const int k = GetParam();
    auto hub = hubWith (std::vector<Track> ((size_t) k, track (512, 0.1f)));
    GateHubMix mix;
    GateSnapshotCache cache;
    ASSERT_EQ (mix.pull (HubReader (*hub), &cache), k);

    AudioDataSnapshot frame;
    ASSERT_TRUE (takeFromCache (cache, frame));
    GateAudioBridge bridge;
    bridge.update (frame, 1.0f / 60.0f, 0.7f);
    EXPECT_NEAR (bridge.uniforms.rmsOverall, 0.1f * std::sqrt ((float) k), 1e-5f);
}
// 16 is the most tracks one mix takes, so a larger value would fail the check on the return of
// pull().
INSTANTIATE_TEST_SUITE_P (Tracks, GateMixLevel, ::testing::Values (1, 4, 16));
} // namespace
} // namespace lumenoid
