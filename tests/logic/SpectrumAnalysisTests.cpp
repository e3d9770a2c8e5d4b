/*
 * Checks the path from audio samples to the rows of a spectrum display. A real FFT feeds an
 * analyser that turns 4096 windowed samples into bin powers and then into 256 column levels, with
 * a table deciding which bins each column reads. Those levels advance three rows frame by frame: a
 * live row, an average over neighbouring columns and a falling peak hold. Some tests fill the
 * analyser's input directly, while others feed a hub and read what SpectrumFrame makes of it. The
 * rows carry state from one call to the next, so in their tests the number and order of frames is
 * part of the expected result.
 */
#include "SpectrumTestHub.h"

#include "layers/spectrum/logic/SpectrumAnalyser.h"
#include "layers/spectrum/logic/SpectrumColumns.h"
#include "layers/spectrum/logic/SpectrumFrame.h"
#include "platform/Fft.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstring>
#include <functional>
#include <limits>
#include <random>
#include <thread>
#include <vector>

namespace lumenoid
{
namespace
{
using test::SpectrumTestHub;
using test::Tone;

//==============================================================================
TEST (PlatformFft, MatchesAPlainDft)
{
    // Small enough for the quadratic reference sum below, and a power of two.
    constexpr int n = 64;
    RealFft fft (n);
    ASSERT_TRUE (fft.isReady());
    std::vector<float> x (n);
    // Neither sinusoid falls on a whole bin (about 3.8 and 19.4 cycles in 64 samples), and the
    // single spike at sample 5 adds to every bin, so a misplaced bin cannot hide among zeros.
    for (int i = 0; i < n; ++i)
        x[(size_t) i] = (float) (std::sin (0.37 * i) + 0.25 * std::cos (1.9 * i) + (i == 5 ? 1.0 : 0.0));
    std::copy (x.begin(), x.end(), fft.getInput());
    fft.perform();

    // A real signal has only n / 2 + 1 independent bins, here 33, both ends included; the others
    // are their complex conjugates.
    for (int b = 0; b <= n / 2; ++b)
    {
        // Summed in double with a negative exponent and no scaling. This fixes the sign convention
        // and the gain of the transform, not just the magnitudes.
        std::complex<double> sum;
        for (int i = 0; i < n; ++i)
            sum += (double) x[(size_t) i] * std::polar (1.0, -2.0 * M_PI * b * i / n);
        EXPECT_NEAR (fft.getOutput()[b].real(), sum.real(), 1e-4) << "bin " << b;
        EXPECT_NEAR (fft.getOutput()[b].imag(), sum.imag(), 1e-4) << "bin " << b;
    }
    for (int i = 0; i < n; ++i)
        EXPECT_EQ (fft.getInput()[i], x[(size_t) i]) << "the input is kept";
}

TEST (PlatformFft, TooSmallIsNotReadyAndDoesNothing)
{
    RealFft fft (1);
    EXPECT_FALSE (fft.isReady());
    EXPECT_EQ (fft.getInput(), nullptr);
    // There is no buffer behind a transform that is not ready, so this call has to return without
    // touching one. The test passes by not crashing.
    fft.perform();
}

TEST (PlatformFft, PlansFromSeveralThreadsAtOnce)
{
    // Other windows (and other plug-ins) may set up transforms at the same time.
    std::vector<std::thread> threads;
    // Ints and not bools: vector<bool> packs its elements into shared words, so threads writing
    // neighbouring entries would race. Here each thread writes only its own element.
    std::vector<int> ok (8, 0);
    for (int t = 0; t < 8; ++t)
        threads.emplace_back ([t, &ok] {
            RealFft fft (t % 2 == 0 ? 512 : 4096);
            if (! fft.isReady())
                return;
            // A unit impulse at sample 0 gives exactly 1 in every bin, so the last bin can be
            // compared without a tolerance. This relies on the rest of a new transform's input
            // being zero.
            fft.getInput()[0] = 1.0f;
            fft.perform();
            ok[(size_t) t] = fft.getOutput()[fft.getSize() / 2].real() == 1.0f ? 1 : 0;
        });
    // Joining is needed before the results are read, and a thread object destroyed while still
    // joinable would end the program.
    for (auto& t : threads)
        t.join();
    for (int t = 0; t < 8; ++t)
        EXPECT_EQ (ok[(size_t) t], 1) << "thread " << t;
}

//==============================================================================
struct ScaleCase
{
    const char* name;
    // 1007.8125 Hz is exactly bin 86 at 48 kHz (86 * 48000 / 4096). A Hann window spreads such a
    // tone over bins 85 to 87 only, all read by column 145, so columns 144 and 146 stay at zero. A
    // tone at 1000 Hz lies between bins and leaks into both neighbours.
    double rate, hz, dbfs;
    int column;
    // A tolerance of 0 asks for an exact match and is used for columns that must read nothing.
    float level, tolerance;
    friend void PrintTo (const ScaleCase& c, std::ostream* os) { *os << c.name; }
};

// A sine of 4096 samples in one track; the level its column reads (the peak row after one frame,
// which is that frame's column level).
// clang-format off
const ScaleCase scaleCases[] = {
    { "BinCentredFullScaleReads0dB",     48000, 1007.8125, 0,  145, 0.9500f, 0.0002f },
    { "BinCentredLeavesColumnBelowZero", 48000, 1007.8125, 0,  144, 0.0f,    0.0f },
    { "BinCentredLeavesColumnAboveZero", 48000, 1007.8125, 0,  146, 0.0f,    0.0f },
    { "OneKilohertzMinus6ColumnBelow",   48000, 1000,      -6, 144, 0.8041f, 0.0001f },
    { "OneKilohertzMinus6OwnColumn",     48000, 1000,      -6, 145, 0.8948f, 0.0001f },
    { "OneKilohertzMinus6ColumnAbove",   48000, 1000,      -6, 146, 0.6047f, 0.0001f },
    { "OneKilohertzMinus6At44k1",        44100, 1000,      -6, 145, 0.8993f, 0.0001f },
    { "RateZeroCountsAs48k",             0,     1000,      -6, 145, 0.8948f, 0.0001f },
};
// clang-format on

class SpectrumScale : public ::testing::TestWithParam<ScaleCase>
{};

TEST_P (SpectrumScale, ColumnReadsTheLevel)
{
    const auto& c = GetParam();
    SpectrumTestHub hub;
    const int slot = hub.feeder().add();
    // For the row with rate 0 the tone is generated at 48 kHz while the hub is still told 0, so
    // the expected level only comes out if the analysis treats 0 as 48 kHz.
    hub.play (slot, { c.hz, c.dbfs, c.rate > 0 ? c.rate : 48000 }, 4096, c.rate);
    SpectrumFrame frame;
    frame.compute (hub.get(), test::viewOf (SpectrumEnergyMode::Peak));
    // Asserted and not merely expected, because the next line reads the first entry.
    ASSERT_EQ (frame.getRenderList().size(), 1u);
    const float level = frame.getRenderList()[0].levels[2][c.column];
    if (c.tolerance == 0.0f)
        EXPECT_EQ (level, c.level);
    else
        EXPECT_NEAR (level, c.level, c.tolerance);
}

INSTANTIATE_TEST_SUITE_P (Table, SpectrumScale, ::testing::ValuesIn (scaleCases),
                          [] (const auto& info) { return std::string (info.param.name); });

//==============================================================================
/** Column levels of 4096 input samples x(n) through the analyser. */
template <typename Fn>
std::vector<float> analyse (double rate, Fn&& x)
{
    SpectrumAnalyser a;
    for (int n = 0; n < SpectrumAnalyser::kFftSize; ++n)
        a.getInput()[n] = x (n);
    SpectrumAnalyser::Levels levels {};
    a.analyse (rate, levels);
    // Levels is a plain array and local to this call, so its values are copied into a vector for
    // the caller.
    return { std::begin (levels), std::end (levels) };
}

TEST (SpectrumAnalyser, WindowIsThePeriodicHann)
{
    SpectrumAnalyser a;
    // A periodic Hann window of 4096 samples sums to half its length, 2048. The symmetric form
    // would give 2047.5, well outside the tolerance.
    EXPECT_NEAR (a.getWindowSum(), 2048.0f, 0.01f);
}

TEST (SpectrumAnalyser, SilenceReadsZeroEverywhere)
{
    for (float v : analyse (48000, [] (int) { return 0.0f; }))
        EXPECT_EQ (v, 0.0f);
}

TEST (SpectrumAnalyser, BinZeroHoldsDcAndNyquistTogether)
{
    // At 192 kHz column 0's centre lies between bins 0 and 1, so it reads bin 0. DC c gives
    // a(0) = 2c and a(1) = c; Nyquist c gives a(0) = 2c and a(1) = 0.
    const double rate = 192000;
    // The column's centre measured in bins, which are 46.875 Hz apart here. It lies between 0 and
    // 1 and serves directly as the interpolation weight.
    const double p = SpectrumColumns::centreHz (0) * 4096.0 / rate;
    const float c = 0.25f;
    const auto dc = analyse (rate, [c] (int) { return c; });
    const auto nyquist = analyse (rate, [c] (int n) { return n % 2 == 0 ? c : -c; });
    // Interpolates from 2c = 0.5 at bin 0 towards c = 0.25 at bin 1, which is 0.5 - 0.25p. The
    // Nyquist signal falls towards 0 instead, which is 0.5 * (1 - p).
    EXPECT_NEAR (dc[0], SpectrumColumns::levelOfAmplitude ((float) (2 * c + (c - 2 * c) * p)), 1e-5f);
    EXPECT_NEAR (nyquist[0], SpectrumColumns::levelOfAmplitude ((float) (2 * c * (1 - p))), 1e-5f);
}

TEST (SpectrumAnalyser, HugeSamplesReadFullScaleNotNaN)
{
    // Close to the largest float, so summing such samples overflows to infinity inside the
    // transform.
    constexpr float huge = 3.0e38f;
    for (const auto& levels : { analyse (48000, [] (int n) { return n % 3 == 0 ? huge : -huge; }),
                                analyse (48000, [] (int) { return std::numeric_limits<float>::quiet_NaN(); }) })
    {
        // Counts columns at full scale. Being finite and in range is not enough, as an analyser
        // that answered bad input with silence would pass those checks too.
        int full = 0;
        for (float v : levels)
        {
            ASSERT_TRUE (std::isfinite (v));
            EXPECT_GE (v, 0.0f);
            EXPECT_LE (v, 1.0f);
            full += v == 1.0f ? 1 : 0;
        }
        EXPECT_GT (full, 0);
    }
}

TEST (SpectrumAnalyser, NonFiniteSpectrumKeepsTheRowsFinite)
{
    SpectrumTestHub hub;
    const int slot = hub.addTone ({ 1000, 0, 48000 });
    SpectrumFrame frame;
    test::runFrames (frame, hub.get(), test::viewOf(), 3);
    // Comes after three ordinary frames, so the rows already hold real values when the overflowing
    // block arrives. Each live value is computed from the previous one, so a NaN stored once would
    // stay for good.
    hub.feeder().feed (slot, 4096, [] (std::uint64_t k) { return k % 2 == 0 ? 3.0e38f : -3.0e38f; });
    test::runFrames (frame, hub.get(), test::viewOf(), 3);
    hub.play (slot, { 1000, -60, 48000 }, 4096);
    // 100 frames are ample for the live row to decay: each keeps 88 percent, and 0.88 to the power
    // of 100 is about 0.000003. Column 200 lies far above the 1 kHz tone and so has no signal of
    // its own.
    test::runFrames (frame, hub.get(), test::viewOf(), 100);
    const auto& rows = frame.getSlotRows (slot);
    for (int r = 0; r < 3; ++r)
        for (int l = 0; l < 256; ++l)
            ASSERT_TRUE (std::isfinite (rows[r][l])) << "row " << r << " column " << l;
    EXPECT_LT (rows[0][200], 0.05f) << "the live row falls again once the signal is sane";
}

TEST (SpectrumColumnTable, NarrowBelowColumn114At48k)
{
    SpectrumColumnTable t;
    t.build (48000);
    // A narrow column interpolates between two bins, while any other takes the loudest bin of a
    // range. This pair of checks fixes where the change happens at 48 kHz.
    EXPECT_TRUE (t.getColumn (113).narrow);
    EXPECT_FALSE (t.getColumn (114).narrow);
    // Column 145 (1000.9 to 1027.7 Hz) reads bins 85 to 87.
    EXPECT_EQ (t.getColumn (145).first, 85);
    // The end is exclusive. With bins 11.71875 Hz apart the column spans bin positions 85.4 to
    // 87.7, which gives first 85 and end 88.
    EXPECT_EQ (t.getColumn (145).end, 88);
}

TEST (SpectrumColumnTable, ColumnsAboveNyquistReadNothing)
{
    SpectrumColumnTable t;
    t.build (8000); // Nyquist 4 kHz: the top columns lie beyond bin 2048
    const auto& top = t.getColumn (255);
    EXPECT_FALSE (top.narrow);
    // An empty range: a loop from first to end does not run, so the column keeps the level 0.
    EXPECT_GE (top.first, top.end);
    const auto levels = analyse (8000, [] (int n) { return (float) std::sin (n * 0.3); });
    EXPECT_EQ (levels[255], 0.0f);
}

TEST (SpectrumColumnTable, LevelsMatchAPlainReadingBitForBit)
{
    // The analyser reads the wide columns' loudest bins several at a time and the levels in
    // batches; each level must be the one a plain column-by-column reading gives.
    std::mt19937 random (5);
    // The fixed seed makes a failure repeatable. Both noise signals draw from this one generator,
    // so reordering the signals or rates changes the samples that each case sees.
    std::uniform_real_distribution<float> uniform (-1.0f, 1.0f);
    const std::function<float (int)> signals[] = {
        [] (int) { return 0.0f; },
        [&] (int) { return uniform (random); },
        [&] (int) { return 1e-6f * uniform (random); },
        [] (int n) { return (float) (0.5 * std::sin (0.37 * n) + 1e-5 * std::sin (2.9 * n)); },
        [] (int n) { return n % 64 == 0 ? 4.0f : 0.0f; },      // equal bins: ties everywhere
        [] (int n) { return n == 7 ? INFINITY : 0.1f; },       // infinite bins
        [] (int n) { return (float) ((n / 512) % 3) - 1.0f; }, // flat runs
    };
    // 8000 Hz brings in columns above Nyquist, and 192000 Hz spaces the bins widely, so that more
    // columns have to interpolate.
    for (const double rate : { 48000.0, 44100.0, 8000.0, 192000.0 })
        for (size_t s = 0; s < std::size (signals); ++s)
        {
            SpectrumAnalyser analyser;
            ASSERT_TRUE (analyser.isReady());
            for (int n = 0; n < SpectrumAnalyser::kFftSize; ++n)
                analyser.getInput()[n] = signals[s](n);
            SpectrumAnalyser::Levels levels {};
            analyser.analyse (rate, levels);

            SpectrumColumnTable table;
            table.build (rate);
            const float* power = analyser.getBinPower();
            // A sine of amplitude A peaks at A times half the window sum, so this factor brings
            // the bin magnitude back to A.
            const float scale = 2.0f * (1.0f / analyser.getWindowSum());
            const auto amplitude = [&] (int b) { return std::sqrt (power[b]) * scale; };
            for (int l = 0; l < SpectrumColumns::kColumns; ++l)
            {
                const auto& c = table.getColumn (l);
                float value = 0.0f;
                // The reference reading. A silent narrow column stays at 0. For wide columns the
                // order of the arguments to std::max matters: it returns the first when the
                // comparison is false, so a NaN bin is passed over and the maximum found so far is
                // kept.
                if (c.narrow && ! c.silent)
                    value = amplitude (c.first) + (amplitude (c.end) - amplitude (c.first)) * c.fraction;
                else if (! c.narrow)
                    for (int b = c.first; b < c.end; ++b)
                        value = std::max (value, amplitude (b));
                ASSERT_EQ (levels[l], SpectrumColumns::levelOfAmplitude (value)) << "rate " << rate << ", signal " << s << ", column " << l;
            }
        }
}

//==============================================================================
TEST (SpectrumRows, AdvanceMatchesThePlainFormulasBitForBit)
{
    // The rows advance four columns at a time; each value must be the plain formula's.
    std::mt19937 random (9);
    // Reaches beyond the range 0 to 1 on both sides, so out-of-range levels have to be handled the
    // same way in both calculations.
    std::uniform_real_distribution<float> uniform (-0.25f, 1.25f);
    // The reference keeps its own history and is not reset from the tested rows, so a deviation in
    // one frame cannot be hidden by the next.
    SpectrumAnalyser::Rows rows {}, plain {};
    for (int frame = 0; frame < 50; ++frame)
    {
        SpectrumAnalyser::Levels v {};
        for (auto& x : v)
            x = frame % 7 == 0 ? 0.0f : uniform (random);
        SpectrumAnalyser::advanceRows (v, rows);

        // Clamping the index repeats the first and last column for neighbours beyond the edge.
        const auto db = [&] (int l) { return SpectrumColumns::dbOfLevel (v[std::clamp (l, 0, 255)]); };
        SpectrumAnalyser::Rows next {};
        for (int l = 0; l < 256; ++l)
        {
            // Float addition is not associative, so the sum has to run from left to right for the
            // results to agree to the last bit.
            const float sum = db (l - 3) + db (l - 2) + db (l - 1) + db (l) + db (l + 1) + db (l + 2) + db (l + 3);
            next[1][l] = SpectrumColumns::levelOfDb (sum / 7.0f);
            // The live row covers half the distance to a higher level but only 12 percent of the
            // distance to a lower one.
            next[0][l] = plain[0][l] + (v[l] - plain[0][l]) * (v[l] > plain[0][l] ? 0.5f : 0.12f);
            // The peak jumps to any level at or above it. Otherwise it sinks by 1/300 per frame
            // and stops at 0.
            next[2][l] = v[l] >= plain[2][l] ? v[l] : std::max (plain[2][l] - 1.0f / 300.0f, 0.0f);
        }
        std::memcpy (plain, next, sizeof (plain));
        for (int r = 0; r < 3; ++r)
            for (int l = 0; l < 256; ++l)
                ASSERT_EQ (rows[r][l], plain[r][l]) << "frame " << frame << ", row " << r << ", column " << l;
    }
}

//==============================================================================
TEST (SpectrumRows, BallisticRisesHalfWayAndFallsTwelvePercent)
{
    SpectrumAnalyser::Rows rows {};
    SpectrumAnalyser::Levels one {}, zero {};
    std::fill (std::begin (one), std::end (one), 1.0f);
    SpectrumAnalyser::advanceRows (one, rows);
    EXPECT_FLOAT_EQ (rows[0][10], 0.5f);
    SpectrumAnalyser::advanceRows (one, rows);
    EXPECT_FLOAT_EQ (rows[0][10], 0.75f);

    // Starts at full level and receives silence: 1 + (0 - 1) * 0.12 = 0.88.
    SpectrumAnalyser::Rows high {};
    std::fill (std::begin (high[0]), std::end (high[0]), 1.0f);
    SpectrumAnalyser::advanceRows (zero, high);
    EXPECT_FLOAT_EQ (high[0][10], 0.88f);
}

TEST (SpectrumRows, PeakHoldFallsToZeroOver300Frames)
{
    SpectrumAnalyser::Rows rows {};
    SpectrumAnalyser::Levels one {}, zero {};
    std::fill (std::begin (one), std::end (one), 1.0f);
    SpectrumAnalyser::advanceRows (one, rows);
    EXPECT_EQ (rows[2][0], 1.0f);
    // Runs 298 silent frames, which leaves about 1 - 298/300 = 0.0067.
    for (int f = 1; f < 299; ++f)
        SpectrumAnalyser::advanceRows (zero, rows);
    EXPECT_GT (rows[2][0], 0.0f) << "still held after 298 frames";
    // Three more frames go one past the nominal 300. Repeated subtraction of a rounded 1/300 may
    // leave a tiny rest at frame 300, and the extra frame lets the lower limit of 0 take effect.
    for (int f = 0; f < 3; ++f)
        SpectrumAnalyser::advanceRows (zero, rows);
    EXPECT_EQ (rows[2][0], 0.0f);
}

TEST (SpectrumRows, AverageRepeatsTheEdgeColumnsInDb)
{
    SpectrumAnalyser::Levels v {};
    // A ramp gives every column its own level, so an averaging window that is shifted or mirrored
    // at the edge yields a different result.
    for (int l = 0; l < 256; ++l)
        v[l] = (float) l / 255.0f;
    SpectrumAnalyser::Rows rows {};
    SpectrumAnalyser::advanceRows (v, rows);
    auto db = [&] (int l) { return SpectrumColumns::dbOfLevel (v[l]); };
    // Column 0 has three neighbours missing on the left, and each is replaced by column 0 itself,
    // hence the factor 4. The mean is taken in decibels and then converted, which is not the same
    // as averaging the levels.
    EXPECT_FLOAT_EQ (rows[1][0], SpectrumColumns::levelOfDb ((4 * db (0) + db (1) + db (2) + db (3)) / 7.0f));
    EXPECT_FLOAT_EQ (rows[1][255], SpectrumColumns::levelOfDb ((db (252) + db (253) + db (254) + 4 * db (255)) / 7.0f));
    EXPECT_FLOAT_EQ (rows[1][100], SpectrumColumns::levelOfDb ((db (97) + db (98) + db (99) + db (100) + db (101) + db (102) + db (103)) / 7.0f));
}
} // namespace
} // namespace lumenoid
