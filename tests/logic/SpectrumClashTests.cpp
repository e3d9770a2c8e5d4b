/*
 * Checks how traces that are loud in the same columns become clash markers, first on hand-made
 * levels and then on analysed sines. The first table calls detectClashes() directly with level
 * rows set column by column; the second sends two tones through the test hub and a SpectrumFrame
 * and reads the markers from getClashes(). In both, a case lists its markers in the exact order
 * expected, so the ranking is tested along with the positions.
 */
#include "SpectrumTestHub.h"

#include "layers/spectrum/logic/LayerSpectrumRenderer.h"
#include "layers/spectrum/logic/SpectrumColumns.h"

#include <gtest/gtest.h>

#include <vector>

namespace lumenoid
{
namespace
{
using Trace = LayerSpectrumRenderer::TraceSpectrum;
using Marker = LayerSpectrumRenderer::ClashMarker;

// Levels map -114..+6 dB onto 0..1, so level = (dB + 114) / 120 and -42 dB gives 72 / 120 = 0.6.
// The two constants sit on either side of the threshold, which counts -42 dB itself as loud.
constexpr float kAt42 = 72.0f / 120.0f;   // -42 dB
constexpr float kAt42p1 = 71.9f / 120.0f; // -42.1 dB

/** A visible trace whose live row holds `level` at the given columns and 0 elsewhere. */
Trace traceWith (std::vector<std::pair<int, float>> columns, bool visible = true, int row = 0)
{
    Trace t;
    t.visible = visible;
    for (auto [c, level] : columns)
        t.levels[row][c] = level;
    return t;
}

// Expected markers run from the loudest down, three at most: levels 0.6, 0.8, 0.9 and 0.7 leave
// columns 140, 100 and 180 and drop column 60. Loud columns 100 and 102 form one region across the
// quiet 101, marked at the louder 102, while 100 and 103 stay separate. A marker's level is the
// mean of the loud traces, so 0.9, 0.7 and 0.1 give 0.8.
struct ClashCase
{
    const char* name;
    std::vector<Trace> traces;
    std::vector<Marker> expected; // column and level; the frequency follows from the column
    friend void PrintTo (const ClashCase& c, std::ostream* os) { *os << c.name; }
};

// clang-format off
const ClashCase clashCases[] = {
    { "OneTraceAlone",               { traceWith ({ { 100, 0.9f } }) }, {} },
    { "SecondTraceHidden",           { traceWith ({ { 100, 0.9f } }), traceWith ({ { 100, 0.9f } }, false) }, {} },
    { "BothExactlyAtMinus42",        { traceWith ({ { 100, kAt42 } }), traceWith ({ { 100, kAt42 } }) }, { { 100, 0, kAt42 } } },
    { "OneAtMinus42Point1",          { traceWith ({ { 100, kAt42 } }), traceWith ({ { 100, kAt42p1 } }) }, {} },
    { "MeanOfTheLoudTracesOnly",     { traceWith ({ { 100, 0.9f } }), traceWith ({ { 100, 0.7f } }), traceWith ({ { 100, 0.1f } }) },
                                     { { 100, 0, 0.8f } } },
    { "TwoApartIsOneRegion",         { traceWith ({ { 100, 0.8f }, { 102, 0.9f } }), traceWith ({ { 100, 0.8f }, { 102, 0.9f } }) },
                                     { { 102, 0, 0.9f } } },
    { "ThreeApartIsTwoRegions",      { traceWith ({ { 100, 0.8f }, { 103, 0.9f } }), traceWith ({ { 100, 0.8f }, { 103, 0.9f } }) },
                                     { { 103, 0, 0.9f }, { 100, 0, 0.8f } } },
    { "TieKeepsTheEarlierColumn",    { traceWith ({ { 100, 0.7f }, { 101, 0.7f } }), traceWith ({ { 100, 0.7f }, { 101, 0.7f } }) },
                                     { { 100, 0, 0.7f } } },
    { "LoudestThreeOfFour",          { traceWith ({ { 60, 0.6f }, { 100, 0.8f }, { 140, 0.9f }, { 180, 0.7f } }),
                                       traceWith ({ { 60, 0.6f }, { 100, 0.8f }, { 140, 0.9f }, { 180, 0.7f } }) },
                                     { { 140, 0, 0.9f }, { 100, 0, 0.8f }, { 180, 0, 0.7f } } },
    { "FortyHertzIsBelowTheRange",   { traceWith ({ { 25, 0.9f } }), traceWith ({ { 25, 0.9f } }) }, {} },
    { "EighteenKilohertzIsAbove",    { traceWith ({ { 250, 0.9f } }), traceWith ({ { 250, 0.9f } }) }, {} },
    { "RangeEdgesAreIn",             { traceWith ({ { 34, 0.9f }, { 247, 0.8f } }), traceWith ({ { 34, 0.9f }, { 247, 0.8f } }) },
                                     { { 34, 0, 0.9f }, { 247, 0, 0.8f } } },
    { "RmsAndPeakRowsAreNotLookedAt",{ traceWith ({ { 100, 0.9f } }, true, 1), traceWith ({ { 100, 0.9f } }, true, 2) }, {} },
};
// clang-format on

class SpectrumClashes : public ::testing::TestWithParam<ClashCase>
{};

TEST_P (SpectrumClashes, MarksTheLoudestRegions)
{
    const auto& c = GetParam();
    std::vector<Marker> out { { 1, 2, 3 } }; // cleared first
    LayerSpectrumRenderer().detectClashes (c.traces, out);
    // Stops here on a count mismatch, since the loop indexes both vectors by the size of out.
    ASSERT_EQ (out.size(), c.expected.size());
    for (size_t i = 0; i < out.size(); ++i)
    {
        EXPECT_EQ (out[i].column, c.expected[i].column) << "marker " << i;
        EXPECT_FLOAT_EQ (out[i].level, c.expected[i].level) << "marker " << i;
        EXPECT_FLOAT_EQ (out[i].frequencyHz, (float) SpectrumColumns::centreHz (out[i].column)) << "marker " << i;
    }
}

INSTANTIATE_TEST_SUITE_P (Table, SpectrumClashes, ::testing::ValuesIn (clashCases),
                          [] (const auto& info) { return std::string (info.param.name); });

TEST (SpectrumClashRange, From50HzTo16kHz)
{
    // Column centres lie at 20 * 1000^((c + 0.5) / 256) Hz: column 33 is at about 49.4 Hz and 34
    // at 50.7, while 247 is at about 15.9 kHz and 248 at 16.3. The limits are the outermost
    // columns whose centres fall within 50 Hz to 16 kHz.
    EXPECT_EQ (LayerSpectrumRenderer::firstClashColumn(), 34);
    EXPECT_EQ (LayerSpectrumRenderer::lastClashColumn(), 247);
}

//==============================================================================
struct ToneClashCase
{
    const char* name;
    double hzA, hzB;
    // A level of 0 means that just the column is checked. For two 100 Hz tones the marker reads
    // 105.1 Hz, the centre of column 61, and 0.8396, about -13.2 dB, slightly under the 0.85 that
    // -12 dB maps to.
    std::vector<Marker> expected;
    friend void PrintTo (const ToneClashCase& c, std::ostream* os) { *os << c.name; }
};

// Two tracks playing sines at -12 dBFS, analysed until the live rows have settled.
// clang-format off
const ToneClashCase toneCases[] = {
    { "TwoAt100Hz",           100, 100,  { { 61, 105.1f, 0.8396f } } },
    { "SixtyAgainst100Hz",    60,  100,  { { 49, 0, 0 } } }, // through the window's leakage
    { "HundredAgainstOneKHz", 100, 1000, {} },
};
// clang-format on

class SpectrumToneClashes : public ::testing::TestWithParam<ToneClashCase>
{};

TEST_P (SpectrumToneClashes, AnalysedSines)
{
    const auto& c = GetParam();
    test::SpectrumTestHub hub;
    hub.addTone ({ c.hzA, -12, 48000 });
    hub.addTone ({ c.hzB, -12, 48000 });
    SpectrumFrame frame;
    test::runFrames (frame, hub.get(), test::viewOf(), 60);
    const auto& out = frame.getClashes();
    ASSERT_EQ (out.size(), c.expected.size());
    for (size_t i = 0; i < out.size(); ++i)
    {
        EXPECT_EQ (out[i].column, c.expected[i].column);
        if (c.expected[i].level > 0)
        {
            EXPECT_NEAR (out[i].frequencyHz, c.expected[i].frequencyHz, 0.05f);
            EXPECT_NEAR (out[i].level, c.expected[i].level, 0.0001f);
        }
    }
}

INSTANTIATE_TEST_SUITE_P (Table, SpectrumToneClashes, ::testing::ValuesIn (toneCases),
                          [] (const auto& info) { return std::string (info.param.name); });
} // namespace
} // namespace lumenoid
