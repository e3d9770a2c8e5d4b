// The goniometer engine on a clock the tests move, and the Vectorscope panel's layout, plot
// geometry and correlation readout.
#include "layers/common/logic/ArgbColour.h"
#include "layers/vectorscope/logic/VectPanelLayout.h"
#include "layers/vectorscope/logic/VectorscopeGoniometerEngine.h"
#include "logic/CubeTestSignals.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

namespace lumenoid
{
namespace
{
using test::StereoTone;

// 512 samples at 48 kHz hold exactly 8 periods of 750 Hz. Over whole periods a sine and its copy
// shifted by 90 degrees sum to zero when multiplied, which lets the tests expect a correlation of
// almost exactly 0.
StereoTone tone750 (float gainL, float gainR, double phaseR = 0)
{
    StereoTone t;
    t.hz = 750; // whole periods in 512 samples at 48 kHz
    t.gainL = gainL;
    t.gainR = gainR;
    t.phaseR = phaseR;
    t.samples = 512;
    return t;
}

struct CorrelationCase
{
    const char* name;
    StereoTone tone;
    // Both bounds are inclusive, so equal bounds demand an exact result.
    double low, high;
    friend void PrintTo (const CorrelationCase& c, std::ostream* os) { *os << c.name; }
};
// With one channel or both silent there is no energy to divide by, and the rows expect exactly 1
// for that. The other rows leave a small margin for rounding.
const CorrelationCase correlationCases[] = {
    { "Mono", tone750 (0.5f, 0.5f), 1.0 - 1e-9, 1.0 },
    { "InvertedRight", tone750 (0.5f, -0.5f), -1.0, -1.0 + 1e-9 },
    { "Quadrature", tone750 (0.5f, 0.5f, M_PI / 2), -1e-6, 1e-6 },
    { "LeftOnlyCountsAsOne", tone750 (0.5f, 0.0f), 1.0, 1.0 },
    { "SilenceCountsAsOne", tone750 (0.0f, 0.0f), 1.0, 1.0 },
};
class GonioCorrelation : public ::testing::TestWithParam<CorrelationCase>
{};

TEST_P (GonioCorrelation, OfTheBlock)
{
    const auto& c = GetParam();
    const auto b = test::toneBlock (c.tone);
    // The function works on raw samples, without the smoothing that the engine applies over time.
    const double r = stereoCorrelation (b.left.data(), b.right.data(), b.numSamples);
    EXPECT_GE (r, c.low);
    EXPECT_LE (r, c.high);
}
INSTANTIATE_TEST_SUITE_P (Table, GonioCorrelation, ::testing::ValuesIn (correlationCases), [] (const auto& info) { return std::string (info.param.name); });

// Channel values for one sample and the side of the centre where its point must appear. Screen y
// grows downward, so a dy of -1 means above the centre.
struct PositionCase
{
    const char* name;
    float left, right;
    float dx, dy; ///< sign of x - centre and y - centre (0: on the axis)
    friend void PrintTo (const PositionCase& c, std::ostream* os) { *os << c.name; }
};
// clang-format off
const PositionCase positionCases[] = {
    { "LeftOnlyUpperLeft",       1,  0, -1, -1 },
    { "RightOnlyUpperRight",     0,  1, +1, -1 },
    { "MonoStraightUp",          1,  1,  0, -1 },
    { "AntiPhasePlusSideLeft",   1, -1, -1,  0 },
    { "AntiPhaseMinusSideRight", -1, 1, +1,  0 },
};
// clang-format on
class GonioPosition : public ::testing::TestWithParam<PositionCase>
{};

TEST_P (GonioPosition, AgreesWithTheLabels)
{
    const auto& c = GetParam();
    float x, y;
    // 300 is the centre and 240 the radius of a picture 600 wide: 0.4 * 600 = 240.
    goniometerPosition (c.left, c.right, 300.0f, 240.0f, x, y);
    // Differences under 1e-4 count as on the axis, so rounding does not turn a 0 into a side.
    const auto sign = [] (float v) { return std::abs (v) < 1e-4f ? 0.0f : (v > 0 ? 1.0f : -1.0f); };
    EXPECT_EQ (sign (x - 300.0f), c.dx);
    EXPECT_EQ (sign (y - 300.0f), c.dy);
    // A full-scale single channel reaches the circle of radius 0.4 side.
    if (c.left == 0 || c.right == 0)
    {
        EXPECT_NEAR (std::hypot (x - 300.0f, y - 300.0f), 240.0f, 1e-3f);
    }
}
INSTANTIATE_TEST_SUITE_P (Table, GonioPosition, ::testing::ValuesIn (positionCases), [] (const auto& info) { return std::string (info.param.name); });

// An engine that reads its time from a clock the test moves by hand, so the smoothing gives the
// same values on each run. The engine's lambda holds a pointer to this object, which therefore
// must not be copied or moved.
struct EngineOnClock
{
    // Declared before the engine so that it exists when the engine is built and could read the
    // time.
    test::ManualClock clock;
    VectorscopeGoniometerEngine engine { [this] { return clock.now; } };

    // Moves the clock on by dt seconds and then ticks, so the engine sees dt as the time since its
    // last tick.
    void tick (const AudioDataSnapshot& mixed, int tracks, double dt)
    {
        clock.now += dt;
        engine.tick (mixed, tracks);
    }
};

TEST (VectorscopeGoniometer, FreshEngine)
{
    EngineOnClock e;
    EXPECT_EQ (e.engine.getCorrelation(), 1.0f);
    EXPECT_EQ (e.engine.getLevel(), 0.35f);
    // A side of 0 means that there is no trail picture yet.
    EXPECT_EQ (e.engine.getTrailSide(), 0);
    EXPECT_EQ (e.engine.getPalette().name, "phosphor");
    EXPECT_FLOAT_EQ (VectorscopeGoniometerEngine::trailAlphaMultiplier(), 0.84f);
}

TEST (VectorscopeGoniometer, SilenceDriftsTowardOneAndKeepsTheLevel)
{
    EngineOnClock e;
    // Two seconds are 12.5 time constants of 160 ms, so about 4 millionths of the distance from
    // the starting value 1 is left.
    e.tick (test::toneBlock (tone750 (0.5f, -0.5f)), 1, 2.0); // nearly -1 at once
    const float c0 = e.engine.getCorrelation(), level = e.engine.getLevel();
    EXPECT_LT (c0, -0.99f);
    e.tick ({}, 0, 0.016);
    // Silence pulls toward 1 at a twentieth of the normal step. With k = exp(-0.1), about 0.905,
    // the step is 0.095 * 0.05, about 0.0048 of the distance, so -1 moves to roughly -0.990.
    const float k = std::exp (-1000.0f * 0.016f / 160.0f);
    EXPECT_NEAR (e.engine.getCorrelation(), c0 + (1.0f - c0) * (1.0f - k) * 0.05f, 1e-6f);
    EXPECT_EQ (e.engine.getLevel(), level);
    EXPECT_EQ (e.engine.getDotCount(), 0);

    // A second engine is needed because the tick with signal above has already made a trail in the
    // first one.
    EngineOnClock quiet;
    quiet.tick ({}, 0, 0.016);
    EXPECT_EQ (quiet.engine.getTrailSide(), 0) << "silence makes no trail";
}

TEST (VectorscopeGoniometer, ALateTickMovesAllTheWay)
{
    auto block = test::toneBlock (tone750 (0.5f, 0.5f));
    // Set by hand so that the level's target is known whatever the tone's own level is.
    block.rmsL = block.rmsR = 0.1f; // level target 0.4
    EngineOnClock e;
    e.tick (block, 1, 2.0);
    EXPECT_FLOAT_EQ (e.engine.getLevel(), 0.4f);
    EXPECT_NEAR (e.engine.getCorrelation(), 1.0f, 1e-5f);

    // No time has passed, but the step is held to at least a millisecond. The level is already at
    // its target and has to stay there.
    e.tick (block, 1, 0.0); // within the same millisecond: dt = 0.001
    EXPECT_FLOAT_EQ (e.engine.getLevel(), 0.4f);
}

TEST (VectorscopeGoniometer, DotsGrowAndBrightenTowardTheNewest)
{
    EngineOnClock e;
    auto block = test::toneBlock (tone750 (0.5f, 0.25f));
    // Leaves the oldest and the newest point, which take the two ends of the size and brightness
    // ranges.
    block.numSamples = 2;
    e.tick (block, 1, 0.016);
    ASSERT_EQ (e.engine.getDotCount(), 2);
    EXPECT_EQ (e.engine.getDotSide(), 600) << "no trail yet";
    EXPECT_EQ (e.engine.getTrailSide(), 600) << "a tick with signal makes the trail";
    const auto* dots = e.engine.getDots();
    EXPECT_FLOAT_EQ (dots[0].diameter, 1.6f);
    EXPECT_FLOAT_EQ (dots[1].diameter, 4.8f);
    // The level is read after the tick, so its smoothing is included. A level of 0.35 would give b
    // = 0.8425 and an alpha of about 0.15 for the oldest dot.
    const float b = e.engine.getLevel() * 0.55f + 0.65f;
    EXPECT_EQ (dots[0].colour, argb::withAlpha (0xff6ee5a0, 0.18f * b));
    EXPECT_EQ (dots[1].colour, argb::withAlpha (0xff6ee5a0, 0.78f * b));
    float x, y;
    goniometerPosition (block.left[1], block.right[1], 300.0f, 240.0f, x, y);
    // A dot's x and y are the top left corner of its box, so half the diameter, 4.8 / 2 = 2.4, is
    // taken off the position.
    EXPECT_FLOAT_EQ (dots[1].x, x - 2.4f);
    EXPECT_FLOAT_EQ (dots[1].y, y - 2.4f);
}

TEST (VectorscopeGoniometer, AtMostFiveHundredTwelvePoints)
{
    EngineOnClock e;
    auto tone = tone750 (0.5f, 0.5f);
    tone.samples = 600;
    // Sets the side before the tick; the dots are then laid out for 508 and not for the default of
    // 600.
    e.engine.ensureTrailSide (508);
    e.tick (test::toneBlock (tone), 1, 0.016);
    EXPECT_EQ (e.engine.getPointCount(), 512);
    EXPECT_EQ (e.engine.getDotSide(), 508);
}

TEST (VectorscopeGoniometer, AntiPhaseTurnsTheDotsOnceTheSmoothedValueIsNegative)
{
    EngineOnClock e;
    const auto anti = test::toneBlock (tone750 (0.5f, -0.5f));
    e.tick (anti, 1, 0.016); // 1 -> 1 - 2 (1 - k) = 0.81: still the trace colour
    EXPECT_GT (e.engine.getCorrelation(), 0.0f);
    EXPECT_EQ (e.engine.getDots()[0].colour & 0xffffff, 0x6ee5a0u);
    // After n ticks the value is about 2 * exp(-0.1 n) - 1, which passes zero at the seventh.
    // These ten and the one above make eleven and leave it near -0.33.
    for (int i = 0; i < 10; ++i)
        e.tick (anti, 1, 0.016);
    EXPECT_LT (e.engine.getCorrelation(), 0.0f);
    EXPECT_EQ (e.engine.getDots()[0].colour & 0xffffff, 0xff5a55u);
}

TEST (VectorscopeGoniometer, AQuadratureToneJustBelowZeroReadsZeroInAmberWithTraceDots)
{
    // 90 degrees plus 0.003 rad: the measured correlation is cos (pi / 2 + 0.003), about -0.003.
    EngineOnClock e;
    // The long step makes the smoothed value practically equal to the measured one.
    e.tick (test::toneBlock (tone750 (0.5f, 0.5f, 1.5707963267948966 + 0.003)), 1, 2.0);
    ASSERT_LT (e.engine.getCorrelation(), 0.0f);
    // Below -0.005 the value would round to -0.01 and the case would no longer test what is shown
    // as zero.
    ASSERT_GT (e.engine.getCorrelation(), -0.005f);
    EXPECT_EQ (shownCorrelationHundredths (e.engine.getCorrelation()), 0);
    EXPECT_EQ (e.engine.getDots()[0].colour & 0xffffff, 0x6ee5a0u) << "dots follow the shown value";
    const auto r = VectReadout::forCorrelation (e.engine.getCorrelation(), e.engine.getPalette(), { 26, 552, 508, 88 });
    EXPECT_EQ (r.value, "+0.00");
    EXPECT_EQ (r.colour, 0xffffb547u);
}

TEST (VectorscopeGoniometer, TrailSide)
{
    VectorscopeGoniometerEngine engine;
    // True means that a new, empty picture was made. The side has a minimum of 64, so asking for
    // 10 gives 64 and asking for 64 afterwards changes nothing.
    EXPECT_TRUE (engine.ensureTrailSide (10));
    EXPECT_EQ (engine.getTrailSide(), 64);
    EXPECT_FALSE (engine.ensureTrailSide (64)) << "keeps the picture";
    EXPECT_TRUE (engine.ensureTrailSide (65));

    EXPECT_FALSE (engine.setPalette (0)) << "the same palette keeps the trail";
    EXPECT_EQ (engine.getTrailSide(), 65);
    // A different palette drops the trail, so the side goes back to 0 until one is asked for
    // again.
    EXPECT_TRUE (engine.setPalette (1));
    EXPECT_EQ (engine.getTrailSide(), 0);
    EXPECT_EQ (engine.getPalette().name, "ice");
}

//==============================================================================
struct VectorscopeLayoutCase
{
    // A panel size and where the square plot and the readout must go. At 560 x 200 the height
    // decides: 200 less 34 for the header, 10 for the gap and 88 for the readout leaves a plot of
    // 68, centred at x = (560 - 68) / 2 = 246.
    int width, height;
    // The readout has the plot's x and width and starts 10 below it. At 560 x 150 just 18 would be
    // left for the plot, so it keeps a minimum of 32 and is centred on that space, 34 + (18 - 32)
    // / 2 = 27, reaching up into the header.
    PanelRect plot, readout;
    friend void PrintTo (const VectorscopeLayoutCase& c, std::ostream* os) { *os << c.width << "x" << c.height; }
};
// clang-format off
const VectorscopeLayoutCase vectorscopeLayoutCases[] = {
    { 560, 640, { 26, 34, 508, 508 }, { 26, 552, 508, 88 } },
    { 420, 480, { 36, 34, 348, 348 }, { 36, 392, 348, 88 } },
    { 560, 200, { 246, 34, 68, 68 },  { 246, 112, 68, 88 } },
    {  50, 200, { 0, 34, 50, 50 },    { 0, 94, 50, 88 } },
    { 560, 150, { 264, 27, 32, 32 },  { 264, 69, 32, 88 } },
};
// clang-format on
class VectLayout : public ::testing::TestWithParam<VectorscopeLayoutCase>
{};

TEST_P (VectLayout, PlotAndReadout)
{
    const auto& c = GetParam();
    const auto l = VectPanelLayout::forPanel (c.width, c.height);
    EXPECT_EQ (l.plot, c.plot);
    EXPECT_EQ (l.readout, c.readout);
    EXPECT_EQ (l.swatchRow, (PanelRect { 0, 0, (float) c.width, 34 }));
}
// The size is the test's name, so two rows must not have the same size.
INSTANTIATE_TEST_SUITE_P (Table, VectLayout, ::testing::ValuesIn (vectorscopeLayoutCases),
                          [] (const auto& info) { return std::to_string (info.param.width) + "x" + std::to_string (info.param.height); });

TEST (VectPlotGeometry, DefaultPlot)
{
    const auto g = VectPlotGeometry::forPlot (508, 508);
    EXPECT_TRUE (g.isDrawn());
    // The radius is 0.4 of the side: 0.4 * 508 = 203.2, the same share that the engine's dots use.
    EXPECT_FLOAT_EQ (g.radius, 203.2f);
    EXPECT_EQ (g.cx, 254.0f);
    EXPECT_EQ (g.labelFontHeight, 12.0f);
    EXPECT_EQ (g.mid, (PanelRect { 246, 36, 16, 14 }));
    EXPECT_EQ (g.plusSide, (PanelRect { 16, 258, 28, 14 })) << "+S on the left";
    EXPECT_EQ (g.minusSide, (PanelRect { 463, 258, 28, 14 }));
    EXPECT_LT (g.left.x, g.cx) << "L upper left, where a left-only signal lands";
    EXPECT_GT (g.right.x, g.cx);
    EXPECT_EQ (g.trailX, 0.0f);

    const auto wide = VectPlotGeometry::forPlot (600, 400);
    // The trail is a square of the shorter side, 400, centred across the width: (600 - 400) / 2 =
    // 100.
    EXPECT_EQ (wide.trailX, 100.0f);
    EXPECT_EQ (wide.labelFontHeight, 11.2f);
    // A side under 32 is not drawn, which matches the smallest plot that the panel layout hands
    // out.
    EXPECT_FALSE (VectPlotGeometry::forPlot (31, 400).isDrawn());
}

// A correlation and the readout expected for it. Number, badge, colour and bar all follow the
// value rounded to hundredths, so they cannot contradict each other.
struct ReadoutCase
{
    const char* name;
    float correlation;
    const char* value;
    const char* badge;
    std::uint32_t colour;
    // The bar starts at the centre, x = 26 + 508 / 2 = 280, and grows right for positive values
    // and left for negative ones. 0.1949 is shown as 0.19 and fills 0.19 * 254 = 48.26; -0.0051 is
    // shown as -0.01 and fills 2.54 up to the centre.
    float fillX, fillWidth;
    friend void PrintTo (const ReadoutCase& c, std::ostream* os) { *os << c.name; }
};
// clang-format off
const ReadoutCase readoutCases[] = {
    { "One",            1.0f,    "+1.00", "mono-safe \xe2\x9c\x93",                          0xff6ee5a0, 280,      254 },
    { "PointTwoIsSafe", 0.2f,    "+0.20", "mono-safe \xe2\x9c\x93",                          0xff6ee5a0, 280,      50.8f },
    { "ZeroIsWatch",    0.0f,    "+0.00", "watch \xe2\x80\x94 narrowing",                    0xffffb547, 280,      0 },
    { "SlightlyBelow",  -0.01f,  "-0.01", "\xe2\x9a\xa0 PHASE \xe2\x80\x94 cancels in mono", 0xffff5a55, 277.46f,  2.54f },
    // The badge follows the number as shown: rounding noise around 0 reads +0.00 amber, never "-0.00" red.
    { "MinusNoiseIsZero",   -0.001f,  "+0.00", "watch \xe2\x80\x94 narrowing",                    0xffffb547, 280,      0 },
    { "JustAboveMinusHalf", -0.0049f, "+0.00", "watch \xe2\x80\x94 narrowing",                    0xffffb547, 280,      0 },
    { "PlusNoiseIsZero",    0.004f,   "+0.00", "watch \xe2\x80\x94 narrowing",                    0xffffb547, 280,      0 },
    { "RoundsToMinusOneHundredth", -0.0051f, "-0.01", "\xe2\x9a\xa0 PHASE \xe2\x80\x94 cancels in mono", 0xffff5a55, 277.46f, 2.54f },
    { "RoundsUpToSafe",     0.1951f,  "+0.20", "mono-safe \xe2\x9c\x93",                          0xff6ee5a0, 280,      50.8f },
    { "RoundsDownToWatch",  0.1949f,  "+0.19", "watch \xe2\x80\x94 narrowing",                    0xffffb547, 280,      48.26f },
    { "NotFiniteIsZero",    std::numeric_limits<float>::quiet_NaN(), "+0.00", "watch \xe2\x80\x94 narrowing", 0xffffb547, 280, 0 },
    { "MinusOne",       -1.0f,   "-1.00", "\xe2\x9a\xa0 PHASE \xe2\x80\x94 cancels in mono", 0xffff5a55, 26,       254 },
};
// clang-format on
class VectReadoutCases : public ::testing::TestWithParam<ReadoutCase>
{};

TEST_P (VectReadoutCases, TextsColourAndMeter)
{
    const auto& c = GetParam();
    const auto r = VectReadout::forCorrelation (c.correlation, VectPaletteCatalog::at (0), { 26, 552, 508, 88 });
    EXPECT_EQ (r.value, c.value);
    // The badge holds UTF-8 bytes, which JUCE decodes correctly only when told so; a plain char
    // pointer is taken as ASCII.
    EXPECT_EQ (r.badge, juce::String (juce::CharPointer_UTF8 (c.badge)));
    EXPECT_EQ (r.colour, c.colour);
    EXPECT_NEAR (r.fill.x, c.fillX, 1e-3f);
    EXPECT_NEAR (r.fill.width, c.fillWidth, 1e-3f);
}
INSTANTIATE_TEST_SUITE_P (Table, VectReadoutCases, ::testing::ValuesIn (readoutCases), [] (const auto& info) { return std::string (info.param.name); });

TEST (VectReadout, RowsOfTheEightyEightPixelArea)
{
    const auto r = VectReadout::forCorrelation (0.5f, VectPaletteCatalog::at (0), { 26, 552, 508, 88 });
    EXPECT_TRUE (r.drawn);
    EXPECT_EQ (r.header, (PanelRect { 26, 552, 508, 18 }));
    EXPECT_EQ (r.track, (PanelRect { 26, 571, 508, 6 }));
    // The centre mark sticks out 2 above and 2 below the track.
    EXPECT_EQ (r.centreMark, (PanelRect { 280, 569, 1, 10 }));
    EXPECT_EQ (r.leftMark, (PanelRect { 26, 571, 1, 6 }));
    // Placed right after the track's last pixel, at 26 + 508 = 534.
    EXPECT_EQ (r.rightMark, (PanelRect { 534, 571, 1, 6 }));
    EXPECT_EQ (r.scale, (PanelRect { 26, 582, 508, 12 }));
    EXPECT_EQ (r.badgeBox, (PanelRect { 26, 600, 508, 18 }));

    EXPECT_FALSE (VectReadout::forCorrelation (0.5f, VectPaletteCatalog::at (0), { 26, 552, 0, 88 }).drawn);
    // The header takes all 18 of this height, so the track gets none and its height stops at 0
    // instead of turning negative.
    const auto flat = VectReadout::forCorrelation (0.5f, VectPaletteCatalog::at (0), { 0, 0, 100, 18 });
    EXPECT_EQ (flat.track.height, 0.0f);
    EXPECT_EQ (flat.leftMark.width, 0.0f) << "no end marks without a track";
}

//==============================================================================
TEST (PanelHeader, BarDotAndTitle)
{
    const auto h = PanelHeaderLayout::forPanel (560, 640);
    EXPECT_EQ (h.bar, (PanelRect { 0, 0, 560, 34 }));
    // The dot is centred in the bar: (34 - 7) / 2 = 13.5, and 6.5 in a bar cut to 20.
    EXPECT_EQ (h.dot, (PanelRect { 14, 13.5f, 7, 7 }));
    EXPECT_EQ (h.title, (PanelRect { 28, 0, 412, 34 }));
    EXPECT_EQ (h.body, (PanelRect { 0, 34, 560, 606 }));
    // The title gives up 148 of the panel's width, 28 before it and 120 after it, and is held at 0
    // for panels narrower than that.
    EXPECT_EQ (PanelHeaderLayout::forPanel (148, 400).title.width, 0.0f);
    EXPECT_EQ (PanelHeaderLayout::forPanel (100, 400).title.width, 0.0f);
    EXPECT_EQ (PanelHeaderLayout::forPanel (300, 20).bar.height, 20.0f);
    EXPECT_EQ (PanelHeaderLayout::forPanel (300, 20).dot.y, 6.5f);
}

TEST (PanelHeader, SwatchesAtTheRightEnd)
{
    // Swatches are 14 wide with 7 between them, and the fifth ends flush with the right edge: 286
    // + 14 = 300.
    const float xs[] = { 202, 223, 244, 265, 286 };
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ (swatchBounds (300, 34, i), (PanelRect { xs[i], 10, 14, 14 }));
    // (33 - 14) / 2 is 9.5 and the half is dropped, which keeps swatches on whole pixels.
    EXPECT_EQ (swatchBounds (300, 33, 0).y, 9.0f) << "rounds toward zero";

    // The chosen swatch has full colour and an outline half a pixel outside the button.
    const auto on = SwatchLook::forButton (14, 14, 0xffa98cff, true);
    EXPECT_EQ (on.fill, (PanelRect { 1, 1, 12, 12 }));
    EXPECT_EQ (on.fillColour, 0xffa98cffu);
    EXPECT_TRUE (on.outlined);
    EXPECT_EQ (on.outline, (PanelRect { -0.5f, -0.5f, 15, 15 }));
    const auto off = SwatchLook::forButton (14, 14, 0xffa98cff, false);
    // An unchosen swatch keeps its colour at an alpha of 0x8c, 140 of 255 or about 55 percent.
    EXPECT_EQ (off.fillColour, 0x8ca98cffu);
    EXPECT_FALSE (off.outlined);
    // Taking 1 off each side of a button 1 wide would give -1, so the width is held at 0.
    EXPECT_EQ (SwatchLook::forButton (1, 1, 0, false).fill.width, 0.0f);
}

TEST (CubePanelLayout, HeaderAndViewport)
{
    // Below the 34 high header a panel of 620 x 654 leaves an exact square for the viewport.
    const auto l = CubePanelLayout::forPanel (620, 654);
    EXPECT_EQ (l.swatchRow, (PanelRect { 0, 0, 620, 34 }));
    EXPECT_EQ (l.viewport, (PanelRect { 0, 34, 620, 620 }));
}
} // namespace
} // namespace lumenoid
