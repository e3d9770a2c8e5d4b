// The Cube's waterfall engine on a clock the tests move: rows, spectrum figures, energy, pulse
// and rotation.
#include "layers/cube/logic/CubeWaterfallEngine.h"
#include "logic/CubeTestSignals.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

namespace lumenoid
{
namespace
{
using test::StereoTone;

struct EngineOnClock
{
    test::ManualClock clock;
    CubeWaterfallEngine engine { [this] { return clock.now; } };

    /** One tick dt seconds after the previous one. */
    void tick (const AudioDataSnapshot& mixed, double dt)
    {
        clock.now += dt;
        engine.advance (mixed, (float) std::max (dt, 0.001));
    }
};

float peakOf3334 (const CubeWaterfallEngine::Row& row) { return std::max (row[33], row[34]); }

TEST (CubeWaterfallEngine, FreshEngineHoldsFlatRows)
{
    EngineOnClock e;
    EXPECT_EQ (e.engine.getHistory().size(), 44u);
    for (const auto& row : e.engine.getHistory())
        for (auto v : row)
            ASSERT_EQ (v, 0.0f);
    EXPECT_EQ (e.engine.getEnergy(), 0.35f);
    EXPECT_EQ (e.engine.getPulse(), 0.0f);
    EXPECT_EQ (e.engine.getPalette().name, "phosphor");
    EXPECT_TRUE (e.engine.hasFft());
}

TEST (CubeWaterfallEngine, FirstRowOfAOneKilohertzTone)
{
    // 0.1 sin at 48 kHz falls on bin 85.33: band 33 (bins 76..85) and band 34 (86..95) read its
    // main lobe at energy 0.35 (0.6855 and 0.6719: 0.685 and 0.672 to three places); bands far
    // away read nothing.
    EngineOnClock e;
    e.tick (test::toneBlock ({}), 0.016);
    const auto& row = e.engine.getNewestRow();
    EXPECT_EQ (e.engine.getRowsAppended(), 1u);
    EXPECT_NEAR (row[33], 0.685f, 0.0005f);
    EXPECT_NEAR (row[34], 0.672f, 0.0005f);
    EXPECT_EQ (row[10], 0.0f);
    EXPECT_EQ (row[50], 0.0f);
    EXPECT_EQ (e.engine.getHistory()[42][33], 0.0f) << "one zero row dropped, the rest kept";
}

struct BlockCase
{
    int samples;
    float peakLow, peakHigh; ///< the louder of bands 33 and 34
    int quietFrom;           ///< bands from here up read below 0.05 (a shorter window leaks wider)
    friend void PrintTo (const BlockCase& c, std::ostream* os) { *os << c.samples; }
};
// clang-format off
const BlockCase blockCases[] = {
    { 4096, 0.685f, 0.686f, 40 },
    { 2048, 0.680f, 0.695f, 40 },
    { 1024, 0.680f, 0.695f, 45 },
    {  512, 0.686f, 0.694f, 45 },
    {  256, 0.680f, 0.697f, 50 },
    {  128, 0.675f, 0.700f, 55 },
};
// clang-format on
class CubeBlockSize : public ::testing::TestWithParam<BlockCase>
{};

TEST_P (CubeBlockSize, AToneReadsTheSameAtAnyBlockSize)
{
    const auto& c = GetParam();
    StereoTone tone;
    tone.samples = c.samples;
    EngineOnClock e;
    e.tick (test::toneBlock (tone), 0.016);
    const auto& row = e.engine.getNewestRow();
    EXPECT_GE (peakOf3334 (row), c.peakLow);
    EXPECT_LE (peakOf3334 (row), c.peakHigh);
    // A window over the zero padding would smear a short block over every band.
    for (int k = c.quietFrom; k < 60; ++k)
        EXPECT_LT (row[(size_t) k], 0.05f) << k;
}
INSTANTIATE_TEST_SUITE_P (Table, CubeBlockSize, ::testing::ValuesIn (blockCases),
                          [] (const auto& info) { return std::to_string (info.param.samples); });

TEST (CubeWaterfallEngine, FiveHundredTwelveSampleBlockReadsSixNinety)
{
    StereoTone tone;
    tone.samples = 512;
    EngineOnClock e;
    e.tick (test::toneBlock (tone), 0.016);
    EXPECT_NEAR (peakOf3334 (e.engine.getNewestRow()), 0.690f, 0.0015f);
}

TEST (CubeWaterfallEngine, AttractRowUpToSixtyThreeSamplesSpectrumFromSixtyFour)
{
    AudioDataSnapshot silence;
    silence.left.assign (4096, 0.0f);
    silence.right.assign (4096, 0.0f);

    EngineOnClock e;
    silence.numSamples = 63;
    e.tick (silence, 0.016);
    const auto attract = e.engine.getNewestRow();
    EXPECT_GT (*std::max_element (attract.begin(), attract.end()), 0.3f) << "bumps move when there is no signal";

    silence.numSamples = 64;
    e.tick (silence, 0.03);
    for (auto v : e.engine.getNewestRow())
        ASSERT_EQ (v, 0.0f) << "the spectrum of silence is below -114 dB";
}

TEST (CubeWaterfallEngine, AtHighRatesTheLowestBandsShareBinZero)
{
    // DC at 192 kHz: bands 0.. read bin 0, hypot (X_0, X_2048) / 1024 = 0.1 * 4096 * 0.8165 / 1024.
    AudioDataSnapshot dc;
    dc.left.assign (4096, 0.1f);
    dc.right.assign (4096, 0.1f);
    dc.numSamples = 4096;
    dc.sampleRate = 192000;
    EngineOnClock e;
    e.tick (dc, 0.016);
    const auto& row = e.engine.getNewestRow();
    const float expected = ((20.0f * std::log10 (0.1f * 4096.0f * 0.81649658f / 1024.0f)) + 114.0f) / 120.0f * (0.35f * 0.55f + 0.65f);
    EXPECT_NEAR (row[0], expected, 1e-4f);
    EXPECT_EQ (row[1], row[0]);
}

TEST (CubeWaterfallEngine, RowsAtMostFortyFiveASecond)
{
    EngineOnClock e;
    const auto tone = test::toneBlock ({});
    for (int i = 0; i < 63; ++i) // about a second of 16 ms ticks
        e.tick (tone, 0.016);
    EXPECT_EQ (e.engine.getRowsAppended(), 32u) << "a row on every second tick";
    EXPECT_EQ (e.engine.getHistory().size(), 44u);

    e.tick (tone, 5.0);
    EXPECT_EQ (e.engine.getRowsAppended(), 33u) << "a late tick appends one row, no catching up";
}

TEST (CubeWaterfallEngine, EnergyEasesTowardTheLevel)
{
    auto block = test::toneBlock ({});
    block.rmsL = block.rmsR = 0.1f; // target 0.4
    EngineOnClock e;
    e.tick (block, 0.016);
    EXPECT_NEAR (e.engine.getEnergy(), 0.35f + 0.128f * 0.05f, 1e-6f);
    e.tick (block, 0.005); // no row due: unchanged
    EXPECT_NEAR (e.engine.getEnergy(), 0.35f + 0.128f * 0.05f, 1e-6f);

    block.rmsL = block.rmsR = 0.0f; // target raised to 0.15
    e.tick (block, 2.0);
    EXPECT_FLOAT_EQ (e.engine.getEnergy(), 0.15f);
}

TEST (CubeWaterfallEngine, SilenceEnergyWobblesAroundFortyFive)
{
    AudioDataSnapshot none;
    EngineOnClock e;
    e.tick (none, 2.0); // min (8 dt, 1) = 1: lands on the target
    EXPECT_NEAR (e.engine.getEnergy(), 0.45f + 0.12f * std::sin (2.0f * 2.0f), 1e-5f);
}

TEST (CubeWaterfallEngine, TransientSetsThePulseThenItDecays)
{
    StereoTone hit;
    hit.transient = 12;
    EngineOnClock e;
    e.tick (test::toneBlock (hit), 0.016);
    EXPECT_NEAR (e.engine.getPulse(), std::pow (0.9f, 0.96f), 1e-6f);

    const float before = e.engine.getPulse();
    e.tick (test::toneBlock ({}), 0.016); // no row due: no 0.9 step, only the per-tick decay
    EXPECT_NEAR (e.engine.getPulse(), before * std::pow (0.9f, 0.96f), 1e-6f);

    const float mid = e.engine.getPulse();
    e.tick (test::toneBlock ({}), 0.016); // row due: 0.9 per row and the per-tick decay
    EXPECT_NEAR (e.engine.getPulse(), 0.9f * mid * std::pow (0.9f, 0.96f), 1e-6f);
}

TEST (CubeWaterfallEngine, NoTransientsKeepTheRestingSpeed)
{
    EngineOnClock e;
    const auto tone = test::toneBlock ({});
    e.tick (tone, 0.016);
    const float a0 = e.engine.getAngle();
    e.tick (tone, 2.0); // a tick 2 s late turns 0.001 * 60 * 2 rad
    EXPECT_NEAR (e.engine.getAngle() - a0, 0.12f, 1e-5f);
    EXPECT_EQ (e.engine.getPulse(), 0.0f);
}

TEST (CubeWaterfallEngine, AngleStaysInOneTurnAndKeepsTurning)
{
    EngineOnClock e;
    AudioDataSnapshot none;
    e.tick (none, 0.016);
    EXPECT_GE (e.engine.getAngle(), 0.0f) << "the start angle -0.62 is wrapped too";

    e.tick (none, 1.0e6); // about 11 days at once
    const float a = e.engine.getAngle();
    EXPECT_GE (a, 0.0f);
    EXPECT_LT (a, 6.2831855f);

    e.tick (none, 0.016); // an unwrapped angle of 60000 rad would drop this step to rounding
    const float step = e.engine.getAngle() - a;
    EXPECT_NEAR (std::fmod (step + 6.2831855f, 6.2831855f), 0.00096f, 2e-6f);
}

TEST (CubeWaterfallEngine, PaletteChangeKeepsTheHistory)
{
    EngineOnClock e;
    e.tick (test::toneBlock ({}), 0.016);
    const auto newest = e.engine.getNewestRow();
    e.engine.setPalette (3);
    EXPECT_EQ (e.engine.getPalette().name, "violet");
    EXPECT_EQ (e.engine.getNewestRow(), newest);
}
} // namespace
} // namespace lumenoid
