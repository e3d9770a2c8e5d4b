// Lanes on one time axis: two tracks playing the same audio, one a block (or any stretch) ahead
// of the other when the frame reads, must be drawn on top of each other, live and frozen, and the
// PHASE meter must compare them only where both hold audio.
#include "AggregatorScopeHub.h"

#include "layers/aggregator/logic/ReadoutInputAssembly.h"
#include "layers/aggregator/logic/ScopeFrame.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace lumenoid
{
namespace
{
using test::AggregatorScopeHub;
using test::ScopeTransport;

constexpr std::int64_t kBeat = 24000, kBar = 4 * kBeat; // 120 BPM at 48 kHz, 4/4
/** Half a bar past the 11th bar line: the anchored live view shows 48,000 samples. */
constexpr std::int64_t kNow = 10 * kBar + kBar / 2;

/** A kick on every beat: a decaying burst, silent between beats. */
float kick (std::uint64_t k)
{
    const auto t = (double) (k % (std::uint64_t) kBeat);
    return t < 2000 ? (float) (0.9 * std::exp (-t / 300.0) * std::cos (t * 0.02)) : 0.0f;
}

/** The same kick 240 samples late, as a bass note. */
float bass (std::uint64_t k) { return k < 240 ? 0.0f : kick (k - 240); }

ScopeTransport transportAt (std::int64_t samples, bool playing = true)
{
    ScopeTransport t;
    t.ppq = (double) samples / (double) kBeat;
    t.barStart = std::floor (t.ppq / 4.0) * 4.0;
    t.playing = playing;
    return t;
}

/** Two slots with the same song, the second `skew` samples further on (negative: behind). */
struct SkewedPair
{
    AggregatorScopeHub hub;
    int a = hub.add(), b = hub.add();

    SkewedPair (std::int64_t skew, float (*fnA) (std::uint64_t) = kick, float (*fnB) (std::uint64_t) = kick)
    {
        hub.feed (a, kNow, fnA, transportAt (kNow));
        hub.feed (b, kNow + skew, fnB, transportAt (kNow + skew));
    }

    /** The host stops: each track renders a few stopped blocks, as many as it gets to. Their
        audio goes on (a kick starts right at the stop), but it has no song position. */
    void stop (int blocksA, int blocksB)
    {
        for (int i = 0; i < blocksA; ++i)
            hub.feed (a, 512, kick, transportAt (kNow, false));
        for (int i = 0; i < blocksB; ++i)
            hub.feed (b, 512, kick, transportAt (kNow, false));
    }
};

/** Columns that hold any sample, and the two lanes' columns compared over the first `columns`. */
int countNonZero (const std::vector<float>& v)
{
    int n = 0;
    for (float x : v)
        n += x != 0.0f ? 1 : 0;
    return n;
}

struct SkewCase
{
    const char* name;
    std::int64_t skew; ///< samples the second track has rendered beyond the first
    friend void PrintTo (const SkewCase& c, std::ostream* os) { *os << c.name; }
};

// clang-format off
const SkewCase skewCases[] = {
    { "ABlockAhead",        512 },
    { "ABlockBehind",      -512 },
    { "ALongBlockAhead",   8192 },
    { "ALongBlockBehind", -8192 },
    { "OddStretchAhead",     37 },
    { "FarButNoJumpAhead", 11000 }, // 0.23 s: still one song
};
// clang-format on

class LaneTime : public ::testing::TestWithParam<SkewCase>
{};

TEST_P (LaneTime, LiveLanesOfTheSameAudioCoincide)
{
    const auto c = GetParam();
    SkewedPair pair (c.skew);
    ScopeFrame frame;
    frame.compute (pair.hub.get(), test::scopeInputs (1));
    ASSERT_EQ (frame.getTimebase().laneCount, 2);
    EXPECT_DOUBLE_EQ (frame.getTimebase().endBeat, (double) kNow / kBeat);

    const auto& ref = frame.getLanes().peaks[0];
    const auto& other = frame.getLanes().peaks[1];
    ASSERT_GT (countNonZero (ref), 100) << "the kicks of the half bar since the bar line";
    // Half a bar over 2,048 columns: 23.4 samples a column. A lane that lags has its newest
    // samples missing: those columns are empty, every other one equals the reference.
    const int missing = c.skew < 0 ? (int) std::ceil ((double) -c.skew / (kBar / 2.0 / 2048.0)) + 1 : 0;
    for (int i = 0; i < 2048 - missing; ++i)
        ASSERT_EQ (other[(size_t) i], ref[(size_t) i]) << "column " << i;
    for (int i = 2048 - missing + 2; i < 2048; ++i)
        ASSERT_EQ (other[(size_t) i], 0.0f) << "column " << i << " is not written yet";
}

TEST_P (LaneTime, FrozenLanesOfTheSameAudioCoincide)
{
    const auto c = GetParam();
    SkewedPair pair (c.skew);
    // The host stops; the tracks get to different numbers of stopped blocks before the freeze.
    pair.stop (1, 3);
    ScopeFrame frame;
    frame.compute (pair.hub.get(), test::scopeInputs (1));
    ASSERT_TRUE (frame.getTimebase().frozen);
    ASSERT_EQ (frame.getTimebase().laneCount, 2);
    EXPECT_DOUBLE_EQ (frame.getTimebase().endBeat, (double) kNow / kBeat) << "the capture ends where the transport stopped";

    const auto& ref = frame.getLanes().peaks[0];
    const auto& other = frame.getLanes().peaks[1];
    ASSERT_GT (countNonZero (ref), 100);
    // One bar over 2,048 columns: 46.9 samples a column; the stopped blocks lie right of the end.
    const int missing = c.skew < 0 ? (int) std::ceil ((double) -c.skew / (kBar / 2048.0)) + 1 : 0;
    for (int i = 0; i < 2048 - missing; ++i)
        ASSERT_EQ (other[(size_t) i], ref[(size_t) i]) << "column " << i;
    for (int i = 2048 - missing + 2; i < 2048; ++i)
        ASSERT_EQ (other[(size_t) i], 0.0f) << "column " << i << " was never played";
}

INSTANTIATE_TEST_SUITE_P (Table, LaneTime, ::testing::ValuesIn (skewCases),
                          [] (const auto& info) { return std::string (info.param.name); });

//==============================================================================
/** The kick inverted in the signal, as a track with its polarity flipped plays it. */
float invertedKick (std::uint64_t k) { return -kick (k); }

struct PhaseSkewCase
{
    const char* name;
    std::int64_t skew; ///< samples the inverted track has rendered beyond the kick's
    int notches;       ///< wheel notches of zoom (each multiplies the zoom by exp(150 / 256))
    bool frozen;
    friend void PrintTo (const PhaseSkewCase& c, std::ostream* os) { *os << c.name; }
};

// clang-format off
const PhaseSkewCase phaseSkewCases[] = {
    { "InvertedABlockAhead",            512, 0, false },
    { "InvertedABlockBehind",          -512, 0, false },
    { "InvertedTwoBlocksAhead",        1024, 0, false },
    { "InvertedTwoBlocksBehind",      -1024, 0, false },
    { "ZoomedInvertedABlockAhead",      512, 3, false },
    { "ZoomedInvertedABlockBehind",    -512, 3, false },
    { "DeepZoomInvertedABlockBehind",  -512, 9, false },
    { "FrozenInvertedABlockAhead",      512, 0, true  },
    { "FrozenInvertedABlockBehind",    -512, 0, true  },
};
// clang-format on

class PhaseLaneTime : public ::testing::TestWithParam<PhaseSkewCase>
{};

TEST_P (PhaseLaneTime, AKickAgainstItsInvertedCopyReadsMinusOneWhicheverTrackRunsAhead)
{
    // The playhead 1,024 samples into the kick on beat 3: the block one track has rendered and
    // the other not yet holds the kick's attack.
    constexpr std::int64_t kOnKick = 10 * kBar + kBar / 2 + 1024;
    const auto c = GetParam();
    AggregatorScopeHub hub;
    const int a = hub.add(), b = hub.add();
    hub.feed (a, kOnKick, kick, transportAt (kOnKick));
    hub.feed (b, kOnKick + c.skew, invertedKick, transportAt (kOnKick + c.skew));
    if (c.frozen)
    {
        // The host stops; both tracks render a stopped block.
        hub.feed (a, 512, kick, transportAt (kOnKick, false));
        hub.feed (b, 512, invertedKick, transportAt (kOnKick, false));
    }

    auto in = test::scopeInputs (1);
    in.publishAlignSnapshot = true;
    if (c.notches > 0)
    {
        // The slice holds the playhead three quarters of the way across.
        in.viewZoom = (float) std::exp (c.notches * 150.0 / 256.0);
        const double playhead = (double) (kOnKick % kBar) / (double) kBar;
        in.viewCentre = playhead - 0.25 / in.viewZoom;
    }
    ScopeFrame frame;
    frame.compute (hub.get(), in);
    ASSERT_EQ (frame.getTimebase().frozen, c.frozen);
    ASSERT_TRUE (frame.hasAlignSnapshot());
    const auto& snapshot = frame.getAlignSnapshot();
    ASSERT_EQ (snapshot.traceCount, 2);

    ReadoutSources sources;
    sources.scenario = MeasurementScenario::Phase;
    PhaseCorrelationSmoother smoother;
    const auto reading = assembleScenarioReadoutInput (sources, snapshot, {}, smoother, 1000);
    ASSERT_FALSE (reading.correlationSilent) << "both tracks play the kick";
    // The strip shows two decimals: "-1.00" needs -0.995 or below.
    EXPECT_NEAR (reading.correlation, -1.0f, 1e-3f);
}

INSTANTIATE_TEST_SUITE_P (Table, PhaseLaneTime, ::testing::ValuesIn (phaseSkewCases),
                          [] (const auto& info) { return std::string (info.param.name); });

/** The sample position, within the visible view, of a lane's first column at half its peak. */
double onsetSample (const ScopeFrame& frame, int lane, double firstVisible, double samplesPerColumn)
{
    const auto& peaks = frame.getLanes().peaks[(size_t) lane];
    float top = 0.0f;
    for (float p : peaks)
        top = std::max (top, std::abs (p));
    for (size_t i = 0; i < peaks.size(); ++i)
        if (std::abs (peaks[i]) >= 0.5f * top && top > 0.0f)
            return firstVisible + (double) i * samplesPerColumn;
    return -1e9;
}

TEST (LaneTime, TheBassReads240SamplesAfterTheKickWhicheverTrackRunsAhead)
{
    // Zoomed onto the second beat of the anchored half bar, each column is a quarter sample.
    for (const std::int64_t skew : { -512, 0, 512, 4096 })
    {
        SCOPED_TRACE ("bass track " + std::to_string (skew) + " samples ahead");
        SkewedPair pair (skew, kick, bass);
        auto in = test::scopeInputs (1);
        constexpr double kW = (double) kBar;
        const double beatPosition = kW - (double) (kNow - (10 * kBar + kBeat)); // window position of beat 2
        in.viewZoom = 192.0f;                                                   // 500 samples
        in.viewCentre = (beatPosition + 200.0) / kW;
        ScopeFrame frame;
        frame.compute (pair.hub.get(), in);
        ASSERT_EQ (frame.getTimebase().laneCount, 2);
        const double lo = (in.viewCentre - 0.5 / in.viewZoom) * kW;
        const double perColumn = kW / in.viewZoom / 2048.0;
        const double kickAt = onsetSample (frame, 0, lo, perColumn);
        const double bassAt = onsetSample (frame, 1, lo, perColumn);
        EXPECT_NEAR (kickAt, beatPosition, 1.0) << "the kick on its beat";
        EXPECT_NEAR (bassAt - kickAt, 240.0, 1.0);
    }
}

TEST (LaneTime, ATransportJumpBetweenTheTwoReadsFallsBackToTheNewestSample)
{
    // The second track is already past a loop point (its song position far from the first's):
    // it is drawn by its own newest sample, as if it had no position.
    AggregatorScopeHub hub;
    const int a = hub.add(), b = hub.add();
    hub.feed (a, kNow, kick, transportAt (kNow));
    hub.feed (b, kNow, kick, transportAt (kNow - 2 * kBar)); // same audio, position two bars back
    ScopeFrame frame;
    frame.compute (hub.get(), test::scopeInputs (1));
    EXPECT_EQ (frame.getLanes().peaks[0], frame.getLanes().peaks[1]);
}
} // namespace
} // namespace lumenoid
