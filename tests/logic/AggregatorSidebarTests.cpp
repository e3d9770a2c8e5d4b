// The sidebar's arithmetic without a display: layout at several heights, the bars cycle, the
// pick hint, the track row's layout and meter, the gain wheel, the name commit and the header
// texts.
#include "layers/aggregator/logic/SidebarLayout.h"

#include <gtest/gtest.h>

#include <cmath>

#include <string>

namespace lumenoid
{
// gtest finds this through the argument's namespace, so it stands in lumenoid and not in the
// unnamed namespace below. A failed comparison then prints the four numbers instead of raw bytes.
void PrintTo (const PtRect& r, std::ostream* os)
{
    *os << "(" << r.x << ", " << r.y << ", " << r.w << ", " << r.h << ")";
}

namespace
{
//==============================================================================
struct SidebarCase
{
    // Also becomes the test's name, H720 for 720, so each row needs a height of its own.
    int height;
    // The table fills these by position, so a change of order here must be matched in every row.
    PtRect segment, sum, freeze, bars, strip, list, gate;
};

// clang-format off
const SidebarCase sidebarCases[] = {
    // The usual window: everything in place, the list fills what is left.
    { 720, { 8, 46, 244, 28 }, { 8, 78, 244, 24 }, { 8, 106, 122, 24 }, { 134, 106, 118, 24 },
           { 0, 148, 260, 20 }, { 8, 170, 244, 506 }, { 8, 682, 244, 36 } },
    // At 214 the list has shrunk to nothing; below that the Gate button goes, then the strip.
    { 214, { 8, 46, 244, 28 }, { 8, 78, 244, 24 }, { 8, 106, 122, 24 }, { 134, 106, 118, 24 },
           { 0, 148, 260, 20 }, { 8, 170, 244, 0 }, { 8, 176, 244, 36 } },
    { 209, { 8, 46, 244, 28 }, { 8, 78, 244, 24 }, { 8, 106, 122, 24 }, { 134, 106, 118, 24 },
           { 0, 148, 260, 20 }, { 8, 170, 244, 0 }, { 8, 172, 244, 35 } },
    { 167, { 8, 46, 244, 28 }, { 8, 78, 244, 24 }, { 8, 106, 122, 24 }, { 134, 106, 118, 24 },
           { 0, 148, 260, 19 }, { 8, 167, 244, 0 }, { 8, 169, 244, 0 } },
    // The header keeps its layout down to 148.
    { 148, { 8, 46, 244, 28 }, { 8, 78, 244, 24 }, { 8, 106, 122, 24 }, { 134, 106, 118, 24 },
           { 0, 148, 260, 0 }, { 8, 148, 244, 0 }, { 8, 150, 244, 0 } },
};
// clang-format on

class SidebarLayoutAt : public ::testing::TestWithParam<SidebarCase>
{};

// The width is fixed at 260, which leaves 244 between margins of 8. Down to 148 nothing moves; the
// strip, list and Gate button share what lies below. At 720 the list ends at 676 and the button
// runs from 682 to 718. At 209 the button still leaves 2 below itself, and so shrinks from 36 to
// 35.
TEST_P (SidebarLayoutAt, PlacesEveryControl)
{
    const auto& c = GetParam();
    const auto l = SidebarLayout::compute (260, c.height);
    EXPECT_EQ (l.segment, c.segment);
    EXPECT_EQ (l.sum, c.sum);
    EXPECT_EQ (l.freeze, c.freeze);
    EXPECT_EQ (l.bars, c.bars);
    EXPECT_EQ (l.pickStrip, c.strip);
    EXPECT_EQ (l.list, c.list);
    EXPECT_EQ (l.gate, c.gate);
}

INSTANTIATE_TEST_SUITE_P (Heights, SidebarLayoutAt, ::testing::ValuesIn (sidebarCases),
                          [] (const auto& info) { return "H" + std::to_string (info.param.height); });

TEST (SidebarLayout, DrawnLabels)
{
    // The two labels fill the space above the first control: the title ends at 24, the view label
    // runs from 30 to 44, and the segment starts at 46.
    EXPECT_EQ (SidebarLayout::title (260, 720), (PtRect { 8, 2, 244, 22 }));
    EXPECT_EQ (SidebarLayout::viewLabel (260, 720), (PtRect { 8, 30, 244, 14 }));
}

TEST (SidebarLayout, OddWidthHalvesTheButtonRowAsIntegers)
{
    // inner 245: FREEZE takes 122, the gap 4, bars the remaining 119.
    const auto l = SidebarLayout::compute (261, 720);
    EXPECT_EQ (l.freeze, (PtRect { 8, 106, 122, 24 }));
    // The odd unit goes to the bars button, 119 here against 118 at width 260, so its right edge
    // at 253 stays 8 from the border.
    EXPECT_EQ (l.bars, (PtRect { 134, 106, 119, 24 }));
}

TEST (SidebarBars, CyclesAndNames)
{
    int bars = 1;
    std::string texts = barsButtonText (bars);
    // Four presses go once round the cycle and show the return to 1; joining the labels checks
    // order and wording in one comparison.
    for (int press = 0; press < 4; ++press)
    {
        bars = nextBarsCount (bars);
        texts += "|" + barsButtonText (bars);
    }
    EXPECT_EQ (texts, "1 BAR|2 BARS|4 BARS|8 BARS|1 BAR");
}

TEST (SidebarPickHint, FromTheSlotsFound)
{
    // -1 stands for a side with no slot. The hint depends on how many sides are missing, not on
    // which one.
    EXPECT_EQ (pickStripHint (-1, -1), "PICK 2");
    EXPECT_EQ (pickStripHint (3, -1), "PICK 1 MORE");
    EXPECT_EQ (pickStripHint (-1, 4), "PICK 1 MORE");
    EXPECT_EQ (pickStripHint (3, 4), "A \xe2\x86\x94 B");
}

//==============================================================================
TEST (SidebarRowLayout, NormalRowAt244)
{
    // Seen from the right, polarity ends at 235, the eye at 209, gain at 184 and the meter at 142;
    // the name has 24 to 102. In a row 34 high, the 24-high buttons start at 5 and the 26-high
    // fields at 4, which centres both.
    const auto l = SidebarRowLayout::compute (244, 34, false);
    EXPECT_EQ (l.dotColumn, 16);
    EXPECT_EQ (l.name, (PtRect { 24, 4, 78, 26 }));
    EXPECT_EQ (l.meter, (PtRect { 108, 4, 34, 26 }));
    EXPECT_EQ (l.gain, (PtRect { 146, 4, 38, 26 }));
    EXPECT_EQ (l.eye, (PtRect { 185, 5, 24, 24 }));
    EXPECT_EQ (l.polarity, (PtRect { 211, 5, 24, 24 }));
    EXPECT_TRUE (l.badge.isEmpty());
}

TEST (SidebarRowLayout, PickRowAt244)
{
    // The badge ends at 209, where the eye ends in a normal row, and the name doubles to 156
    // because gain and meter are empty. Polarity keeps its place in both modes.
    const auto l = SidebarRowLayout::compute (244, 34, true);
    EXPECT_EQ (l.badge, (PtRect { 181, 9, 28, 16 }));
    EXPECT_EQ (l.name, (PtRect { 24, 4, 156, 26 }));
    EXPECT_EQ (l.polarity, (PtRect { 211, 5, 24, 24 }));
    EXPECT_TRUE (l.eye.isEmpty());
    EXPECT_TRUE (l.gain.isEmpty());
    EXPECT_TRUE (l.meter.isEmpty());
}

TEST (SidebarRowLayout, TinyRowNeverGoesNegative)
{
    // The two buttons and their gap alone span 50, more than any of these widths, so plain
    // subtraction would give negative sizes.
    for (int w : { 0, 10, 20, 40 })
    {
        const auto l = SidebarRowLayout::compute (w, 34, false);
        for (const auto& r : { l.polarity, l.eye, l.gain, l.meter, l.name })
            EXPECT_GE (r.w, 0) << "width " << w;
    }
}

//==============================================================================
TEST (SidebarRowMeter, PositionOnTheDbScale)
{
    EXPECT_FLOAT_EQ (rowMeterPosition (1.0f, 0.2f), 1.0f);
    // 0.0625 is about -24.1 dB; on a 48 dB scale that is (48 - 24.1) / 48 = 0.498, within the
    // tolerance.
    EXPECT_NEAR (rowMeterPosition (0.0625f, 0.0f), 0.5f, 0.002f);
    EXPECT_EQ (rowMeterPosition (1.0e-5f, 1.0e-5f), 0.0f);
    // Silence has no finite level in dB, yet the result must be exactly 0.
    EXPECT_EQ (rowMeterPosition (0.0f, 0.0f), 0.0f);
    EXPECT_FLOAT_EQ (rowMeterPosition (4.0f, 0.0f), 1.0f);
}

TEST (SidebarRowMeter, HoldFallsFirstOnThe42ndTickThenByPointTwoDb)
{
    RowMeterBallistics m;
    m.tick (0.8f);
    EXPECT_FLOAT_EQ (m.peakHold, 0.8f);

    int firstFall = 0;
    float before = m.peakHold;
    // The loop ends at the first drop, so firstFall stays 0 if the hold never falls within 50
    // ticks.
    for (int tick = 1; tick <= 50 && firstFall == 0; ++tick)
    {
        m.tick (0.0f);
        if (m.peakHold < before)
            firstFall = tick;
    }
    EXPECT_EQ (firstFall, 42);
    // Positions 0 to 1 span 48 dB, so a drop times 48 is in dB; 0.2 dB is about 0.0042 of the
    // scale.
    EXPECT_NEAR ((before - m.peakHold) * 48.0f, 0.2f, 1.0e-5f);

    before = m.peakHold;
    // Once falling, the hold drops again on the very next tick, with no second wait.
    m.tick (0.0f);
    EXPECT_NEAR ((before - m.peakHold) * 48.0f, 0.2f, 1.0e-5f);
}

TEST (SidebarRowMeter, RisesAtOnceAndFallsSmoothly)
{
    RowMeterBallistics m;
    m.tick (0.6f);
    EXPECT_FLOAT_EQ (m.level, 0.6f);
    m.tick (0.0f);
    // One silent tick keeps 70% of the level, so 0.6 becomes 0.42.
    EXPECT_FLOAT_EQ (m.level, 0.6f * 0.7f);
}

//==============================================================================
TEST (SidebarRowGain, WheelStepsAndUnity)
{
    // From 1.2 a step down to 0.95 would cross unity: it stops at exactly 1.
    const float dyTo095 = std::log (0.95f / 1.2f) / 1.4f;
    // A step multiplies the gain by exp(1.4 x dy), so this dy of about -0.167 would land on 0.95
    // without the stop. The comparison is exact because the stop must give 1 itself, not a value
    // near it.
    EXPECT_EQ (wheelGainStep (1.2f, dyTo095), 1.0f);
    // From unity every step moves away from it.
    EXPECT_GT (wheelGainStep (1.0f, 0.1f), 1.0f);
    // A stop that also caught steps starting at unity would trap the gain there; this one gives
    // about 0.87.
    EXPECT_LT (wheelGainStep (1.0f, -0.1f), 1.0f);
    // One X11 wheel notch (50/256) multiplies by exp(1.4 x 0.1953).
    EXPECT_NEAR (wheelGainStep (1.0f, 50.0f / 256.0f), 1.3145f, 1.0e-4f);
    // Clamped where the hub clamps.
    EXPECT_EQ (wheelGainStep (0.3f, -1.0f), 0.25f);
    // Unclamped, this would be 15 x exp(1.4), about 60.8, and the step above about 0.07.
    EXPECT_EQ (wheelGainStep (15.0f, 1.0f), 16.0f);
}

TEST (SidebarRowGain, TextAndColourChoice)
{
    // The literal is split because a hex escape takes in every hex digit that follows, so the 1
    // would become part of it.
    EXPECT_EQ (gainText (1.0f), "\xc3\x97"
                                "1.00");
    EXPECT_EQ (gainText (12.5f), "\xc3\x97"
                                 "12.5");
    EXPECT_FALSE (gainIsAccented (1.0f));
    // Gains this close to 1 count as unity, so the accent does not need an exact match to stay
    // off.
    EXPECT_FALSE (gainIsAccented (1.005f));
    EXPECT_TRUE (gainIsAccented (12.5f));
}

//==============================================================================
struct NameCase
{
    // Passed unchanged to gtest as the test's name, so it must be unique and hold no spaces or
    // punctuation.
    const char* name;
    std::string typed, committed;
};

// 32 characters of two bytes each. It must stay above nameCases, which copies it during start-up
// in order of declaration.
const std::string e32 = [] { std::string s; for (int i = 0; i < 32; ++i) s += "\xc3\xa9"; return s; }();

// clang-format off
const NameCase nameCases[] = {
    { "Trimmed",            "  Kick  ",                                      "Kick" },
    { "FortyKeepsThirtyTwo", "0123456789012345678901234567890123456789",     "01234567890123456789012345678901" },
    { "BlanksGiveNothing",  "   \t ",                                        "" },
    { "ThirtyTwoAccents",   e32 + "xyz",                                     e32 },
};
// clang-format on

class SidebarNameCommit : public ::testing::TestWithParam<NameCase>
{};

TEST_P (SidebarNameCommit, TrimsAndCutsByCharacter)
{
    // The accents case tells characters from bytes: a cut at 32 bytes would keep only 16 of them.
    EXPECT_EQ (committedRowName (GetParam().typed), GetParam().committed);
}

INSTANTIATE_TEST_SUITE_P (Names, SidebarNameCommit, ::testing::ValuesIn (nameCases),
                          [] (const auto& info) { return std::string (info.param.name); });

//==============================================================================
TEST (ScopeHeaderTexts, BeforeTheFirstFrameTheSpanReads20)
{
    const auto t = ScopeHeaderTexts::make (false, false, 120.0, 4.0, true, false, false, 0, 0);
    EXPECT_EQ (t.title, "oscilloscope \xc2\xb7 overlay \xc2\xb7 20ms");
    EXPECT_EQ (t.status, "0 / 0 visible \xc2\xb7 live");
    EXPECT_FALSE (t.showSumChip);

    // A tempo of 0 gives no length for a beat, so the span falls back to 20 even with the first
    // flag set.
    EXPECT_EQ (ScopeHeaderTexts::make (true, false, 0.0, 4.0, true, false, false, 0, 0).title,
               "oscilloscope \xc2\xb7 overlay \xc2\xb7 20ms");
}

TEST (ScopeHeaderTexts, SpanCountsAndChip)
{
    auto t = ScopeHeaderTexts::make (true, false, 120.0, 4.0, true, false, true, 2, 1);
    // At 120 BPM a beat lasts 500 ms, so 4 beats give 2000 and the 2.5 further down give 1250.
    EXPECT_EQ (t.title, "oscilloscope \xc2\xb7 overlay \xc2\xb7 2000ms");
    // The total is passed before the visible count, but the text shows the visible count first.
    EXPECT_EQ (t.status, "1 / 2 visible \xc2\xb7 live");
    EXPECT_TRUE (t.showSumChip);

    // Lanes: never a chip, even with SUM on.
    t = ScopeHeaderTexts::make (true, true, 120.0, 2.5, true, true, true, 3, 3);
    EXPECT_EQ (t.title, "oscilloscope \xc2\xb7 lanes \xc2\xb7 1250ms");
    EXPECT_EQ (t.status, "3 / 3 visible \xc2\xb7 frozen");
    EXPECT_FALSE (t.showSumChip);

    // Without a sidebar there is neither a lanes title nor a chip.
    t = ScopeHeaderTexts::make (true, false, 120.0, 4.0, false, true, true, 1, 1);
    // Lanes and SUM are both on in the arguments; having no sidebar overrides them.
    EXPECT_EQ (t.title, "oscilloscope \xc2\xb7 overlay \xc2\xb7 2000ms");
    EXPECT_FALSE (t.showSumChip);
}
} // namespace
} // namespace lumenoid
