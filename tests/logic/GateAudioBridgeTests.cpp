// The Gate's audio features, idle timeline and bindings from crafted blocks.
#include "layers/gate/logic/GateAudioBridge.h"
#include "logic/GateTestSignals.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <utility>
#include <vector>

namespace lumenoid
{
namespace
{
using test::dc;
using test::gateBlock;
using test::sineAt;
constexpr float kFrame = 1.0f / 60.0f;

// One crafted block and the three band energies it must give.
struct FeatureCase
{
    const char* name;
    AudioDataSnapshot block;
    float bass, mids, highs;
    // GoogleTest finds this by name lookup and prints the case's name instead of the raw bytes of
    // the whole snapshot.
    friend void PrintTo (const FeatureCase& c, std::ostream* os) { *os << c.name; }
};
// clang-format off
const FeatureCase featureCases[] = {
    { "FullScaleSine187Hz",  gateBlock (512, sineAt (187.5)), 0.725f, 0.350f, 0.000f },
    { "DcHalf",              gateBlock (512, dc (0.5f)),      0.684f, 0.000f, 0.000f },
    { "Silence",             gateBlock (512, dc (0.0f)),      0.000f, 0.000f, 0.000f },
};
// clang-format on
class GateFeatures : public ::testing::TestWithParam<FeatureCase>
{};

// At 48 kHz a bin is 93.75 Hz wide, so 187.5 Hz falls exactly on bin 2. The bass range (0 to 3)
// and the mids range (2 to 22) both contain it, which is why the sine reads in both. DC stays
// below bin 2, so its mids are 0.
TEST_P (GateFeatures, BandEnergiesOfA512SampleBlock)
{
    const auto& c = GetParam();
    GateAudioBridge bridge;
    ASSERT_TRUE (bridge.hasDft());
    bridge.update (c.block, kFrame, 0.7f);
    EXPECT_NEAR (bridge.uniforms.bassEnergy, c.bass, 0.002f);
    EXPECT_NEAR (bridge.uniforms.midsEnergy, c.mids, 0.002f);
    EXPECT_NEAR (bridge.uniforms.highsEnergy, c.highs, 0.002f);
}
// The case names become part of the test names, so they must be unique and free of spaces and
// punctuation.
INSTANTIATE_TEST_SUITE_P (Table, GateFeatures, ::testing::ValuesIn (featureCases), [] (const auto& info) { return std::string (info.param.name); });

// A frequency range and the first and last bin it must cover. The lower edge rounds down and the
// upper one up: 250 to 2000 Hz is 2.67 to 21.33 bins, so 2 to 22. Neighbouring ranges therefore
// share bins. 30000 Hz would be bin 320 and is held at 255.
struct BinsCase
{
    const char* name;
    float lo, hi;
    int kLo, kHi;
};
// clang-format off
const BinsCase binsCases[] = {
    { "Bass",       20,     250,    0,   3 },
    { "Mids",       250,    2000,   2,  22 },
    { "Highs",      2000,   20000, 21, 214 },
    { "FirstBand",  gateFftBandEdgeHz (0), gateFftBandEdgeHz (1), 0, 1 },
    { "LastBand",   gateFftBandEdgeHz (7), gateFftBandEdgeHz (8), 77, 171 },
    { "AboveNyquistClamps", 20000, 30000, 213, 255 },
};
// clang-format on

TEST (GateBandBins, BinsAt48k)
{
    const float binHz = 48000.0f / 512.0f;
    EXPECT_EQ (binHz, 93.75f);
    for (const auto& c : binsCases)
    {
        SCOPED_TRACE (c.name);
        const auto b = gateBandBins (c.lo, c.hi, binHz);
        EXPECT_EQ (b.lo, c.kLo);
        EXPECT_EQ (b.hi, c.kHi);
    }
    EXPECT_NEAR (gateFftBandEdgeHz (0), 30.0f, 0.01f);
    EXPECT_NEAR (gateFftBandEdgeHz (8), 16000.0f, 2.0f);
}

TEST (GateFeatures, ShortBlockSitsAtTheEndOfTheWindow)
{
    // 100 samples of DC fill only the last 100 places: less energy than a full window of it.
    GateAudioBridge full, shortBlock;
    full.update (gateBlock (512, dc (0.5f)), kFrame, 0.7f);
    shortBlock.update (gateBlock (100, dc (0.5f)), kFrame, 0.7f);
    EXPECT_GT (shortBlock.uniforms.bassEnergy, 0.0f);
    EXPECT_LT (shortBlock.uniforms.bassEnergy, full.uniforms.bassEnergy);
    // The RMS is taken over the block's own 100 samples. Spread over all 512 places it would read
    // 0.5 * sqrt (100 / 512), about 0.22.
    EXPECT_NEAR (shortBlock.uniforms.rmsOverall, 0.5f, 1e-6f);
}

// The right channel is the left times rightGain. A level of 0 leaves no energy to divide by, and
// the correlation must then be 0, not NaN.
struct CorrelationCase
{
    const char* name;
    float rightGain, level, expected;
};
const CorrelationCase correlationCases[] = {
    { "Mono", 1.0f, 0.3f, 1.0f },
    { "Opposed", -1.0f, 0.3f, -1.0f },
    { "Silence", 1.0f, 0.0f, 0.0f },
};

TEST (GateFeatures, StereoCorrelation)
{
    for (const auto& c : correlationCases)
    {
        SCOPED_TRACE (c.name);
        GateAudioBridge bridge;
        bridge.update (gateBlock (
                           512, [&c] (int n) { return c.level * std::sin (0.05f * (float) n); }, c.rightGain),
                       kFrame, 0.7f);
        EXPECT_NEAR (bridge.uniforms.stereoCorrelation, c.expected, 1e-5f);
    }
    GateAudioBridge unequal;
    auto block = gateBlock (512, sineAt (1000), -1.0f);
    // The right channel is inverted and then cut to 300 samples. Correlating the common part would
    // give -1, so the 1 expected below shows that unequal lengths are not correlated at all.
    block.right.resize (300);
    unequal.update (block, kFrame, 0.7f);
    EXPECT_EQ (unequal.uniforms.stereoCorrelation, 1.0f) << "vectors of different lengths";
}

TEST (GateFeatures, NoAudioZeroesFeaturesAndDecaysTheTransient)
{
    GateAudioBridge bridge;
    bridge.update (gateBlock (512, sineAt (1000), 1.0f, 48000, 3), kFrame, 0.7f);
    EXPECT_EQ (bridge.uniforms.transient, 1.0f);
    EXPECT_GT (bridge.uniforms.midsEnergy, 0.0f);

    // Samples and a transient index are present, but a rate of 0 makes the block count as no
    // audio.
    auto noRate = gateBlock (512, sineAt (1000), 1.0f, 0, 3);
    // The step is one whole time constant of 220 ms, so the transient falls from 1 to exp (-1).
    // Had the index counted, it would be 1 again.
    bridge.update (noRate, 0.22f, 0.7f);
    EXPECT_EQ (bridge.uniforms.midsEnergy, 0.0f);
    EXPECT_EQ (bridge.uniforms.rmsOverall, 0.0f);
    EXPECT_EQ (bridge.uniforms.stereoCorrelation, 0.0f);
    EXPECT_NEAR (bridge.uniforms.transient, std::exp (-1.0f), 1e-5f) << "a transient index without audio does not count";
}

TEST (GateFeatures, TransientFromACraftedSnapshotDecaysWith220ms)
{
    GateAudioBridge bridge;
    // The index 0 is a hit on the block's first sample, so it must not be taken for "no
    // transient".
    bridge.update (gateBlock (512, dc (0.2f), 1.0f, 48000, 0), kFrame, 0.7f);
    EXPECT_EQ (bridge.uniforms.transient, 1.0f);
    bridge.update (gateBlock (512, dc (0.2f)), 0.22f, 0.7f);
    EXPECT_NEAR (bridge.uniforms.transient, 0.3679f, 1e-4f);
}

TEST (GateFeatures, LevelEasesTowardTheIntensity)
{
    GateAudioBridge bridge;
    EXPECT_EQ (bridge.uniforms.level, 1.0f) << "before the first frame";
    bridge.update ({}, 0.045f, 0.2f);
    // The easing starts from 0.7, not from the 1.0 the uniform shows before the first frame: 0.2 +
    // (0.7 - 0.2) * exp (-1) is about 0.384 after one time constant of 45 ms. From 1.0 it would be
    // about 0.494. The block is empty, so the level eases without audio too.
    EXPECT_NEAR (bridge.uniforms.level, 0.2f + 0.5f * std::exp (-1.0f), 1e-5f);
}

TEST (GateFeatures, TimeKeepsCountingPastDaysAndWrapsForTheEngines)
{
    GateAudioBridge bridge;
    for (int i = 0; i < 3; ++i)
        bridge.update ({}, 0.1f, 0.7f);
    EXPECT_NEAR (bridge.uniforms.time, 0.3f, 1e-6f);

    // 2^19 s in (six days): a float time adding a 1/60 s step would stand still.
    const double sixDays = 524288.0;
    // Each pass makes two updates before the count is checked again, so the loop can overshoot by
    // up to 0.2 s. The last tolerance of this test allows for that.
    while (bridge.getElapsedSeconds() < sixDays)
        bridge.update ({}, 0.1f, 0.7f), bridge.update ({}, 0.1f, 0.7f);
    const float before = bridge.uniforms.time;
    bridge.update ({}, kFrame, 0.7f);
    EXPECT_LT (before, 65536.0f);
    EXPECT_NEAR (bridge.uniforms.time - before, kFrame, 1e-4f);
    EXPECT_NEAR (bridge.getElapsedSeconds(), sixDays + kFrame, 0.2);
}

//==============================================================================
struct IdleTimeline
{
    // Drives the idle state alone, with a given RMS and no audio blocks, so the times depend only
    // on the number of frames.
    GateAudioBridge bridge;
    void run (float rms, float seconds)
    {
        // Rounding matters here: the float quotient can land just under a whole number, and
        // cutting it would lose a frame.
        const int frames = (int) std::lround (seconds / kFrame);
        for (int i = 0; i < frames; ++i)
            bridge.updateIdleState (rms, kFrame);
    }
};

TEST (GateIdle, QuietButNotSilentRestartsTheCount)
{
    // The two silences add up to 2.8 s, well over the limit, but neither reaches 1.5 s alone. The
    // RMS of 0.005 between them is enough to restart the count.
    IdleTimeline t;
    t.run (0.0005f, 1.4f);
    t.run (0.005f, 1.0f);
    t.run (0.0005f, 1.4f);
    EXPECT_FALSE (t.bridge.isIdle());
    EXPECT_EQ (t.bridge.uniforms.idleLevel, 1.0f);
}

TEST (GateIdle, SilenceOf1600msRestsAndLoudnessWakes)
{
    IdleTimeline t;
    t.run (0.0005f, 1.6f);
    EXPECT_TRUE (t.bridge.isIdle());
    // Only a few frames have passed since the limit, and the level is already exactly 0.2: the
    // Ambient level is set at once, not eased.
    EXPECT_EQ (t.bridge.uniforms.idleLevel, 0.2f) << "Ambient";
    t.run (0.005f, 0.5f);
    EXPECT_TRUE (t.bridge.isIdle()) << "between the thresholds nothing changes";
    // A single frame at 0.01 wakes it, and the level is back at 1 in that same frame.
    t.run (0.01f, kFrame);
    EXPECT_FALSE (t.bridge.isIdle());
    EXPECT_EQ (t.bridge.uniforms.idleLevel, 1.0f);
}

TEST (GateIdle, ExactlyOneAndAHalfSecondsIsNotYetIdle)
{
    IdleTimeline t;
    // One large step gives exactly 1.5, which ninety added frames might miss through rounding. The
    // limit itself still counts as awake; the next microsecond, which a float near 1.5 can still
    // hold, passes it.
    t.bridge.updateIdleState (0.0f, 1.5f);
    EXPECT_FALSE (t.bridge.isIdle());
    t.bridge.updateIdleState (0.0f, 1e-6f);
    EXPECT_TRUE (t.bridge.isIdle());
}

TEST (GateIdle, DormantFallsWith1200msAndFrozenHolds)
{
    IdleTimeline dormant;
    dormant.bridge.setIdleBehavior (GateIdleBehavior::Dormant);
    dormant.run (0.0f, 1.5f);
    dormant.bridge.updateIdleState (0.0f, 0.1f); // falls idle here: first step of the fall
    // The fall is measured from here as a ratio, so the size of the first step does not matter.
    // After 1.2 s, one time constant, exp (-1) of the start must be left.
    const float start = dormant.bridge.uniforms.idleLevel;
    dormant.run (0.0f, 1.2f);
    EXPECT_NEAR (dormant.bridge.uniforms.idleLevel / start, std::exp (-1.0f), 2e-3f);

    IdleTimeline frozen;
    frozen.bridge.setIdleBehavior (GateIdleBehavior::Frozen);
    frozen.run (0.0f, 3.0f);
    EXPECT_TRUE (frozen.bridge.isIdle());
    EXPECT_EQ (frozen.bridge.uniforms.idleLevel, 1.0f) << "fell idle while awake";
}

//==============================================================================
GateUniforms featureValues()
{
    // Each feature gets a value of its own, and none is 0, so a mixed-up source shows and a 0 can
    // only mean that the name was rejected.
    GateUniforms u;
    u.rmsOverall = 0.1f;
    u.bassEnergy = 0.2f;
    u.midsEnergy = 0.3f;
    u.highsEnergy = 0.4f;
    u.transient = 0.5f;
    u.stereoCorrelation = -0.6f;
    for (int i = 0; i < 8; ++i)
        u.fftBand[i] = 0.01f * (float) (i + 1);
    return u;
}

// A source name and the value it must resolve to. The index may have a leading blank or a plus
// sign, but one that is out of range, too large, not a number or left unclosed gives 0, as does an
// unknown name. Names must match exactly, so " bassEnergy" fails here; evaluateBindings does the
// trimming.
struct SourceCase
{
    const char* source;
    float expected;
};
// clang-format off
const SourceCase sourceCases[] = {
    { "rmsOverall", 0.1f }, { "bassEnergy", 0.2f }, { "midsEnergy", 0.3f }, { "highsEnergy", 0.4f },
    { "transient", 0.5f }, { "stereoCorrelation", -0.6f },
    { "fftBand[0]", 0.01f }, { "fftBand[7]", 0.08f }, { "fftBand[ 3]", 0.04f }, { "fftBand[+2]", 0.03f },
    { "fftBand[8]", 0.0f }, { "fftBand[-1]", 0.0f }, { "fftBand[x]", 0.0f }, { "fftBand[]", 0.0f },
    { "fftBand[99999999999]", 0.0f }, { "fftBand[1", 0.0f },
    { " bassEnergy", 0.0f }, { "BassEnergy", 0.0f }, { "", 0.0f },
};
// clang-format on

TEST (GateBindings, ResolveSingleSources)
{
    const auto u = featureValues();
    for (const auto& c : sourceCases)
        EXPECT_FLOAT_EQ (resolveSingle (c.source, u), c.expected) << '"' << c.source << '"';
}

// A list with a single binding, whose result lands in params[0] and state[0]. The default
// threshold of 0 and range of 0 to 1 leave the value as it is, so a test names only what it
// changes.
std::vector<std::pair<std::string, GateBinding>> oneBinding (const char* source, const char* rule, float tauMs = 60, float threshold = 0,
                                                             float min = 0, float max = 1)
{
    GateBinding b;
    b.source = source;
    b.rule = rule;
    b.responseTauE_ms = tauMs;
    b.threshold = threshold;
    b.min = min;
    b.max = max;
    return { { "p", b } };
}

TEST (GateBindings, SumsTrimmedPieces)
{
    auto u = featureValues();
    float state[16] = {};
    // Blanks and the tab around the pieces are dropped and the empty piece after the last plus
    // adds nothing: 0.2 + 0.3 = 0.5. A time constant of 0 takes the value at once, without easing
    // from the state's 0.
    evaluateBindings (oneBinding (" bassEnergy +\tmidsEnergy + ", "smoothed", 0), u, kFrame, state);
    EXPECT_FLOAT_EQ (u.params[0], 0.5f);
}

TEST (GateBindings, Rules)
{
    // The share of the distance covered in one frame at the default 60 ms: 1 - exp (-0.278), about
    // 0.243. A fall from 0.9 toward 0.3 thus reaches about 0.754.
    const float w = 1.0f - std::exp (-kFrame / 0.06f);
    struct RuleCase
    {
        const char* name;
        const char* rule;
        const char* source;
        float prev, expected;
    };
    // clang-format off
    const RuleCase rules[] = {
        { "InstantRisesAtOnce",   "instant",   "midsEnergy", 0.1f, 0.3f },
        { "InstantFallsSmoothed", "instant",   "midsEnergy", 0.9f, 0.9f + (0.3f - 0.9f) * w },
        { "MaxDecayOfZero",       "max-decay", "nothing",    0.8f, 0.8f * (1.0f - w) },
        { "MaxDecayTakesARise",   "max-decay", "midsEnergy", 0.1f, 0.3f },
        { "UnknownRuleSmooths",   "wobble",    "midsEnergy", 0.0f, 0.3f * w },
    };
    // clang-format on
    for (const auto& c : rules)
    {
        SCOPED_TRACE (c.name);
        auto u = featureValues();
        float state[16] = {};
        // The rules compare the new value with the previous one, which evaluateBindings reads from
        // the caller's state array.
        state[0] = c.prev;
        evaluateBindings (oneBinding (c.source, c.rule), u, kFrame, state);
        EXPECT_NEAR (state[0], c.expected, 1e-6f);
        EXPECT_NEAR (u.params[0], c.expected, 1e-6f);
    }
}

TEST (GateBindings, ThresholdGatesTheOutputNotTheState)
{
    auto u = featureValues();
    u.midsEnergy = 0.4f;
    float state[16] = {};
    evaluateBindings (oneBinding ("midsEnergy", "smoothed", 0, 0.5f, 2.0f, 4.0f), u, kFrame, state);
    // 0.4 is under the threshold of 0.5, so the output rests at min, which is 2 here and not 0.
    // The state still follows the source, so the output does not have to ease up from nothing once
    // the threshold is passed.
    EXPECT_EQ (u.params[0], 2.0f);
    EXPECT_FLOAT_EQ (state[0], 0.4f);
}

TEST (GateBindings, EmptyListZeroesParamsAndKeepsState)
{
    auto u = featureValues();
    // Filled with 7 first, so that the zeroes below must come from the call. The state survives an
    // empty list, so a binding that returns goes on from its last value.
    for (auto& p : u.params)
        p = 7.0f;
    float state[16] = { 0.5f };
    evaluateBindings ({}, u, kFrame, state);
    for (float p : u.params)
        EXPECT_EQ (p, 0.0f);
    EXPECT_EQ (state[0], 0.5f);
}

TEST (GateBindings, SeventeenthBindingIsIgnored)
{
    // With the sixteen copies the list holds 17 bindings, but the state array has room for 16, so
    // evaluating one more would write past its end. The time constant of 0 lets each param reach
    // 0.5 in one call.
    auto list = oneBinding ("transient", "smoothed", 0);
    for (int i = 0; i < 16; ++i)
        list.push_back (list.front());
    auto u = featureValues();
    float state[16] = {};
    evaluateBindings (list, u, kFrame, state);
    for (float p : u.params)
        EXPECT_EQ (p, 0.5f);
}
} // namespace
} // namespace lumenoid
