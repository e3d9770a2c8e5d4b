/*
 * Checks a loudness meter from several sides: whole signals against expected LUFS figures and
 * libebur128, filter coefficients and hop sizes against tables, and the gating rules against
 * hand-built block energies. Signal tests prepare and reset a meter, push samples through it and
 * then read its public result fields. Gating tests reach further in, replacing the filters and hop
 * size so that a few samples fill a chosen histogram bin. The last group runs the meter's
 * block-wise entry points beside a simple per-sample model and demands identical doubles, so a
 * change to the arithmetic order in the meter can fail here even when the reading is practically
 * the same.
 */
#include "plugin/LoudnessMeter.h"
#include "support/ReferenceLoudness.h"
#include "support/TestSignals.h"

#include <gtest/gtest.h>
#include <juce_core/juce_core.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

using lumenoid::LoudnessMeter;
using lumenoid::test::ToneSegment;

namespace
{
// Used both for the distance to the nominal EBU figure and for the distance to libebur128.
constexpr double kEbuToleranceLu = 0.1;
const double kMinusInf = -std::numeric_limits<double>::infinity();

// The length comes from the left channel alone, so right must hold at least as many samples.
void feed (LoudnessMeter& meter, const std::vector<float>& left, const std::vector<float>& right)
{
    for (size_t i = 0; i < left.size(); ++i)
        meter.addSample (left[i], right[i]);
}

// Returns a meter set up for the given rate and cleared, the state from which most tests start.
LoudnessMeter preparedMeter (double rate)
{
    LoudnessMeter meter;
    meter.prepare (rate);
    meter.reset();
    return meter;
}

//==============================================================================
// EBU Tech 3341 minimum requirements, cases 1 to 5: 1 kHz stereo sines (dBFS, seconds).
struct EbuCase
{
    const char* name;
    std::vector<ToneSegment> segments;
    // Integrated loudness after gating. In Case3 the 60 s at -23 and 20 s at -36 average about
    // -24.2, which puts the relative gate near -34.2, so the -36 parts drop out and -23 remains.
    // In Case5 nothing is gated: 40 s at -26 and 20.1 s at -20 average to -23.0.
    double expectedLufs;
    bool checkMomentaryAndShortTerm; // the steady cases also fix M and S at the end
    // GoogleTest finds this friend by argument-dependent lookup and prints the case name instead
    // of the raw bytes of the struct.
    friend void PrintTo (const EbuCase& c, std::ostream* os) { *os << c.name; }
};

// clang-format off
const EbuCase ebuCases[] = {
    { "Case1",  { { -23, 20 } },                                          -23.0, true },
    { "Case2",  { { -33, 20 } },                                          -33.0, true },
    { "Case3",  { { -36, 10 }, { -23, 60 }, { -36, 10 } },                -23.0, false },
    { "Case4",  { { -72, 10 }, { -36, 10 }, { -23, 60 }, { -36, 10 }, { -72, 10 } }, -23.0, false },
    { "Case5",  { { -26, 20 }, { -20, 20.1 }, { -26, 20 } },             -23.0, false },
};
// clang-format on

class EbuTech3341 : public ::testing::TestWithParam<std::tuple<EbuCase, double>>
{
};

TEST_P (EbuTech3341, MeetsTheReferenceAndLibebur128)
{
    const auto& [c, rate] = GetParam();
    // One signal serves both channels. A sine's mean square lies 3 dB below its squared peak and
    // the two equal channels add those 3 dB back, so a stereo sine at -23 dBFS peak reads about
    // -23 LUFS.
    const auto signal = lumenoid::test::steppedSine (rate, 1000.0, c.segments);

    auto meter = preparedMeter (rate);
    feed (meter, signal, signal);
    const auto reference = lumenoid::test::measureReferenceLoudness (signal.data(), signal.data(), signal.size(), rate);

    std::printf ("[          ] M %.3f S %.3f I %.3f LUFS; libebur128 M %.3f S %.3f I %.3f\n", meter.momentaryLufs,
                 meter.shortTermLufs, meter.integratedLufs, reference.momentaryLufs, reference.shortTermLufs,
                 reference.integratedLufs);
    EXPECT_NEAR (meter.integratedLufs, c.expectedLufs, kEbuToleranceLu);
    EXPECT_NEAR (meter.integratedLufs, reference.integratedLufs, kEbuToleranceLu);
    // In the stepped cases the last seconds are at a different level from the expected integrated
    // value, so momentary and short-term are compared only for steady tones.
    if (c.checkMomentaryAndShortTerm)
    {
        EXPECT_NEAR (meter.momentaryLufs, c.expectedLufs, kEbuToleranceLu);
        EXPECT_NEAR (meter.shortTermLufs, c.expectedLufs, kEbuToleranceLu);
        EXPECT_NEAR (meter.momentaryLufs, reference.momentaryLufs, kEbuToleranceLu);
        EXPECT_NEAR (meter.shortTermLufs, reference.shortTermLufs, kEbuToleranceLu);
    }
}

INSTANTIATE_TEST_SUITE_P (Rates, EbuTech3341,
                          ::testing::Combine (::testing::ValuesIn (ebuCases), ::testing::Values (44100.0, 48000.0, 96000.0)),
                          [] (const auto& info) {
    // Test names may hold only letters, digits and underscores, hence the rate is cast to int:
    // Case1 at 44100.0 becomes Case1_44100Hz.
    return std::string (std::get<0> (info.param).name) + "_"
           + std::to_string ((int) std::get<1> (info.param)) + "Hz";
});

//==============================================================================
TEST (LoudnessMeter, FilterCoefficientsAt48kHzAreTheTabulatedOnes)
{
    const auto meter = preparedMeter (48000.0);
    constexpr double tol = 1e-13;
    for (int ch = 0; ch < 2; ++ch)
    {
        SCOPED_TRACE ("channel " + std::to_string (ch));
        // Each channel owns two neighbouring stages, the shelf first and the high-pass second:
        // left uses 0 and 1, right uses 2 and 3.
        const auto& shelf = meter.stages[(size_t) (2 * ch)];
        EXPECT_NEAR (shelf.b0, 1.5351248595869702, tol);
        EXPECT_NEAR (shelf.b1, -2.6916961894063807, tol);
        EXPECT_NEAR (shelf.b2, 1.19839281085285, tol);
        EXPECT_NEAR (shelf.a1, -1.6906592931824103, tol);
        EXPECT_NEAR (shelf.a2, 0.7324807742158501, tol);

        const auto& highPass = meter.stages[(size_t) (2 * ch + 1)];
        // The numerator is whole numbers, so it is compared exactly, while the computed
        // coefficients are allowed a rounding error of 1e-13.
        EXPECT_EQ (highPass.b0, 1.0);
        EXPECT_EQ (highPass.b1, -2.0);
        EXPECT_EQ (highPass.b2, 1.0);
        EXPECT_NEAR (highPass.a1, -1.9900474548339797, tol);
        EXPECT_NEAR (highPass.a2, 0.9900722503662099, tol);
    }
}

TEST (LoudnessMeter, PassesTheSignalUnfilteredUntilPrepared)
{
    const LoudnessMeter meter;
    for (const auto& s : meter.stages)
    {
        // With b0 at 1 and the other coefficients at 0, a stage returns its input. The gating
        // tests depend on this default when they assign an empty stage array.
        EXPECT_EQ (s.b0, 1.0);
        EXPECT_EQ (s.b1 + s.b2 + s.a1 + s.a2, 0.0);
    }
    EXPECT_EQ (meter.hopSize, 4800);
    EXPECT_EQ (meter.integratedLufs, kMinusInf);
}

TEST (LoudnessMeter, StereoSineReadsAllThreeOnlyAfterFourHops)
{
    constexpr double rate = 48000.0;
    const auto tone = lumenoid::test::sine (rate, 1000.0, 0.1f, 4800 * 4);
    auto meter = preparedMeter (rate);

    // Stops one sample short of 4 * 4800 = 19200, so three hops are complete and the fourth lacks
    // a single sample. No result may appear yet, not even a short-term value from the three
    // finished hops.
    for (size_t i = 0; i + 1 < tone.size(); ++i)
        meter.addSample (tone[i], tone[i]);
    EXPECT_EQ (meter.momentaryLufs, kMinusInf);
    EXPECT_EQ (meter.shortTermLufs, kMinusInf);
    EXPECT_EQ (meter.integratedLufs, kMinusInf);

    meter.addSample (tone.back(), tone.back());
    // Amplitude 0.1 gives a mean square of 0.005 per channel and 0.01 for both, which is -20 dB.
    // The K-weighting gain at 1 kHz nearly cancels the -0.691 offset, leaving about -19.99.
    EXPECT_NEAR (meter.momentaryLufs, -19.99, 0.02);
    EXPECT_NEAR (meter.shortTermLufs, -19.99, 0.02);
    EXPECT_NEAR (meter.integratedLufs, -19.99, 0.02);
}

TEST (LoudnessMeter, LeftOnlySineIsThreeDecibelsQuieter)
{
    constexpr double rate = 48000.0;
    const auto tone = lumenoid::test::sine (rate, 1000.0, 0.1f, 48000);
    const std::vector<float> silence (tone.size(), 0.0f);
    auto meter = preparedMeter (rate);
    feed (meter, tone, silence);

    // One channel carries half the power of the stereo tone in the previous test: -19.99 - 3.01 =
    // -23.00.
    EXPECT_NEAR (meter.momentaryLufs, -23.00, 0.02);
    EXPECT_NEAR (meter.integratedLufs, -23.00, 0.02);
    const auto reference = lumenoid::test::measureReferenceLoudness (tone.data(), silence.data(), tone.size(), rate);
    EXPECT_NEAR (meter.integratedLufs, reference.integratedLufs, kEbuToleranceLu);
}

TEST (LoudnessMeter, SilenceStaysMinusInfinity)
{
    auto meter = preparedMeter (48000.0);
    for (int i = 0; i < 48000 * 2; ++i)
        meter.addSample (0.0f, 0.0f);
    EXPECT_EQ (meter.momentaryLufs, kMinusInf);
    EXPECT_EQ (meter.shortTermLufs, kMinusInf);
    EXPECT_EQ (meter.integratedLufs, kMinusInf);
    // A silent block reads minus infinity and so fails the absolute gate. Twenty silent hops must
    // therefore leave the histogram untouched.
    for (const auto& bin : meter.histogram)
        EXPECT_EQ (bin.count, 0u);
}

//==============================================================================
struct HopCase
{
    const char* name;
    double rate;
    // A tenth of the clamped rate, rounded to nearest with halves going up: 8005 / 10 = 800.5
    // gives 801. For 1e12 the tenth exceeds the int range and is held at the largest 32-bit value.
    int expectedHop;
    // Rates below 8000, and NaN, are replaced by 8000. There is no upper limit, so even infinity
    // is kept as it is.
    double expectedRate;
    friend void PrintTo (const HopCase& c, std::ostream* os) { *os << c.name; }
};
// clang-format off
const HopCase hopCases[] = {
    { "At48000",            48000, 4800, 48000 },
    { "At44100",            44100, 4410, 44100 },
    { "At96000",            96000, 9600, 96000 },
    { "At8000",              8000,  800,  8000 },
    { "HalfRoundsAway",      8005,  801,  8005 },
    { "BelowMinimum",        4000,  800,  8000 },
    { "Zero",                   0,  800,  8000 },
    { "Negative",           -1000,  800,  8000 },
    { "NaN",                  NAN,  800,  8000 },
    { "HugeRateDoesNotOverflow", 1e12, std::numeric_limits<std::int32_t>::max(), 1e12 },
    { "InfiniteRate",    INFINITY, std::numeric_limits<std::int32_t>::max(), INFINITY },
};
// clang-format on
class LoudnessHopSize : public ::testing::TestWithParam<HopCase>
{
};

TEST_P (LoudnessHopSize, IsATenthOfTheClampedRate)
{
    const auto meter = preparedMeter (GetParam().rate);
    EXPECT_EQ (meter.hopSize, GetParam().expectedHop);
    // Exact comparison also works for the infinite case, because infinity equals itself.
    EXPECT_EQ (meter.sampleRate, GetParam().expectedRate);
}
INSTANTIATE_TEST_SUITE_P (Table, LoudnessHopSize, ::testing::ValuesIn (hopCases),
                          [] (const auto& info) { return std::string (info.param.name); });

//==============================================================================
// For the gating tests the filters are switched to pass-through and every sample is a hop, so a
// sample x on the left (right silent) makes a 400 ms block of mean square exactly x * x after four
// equal samples. That reaches the histogram edges without fighting the K-weighting.
LoudnessMeter blockPerFourSamples()
{
    auto meter = preparedMeter (48000.0);
    // These overrides must follow preparedMeter, since prepare computes both the coefficients and
    // the hop size and would overwrite them.
    meter.stages = {};
    meter.hopSize = 1;
    return meter;
}

// Adds exactly one block only on a fresh meter. On one that already holds three or more hops, each
// of the four samples would complete another overlapping block.
void addBlock (LoudnessMeter& meter, float x)
{
    for (int i = 0; i < 4; ++i)
        meter.addSample (x, 0.0f);
}

double lufsOf (float x)
{
    return 10.0 * std::log10 ((double) x * (double) x) - 0.691;
}

float amplitudeFor (double lufs)
{
    // Inverse of lufsOf apart from the rounding to float. For -20 LUFS it gives 10^(-19.309 / 20),
    // about 0.1083, whose square is -19.309 dB and reads -20 once 0.691 is taken off. The rounding
    // is why callers compare with a tolerance such as 1e-5.
    return (float) std::pow (10.0, (lufs + 0.691) / 20.0);
}

std::vector<int> filledBins (const LoudnessMeter& meter)
{
    std::vector<int> bins;
    for (int i = 0; i < LoudnessMeter::kNumBins; ++i)
        if (meter.histogram[(size_t) i].count != 0)
            bins.push_back (i);
    return bins;
}

/** Feeds the samples one hop each and returns the mean square of every 400 ms block formed. */
std::vector<double> feedHops (LoudnessMeter& meter, const std::vector<float>& samples)
{
    std::vector<double> hops, blocks;
    for (float x : samples)
    {
        meter.addSample (x, 0.0f);
        hops.push_back ((double) x * x);
        // The first block exists after four hops and each later hop adds one that overlaps the
        // previous by three quarters, so 12 samples yield 9 blocks. Needs a fresh meter from
        // blockPerFourSamples, or the returned list would not match what the meter saw.
        if (hops.size() >= 4)
            blocks.push_back ((hops[hops.size() - 4] + hops[hops.size() - 3] + hops[hops.size() - 2] + hops.back()) / 4);
    }
    return blocks;
}

struct BinCase
{
    const char* name;
    double lufs;
    // Bins are 0.1 LU wide and start at -70: -22.95 lies 47.05 above that, which is 470.5 steps
    // and lands in bin 470. The in-range levels sit in the middle of a bin so that float rounding
    // of the amplitude cannot move them to a neighbour.
    int expectedBin; // -1: the block stays out of the histogram
    friend void PrintTo (const BinCase& c, std::ostream* os) { *os << c.name; }
};
// clang-format off
const BinCase binCases[] = {
    { "JustAboveAbsoluteGate", -69.95,   0 },
    { "BelowAbsoluteGate",     -70.5,   -1 },
    { "MidBin",                -22.95, 470 },
    { "TopBin",                 29.95, 999 },
    { "AboveTopGoesToTopBin",   35.0,  999 },
};
// clang-format on
class LoudnessHistogramBin : public ::testing::TestWithParam<BinCase>
{
};

TEST_P (LoudnessHistogramBin, TakesTheBlock)
{
    auto meter = blockPerFourSamples();
    const float x = amplitudeFor (GetParam().lufs);
    addBlock (meter, x);

    const auto bins = filledBins (meter);
    if (GetParam().expectedBin < 0)
    {
        EXPECT_TRUE (bins.empty());
        EXPECT_EQ (meter.integratedLufs, kMinusInf);
        return;
    }
    ASSERT_EQ (bins.size(), 1u);
    EXPECT_EQ (bins[0], GetParam().expectedBin);
    const auto& bin = meter.histogram[(size_t) bins[0]];
    EXPECT_EQ (bin.count, 1u);
    EXPECT_NEAR (bin.energy / ((double) x * x), 1.0, 1e-12); // the mean square computed back from L
    // The bin stores the block's energy as well as its count, so the result is not quantised to
    // bin steps. The 35 LUFS block is filed in the top bin and still reads 35.
    EXPECT_NEAR (meter.integratedLufs, GetParam().lufs, 1e-5);
}
INSTANTIATE_TEST_SUITE_P (Table, LoudnessHistogramBin, ::testing::ValuesIn (binCases),
                          [] (const auto& info) { return std::string (info.param.name); });

TEST (LoudnessMeter, BlockAtExactlyMinus70StaysOutAndTheNextStepUpGoesToBinZero)
{
    // The largest amplitude whose block reads -70 LUFS or less, and the next float above it.
    float atGate = amplitudeFor (-70.0);
    // amplitudeFor rounds to float and may land on either side of the gate, so one loop walks down
    // until the level is at or below -70 and the other walks up to the last float for which that
    // still holds.
    while (lufsOf (atGate) > -70.0)
        atGate = std::nextafter (atGate, 0.0f);
    while (lufsOf (std::nextafter (atGate, 1.0f)) <= -70.0)
        atGate = std::nextafter (atGate, 1.0f);
    const float aboveGate = std::nextafter (atGate, 1.0f);

    auto meter = blockPerFourSamples();
    addBlock (meter, atGate);
    EXPECT_TRUE (filledBins (meter).empty());
    // The gate governs only entry to the histogram; momentary loudness is reported for the gated
    // block too.
    EXPECT_NEAR (meter.momentaryLufs, -70.0, 1e-5); // one float step of amplitude is about 1e-6 LU here

    // A fresh meter is needed here, because the hops of the first block would otherwise mix into
    // the second.
    meter = blockPerFourSamples();
    addBlock (meter, aboveGate);
    EXPECT_EQ (filledBins (meter), std::vector<int> { 0 });
}

TEST (LoudnessMeter, RelativeGateBelowMinus70IsRaisedAndEveryBlockCounts)
{
    auto meter = blockPerFourSamples();
    const float a = amplitudeFor (-65.0), b = amplitudeFor (-69.5);
    const auto blocks = feedHops (meter, { a, a, a, a, b, b, b, b, a, a, b, b });
    double mean = 0;
    for (double e : blocks)
        mean += e / (double) blocks.size();

    unsigned counted = 0;
    for (const auto& bin : meter.histogram)
        counted += bin.count;
    // The nine blocks average about -66.8 LUFS, so ten below would be -76.8. The gate is held at
    // -70 instead, and since each block lies above that, the integrated value is the plain mean.
    EXPECT_EQ (counted, blocks.size());
    EXPECT_NEAR (meter.integratedLufs, 10.0 * std::log10 (mean) - 0.691, 1e-9);
}

TEST (LoudnessMeter, RelativeGateDropsBlocksMoreThanTenLuBelow)
{
    auto meter = blockPerFourSamples();
    const float loud = amplitudeFor (-20.0), quiet = amplitudeFor (-35.0);
    // The first 100 samples are loud and the rest quiet, giving 97 loud blocks, 3 mixed ones and
    // 97 quiet ones.
    std::vector<float> samples (200, quiet);
    std::fill (samples.begin(), samples.begin() + 100, loud);
    const auto blocks = feedHops (meter, samples);
    double all = 0;
    for (double e : blocks)
        all += e;
    // The mean over all blocks is about -22.9 LUFS, which sets the gate near -32.9. Blocks at -35
    // fall below it, while the mixed ones, the quietest near -26, stay.
    const double gate = 10.0 * std::log10 (all / (double) blocks.size()) - 0.691 - 10.0;
    double kept = 0;
    int numKept = 0;
    for (double e : blocks)
        if (10.0 * std::log10 (e) - 0.691 >= gate)
        {
            kept += e;
            ++numKept;
        }
    ASSERT_LT (numKept, (int) blocks.size()); // the quiet blocks really are gated out
    EXPECT_NEAR (meter.integratedLufs, 10.0 * std::log10 (kept / numKept) - 0.691, 0.01);
    // The three mixed blocks pull the result slightly under the loud level, to about -20.06, hence
    // the wider tolerance.
    EXPECT_NEAR (meter.integratedLufs, -20.0, 0.3);
}

TEST (LoudnessMeter, ShortTermAveragesUpToThirtyHops)
{
    auto meter = blockPerFourSamples();
    const float a = amplitudeFor (-20.0);
    for (int i = 0; i < 10; ++i)
        meter.addSample (a, 0.0f);
    EXPECT_NEAR (meter.shortTermLufs, -20.0, 1e-5); // only 10 hops so far: their mean

    // Thirty silent hops are just enough to push the ten loud ones out of the short-term window.
    for (int i = 0; i < 30; ++i)
        meter.addSample (0.0f, 0.0f);
    EXPECT_EQ (meter.shortTermLufs, kMinusInf); // the 30 newest hops are silent
    EXPECT_EQ (meter.momentaryLufs, kMinusInf);
    // Seven whole loud blocks and three that overlap the silence by 1/4, 2/4 and 3/4; the silent
    // blocks never enter the histogram.
    EXPECT_NEAR (meter.integratedLufs, -20.0 + 10.0 * std::log10 ((7 + 0.75 + 0.5 + 0.25) / 10), 1e-5);
    // Forty hops have gone in by now, so this shows that old ones are discarded instead of piling
    // up.
    EXPECT_LE (meter.hopEnergies.size(), meter.maxHops);
}

TEST (LoudnessMeter, ResetForgetsEverything)
{
    constexpr double rate = 48000.0;
    auto meter = preparedMeter (rate);
    const auto loud = lumenoid::test::steppedSine (rate, 1000.0, { { -10, 5 } });
    feed (meter, loud, loud);
    // Confirms there is something to forget; without a loud reading first, the checks after reset
    // would prove little.
    ASSERT_NEAR (meter.integratedLufs, -10.0, kEbuToleranceLu);

    meter.reset();
    EXPECT_EQ (meter.momentaryLufs, kMinusInf);
    EXPECT_EQ (meter.shortTermLufs, kMinusInf);
    EXPECT_EQ (meter.integratedLufs, kMinusInf);
    EXPECT_TRUE (meter.hopEnergies.empty());
    EXPECT_TRUE (filledBins (meter).empty());
    // The filter delay values must be cleared as well, or the tail of the loud tone would leak
    // into the next measurement.
    for (const auto& s : meter.stages)
        EXPECT_EQ (s.z1 + s.z2, 0.0);

    const auto quiet = lumenoid::test::steppedSine (rate, 1000.0, { { -33, 2 } });
    // Leftover loud blocks would show up here: with them the relative gate would sit near -21, the
    // -33 LUFS tone would be dropped, and the reading would stay near -10.
    feed (meter, quiet, quiet);
    EXPECT_NEAR (meter.integratedLufs, -33.0, kEbuToleranceLu);
}

TEST (LoudnessMeter, ResultsChangeOnlyAtHopBoundaries)
{
    constexpr double rate = 48000.0;
    auto meter = preparedMeter (rate);
    const auto tone = lumenoid::test::steppedSine (rate, 1000.0, { { -20, 0.5 }, { -40, 0.5 } });
    double last = kMinusInf;
    for (size_t i = 0; i < tone.size(); ++i)
    {
        meter.addSample (tone[i], tone[i]);
        // Sample index 4799 completes the first hop, so boundaries fall where i + 1 is a multiple
        // of 4800.
        const bool boundary = (i + 1) % 4800 == 0;
        if (! boundary && meter.momentaryLufs != last)
            FAIL() << "momentary changed inside a hop at sample " << i;
        // Updated after every sample, so each comparison is with the immediately preceding sample
        // and changes at a boundary are accepted.
        last = meter.momentaryLufs;
    }
}
//==============================================================================
// A plain per-sample transcription of the measurement, written for this test only: the meter's
// optimised loops must reproduce it bit for bit.
class PlainMeter
{
public:
    // Copies the coefficients and delay values of a meter that has not yet been fed, so both start
    // from the same state and differences can come only from the processing.
    explicit PlainMeter (const LoudnessMeter& prepared) : stages (prepared.stages), hopSize (prepared.hopSize) {}

    void add (float left, float right)
    {
        // The shelf runs before the high-pass, in the same stage layout as the meter. Swapping
        // them would be equivalent on paper but would round differently and break the bit-for-bit
        // match.
        const double yL = run (stages[1], run (stages[0], left));
        const double yR = run (stages[3], run (stages[2], right));
        hopSum += yL * yL + yR * yR;
        if (++hopFill < hopSize)
            return;
        // hopFill equals hopSize at this point, so this is the mean of the summed channel energies
        // over one hop.
        hops.push_back (hopSum / hopFill);
        // Thirty hops of 100 ms make up the 3 s short-term window; the oldest leaves first.
        if (hops.size() > 30)
            hops.erase (hops.begin());
        hopFill = 0;
        hopSum = 0;
        // Three hops cannot fill a 400 ms block, so the results stay at minus infinity until the
        // fourth.
        if (hops.size() < 4)
            return;
        const auto n = hops.size();
        const double m = 0.25 * (hops[n - 4] + hops[n - 3] + hops[n - 2] + hops[n - 1]);
        momentary = lufs (m);
        // Strictly above -70: a block exactly at the absolute gate is left out. The finite check
        // also keeps values that could not be turned into a bin index away from the cast.
        if (std::isfinite (momentary) && momentary > -70.0)
        {
            const int bin = std::min (999, (int) std::floor ((momentary + 70.0) / 0.1));
            counts[(size_t) bin] += 1;
            // The energy is rebuilt from the loudness rather than taken from m. The two can differ
            // in the last bits, which would be enough to fail the exact comparison.
            energies[(size_t) bin] += std::pow (10.0, (momentary + 0.691) / 10.0);
        }
        double s = 0;
        for (double e : hops)
            s += e;
        shortTerm = lufs (s / (double) n);
        std::uint64_t c = 0;
        double e = 0;
        for (size_t i = 0; i < 1000; ++i)
        {
            c += counts[i];
            e += energies[i];
        }
        // Cleared first, so the early return and a relative gate that keeps nothing both leave
        // minus infinity rather than the previous value.
        integrated = kMinusInf;
        if (c == 0 || e <= 0)
            return;
        // Ten LU below the mean of the blocks that passed the absolute gate, but never under -70.
        // A mean of -23 gives -33; a mean of -66 gives -70, not -76.
        const double gate = std::max (-70.0, 10.0 * std::log10 (e / (double) c) - 0.691 - 10.0);
        std::uint64_t c2 = 0;
        double e2 = 0;
        for (size_t i = 0; i < 1000; ++i)
            if (-70.0 + 0.1 * (double) i >= gate)
            {
                c2 += counts[i];
                e2 += energies[i];
            }
        if (c2 != 0 && e2 > 0)
            integrated = 10.0 * std::log10 (e2 / (double) c2) - 0.691;
    }

    double momentary = kMinusInf, shortTerm = kMinusInf, integrated = kMinusInf;

private:
    static double run (LoudnessMeter::Biquad& s, double x)
    {
        const double y = s.b0 * x + s.z1;
        // z1 has to be computed before z2 is overwritten, because it takes in the z2 left by the
        // previous sample.
        s.z1 = s.b1 * x - s.a1 * y + s.z2;
        s.z2 = s.b2 * x - s.a2 * y;
        // The output is narrowed to float between stages while the delay values keep the full
        // double y. Dropping the cast, or feeding the rounded value back, would change the low
        // bits of the results.
        return (double) (float) y;
    }
    // Mean squares up to 1e-20, about -200 LUFS, count as silence and read minus infinity.
    static double lufs (double m) { return m <= 1e-20 ? kMinusInf : 10.0 * std::log10 (m) - 0.691; }

    std::array<LoudnessMeter::Biquad, 4> stages;
    int hopSize;
    int hopFill = 0;
    double hopSum = 0;
    std::vector<double> hops;
    std::array<std::uint32_t, 1000> counts {};
    std::array<double, 1000> energies {};
};

/** Feeds 12 s of noise whose level wanders over 60 dB to a meter through `add` in blocks of the
    given sizes, in turn, and to a PlainMeter sample by sample; the three results must agree bit
    for bit after every block. */
template <typename Add>
void expectMatchesPlainMeter (const std::vector<int>& blockSizes, Add&& add)
{
    constexpr double rate = 44100.0;
    auto meter = preparedMeter (rate);
    PlainMeter plain (meter);

    // A fixed seed makes the noise the same on each run, so a mismatch can be reproduced at the
    // reported sample.
    juce::Random random (1234);
    const auto n = (size_t) (rate * 12);
    std::vector<float> left (n), right (n);
    for (size_t i = 0; i < n; ++i)
    {
        // The sine argument is the time in seconds, so the level swings between -60 and 0 dB about
        // twice in 12 s, starting at -30. This moves blocks through many bins and exercises the
        // relative gate.
        const double level = std::pow (10.0, (-60.0 + 60.0 * (0.5 + 0.5 * std::sin ((double) i / rate))) / 20.0);
        left[i] = (float) (level * (2.0 * random.nextDouble() - 1.0));
        right[i] = (float) (0.5 * level * (2.0 * random.nextDouble() - 1.0));
    }
    size_t done = 0;
    for (size_t b = 0; done < n; ++b)
    {
        // The size list is reused from its start as often as needed, and the last piece is cut to
        // what is left. A zero size makes no progress, so the list must also contain a positive
        // one or the loop would not end.
        const int count = (int) std::min ((size_t) blockSizes[b % blockSizes.size()], n - done);
        add (meter, left.data() + done, right.data() + done, count);
        for (int i = 0; i < count; ++i)
            plain.add (left[done + (size_t) i], right[done + (size_t) i]);
        done += (size_t) count;
        // Exact equality is intended, and it also accepts minus infinity on both sides before the
        // first block. A failure leaves only this helper; the calling test carries on.
        ASSERT_EQ (meter.momentaryLufs, plain.momentary) << "after sample " << done;
        ASSERT_EQ (meter.shortTermLufs, plain.shortTerm) << "after sample " << done;
        ASSERT_EQ (meter.integratedLufs, plain.integrated) << "after sample " << done;
    }
    // Guards against a hollow pass in which both meters stayed at minus infinity throughout.
    EXPECT_TRUE (std::isfinite (meter.integratedLufs));
}

TEST (LoudnessMeter, BlockFeedingMatchesAPlainPerSampleMeterBitForBit)
{
    // The hop at 44.1 kHz is 4410 samples, so the sizes cover a whole hop, one sample more, pieces
    // spanning several boundaries, tiny pieces and an empty call. They add up to 19374, not a
    // multiple of 4410, so boundaries fall at shifting places on each pass through the list.
    expectMatchesPlainMeter ({ 1, 512, 4410, 4411, 7, 0, 10000, 33 },
                             [] (LoudnessMeter& m, const float* l, const float* r, int count) { m.addSamples (l, r, count); });
}

#if LUMENOID_METER_AVX
// The four-lane build runs two samples behind on its high-passes and catches up at the end of
// every piece: blocks of one, two and three samples and pieces cut by the hop boundaries take
// each of its start and end paths. Its sums of squares and its calls alongside are checked too.
TEST (LoudnessMeter, FourLaneFeedingMatchesAPlainPerSampleMeterBitForBit)
{
    // The macro only says that the code was compiled in. The processor is asked at run time, since
    // AVX instructions on one without them would abort the test program.
    if (! __builtin_cpu_supports ("avx"))
        GTEST_SKIP() << "this processor has no AVX";

    // Declared outside the lambda so that both totals build up over the entire run;
    // addSamplesWithAvx is expected to add to the sums it is given, not to restart them.
    LoudnessMeter::SumsOfSquares sums, plainSums;
    bool inOrder = true;
    expectMatchesPlainMeter ({ 1, 2, 3, 512, 4410, 4411, 7, 0, 10000, 33, 2 }, [&] (LoudnessMeter& m, const float* l, const float* r, int count) {
        int next = 0;
        // The callback must receive the indices 0 to count - 1 of the current piece in order. next
        // restarts with each piece, while inOrder stays false after the first slip.
        m.addSamplesWithAvx (l, r, count, sums, [&] (int i) noexcept {
            inOrder = inOrder && i == next;
            ++next;
        });
        inOrder = inOrder && next == count;
        for (int i = 0; i < count; ++i)
        {
            // These are sums over the raw input, not the filtered signal, added one sample at a
            // time. The vector code must reach the same rounding, not merely a close total.
            plainSums.left += (double) l[i] * l[i];
            plainSums.right += (double) r[i] * r[i];
        }
    });
    EXPECT_TRUE (inOrder) << "every index once, in order";
    // Compares the bytes of the doubles, which is stricter than ==: zeros of opposite sign would
    // count as different.
    EXPECT_EQ (std::memcmp (&sums.left, &plainSums.left, sizeof (double)), 0);
    EXPECT_EQ (std::memcmp (&sums.right, &plainSums.right, sizeof (double)), 0);
}
#endif
} // namespace
