/*
 * Pins the measurement strip's geometry to exact numbers: its height, the control a point hits,
 * the text columns, the phase meter and the way the header wraps when narrow. A width, a scenario
 * and a readout model go into layout functions, and the returned boxes and hits are compared as
 * integers. The tables feed parameterised tests, so a new case is a new row. The width sweep near
 * the end checks rules between boxes instead of single values.
 */
#include "layers/aggregator/logic/MeasurementStripLayout.h"

#include "TextCodePoints.h"

#include <gtest/gtest.h>

#include <string>

namespace lumenoid
{
namespace
{
using test::codePoints;
using Kind = StripHit::Kind;
constexpr int W = 900;

// Leaves kind at the model's default, which the table expects to give the hint height. The
// arguments decide whether lane chips show: frozen, not in lanes mode, and at least one lane.
MeasurementReadoutModel hintModel (bool frozen, bool lanesMode, int laneCount)
{
    MeasurementReadoutModel m;
    m.frozen = frozen;
    m.lanesMode = lanesMode;
    m.laneCount = laneCount;
    return m;
}

MeasurementReadoutModel kindModel (ReadoutKind k)
{
    MeasurementReadoutModel m;
    m.kind = k;
    return m;
}

//==============================================================================
struct HeightCase
{
    // Doubles as the gtest parameter name, so it must be unique in the table and hold only
    // letters, digits and underscores.
    const char* name;
    MeasurementReadoutModel model;
    int height;
    friend void PrintTo (const HeightCase& c, std::ostream* os) { *os << c.name; }
};

// clang-format off
const HeightCase heightCases[] = {
    { "HintLive",                  hintModel (false, false, 2), 118 },
    { "HintFrozenOverlayChips",    hintModel (true,  false, 2), 156 },
    { "HintFrozenOverlayOneLane",  hintModel (true,  false, 1), 156 },
    { "HintFrozenLanesNoChips",    hintModel (true,  true,  2), 118 },
    { "HintFrozenOverlayNoLanes",  hintModel (true,  false, 0), 118 },
    { "AlignResult",               kindModel (ReadoutKind::AlignResult), 164 },
    { "PhaseMeter",                kindModel (ReadoutKind::PhaseMeter),  164 },
};
// clang-format on

class StripHeight : public ::testing::TestWithParam<HeightCase>
{};

// Hints measure 118, and a visible row of lane chips adds 38 to make 156. One lane is enough for
// that row; lanes mode hides it even when frozen.
TEST_P (StripHeight, ByKindAndChips)
{
    EXPECT_EQ (measurementStripPreferredHeight (GetParam().model), GetParam().height);
}
INSTANTIATE_TEST_SUITE_P (Table, StripHeight, ::testing::ValuesIn (heightCases),
                          [] (const auto& info) { return std::string (info.param.name); });

//==============================================================================
MeasurementReadoutModel withCopy()
{
    auto m = kindModel (ReadoutKind::AlignResult);
    m.copyValue = "-5.00";
    m.hasMarks = true;
    return m;
}

// Slot -1 on the first lane shows that a chip is still hit when its lane has no slot. The hit
// carries the chip's index (0 or 1), not the slot.
MeasurementReadoutModel withChips()
{
    auto m = hintModel (true, false, 2);
    m.hasMarks = true;
    m.lanes[0].slot = -1;
    m.lanes[1].slot = 4;
    return m;
}

// A point and the control it should report. Many points sit on box edges: x 295 still hits the
// last tab and 296 misses, y 35 hits and 36 misses, so right and bottom edges are exclusive.
struct HitCase
{
    const char* name;
    // Scenario and model are independent inputs. Copy follows the model and is hit in Timing too,
    // whereas clear needs both marks and the Align scenario, and Phase has polarity buttons
    // instead of DAW chips.
    MeasurementScenario scenario;
    MeasurementReadoutModel model;
    int x, y;
    StripHit expected;
    friend void PrintTo (const HitCase& c, std::ostream* os) { *os << c.name; }
};

constexpr auto kTiming = MeasurementScenario::Timing;
constexpr auto kAlign = MeasurementScenario::Align;
constexpr auto kTune = MeasurementScenario::Tune;
constexpr auto kPhase = MeasurementScenario::Phase;

// clang-format off
const HitCase hitCases[] = {
    { "FirstTabTopLeft",            kAlign,  {},          12,  8,   { Kind::Tab, 0 } },
    { "GapBetweenTabs",             kAlign,  {},          80,  20,  {} },
    { "LastTabBottomRight",         kAlign,  {},          295, 35,  { Kind::Tab, 3 } },
    { "RightOfTheLastTab",          kAlign,  {},          296, 35,  {} },
    { "BelowTheTabs",               kAlign,  {},          100, 36,  {} },
    { "CurrentTabStillActs",        kPhase,  {},          250, 20,  { Kind::Tab, 3 } },
    { "DawChipsDeadInPhase",        kPhase,  {},          W - 200, 20, {} },
    { "AbletonInTiming",            kTiming, {},          W - 200, 20, { Kind::DawChip, 0 } },
    { "FLChipInTune",               kTune,   {},          W - 13, 10, { Kind::DawChip, 3 } },
    { "ChipGapIsNoChip",            kTiming, {},          W - 191, 20, {} },
    { "DawChipLiveBandEndsAt33",    kTiming, {},          W - 200, 34, {} },
    { "PolarityA",                  kPhase,  {},          W - 160, 10, { Kind::FlipLane, 0 } },
    { "PolarityB",                  kPhase,  {},          W - 13,  33, { Kind::FlipLane, 1 } },
    { "CopyInAlign",                kAlign,  withCopy(),  W - 88,  128, { Kind::Copy, -1 } },
    { "CopyInAnyScenario",          kTiming, withCopy(),  W - 17,  151, { Kind::Copy, -1 } },
    { "NoCopyValueFallsThrough",    kAlign,  kindModel (ReadoutKind::AlignResult), W - 88, 128, {} },
    { "ClearWithMarks",             kAlign,  withCopy(),  W - 100, 86,  { Kind::ClearMarks, -1 } },
    { "ClearOnlyInAlign",           kTiming, withCopy(),  W - 100, 86,  {} },
    { "NoClearWithoutMarks",        kAlign,  kindModel (ReadoutKind::AlignResult), W - 100, 86, {} },
    { "SnapInAlign",                kAlign,  {},          W - 390, 10, { Kind::SnapToggle, -1 } },
    { "SnapDeadInTiming",           kTiming, {},          W - 390, 10, {} },
    { "LaneChipWithoutSlotStillHit", kAlign, withChips(), 16,  62,  { Kind::LaneChip, 0 } },
    { "SecondLaneChip",             kAlign,  withChips(), 98,  83,  { Kind::LaneChip, 1 } },
    { "NoThirdChip",                kAlign,  withChips(), 180, 70,  {} },
    { "ChipsOnlyWhenShown",         kAlign,  hintModel (true, true, 2), 98, 70, {} },
    { "DragEndingAboveTheStrip",    kAlign,  withCopy(),  20,  -5,  {} },
};
// clang-format on

class StripHitTest : public ::testing::TestWithParam<HitCase>
{};

TEST_P (StripHitTest, FirstControlHit)
{
    const auto& c = GetParam();
    const auto h = hitTestMeasurementStrip (c.x, c.y, W, c.scenario, c.model);
    EXPECT_EQ ((int) h.kind, (int) c.expected.kind);
    EXPECT_EQ (h.index, c.expected.index);
}
INSTANTIATE_TEST_SUITE_P (Table, StripHitTest, ::testing::ValuesIn (hitCases),
                          [] (const auto& info) { return std::string (info.param.name); });

//==============================================================================
struct HeaderHintCase
{
    const char* name;
    int width;
    MeasurementScenario scenario;
    // Expected width of the hint box, with 0 for no hint. Phase leaves 517 - 308 - 168 = 41, and
    // one point less gives none instead of a cut text. Align keeps 398 free on the right, so its
    // limit is 747.
    int hintWidth;
    friend void PrintTo (const HeaderHintCase& c, std::ostream* os) { *os << c.name; }
};

// clang-format off
const HeaderHintCase headerHintCases[] = {
    { "PhaseAt517Is41",     517,  kPhase,  41 },
    { "PhaseAt516HasNone",  516,  kPhase,  0 },
    { "AlignAt747Is41",     747,  kAlign,  41 },
    { "AlignAt746HasNone",  746,  kAlign,  0 },
    { "TimingNever",        2000, kTiming, 0 },
    { "TuneNever",          2000, kTune,   0 },
};
// clang-format on

class StripHeaderHint : public ::testing::TestWithParam<HeaderHintCase>
{};

TEST_P (StripHeaderHint, NeedsRoom)
{
    const auto& c = GetParam();
    const auto box = MeasurementStripLayout::headerHint (c.width, c.scenario);
    EXPECT_EQ (box.w, c.hintWidth);
    EXPECT_EQ (box.x, 308);
    EXPECT_EQ (box.h, 44);
}
INSTANTIATE_TEST_SUITE_P (Table, StripHeaderHint, ::testing::ValuesIn (headerHintCases),
                          [] (const auto& info) { return std::string (info.param.name); });

//==============================================================================
struct ColumnsCase
{
    const char* name;
    int width;
    MeasurementReadoutModel model;
    // The value box is 32 narrower than its column, and the detail gets what the column and the
    // buttons' reserve leave over, neither going below 0. At width 300 with marks: 150, then 150 -
    // 32 = 118, then 300 - 150 - 124 = 26.
    int valueColumn, valueBox, detail;
    friend void PrintTo (const ColumnsCase& c, std::ostream* os) { *os << c.name; }
};

// Isolates the narrower reserve of 98 for the copy button alone. With marks the reserve is 124
// whether or not a copy value is there, so the two reserves don't add up.
MeasurementReadoutModel copyOnly()
{
    auto m = withCopy();
    m.hasMarks = false;
    return m;
}

// clang-format off
const ColumnsCase columnsCases[] = {
    { "W300",                 300, withCopy(),  150, 118, 26 },
    { "W120",                 120, withCopy(),  120, 88,  0 },
    { "MarksReserve124",      900, withCopy(),  300, 268, 476 },
    { "CopyReserves98",       900, copyOnly(),  300, 268, 502 },
    { "NeitherReserves20",    900, kindModel (ReadoutKind::AlignResult), 300, 268, 580 },
    { "MarksWithoutCopy124",  900, [] { auto m = kindModel (ReadoutKind::AlignResult); m.hasMarks = true; return m; }(), 300, 268, 476 },
    { "Narrowest",            0,   withCopy(),  0,   0,   0 },
};
// clang-format on

class AlignResultLayout : public ::testing::TestWithParam<ColumnsCase>
{};

TEST_P (AlignResultLayout, Columns)
{
    const auto& c = GetParam();
    const auto r = alignResultColumns (c.width, c.model);
    EXPECT_EQ (r.valueColumn, c.valueColumn);
    EXPECT_EQ (r.valueBoxWidth, c.valueBox);
    EXPECT_EQ (r.detailWidth, c.detail);
}
INSTANTIATE_TEST_SUITE_P (Table, AlignResultLayout, ::testing::ValuesIn (columnsCases),
                          [] (const auto& info) { return std::string (info.param.name); });

//==============================================================================
struct MeterCase
{
    const char* name;
    int width;
    float correlation;
    // Meter and fill are widths, needleX is a position. The fill maps -1..1 onto the track and
    // rounds: 0.4 gives 0.7 * 164 = 114.8, so 115. The needle is 2 wide and starts one point
    // before the value's place on the track, which centres it there.
    int meter, fill, needleX;
    // ARGB colour chosen by the correlation. Both limits belong to the lower band: exactly 0.4 is
    // amber and 0.41 green, exactly -0.1 is red and -0.09 amber.
    std::uint32_t band;
    friend void PrintTo (const MeterCase& c, std::ostream* os) { *os << c.name; }
};

// clang-format off
const MeterCase meterCases[] = {
    { "MinusOneNoFillNeedleAtV7",  300, -1.0f,  164, 0,   127,       0xffff5a55 },
    { "PlusOneFillsTheTrack",      300, 1.0f,   164, 164, 127 + 164, 0xff6ee5a0 },
    { "ZeroFillsHalf",             300, 0.0f,   164, 82,  127 + 82,  0xffffb547 },
    { "AtPoint4IsAmber",           300, 0.4f,   164, 115, 127 + 115, 0xffffb547 },
    { "AbovePoint4IsGreen",        300, 0.41f,  164, 116, 127 + 116, 0xff6ee5a0 },
    { "AtMinusPoint1IsRed",        300, -0.1f,  164, 74,  127 + 74,  0xffff5a55 },
    { "AboveMinusPoint1IsAmber",   300, -0.09f, 164, 75,  127 + 75,  0xffffb547 },
    { "NarrowStripHasNoTrack",     100, 1.0f,   0,   0,   107,       0xff6ee5a0 },
};
// clang-format on

class PhaseMeterLayout : public ::testing::TestWithParam<MeterCase>
{};

// At width 100 the track collapses to 0, yet needle and colour are still computed, so the needle's
// position alone does not show that there is a track.
TEST_P (PhaseMeterLayout, FillNeedleAndBand)
{
    const auto& c = GetParam();
    const auto g = phaseMeterGeometry (c.width, c.correlation);
    EXPECT_EQ (g.track.w, c.meter);
    EXPECT_EQ (g.fill.w, c.fill);
    EXPECT_EQ (g.needle.x, c.needleX);
    EXPECT_EQ (g.bandColour, c.band);
}
INSTANTIATE_TEST_SUITE_P (Table, PhaseMeterLayout, ::testing::ValuesIn (meterCases),
                          [] (const auto& info) { return std::string (info.param.name); });

TEST (PhaseMeterLayout, BoxesAtW300)
{
    const auto g = phaseMeterGeometry (300, 0.0f);
    EXPECT_EQ (g.valueWidth, 120);
    EXPECT_EQ (g.valueBoxWidth, 88);
    // The track starts 8 after the 120-wide value area and ends 8 before the right edge: 300 - 128
    // - 8 = 164. The tick marks zero correlation at half the track, 82, and the needle reaches 2
    // beyond the track above and below.
    EXPECT_EQ (g.track, (PtRect { 128, 68, 164, 14 }));
    EXPECT_EQ (g.tick, (PtRect { 128 + 82, 68, 1, 14 }));
    EXPECT_EQ (g.needle, (PtRect { 127 + 82, 66, 2, 18 }));
}

TEST (StripCopyButton, CopiedReadsInTheAccentGreen)
{
    EXPECT_STREQ (copyButtonLook (true).label, "copied");
    EXPECT_EQ (copyButtonLook (true).colour, 0xff6ee5a0u);
    EXPECT_STREQ (copyButtonLook (false).label, "copy");
    EXPECT_EQ (copyButtonLook (false).colour, 0x8ccdeedeu);
}
//==============================================================================
TEST (StripTexts, BuiltFromUtf8)
{
    // Compared by code point because a wrong decoding still yields a string: U+00B7 is the two
    // bytes C2 B7 in UTF-8, and reading them one by one would give two characters where one is
    // expected.
    EXPECT_EQ (codePoints (stripHeaderHintText (kPhase, false)), U"kick + bass overlaid \u00b7 flip \u2205 to reinforce");
    EXPECT_EQ (codePoints (stripHeaderHintText (kAlign, true)), U"click to place markers \u00b7 drag handles to adjust");
    EXPECT_EQ (codePoints (stripHeaderHintText (kAlign, false)), U"freeze to place measurement marks");
    EXPECT_TRUE (stripHeaderHintText (kTiming, true).isEmpty());
    EXPECT_TRUE (stripHeaderHintText (kTune, false).isEmpty());
    EXPECT_EQ (codePoints (flipButtonLabel ({ 5, "Inv", true })), U"\u2205 Inv");
    EXPECT_EQ (codePoints (laneChipLabel ({ 3, "Kick", 0xff000000, true })), U"Kick \u2713");
    EXPECT_EQ (codePoints (laneChipLabel ({ 3, "Kick", 0xff000000, false })), U"Kick");
    EXPECT_EQ (codePoints (snapToggleLabel()), U"\u2299 snap low-end");
}

TEST (StripStaticModel, TimingAndTuneNeedOnlyTheScenario)
{
    // The strip's fixed TIMING and TUNE readouts are the engine's records for the bare scenario.
    for (auto scenario : { kTiming, kTune })
    {
        ScenarioReadoutInput in;
        in.scenario = scenario;
        const auto m = buildScenarioReadout (in);
        EXPECT_EQ (m.kind, ReadoutKind::Hint);
        EXPECT_FALSE (m.frozen);
        EXPECT_EQ (measurementStripPreferredHeight (m), 118);
    }
}
} // namespace
} // namespace lumenoid

namespace lumenoid
{
namespace
{
//==============================================================================
// The strip is the window's width less the 260-point sidebar: 520 (the minimum) is 260 here.
TEST (StripHeaderLayout, NothingOverlapsAtAnyWidthAndTheTabsStay)
{
    // Tries 1341 widths in four scenarios, because a wrapping mistake may exist at a single width
    // only. The ASSERTs end the test at the first bad layout, which keeps the log from filling
    // with repeats.
    for (int w = 260; w <= 1600; ++w)
        for (int sc = 0; sc < 4; ++sc)
        {
            const auto h = MeasurementStripLayout::header (w, (MeasurementScenario) sc);
            const auto boxes = h.shownBoxes();
            SCOPED_TRACE ("W " + std::to_string (w) + ", scenario " + std::to_string (sc));
            for (const auto& t : h.tabs)
                ASSERT_GE (t.w, 44) << "a tab too narrow for its label";
            for (const auto& l : h.tabLabels)
                ASSERT_GE (l.w, 42);
            for (size_t i = 0; i < boxes.size(); ++i)
            {
                const auto& a = boxes[i];
                ASSERT_GE (a.x, 0);
                ASSERT_LE (a.x + a.w, w);
                ASSERT_GE (a.y, 0);
                ASSERT_LE (a.y + a.h, h.height);
                for (size_t j = i + 1; j < boxes.size(); ++j)
                {
                    const auto& b = boxes[j];
                    // Two boxes are apart when one ends at or before the other's start on either
                    // axis. The <= lets neighbours touch, in line with the exclusive right and
                    // bottom edges of the hit test.
                    const bool apart = a.x + a.w <= b.x || b.x + b.w <= a.x || a.y + a.h <= b.y || b.y + b.h <= a.y;
                    ASSERT_TRUE (apart) << "boxes " << i << " and " << j << " at x " << a.x << " and " << b.x;
                }
            }
            // Each scenario keeps its own controls wherever the header has room for them.
            if (sc == (int) MeasurementScenario::Phase)
                EXPECT_GT (h.flips[1].w, 0);
            else if (sc == (int) MeasurementScenario::Align)
                EXPECT_GT (h.snap.w, 0);
            else
                EXPECT_GT (h.dawChips[3].w, 0);
            // A second row adds 34 to the 44-point header, and bodyShift hands that same 34 to the
            // body: 78 - 44. On one row it is 0.
            EXPECT_EQ (h.height, h.twoRows ? 78 : 44);
            EXPECT_EQ (h.bodyShift, h.height - 44);
        }
}

struct HeaderCase
{
    const char* name;
    // Strip width. The row names give the window width, which is 260 more, so 698 appears as 958.
    int W;
    MeasurementScenario scenario;
    // Wrapping can bring the Align hint back: at 698 the buttons on the single row leave no room
    // for it, at 697 they move down and free the first row. At 260 Align keeps snap but gives up
    // the DAW chips.
    bool twoRows, hint, snap, dawChips;
    friend void PrintTo (const HeaderCase& c, std::ostream* os) { *os << c.name; }
};

// clang-format off
const HeaderCase headerCases[] = {
    { "AlignAt958OneRow",      698, kAlign,  false, false, true,  true },
    { "AlignAt957TwoRows",     697, kAlign,  true,  true,  true,  true },
    { "AlignAt946TwoRows",     686, kAlign,  true,  true,  true,  true },
    { "AlignAt840TwoRows",     580, kAlign,  true,  true,  true,  true },
    { "AlignAtTheMinimum",     260, kAlign,  true,  false, true,  false },
    { "TimingAt852OneRow",     592, kTiming, false, false, false, true },
    { "TimingAt840TwoRows",    580, kTiming, true,  false, false, true },
    { "TuneAtTheMinimum",      260, kTune,   true,  false, false, true },
    { "PhaseAt840OneRow",      580, kPhase,  false, true,  false, false },
    { "PhaseAt727TwoRows",     467, kPhase,  true,  true,  false, false },
    { "PhaseAtTheMinimum",     260, kPhase,  true,  false, false, false },
};
// clang-format on

class StripHeaderRows : public ::testing::TestWithParam<HeaderCase>
{};

TEST_P (StripHeaderRows, ControlsMoveDownOrHide)
{
    const auto& c = GetParam();
    const auto h = MeasurementStripLayout::header (c.W, c.scenario);
    EXPECT_EQ (h.twoRows, c.twoRows);
    EXPECT_EQ (h.hint.w > 0, c.hint);
    EXPECT_EQ (h.snap.w > 0, c.snap);
    EXPECT_EQ (h.dawChips[0].w > 0, c.dawChips);
    if (! c.twoRows)
    {
        // One row: the boxes the wide strip has always had.
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ (h.tabs[(size_t) i], MeasurementStripLayout::tab (i));
        if (c.dawChips)
        {
            EXPECT_EQ (h.dawChips[3], MeasurementStripLayout::dawChip (c.W, 3));
        }
    }
}
INSTANTIATE_TEST_SUITE_P (Table, StripHeaderRows, ::testing::ValuesIn (headerCases),
                          [] (const auto& info) { return std::string (info.param.name); });

TEST (StripHeaderLayout, TheSecondRowMovesTheBodyAndItsControlsDown)
{
    auto m = kindModel (ReadoutKind::AlignResult);
    m.copyValue = "-5.00";
    m.hasMarks = true;
    EXPECT_EQ (measurementStripPreferredHeight (m, 900, kAlign), 164);
    // At 580 the Align header wraps and adds its 34 to the model's own 164. Timing at 600 still
    // fits on one row, since it wraps at a smaller width than Align.
    EXPECT_EQ (measurementStripPreferredHeight (m, 580, kAlign), 164 + 34);
    EXPECT_EQ (measurementStripPreferredHeight (m, 600, kTiming), 164);

    const auto h = MeasurementStripLayout::header (580, kAlign);
    // Body buttons keep their offset from the right edge and move down by 34, so copy goes from y
    // 128 to 162 and clear from 86 to 120. Header controls are looked up in the layout, because
    // their place depends on the wrap.
    EXPECT_EQ (hitTestMeasurementStrip (580 - 88, 128 + 34, 580, kAlign, m), (StripHit { Kind::Copy, -1 }));
    EXPECT_EQ (hitTestMeasurementStrip (580 - 100, 86 + 34, 580, kAlign, m), (StripHit { Kind::ClearMarks, -1 }));
    EXPECT_EQ (hitTestMeasurementStrip (h.snap.x + 1, h.snap.y + 1, 580, kAlign, m), (StripHit { Kind::SnapToggle, -1 }));
    EXPECT_EQ (hitTestMeasurementStrip (h.dawChips[3].x + 1, h.dawChips[3].y + 1, 580, kAlign, m), (StripHit { Kind::DawChip, 3 }));
    EXPECT_EQ (hitTestMeasurementStrip (h.tabs[3].x + 1, 20, 580, kAlign, m), (StripHit { Kind::Tab, 3 }));
}
} // namespace
} // namespace lumenoid
