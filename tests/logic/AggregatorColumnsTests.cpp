/*
 * Checks the reduction of sample streams to a fixed number of display columns: signed peaks, a
 * low-end envelope and low-pass values. Hand-written tables and a closed formula first pin down
 * the direct routines, which walk the samples themselves; those routines then give the expected
 * values for ScopeLaneColumnCache, which answers from block summaries. The cache tests follow one
 * order: reset with an absolute start index and a rate, append samples, then ask for columns
 * together with a source that can read the raw samples back. Where the cache may move column edges
 * to its blocks, the tests bound the result instead of asking for equality.
 */
#include "layers/aggregator/logic/LowEndEnvelopeFilter.h"
#include "layers/aggregator/logic/PeakEnvelopeColumns.h"
#include "layers/aggregator/logic/PhaseCorrelation.h"
#include "layers/aggregator/logic/ScopeFrameLaneTime.h"
#include "layers/aggregator/logic/ScopeLaneColumnCache.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace lumenoid
{
namespace
{
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
// Fills the outputs before a call. No expected result in these tests reaches 99, so a column that
// still holds it was not written.
constexpr float kUnwritten = 99.0f;

//==============================================================================
struct SpanCase
{
    const char* name;
    // `expected` must hold one span for each of the `columns`: the test loops over the entries of
    // `expected`, so a missing one would go unchecked.
    std::int64_t samples, columns;
    std::vector<ColumnSpan> expected;
    // googletest finds this by argument-dependent lookup and prints the case's name in failures,
    // instead of the raw bytes of the struct.
    friend void PrintTo (const SpanCase& c, std::ostream* os) { *os << c.name; }
};

// clang-format off
const SpanCase spanCases[] = {
    { "FourSamplesTwoColumns",  4, 2, { { 0, 2 }, { 2, 4 } } },
    { "TwoSamplesFourColumns",  2, 4, { { 0, 1 }, { 0, 1 }, { 1, 2 }, { 1, 2 } } },
    { "UnevenSplit",            5, 2, { { 0, 2 }, { 2, 5 } } },
    { "NoSamplesNoSpans",       0, 2, { { 0, 0 }, { 0, 0 } } },
};
// clang-format on

class ColumnSpanCases : public ::testing::TestWithParam<SpanCase>
{};

TEST_P (ColumnSpanCases, CoversTheExpectedSamples)
{
    const auto& c = GetParam();
    for (size_t i = 0; i < c.expected.size(); ++i)
    {
        SCOPED_TRACE ("column " + std::to_string (i));
        // Spans are half-open. Five samples in two columns split at 5 * 1 / 2 = 2, which gives [0,
        // 2) and [2, 5). With two samples in four columns a plain split would leave some columns
        // empty, so a span is widened to one sample and neighbours share it: [0, 1) appears twice,
        // then [1, 2) twice.
        const auto span = columnSpanOf ((std::int64_t) i, c.samples, c.columns);
        EXPECT_EQ (span.begin, c.expected[i].begin);
        EXPECT_EQ (span.end, c.expected[i].end);
    }
}
INSTANTIATE_TEST_SUITE_P (Table, ColumnSpanCases, ::testing::ValuesIn (spanCases),
                          [] (const auto& info) { return std::string (info.param.name); });

TEST (ColumnSpan, HugeProductsDoNotOverflow)
{
    // The sample count is 3,145,728,000, already more than a signed 32-bit integer holds, and its
    // product with 2048 columns is about 6.4e12. The last column must still end exactly at the
    // count.
    const auto span = columnSpanOf (2047, 768000LL * 4096, 2048);
    EXPECT_EQ (span.end, 768000LL * 4096);
}

//==============================================================================
struct PeakCase
{
    const char* name;
    // The lengths of `left` and `right` are independent of `sampleCount`, so that rows can offer
    // too few samples: a short left refuses the call, while a short or empty right makes the left
    // stand alone.
    std::vector<float> left, right;
    int sampleCount;
    float gain;
    // `firstColumn` is where column 0 lands in `out` and may be negative; `firstSample` is the
    // offset of the stretch in the inputs. Columns that fall outside `out` are dropped without
    // moving the others.
    int firstColumn, columnCount, firstSample;
    std::vector<float> out; // initial content
    std::vector<float> expected;
    friend void PrintTo (const PeakCase& c, std::ostream* os) { *os << c.name; }
};

// Short form for the table below. In `expected` it marks a column that the call must leave alone.
const float u = kUnwritten;
// clang-format off
const PeakCase peakCases[] = {
    { "TwoPerColumn",              { 1, -1, 0.5f, 0.25f }, { 1, -1, 0.5f, 0.25f }, 4, 1, 0, 2, 0, { u, u }, { 1, 0.5f } },
    { "FewerSamplesThanColumns",   { 0.5f, -0.25f }, { 0.5f, -0.25f }, 2, 1, 0, 4, 0, { u, u, u, u }, { 0.5f, 0.5f, -0.25f, -0.25f } },
    { "EarlierOfEqualMagnitudes",  { 0.5f, -0.5f }, { 0.5f, -0.5f }, 2, 1, 0, 1, 0, { u }, { 0.5f } },
    { "GainMinusOneFlipsTheSign",  { 0.5f, -0.5f }, { 0.5f, -0.5f }, 2, -1, 0, 1, 0, { u }, { -0.5f } },
    { "StereoIsAveraged",          { 1, 0 }, { 0, 0 }, 2, 1, 0, 1, 0, { u }, { 0.5f } },
    { "ShortRightUsesLeftAlone",   { 0.8f, 0.2f }, { 0.1f }, 2, 1, 0, 1, 0, { u }, { 0.8f } },
    { "ColumnsBeyondOutputSkipped",{ 1, 2, 3, 4 }, {}, 4, 1, 1, 4, 0, { u, u, u }, { u, 1, 2 } },
    { "NegativeFirstColumn",       { 1, 2, 3, 4 }, {}, 4, 1, -2, 4, 0, { u, u, u }, { 3, 4, u } },
    { "ShortLeftLeavesOutput",     { 1, 2 }, {}, 3, 1, 0, 1, 0, { u }, { u } },
    { "FirstSampleOffset",         { 9, 9, 1, -3 }, {}, 2, 1, 0, 1, 2, { u }, { -3 } },
    { "NaNNeverWins",              { kNaN, 0.25f, kNaN }, {}, 3, 1, 0, 1, 0, { u }, { 0.25f } },
    { "ZeroColumnsWritesNothing",  { 1 }, {}, 1, 1, 0, 0, 0, { u }, { u } },
    { "ZeroSamplesGiveZeros",      { 1 }, {}, 0, 1, 0, 2, 0, { u, u }, { 0, 0 } },
    { "NegativeCountIsRefused",    { 1 }, {}, -1, 1, 0, 1, 0, { u }, { u } },
};
// clang-format on

class DecimatePeakCases : public ::testing::TestWithParam<PeakCase>
{};

TEST_P (DecimatePeakCases, ReducesToExpectedColumns)
{
    const auto& c = GetParam();
    auto out = c.out;
    // With firstColumn -2 and samples 1, 2, 3, 4 in four columns, the first two land at -2 and -1
    // and are dropped, so `out` becomes 3, 4, u. With firstColumn 1 and three outputs the last two
    // are dropped instead: u, 1, 2. A count of zero writes zeros, but a negative count writes
    // nothing.
    decimatePeakInto (c.left, c.right, c.sampleCount, c.gain, out, c.firstColumn, c.columnCount, c.firstSample);
    ASSERT_EQ (out.size(), c.expected.size());
    for (size_t i = 0; i < out.size(); ++i)
    {
        SCOPED_TRACE ("column " + std::to_string (i));
        // Exact comparison is meant: a peak is one of the input values, averaged and multiplied by
        // the gain, and the rows use gains of 1 and -1.
        EXPECT_EQ (out[i], c.expected[i]);
    }
}
INSTANTIATE_TEST_SUITE_P (Table, DecimatePeakCases, ::testing::ValuesIn (peakCases),
                          [] (const auto& info) { return std::string (info.param.name); });

//==============================================================================
std::vector<float> constantThenSilence (int onSamples, int offSamples)
{
    std::vector<float> v ((size_t) (onSamples + offSamples), 0.0f);
    std::fill (v.begin(), v.begin() + onSamples, 1.0f);
    return v;
}

TEST (LowEndEnvelope, ConstantInputRisesWithTheAttackAndFallsWithTheRelease)
{
    constexpr int rate = 48000;
    const auto input = constantThenSilence (rate / 2, rate / 2);
    std::vector<float> env (input.size(), kUnwritten);
    // One column per sample: the columns are the envelope itself.
    lowEndEnvelopeInto (input, {}, (int) input.size(), 1.0f, env, 0, (int) input.size(), 0, rate);

    EXPECT_NEAR (env[(size_t) rate / 2 - 1], 1.0f, 0.01f); // settled on the level after half a second
    // The first 1000 samples, about 21 ms, hold the rise and are left out. The small allowance
    // lets the envelope ripple by a thousandth without counting as a dip.
    for (int i = 1000; i < rate / 2; ++i)
        ASSERT_GE (env[(size_t) i] + 1e-3f, env[(size_t) i - 1]) << i; // no dip while the level holds

    const auto dropAt = (size_t) rate / 2;
    // 60 ms is 2880 samples after the drop at 24000. The two limits bracket the release: a much
    // faster one falls below 0.2, a much slower one stays above 0.55.
    const float at60ms = env[dropAt + (size_t) (0.06 * rate)];
    EXPECT_GT (at60ms, 0.2f); // about 1/e of the level, delayed by the filter
    EXPECT_LT (at60ms, 0.55f);
    EXPECT_LT (env[dropAt + (size_t) (0.4 * rate)], 0.01f);
}

TEST (LowEndEnvelope, PassesLowNotesAndRejectsHighOnes)
{
    constexpr double rate = 48000;
    auto peakFor = [&] (double hz) {
        std::vector<float> sine (24000);
        for (size_t i = 0; i < sine.size(); ++i)
            sine[i] = (float) std::sin (2.0 * 3.14159265358979 * hz * (double) i / rate);
        // Ten columns of 50 ms; the last one is well past the filter's start-up.
        std::vector<float> cols (10, 0.0f);
        lowEndEnvelopeInto (sine, {}, (int) sine.size(), 1.0f, cols, 0, 10, 0, rate);
        // Reading one late column keeps the onset of the sine out of the result, since a sudden
        // start has content at other frequencies, which the filter lets through for a moment.
        return cols[9];
    };
    EXPECT_GT (peakFor (50.0), 0.9f);
    EXPECT_LT (peakFor (1000.0), 0.01f);
}

struct ResponseCase
{
    const char* name;
    double rate, hz;
    friend void PrintTo (const ResponseCase& c, std::ostream* os) { *os << c.name; }
};

// clang-format off
const ResponseCase responseCases[] = {
    { "Rate48kAt20Hz",   48000,  20 },
    { "Rate48kAt100Hz",  48000, 100 },
    { "Rate48kAt150Hz",  48000, 150 }, // the cutoff: -3 dB
    { "Rate48kAt200Hz",  48000, 200 },
    { "Rate48kAt300Hz",  48000, 300 },
    { "Rate48kAt600Hz",  48000, 600 }, // about -60 dB
    { "Rate44k1At150Hz", 44100, 150 },
    { "Rate44k1At400Hz", 44100, 400 },
    { "Rate1kAt100Hz",    1000, 100 }, // the cutoff stays 150 Hz at the lowest rate
    { "Rate1kAt300Hz",    1000, 300 },
};
// clang-format on

class LowEndFilterResponse : public ::testing::TestWithParam<ResponseCase>
{};

TEST_P (LowEndFilterResponse, MatchesTheFifthOrderButterworthMagnitude)
{
    const auto& c = GetParam();
    constexpr double kPi = 3.14159265358979323846;
    // A fifth-order Butterworth low-pass through the bilinear transform, cutoff prewarped:
    // |H|^2 = 1 / (1 + (tan (pi f / rate) / tan (pi fc / rate))^10).
    const double fc = std::min (0.45 * c.rate, 150.0);
    // Both frequencies go through the same tangent, because the bilinear transform bends the
    // frequency axis. At 48 kHz, 300 Hz gives a ratio close to 2, so about -30 dB; at a rate of
    // 1000 the same 300 Hz gives about 2.70, so about -43 dB. The 0.45 bound does not take effect
    // in this table: even at 1000 it is 450, above 150.
    const double ratio = std::tan (kPi * c.hz / c.rate) / std::tan (kPi * fc / c.rate);
    const double expectedDb = -10.0 * std::log10 (1.0 + std::pow (ratio, 10.0));

    LowEndEnvelopeFilter filter (c.rate);
    // The first half second lets the filter's transient die away and is not measured. The measured
    // second holds whole cycles because the frequencies in the table are whole numbers of hertz; a
    // fraction would leave a remainder in the sums.
    const auto settle = (std::int64_t) c.rate / 2, span = (std::int64_t) c.rate; // a whole number of cycles
    double inPhase = 0.0, quadrature = 0.0;
    for (std::int64_t n = 0; n < settle + span; ++n)
    {
        const double phase = 2.0 * kPi * c.hz * (double) n / c.rate;
        const double y = filter.lowPass ((float) std::sin (phase));
        if (n >= settle)
        {
            // Correlating with sine and cosine makes the result independent of the filter's phase
            // lag, and of whether a sample happens to fall on the crest, which matters at 1000
            // samples per second.
            inPhase += y * std::sin (phase);
            quadrature += y * std::cos (phase);
        }
    }
    // An output A * sin (phase + lag) sums to A * span / 2 * cos (lag) and A * span / 2 * sin
    // (lag). The hypotenuse removes the lag, and 2 / span leaves A.
    const double amplitude = 2.0 / (double) span * std::hypot (inPhase, quadrature);
    EXPECT_NEAR (20.0 * std::log10 (amplitude), expectedDb, 0.05) << "expected " << expectedDb << " dB";
}
INSTANTIATE_TEST_SUITE_P (Table, LowEndFilterResponse, ::testing::ValuesIn (responseCases),
                          [] (const auto& info) { return std::string (info.param.name); });

TEST (LowEndEnvelope, RateZeroRunsAtOneThousand)
{
    const auto input = constantThenSilence (300, 300);
    std::vector<float> a (8, kUnwritten), b (8, kUnwritten);
    lowEndEnvelopeInto (input, {}, (int) input.size(), 1.0f, a, 0, 8, 0, 0.0);
    lowEndEnvelopeInto (input, {}, (int) input.size(), 1.0f, b, 0, 8, 0, 1000.0);
    EXPECT_EQ (a, b);
    // Guards the comparison above, which two silent outputs would also pass. The 600 samples make
    // 75 per column, so column 3 covers samples 225 to 299, the end of the part at full level.
    EXPECT_GT (a[3], 0.5f);
}

TEST (LowEndEnvelope, SharedSamplesPassTheFilterTwice)
{
    const std::vector<float> input { 1.0f, -1.0f };
    std::vector<float> cols (4, kUnwritten);
    // Two samples in four columns give the spans [0, 1), [0, 1), [1, 2), [1, 2), so the filter
    // receives 1, 1, -1, -1 and its state moves on at the repeated samples too.
    lowEndEnvelopeInto (input, {}, 2, 1.0f, cols, 0, 4, 0, 48000.0);

    LowEndEnvelopeFilter f (48000.0);
    // The order of these calls matters, as the filter carries state. Declarators in one
    // declaration are initialised from left to right, so e0 to e3 follow the order of the columns.
    const float e0 = f.process (1.0f), e1 = f.process (1.0f), e2 = f.process (-1.0f), e3 = f.process (-1.0f);
    EXPECT_EQ (cols, (std::vector<float> { e0, e1, e2, e3 }));
}

TEST (LowEndEnvelope, ShortLeftLeavesOutputUntouched)
{
    std::vector<float> out (2, kUnwritten);
    lowEndEnvelopeInto ({ 1.0f }, {}, 2, 1.0f, out, 0, 2, 0, 48000.0);
    EXPECT_EQ (out, (std::vector<float> { kUnwritten, kUnwritten }));
}

TEST (LowEndEnvelope, ANonFiniteSampleDoesNotStick)
{
    LowEndEnvelopeFilter f (48000.0);
    // The filter feeds its output back, so a single infinity or NaN kept in its state would make
    // all later results non-finite.
    f.process (std::numeric_limits<float>::infinity());
    f.process (kNaN);
    float e = 0.0f;
    // 4800 zeros are 100 ms at this rate: enough for the envelope to fall below a thousandth if
    // the bad samples left nothing behind.
    for (int i = 0; i < 4800; ++i)
        e = f.process (0.0f);
    EXPECT_TRUE (std::isfinite (e));
    EXPECT_LT (e, 1e-3f);
    // The largest finite float is a separate case: the input is finite, but the arithmetic must
    // not overflow on it.
    EXPECT_TRUE (std::isfinite (f.process (std::numeric_limits<float>::max())));
}

//==============================================================================
/** A signal with ties, sign changes, silence and NaN, so the block summaries meet every rule. */
std::vector<float> awkwardSignal (size_t n, unsigned seed)
{
    // The seed is fixed, so a failing column fails again on the next run.
    std::mt19937 rng (seed);
    std::uniform_real_distribution<float> level (-1.0f, 1.0f);
    std::vector<float> v (n);
    for (size_t i = 0; i < n; ++i)
    {
        const auto r = rng() % 16;
        // Of 16 outcomes one gives 0.5, one -0.5, one NaN, two give zero and eleven a random
        // level. The 0.5 and -0.5 pairs produce equal magnitudes with opposite signs, where the
        // earlier sample has to win, also across block borders.
        v[i] = r == 0 ? 0.5f : (r == 1 ? -0.5f : (r == 2 ? kNaN : (r < 5 ? 0.0f : level (rng))));
    }
    return v;
}

/** Stereo samples held in two vectors from absolute index 0, read back as the cache was fed. */
class StereoSource final : public ScopeLaneColumnCache::SampleSource
{
public:
    // Keeps references, not copies: both vectors must outlive the source and must not be
    // temporaries.
    StereoSource (const std::vector<float>& l, const std::vector<float>& r) : left (l), right (r) {}

    void read (std::uint64_t from, int n, float* out) const noexcept LUMENOID_NONBLOCKING override
    {
        // Averages the channels as the cache's stereo input is expected to. A difference here
        // would show as mismatches in columns that are reduced from raw samples. `from + n` must
        // stay within both vectors, as no bound is checked here.
        for (int i = 0; i < n; ++i)
            out[i] = (left[(size_t) from + (size_t) i] + right[(size_t) from + (size_t) i]) * 0.5f;
    }

    // Nothing is overwritten in these vectors, so the stream can be read from its first sample.
    std::uint64_t firstReadable() const noexcept LUMENOID_NONBLOCKING override { return 0; }

private:
    const std::vector<float>& left;
    const std::vector<float>& right;
};

struct CacheCase
{
    const char* name;
    // `first` is an absolute stream index. The tests that use these rows feed from index 0, so it
    // is also the position in the vector.
    std::int64_t first, count;
    int columns;
    float gain;
    friend void PrintTo (const CacheCase& c, std::ostream* os) { *os << c.name; }
};

// clang-format off
const CacheCase cacheCases[] = {
    { "WholeStretchManyPerColumn",   0,     200000, 2048,  1 },
    { "UnalignedStart",              13,    150001, 2048,  1 },
    { "InvertedPolarity",            7,     90000,  2048, -1 },
    { "ShortStretchOnePerColumn",    5000,  2048,   2048,  1 },
    { "FewerSamplesThanColumns",     777,   300,    2048,  1 },
    { "RightAlignedPartialColumns",  1000,  40000,  517,   1 },
    { "TwoSamples",                  31,    2,      2048,  1 },
};
// clang-format on

class ColumnCacheCases : public ::testing::TestWithParam<CacheCase>
{};

TEST_P (ColumnCacheCases, PeaksEqualTheDirectReduction)
{
    const auto& c = GetParam();
    const auto left = awkwardSignal (210000, 7);
    const auto right = awkwardSignal (210000, 8);

    ScopeLaneColumnCache cache;
    cache.reset (0, 48000.0);
    cache.appendStereo (left.data(), right.data(), (int) left.size());

    std::vector<float> expected ((size_t) c.columns, kUnwritten), peaks ((size_t) c.columns, kUnwritten);
    // Both sides must agree exactly: the widest rows here have about 98 samples to a column, and
    // their edges are not moved to the block grid, unlike the 375-sample columns further down.
    decimatePeakInto (left, right, (int) c.count, c.gain, expected, 0, c.columns, (int) c.first);
    ASSERT_TRUE (cache.computeColumns (StereoSource (left, right), (std::uint64_t) c.first, (int) c.count, c.gain,
                                       peaks.data(), nullptr, c.columns));
    // NaN is not equal to itself, so this also demands a number from a column whose samples are
    // all NaN, as the rows with fewer samples than columns produce.
    for (size_t i = 0; i < peaks.size(); ++i)
        ASSERT_EQ (peaks[i], expected[i]) << "column " << i;
}
INSTANTIATE_TEST_SUITE_P (Table, ColumnCacheCases, ::testing::ValuesIn (cacheCases),
                          [] (const auto& info) { return std::string (info.param.name); });

/** The low-end filter run straight over `signal` from rest: its envelope, or its low-pass output. */
std::vector<float> directFilterRun (const std::vector<float>& signal, bool lowPassOnly)
{
    std::vector<float> out (signal.size());
    // A new filter for each call starts from rest. Its rate has to match the one in cacheFedWith,
    // or the two could not be compared.
    LowEndEnvelopeFilter filter (48000.0);
    for (size_t i = 0; i < signal.size(); ++i)
        out[i] = lowPassOnly ? filter.lowPass (signal[i]) : filter.process (signal[i]);
    return out;
}

/** A 48 kHz cache fed `signal` from absolute index 0. */
std::unique_ptr<ScopeLaneColumnCache> cacheFedWith (const std::vector<float>& signal)
{
    auto cache = std::make_unique<ScopeLaneColumnCache>();
    // The reset comes first because it sets the absolute start index and the rate; a cache that
    // was never reset refuses requests.
    cache->reset (0, 48000.0);
    cache->appendMono (signal.data(), (int) signal.size());
    return cache;
}

// clang-format off
const CacheCase envelopeCases[] = {
    { "ColumnsOnTheEightSampleGrid",   20000, 100000, 2048, -1 },
    { "UnalignedNarrowColumns",        50003, 5001,   2048,  1 },
    { "FewerSamplesThanColumns",       60001, 300,    2048,  1 },
    { "EightBarWideColumns",           1,     119000, 317,   1 },
};
// clang-format on

class ColumnCacheEnvelope : public ::testing::TestWithParam<CacheCase>
{};

TEST_P (ColumnCacheEnvelope, FollowsTheEnvelopeWithinOneBlockOfEachColumnEdge)
{
    // With nothing but silence before the stretch, the cache's running filter is the direct one.
    const auto& c = GetParam();
    std::vector<float> signal (120000, 0.0f);
    // A tone of about 31 Hz, well inside the pass band, whose level alternates between 1 and 0.1
    // each 6000 samples, so the envelope has both rises and long falls to follow.
    for (size_t i = 50000; i < signal.size(); ++i)
        signal[i] = (float) std::sin ((double) i * 0.004) * ((i / 6000) % 2 == 0 ? 1.0f : 0.1f);
    // Computed without a gain, yet also compared with the row of gain -1: flipping the polarity
    // must not change the envelope.
    const auto direct = directFilterRun (signal, false);
    const auto fed = cacheFedWith (signal);
    const auto& cache = *fed;
    std::vector<float> env ((size_t) c.columns, kUnwritten);
    std::vector<float> blockEnv ((size_t) c.columns, kUnwritten);
    const ScopeLaneColumnCache::MonoSource source (signal.data(), 0);
    ASSERT_TRUE (cache.computeColumns (source, (std::uint64_t) c.first, (int) c.count, c.gain, nullptr, env.data(), c.columns, true));
    ASSERT_TRUE (cache.computeColumns (source, (std::uint64_t) c.first, (int) c.count, c.gain, nullptr, blockEnv.data(), c.columns));

    // Columns narrower than a block are exact when asked; otherwise they take the blocks they
    // touch. Wider ones move their edges by less than one 8-sample block. Either way a value lies
    // between the direct envelope's largest value over the column shrunk and widened by a block
    // at each edge.
    auto largest = [&] (std::int64_t begin, std::int64_t end) {
        // Zero is a safe floor because an envelope is not negative. It is also the result for an
        // empty range, so a column too narrow to shrink passes its lower bound trivially.
        float m = 0.0f;
        for (auto j = std::max<std::int64_t> (begin, 0); j < std::min<std::int64_t> (end, (std::int64_t) direct.size()); ++j)
            m = std::max (m, direct[(size_t) j]);
        return m;
    };
    // True from 8 samples per column on: 100000 samples pass the limit of 16384 for 2048 columns,
    // 5001 do not.
    const bool onGrid = c.count >= 8 * c.columns;
    for (int i = 0; i < c.columns; ++i)
    {
        const auto span = columnSpanOf (i, c.count, c.columns);
        const auto a = c.first + span.begin, e = c.first + span.end;
        if (! onGrid)
        {
            if (c.count >= c.columns) // fewer samples than columns: see FreshEnvelopeWhenFewerSamplesThanColumns
            {
                ASSERT_EQ (env[(size_t) i], largest (a, e)) << "column " << i;
            }
            // The touched blocks cover the whole column, so here the lower bound is the column
            // itself, not a shrunk one.
            ASSERT_GE (blockEnv[(size_t) i], largest (a, e)) << "column " << i;
            ASSERT_LE (blockEnv[(size_t) i], largest (a - 8, e + 8)) << "column " << i;
            continue;
        }
        // The last argument of the first call makes a difference for narrow columns only; from a
        // block's width on, both calls must give the same values.
        ASSERT_EQ (blockEnv[(size_t) i], env[(size_t) i]) << "column " << i;
        ASSERT_GE (env[(size_t) i], largest (a + 8, e - 8)) << "column " << i;
        ASSERT_LE (env[(size_t) i], largest (a - 8, e + 8)) << "column " << i;
    }
}
INSTANTIATE_TEST_SUITE_P (Table, ColumnCacheEnvelope, ::testing::ValuesIn (envelopeCases),
                          [] (const auto& info) { return std::string (info.param.name); });

TEST (ColumnCache, EnvelopeBlocksAreExactOnTheGrid)
{
    // Columns of exactly 8 samples on the grid: each is one block, the direct envelope's maximum.
    std::vector<float> signal (40000);
    for (size_t i = 0; i < signal.size(); ++i)
        signal[i] = (float) std::sin ((double) i * 0.01) * (i % 4000 < 1000 ? 1.0f : 0.05f);
    ScopeLaneColumnCache cache;
    cache.reset (0, 48000.0);
    cache.appendMono (signal.data(), (int) signal.size());

    std::vector<float> expected (2048, kUnwritten), env (2048, kUnwritten);
    // The stretch starts at index 0, where the cache's filter started too. Both filters thus have
    // the same history, which is what allows exact equality below.
    lowEndEnvelopeInto (signal, {}, 8 * 2048, 1.0f, expected, 0, 2048, 0, 48000.0);
    ASSERT_TRUE (cache.computeColumns (ScopeLaneColumnCache::MonoSource (signal.data(), 0), 0, 8 * 2048, 1.0f,
                                       nullptr, env.data(), 2048));
    EXPECT_EQ (env, expected);
}

TEST (ColumnCache, FreshEnvelopeWhenFewerSamplesThanColumns)
{
    // Zoomed in on a frozen view: a sample shared by two columns passes a fresh filter twice, as
    // in lowEndEnvelopeInto, so a falling envelope falls from column to column instead of holding
    // plateaus that the onset search would take for onsets.
    std::vector<float> signal (20000, 0.0f);
    for (size_t i = 9000; i < signal.size(); ++i)
        signal[i] = (float) (std::sin ((double) (i - 9000) * 2.0 * M_PI * 55.0 / 48000.0) * std::exp (-(double) (i - 9000) / 4000.0));
    const auto cache = cacheFedWith (signal);
    // 2047 is the largest count below the number of columns, so a single sample is shared; with
    // 1588 samples 460 columns repeat one.
    for (int count : { 1588, 2047 })
    {
        std::vector<float> expected (2048, kUnwritten), env (2048, kUnwritten);
        // The stretch begins 300 samples before the tone, in silence, so a filter started afresh
        // there loses no history.
        lowEndEnvelopeInto (signal, {}, count, -1.0f, expected, 0, 2048, 8700, 48000.0);
        ASSERT_TRUE (cache->computeColumns (ScopeLaneColumnCache::MonoSource (signal.data(), 0), 8700, count, -1.0f,
                                            nullptr, env.data(), 2048, true));
        EXPECT_EQ (env, expected) << count << " samples";
    }
}

TEST (ColumnCache, LowPassColumnsCarryTheSignAndFollowTheFilter)
{
    // A decaying 60 Hz tone: the low-pass passes it, so its columns swing both ways.
    std::vector<float> signal (200000);
    for (size_t i = 0; i < signal.size(); ++i)
        signal[i] = (float) (std::sin ((double) i * 2.0 * M_PI * 60.0 / 48000.0) * (0.2 + 0.8 * std::exp (-(double) (i % 24000) / 6000.0)));
    const auto direct = directFilterRun (signal, true);
    const auto cache = cacheFedWith (signal);
    const ScopeLaneColumnCache::MonoSource source (signal.data(), 0);

    struct Stretch
    {
        std::uint64_t first;
        int count;
    };
    // The three stretches cover about 47 samples per column, about 2.4, and fewer samples than
    // columns.
    for (const auto st : { Stretch { 1000, 96000 }, Stretch { 50003, 5001 }, Stretch { 70001, 700 } })
    {
        std::vector<float> lp (2048, kUnwritten), flipped (2048, kUnwritten);
        ASSERT_TRUE (cache->computeColumns (source, st.first, st.count, 1.0f, nullptr, nullptr, 2048, false, lp.data()));
        ASSERT_TRUE (cache->computeColumns (source, st.first, st.count, -1.0f, nullptr, nullptr, 2048, false, flipped.data()));

        auto largest = [&] (std::int64_t begin, std::int64_t end) {
            float m = 0.0f;
            for (auto j = std::max<std::int64_t> (begin, 0); j < std::min<std::int64_t> (end, (std::int64_t) direct.size()); ++j)
                m = std::max (m, std::fabs (direct[(size_t) j]));
            return m;
        };
        for (int i = 0; i < 2048; ++i)
        {
            // The gain may change the sign but not which value a column picks, so the two results
            // mirror each other exactly.
            ASSERT_EQ (flipped[(size_t) i], -lp[(size_t) i]) << "column " << i;
            // Each column holds a low-pass value of its own stretch give or take one 16-sample block.
            const auto span = columnSpanOf (i, st.count, 2048);
            const auto a = (std::int64_t) st.first + span.begin, e = (std::int64_t) st.first + span.end;
            ASSERT_LE (std::fabs (lp[(size_t) i]), largest (a - 16, e + 16)) << "column " << i;
            // Shrinking by 16 at both ends leaves something to compare only above 32 samples. In
            // practice that is the first stretch; the other two get the upper bound alone.
            if (e - a > 32)
            {
                ASSERT_GE (std::fabs (lp[(size_t) i]), largest (a + 16, e - 16)) << "column " << i;
            }
        }
        // The same lane against its own inversion cancels exactly, against itself reinforces.
        EXPECT_FLOAT_EQ (lowEndCorrelation (lp, flipped), -1.0f);
        EXPECT_FLOAT_EQ (lowEndCorrelation (lp, lp), 1.0f);
    }
}

/** Peak columns of `samples` whose inner boundaries sit on the 16-sample grid of absolute
    indices (sample 0 has absolute index `origin`), as wide columns are reduced. */
std::vector<float> gridAlignedPeaks (const std::vector<float>& samples, std::uint64_t origin, int columns)
{
    const auto n = (std::int64_t) samples.size();
    auto snap = [&] (std::int64_t relative) {
        const auto absolute = origin + (std::uint64_t) relative;
        // Rounds to the nearest multiple of 16, halves upwards, in absolute indices. With origin
        // 3, relative 300 is absolute 303, which snaps to 304 and comes back as 301.
        return (std::int64_t) ((absolute + 8) / 16 * 16 - origin);
    };
    std::vector<float> out ((size_t) columns), one (1);
    for (int i = 0; i < columns; ++i)
    {
        const auto span = columnSpanOf (i, n, columns);
        // The outer edges stay where they are, so the whole stretch is covered. An inner edge is
        // snapped alike as the end of one column and the start of the next, so no sample is lost
        // or counted twice.
        const auto begin = i == 0 ? span.begin : snap (span.begin);
        const auto end = i == columns - 1 ? span.end : snap (span.end);
        // EXPECT rather than ASSERT, which can't be used in a function that returns a value.
        EXPECT_LE (std::abs (begin - span.begin), 8);
        const std::vector<float> part (samples.begin() + begin, samples.begin() + end);
        decimatePeakInto (part, {}, (int) part.size(), 1.0f, one, 0, 1, 0);
        out[(size_t) i] = one[0];
    }
    return out;
}

TEST (ColumnCache, KeepsTheNewestWindowAcrossTheWrap)
{
    ScopeLaneColumnCache cache;
    // Also above 2^32, so an index cut to 32 bits would show, and not a multiple of 16.
    const std::uint64_t origin = 5'000'000'123ULL; // a long-running stream
    cache.reset (origin, 44100.0);
    const auto signal = awkwardSignal ((size_t) ScopeLaneColumnCache::kCapacity + 300001, 3);
    // The origin is off the grid, so the chunks end inside a block. A partly filled block has to
    // carry over to the next append.
    for (size_t done = 0; done < signal.size(); done += 4096)
        cache.appendMono (signal.data() + done, (int) std::min<size_t> (4096, signal.size() - done));

    ASSERT_EQ (cache.endIndex(), origin + signal.size());
    ASSERT_EQ (cache.available(), ScopeLaneColumnCache::kWindow);

    // 8 bars at 120 bpm: 375 samples per column, so the inner boundaries follow the block grid.
    const std::vector<float> tail (signal.end() - ScopeLaneColumnCache::kWindow, signal.end());
    const auto expected = gridAlignedPeaks (tail, cache.firstIndex(), 2048);
    std::vector<float> peaks (2048);
    ASSERT_TRUE (cache.computeColumns (ScopeLaneColumnCache::MonoSource (signal.data(), origin), cache.firstIndex(),
                                       ScopeLaneColumnCache::kWindow, 1.0f, peaks.data(), nullptr, 2048));
    EXPECT_EQ (peaks, expected);
}

TEST (ColumnCache, WideColumnsStayWithinEightSamplesOfTheExactLayout)
{
    // One spike per column, 10 samples inside it: a boundary moved by at most 8 keeps every spike.
    std::vector<float> signal (300000, 0.01f);
    const int columns = 1000; // 300 samples each
    // The alternating sign shows a column that picked up its neighbour's spike: that would have
    // the wrong sign.
    for (int i = 0; i < columns; ++i)
        signal[(size_t) (i * 300 + 10)] = (i % 2 == 0) ? 1.0f : -1.0f;

    ScopeLaneColumnCache cache;
    cache.reset (3, 48000.0); // an origin off the block grid
    cache.appendMono (signal.data(), (int) signal.size());
    std::vector<float> peaks ((size_t) columns), exact ((size_t) columns);
    ASSERT_TRUE (cache.computeColumns (ScopeLaneColumnCache::MonoSource (signal.data(), 3), 3, (int) signal.size(), 1.0f,
                                       peaks.data(), nullptr, columns));
    decimatePeakInto (signal, {}, (int) signal.size(), 1.0f, exact, 0, columns, 0);
    EXPECT_EQ (peaks, exact);
}

//==============================================================================
/** Two caches fed the same stream from the same origin: one keeps its low-pass summaries all
    along, the other only from keepLowPass on. */
struct LowPassPair
{
    ScopeLaneColumnCache kept, later;

    LowPassPair (const std::vector<float>& signal, std::uint64_t origin)
    {
        // Dropped before the reset and before the first sample, so `later` summarises none of the
        // stream, and the reset must not turn the summaries back on.
        later.dropLowPass();
        kept.reset (origin, 44100.0);
        later.reset (origin, 44100.0);
        feed (signal, 0, signal.size());
    }

    void feed (const std::vector<float>& signal, size_t from, size_t to)
    {
        for (size_t done = from; done < to; done += 4096)
        {
            const int n = (int) std::min<size_t> (4096, to - done);
            kept.appendMono (signal.data() + done, n);
            later.appendMono (signal.data() + done, n);
        }
    }

    static std::vector<float> lowPassOf (const ScopeLaneColumnCache& cache, const ScopeLaneColumnCache::SampleSource& source,
                                         std::uint64_t first, int count)
    {
        std::vector<float> out (2048, kUnwritten);
        // The check matters beyond its own message: two refused requests would both leave 99 in
        // place and then compare equal.
        EXPECT_TRUE (cache.computeColumns (source, first, count, -1.0f, nullptr, nullptr, 2048, false, out.data()));
        return out;
    }
};

TEST (ColumnCache, LowPassSummariesAreFreedAndRebuiltAsTheRunningFilterHadThem)
{
    const std::uint64_t origin = 1'000'003; // off the block and checkpoint grids
    const auto signal = awkwardSignal (400'000, 11);
    const ScopeLaneColumnCache::MonoSource whole (signal.data(), origin);

    LowPassPair pair (signal, origin);
    EXPECT_FALSE (pair.later.keepsLowPass());
    // An empty range: the first index with a low-pass summary is the end of the stream.
    EXPECT_EQ (pair.later.lowPassFirstIndex(), pair.later.endIndex());
    // One float per block over the whole capacity: the memory has to be released, not just marked
    // unused.
    EXPECT_EQ (pair.kept.bytesHeld() - pair.later.bytesHeld(),
               (size_t) (ScopeLaneColumnCache::kCapacity / ScopeLaneColumnCache::kBlockSize) * sizeof (float));
    // Without summaries the request still succeeds and writes zeros, so a caller can't tell this
    // from silence by the return value; lowPassFirstIndex gives the difference.
    EXPECT_EQ (LowPassPair::lowPassOf (pair.later, whole, origin + 5, 100'000), std::vector<float> (2048, 0.0f));

    // Every sample since the reset is still held: the summaries come back whole.
    pair.later.keepLowPass (whole);
    EXPECT_EQ (pair.later.lowPassFirstIndex(), pair.later.firstIndex());
    for (const auto& [first, count] : { std::pair<std::uint64_t, int> { origin, 400'000 }, { origin + 17, 3'001 }, { origin + 399'000, 1'000 } })
        EXPECT_EQ (LowPassPair::lowPassOf (pair.later, whole, first, count), LowPassPair::lowPassOf (pair.kept, whole, first, count));

    // And run on with the stream as the other's do.
    const auto more = awkwardSignal (ScopeLaneColumnCache::kCapacity, 12);
    // A full capacity of new samples replaces all that was held, so the values compared below come
    // from summaries made after the rebuild. They match only if the rebuilt filter state was right
    // as well.
    pair.feed (more, 0, more.size());
    const ScopeLaneColumnCache::MonoSource newest (more.data(), origin + signal.size());
    const auto first = pair.kept.firstIndex();
    EXPECT_EQ (LowPassPair::lowPassOf (pair.later, newest, first, ScopeLaneColumnCache::kWindow),
               LowPassPair::lowPassOf (pair.kept, newest, first, ScopeLaneColumnCache::kWindow));
}

TEST (ColumnCache, LowPassSummariesRebuiltFromTheWindowAloneStartAtASavedState)
{
    // A full window whose source, like a hub ring, holds the window's samples and nothing older.
    const std::uint64_t origin = 7'777;
    const auto signal = awkwardSignal ((size_t) ScopeLaneColumnCache::kCapacity + 123'457, 13);
    LowPassPair pair (signal, origin);
    const auto first = pair.kept.firstIndex();
    const ScopeLaneColumnCache::MonoSource window (signal.data() + (first - origin), first);
    pair.later.keepLowPass (window);

    const auto known = pair.later.lowPassFirstIndex();
    // Together these three checks fix one index: the first multiple of the checkpoint interval at
    // or after the window's start. The filter's history before the window can't be read again, so
    // the rebuild has to start from a saved state.
    EXPECT_EQ (known % ScopeLaneColumnCache::kCheckpointInterval, 0u);
    EXPECT_GE (known, first);
    EXPECT_LT (known - first, (std::uint64_t) ScopeLaneColumnCache::kCheckpointInterval);

    const int count = (int) (pair.kept.endIndex() - known);
    EXPECT_EQ (LowPassPair::lowPassOf (pair.later, window, known, count), LowPassPair::lowPassOf (pair.kept, window, known, count));

    // Over the whole window the columns before that point are left out of the held ones, and the
    // held ones read as the other cache's.
    std::vector<float> expected (2048, 0.0f), lowPass (2048, 0.0f), peaks (2048), envelope (2048), keptPeaks (2048), keptEnvelope (2048);
    const auto all = ScopeFrameLaneTime::reduceAvailable (pair.kept, window, first, pair.kept.endIndex(), (std::int64_t) first,
                                                          ScopeLaneColumnCache::kWindow, 1.0f, keptPeaks.data(), keptEnvelope.data(), 2048,
                                                          false, expected.data());
    const auto held = ScopeFrameLaneTime::reduceAvailable (pair.later, window, first, pair.later.endIndex(), (std::int64_t) first,
                                                           ScopeLaneColumnCache::kWindow, 1.0f, peaks.data(), envelope.data(), 2048,
                                                           false, lowPass.data());
    EXPECT_EQ (all.begin, 0);
    EXPECT_EQ (held.end, 2048);
    EXPECT_GT (held.begin, 0);
    EXPECT_LE (held.begin, 3); // 1,024 samples at most, 375 to a column
    // Missing low-pass summaries shorten the returned column range but must not touch the peaks
    // and the envelope, which are compared over all 2048 columns.
    EXPECT_EQ (peaks, keptPeaks);
    EXPECT_EQ (envelope, keptEnvelope);
    for (int i = held.begin; i < 2048; ++i)
        ASSERT_EQ (lowPass[(size_t) i], expected[(size_t) i]) << "column " << i;
}

TEST (ColumnCache, RefusesStretchesItDoesNotHold)
{
    ScopeLaneColumnCache cache;
    std::vector<float> out (4, kUnwritten);
    const std::vector<float> samples (50, 0.25f);
    const ScopeLaneColumnCache::MonoSource source (samples.data(), 100);
    EXPECT_FALSE (cache.computeColumns (source, 0, 1, 1.0f, out.data(), out.data(), 4)); // never reset

    cache.reset (100, 48000.0);
    cache.appendMono (samples.data(), 50);
    EXPECT_FALSE (cache.computeColumns (source, 99, 10, 1.0f, out.data(), nullptr, 4));  // before the first sample
    // The cache holds indices 100 to 149. This stretch would end at 151, one past the end index of
    // 150.
    EXPECT_FALSE (cache.computeColumns (source, 141, 10, 1.0f, out.data(), nullptr, 4)); // past the newest
    EXPECT_FALSE (cache.computeColumns (source, 100, 10, 1.0f, out.data(), nullptr, 0)); // no columns
    EXPECT_FALSE (cache.computeColumns (source, 100, -1, 1.0f, out.data(), nullptr, 4));
    EXPECT_EQ (out, (std::vector<float> (4, kUnwritten)));

    // An empty stretch is valid, unlike a negative count, and gives zeros, as decimatePeakInto
    // does for zero samples.
    EXPECT_TRUE (cache.computeColumns (source, 100, 0, 1.0f, out.data(), nullptr, 4));
    EXPECT_EQ (out, (std::vector<float> (4, 0.0f)));
    // Ends exactly at the end index, 140 + 10 = 150, so the newest sample is included.
    EXPECT_TRUE (cache.computeColumns (source, 140, 10, 1.0f, out.data(), nullptr, 4));
    EXPECT_EQ (out, (std::vector<float> (4, 0.25f)));
}
} // namespace
} // namespace lumenoid
