/*
 * Checks the builder that turns a frozen trace snapshot and a map of markers into a decoration,
 * and the painter that turns a decoration into an ordered list of draw items. No display is
 * needed, because the painter returns plain data and text widths come from a callback. Builder
 * tests start from snapshotOf, timebase and the shared names map; most painter tests start from
 * decorOf, which fills a decoration by hand so that painter faults do not hide behind the builder.
 * Many painter tests address items by index, so the drawing order is part of what they fix. The
 * last tests run builder and painter together for zoomed and panned views.
 */
#include "layers/aggregator/logic/AlignScopeDecor.h"

#include "TextCodePoints.h"

#include "AlignMarkerFixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>

namespace lumenoid
{
namespace
{
using namespace lumenoid::testing;

using test::codePoints;
using test::fromCodePoints;
using Item = AlignDecorItem;

// Trace i gets slot 10 + i, so a slot number can never be mistaken for a lane index. The default
// of 48,001 samples spans 48,000 steps, so a mark at 0.25 lies on sample 12,000.
AlignTraceSnapshot snapshotOf (int traces, int visibleSamples = 48001)
{
    AlignTraceSnapshot s;
    s.valid = true;
    s.traceCount = traces;
    s.visibleSamples = visibleSamples;
    // The second colour has an alpha of 0x80 on purpose: a builder that let alpha into the
    // channels would fail OneMarkedTraceHasNoBracket.
    const std::uint32_t colours[] = { 0xff3366ff, 0x80ff8000, 0xff00ff00 };
    for (int i = 0; i < traces; ++i)
    {
        s.slots[(size_t) i] = 10 + i;
        s.colours[(size_t) i] = colours[i % 3];
    }
    return s;
}

ScopeTimebaseView timebase (bool frozen, int mode = 1)
{
    ScopeTimebaseView tb;
    tb.frozen = frozen;
    tb.mode = mode;
    return tb;
}

// Not const: a later test adds slots 20 and 21 here, and they stay for the rest of the run. Slot
// 12 is empty so that the fallback label can be tested.
std::map<int, juce::String> names { { 10, "Kick In" }, { 11, "Bass" }, { 12, "" } };

// The count check comes first because operator[] on a missing key would insert an empty entry into
// the shared map.
juce::String nameOf (int slot)
{
    return names.count (slot) != 0 ? names[slot] : juce::String();
}

// The hover fraction is fixed at 0.25, a value the live-scope test looks for in the result.
AlignScopeDecor build (const AlignTraceSnapshot& s, const ScopeTimebaseView& tb, const AlignMarkerMap& markers)
{
    return buildAlignScopeDecor (s, tb, markers, nameOf, 0.25f);
}

//==============================================================================
TEST (AlignDecorBuilder, LiveScopeHasNoDecorationEvenWithMarkers)
{
    const auto d = build (snapshotOf (2), timebase (false), { { 10, markAt (0.5f) } });
    EXPECT_FALSE (d.valid);
    EXPECT_TRUE (d.markers.empty());
    EXPECT_FALSE (d.showBracket);
    // The hover fraction is carried through even when the decoration is not valid, so it must be
    // set before the builder gives up.
    EXPECT_FLOAT_EQ (d.hoverFraction, 0.25f);
    // The width callback is left empty here, so the painter has to return before it measures any
    // text.
    EXPECT_TRUE (paintAlignScopeDecor (d, { 12, 46, 812, 446 }, 1, 2, {}).empty());
}

// Two separate reasons to give up: a valid snapshot with zero traces, and an invalid snapshot that
// still lists two.
TEST (AlignDecorBuilder, NoTracesNoDecoration)
{
    EXPECT_FALSE (build (snapshotOf (0), timebase (true), {}).valid);
    auto s = snapshotOf (2);
    s.valid = false;
    EXPECT_FALSE (build (s, timebase (true), {}).valid);
}

TEST (AlignDecorBuilder, OneMarkedTraceHasNoBracket)
{
    // The mark of slot 10 has false as its third argument and yields no marker. Slot 11 is
    // therefore the only one left: its ordinal is 1 although its trace is the second, and one
    // marker is not enough for an offset.
    const auto d = build (snapshotOf (2), timebase (true, 0), { { 11, markAt (0.6f, true) }, { 10, markAt (0.2f, false, false) } });
    ASSERT_TRUE (d.valid);
    EXPECT_EQ (d.mode, 0);
    EXPECT_EQ (d.laneCount, 2);
    EXPECT_EQ (d.pick.status, 1);
    EXPECT_FALSE (d.showBracket);
    ASSERT_EQ (d.lanes.size(), 2u);
    EXPECT_EQ (d.lanes[1].slot, 11);
    EXPECT_EQ (d.lanes[1].lane, 1);
    // The colour's alpha is ignored; the channels are bytes / 255.
    EXPECT_FLOAT_EQ (d.lanes[1].red, 1.0f);
    // From 0x80ff8000 the channels are ff, 80 and 00, and 0x80 is 128.
    EXPECT_FLOAT_EQ (d.lanes[1].green, 128.0f / 255.0f);
    EXPECT_FLOAT_EQ (d.lanes[1].blue, 0.0f);
    ASSERT_EQ (d.markers.size(), 1u);
    EXPECT_EQ (d.markers[0].slot, 11);
    EXPECT_EQ (d.markers[0].lane, 1);
    EXPECT_EQ (d.markers[0].ordinal, 1);
    EXPECT_TRUE (d.markers[0].snapped);
    EXPECT_FLOAT_EQ (d.markers[0].position, 0.6f);
    EXPECT_STREQ (d.markers[0].name, "Bass");
}

TEST (AlignDecorBuilder, MarkersInTraceOrderWithOrdinals)
{
    // The marks are listed with slot 12 first, but the result follows the traces. Ordinals count
    // markers and not traces: slot 12 is the third trace and the second marker, because slot 11
    // has no mark.
    const auto d = build (snapshotOf (3), timebase (true), { { 12, markAt (0.1f) }, { 10, markAt (0.9f) } });
    ASSERT_EQ (d.markers.size(), 2u);
    EXPECT_EQ (d.markers[0].slot, 10);
    EXPECT_EQ (d.markers[0].ordinal, 1);
    // "Kick In" is cut to its first word, as no other label here begins with it.
    EXPECT_STREQ (d.markers[0].name, "Kick");
    EXPECT_EQ (d.markers[1].slot, 12);
    EXPECT_EQ (d.markers[1].ordinal, 2);
    EXPECT_STREQ (d.markers[1].name, "Track"); // an empty hub name
    EXPECT_EQ (d.pick.status, 2);
    EXPECT_TRUE (d.showBracket);
}

//==============================================================================
struct LabelCase
{
    // The name also ends up in the test's name, where GoogleTest takes only ASCII letters, digits
    // and underscores.
    const char* name;
    // Both texts are zero-terminated code points, so the table does not depend on the encoding of
    // the source file.
    const char32_t* hubName;
    const char32_t* label;
    // GoogleTest finds this by the argument's type and prints the name instead of the raw bytes of
    // the struct.
    friend void PrintTo (const LabelCase& c, std::ostream* os) { *os << c.name; }
};

// clang-format off
const LabelCase labelCases[] = {
    { "NonAsciiUnchanged",          U"B\u00e4ss Gr\u00f6\u00dfe",  U"B\u00e4ss" },
    { "LongFirstWordCutTo31Bytes",  U"Abcdefghijklmnopqrstuvwxyz0123456789 drum", U"Abcdefghijklmnopqrstuvwxyz01234" },
    { "ElevenFourByteCharsLabel7",  U"\U0001f941\U0001f941\U0001f941\U0001f941\U0001f941\U0001f941\U0001f941\U0001f941\U0001f941\U0001f941\U0001f941",
                                    U"\U0001f941\U0001f941\U0001f941\U0001f941\U0001f941\U0001f941\U0001f941" },
    { "CutDropsASplitTwoByteChar",  U"aaaaaaaaaaaaaaaaaaaaaaaaaaaaaa\u00e9 x", U"aaaaaaaaaaaaaaaaaaaaaaaaaaaaaa" },
    { "BlankNameIsTrack",           U"   ",                     U"Track" },
};
// clang-format on

class AlignMarkerLabel : public ::testing::TestWithParam<LabelCase>
{};

// The limit counts bytes of UTF-8, not characters, and a cut must not leave half a character.
// Eleven four-byte characters take 44 bytes; seven fit in 28 and an eighth would need 32. Thirty
// letters and a two-byte character take 32, so the whole last character goes and 30 bytes remain.
TEST_P (AlignMarkerLabel, ShortNameInAtMost31Bytes)
{
    const auto hub = fromCodePoints (GetParam().hubName);
    const auto d = buildAlignScopeDecor (
        snapshotOf (1), timebase (true), { { 10, markAt (0.5f) } },
        [&] (int) { return hub; }, 0.0f);
    ASSERT_EQ (d.markers.size(), 1u);
    EXPECT_LE (std::strlen (d.markers[0].name), 31u);
    // Decoding the bytes again and comparing code points would also show a character that was
    // split by the cut.
    EXPECT_EQ (codePoints (juce::String::fromUTF8 (d.markers[0].name)), GetParam().label);
}
INSTANTIATE_TEST_SUITE_P (Table, AlignMarkerLabel, ::testing::ValuesIn (labelCases),
                          [] (const auto& info) { return std::string (info.param.name); });

//==============================================================================
/** A decoration made by hand: markers on the given lanes and positions, offset between the first two. */
AlignScopeDecor decorOf (std::vector<std::pair<int, float>> marks, std::uint8_t status = 2, double offsetMs = 1.25)
{
    AlignScopeDecor d;
    d.valid = true;
    d.laneCount = 2;
    d.lanes.push_back ({ 10, 0, 1.0f, 0.5f, 0.0f });
    // The channels -0.5 and 2.0 lie outside 0 to 1 on purpose, for the test of colour clamping.
    d.lanes.push_back ({ 11, 1, -0.5f, 2.0f, 0.2f });
    int ordinal = 1;
    for (const auto& [lane, position] : marks)
    {
        AlignMarkerVisual v;
        v.slot = 10 + lane;
        v.lane = lane;
        v.position = position;
        v.ordinal = ordinal++;
        // Only lane 0 gets a name. Markers on other lanes stay unnamed, which makes the painter
        // write their ordinal instead.
        std::strcpy (v.name, lane == 0 ? "Kick" : "");
        d.markers.push_back (v);
    }
    d.pick.status = status;
    // The first two marks are taken as earlier and later in the order given, without sorting, so
    // callers must list the earlier one first.
    d.pick.earlierPosition = marks.empty() ? 0.0f : marks.front().second;
    d.pick.laterPosition = marks.size() < 2 ? 0.0f : marks[1].second;
    d.pick.offsetMs = offsetMs;
    // Status 2 is a measured offset and 3 is a pair that lines up; both show the bracket. Any
    // other status leaves it out, even with two markers present.
    d.showBracket = status == 2 || status == 3;
    return d;
}

// With this plot a position p is drawn at x = 12 + 800 * p, and two lanes are 200 high each with
// their boundary at y = 246.
const AlignDecorPlot kPlot { 12, 46, 812, 446 }; // 800 by 400

// Six pixels for each character keeps the expected boxes independent of installed fonts: "Kick" is
// 24 wide.
float labelWidth (const juce::String& s)
{
    return 6.0f * (float) s.length();
}

// Keeps the order of the items, which the bracket test needs to tell marker lines, glow and
// bracket apart by index.
std::vector<Item> itemsOf (Item::Kind kind, const std::vector<Item>& items)
{
    std::vector<Item> out;
    for (const auto& i : items)
        if (i.kind == kind)
            out.push_back (i);
    return out;
}

// Fixes all seven items of a snapped marker in drawing order: line, outer disc, inner disc, label
// box, box outline, name and the snapped note. Later items cover earlier ones, so swapping the two
// discs would hide the coloured one.
TEST (AlignDecorPaint, OneMarkerInLanes)
{
    auto d = decorOf ({ { 0, 0.5f } }, 1);
    d.markers[0].snapped = true;
    const auto items = paintAlignScopeDecor (d, kPlot, 1, 2, labelWidth);
    // Lane 0 of two: rows 46..246, centre 146; x = 12 + 0.5 * 800.
    ASSERT_EQ (items.size(), 7u);
    EXPECT_EQ (items[0].kind, Item::Kind::Line);
    EXPECT_FLOAT_EQ (items[0].x, 412);
    // The line stops 4 short of both ends of its row: 46 + 4 = 50 and 246 - 4 = 242.
    EXPECT_FLOAT_EQ (items[0].y, 50);
    EXPECT_FLOAT_EQ (items[0].y2, 242);
    EXPECT_FLOAT_EQ (items[0].thickness, 2);
    // Alpha 0xf2 over lane 0's colour (1, 0.5, 0); 0.5 * 255 = 127.5 becomes 128, which is 0x80.
    EXPECT_EQ (items[0].colour, 0xf2ff8000u);
    EXPECT_EQ (items[1].kind, Item::Kind::FillEllipse);
    // The outer disc is 18 wide and centred on (412, 146), so its corner is 412 - 9 and 146 - 9.
    EXPECT_FLOAT_EQ (items[1].x, 403);
    EXPECT_FLOAT_EQ (items[1].y, 137);
    EXPECT_FLOAT_EQ (items[1].w, 18);
    EXPECT_EQ (items[1].colour, 0xf0ffffffu);
    EXPECT_FLOAT_EQ (items[2].w, 13);
    EXPECT_EQ (items[2].colour, 0xfaff8000u);
    EXPECT_EQ (items[3].kind, Item::Kind::FillRoundedRect);
    // The label box starts 14 to the right of the line and is centred on the row: 146 - 14 / 2 =
    // 139.
    EXPECT_FLOAT_EQ (items[3].x, 426);
    EXPECT_FLOAT_EQ (items[3].y, 139);
    // 24 for the text "Kick" plus 10 of padding.
    EXPECT_FLOAT_EQ (items[3].w, 24 + 10);
    EXPECT_FLOAT_EQ (items[3].h, 14);
    EXPECT_EQ (items[3].colour, 0xe004080au);
    EXPECT_EQ (items[4].kind, Item::Kind::StrokeRoundedRect);
    EXPECT_EQ (items[4].colour, 0x8cff8000u);
    EXPECT_EQ (items[5].kind, Item::Kind::Text);
    EXPECT_EQ (items[5].text, "Kick");
    EXPECT_TRUE (items[5].bold);
    EXPECT_FLOAT_EQ (items[5].fontHeight, 9);
    EXPECT_EQ (items[5].colour, 0xf0ffffffu);
    EXPECT_EQ (codePoints (items[6].text), U"\u2299 snapped");
    // The note starts 9 to the right of the line, and its top is 18 above the row's lower end: 246
    // - 18 = 228.
    EXPECT_FLOAT_EQ (items[6].x, 421);
    EXPECT_FLOAT_EQ (items[6].y, 228);
    EXPECT_FLOAT_EQ (items[6].w, 72);
    EXPECT_FLOAT_EQ (items[6].h, 12);
    EXPECT_EQ (items[6].colour, 0xffffb547u);
    EXPECT_EQ (items[6].justify, Item::Justify::CentredLeft);
    EXPECT_FALSE (items[6].bold);
}

TEST (AlignDecorPaint, ColoursClampedAndUnnamedMarkersNumbered)
{
    const auto items = paintAlignScopeDecor (decorOf ({ { 1, 0.0f } }, 1), kPlot, 1, 2, labelWidth);
    // Lane 1's colour (-0.5, 2.0, 0.2) draws as (0, 255, 51).
    EXPECT_EQ (items[0].colour, 0xf200ff33u);
    // Lane 1's marker has no name, so its ordinal is written.
    EXPECT_EQ (items[5].text, "1");
    // Position 0 sits on the plot's left edge.
    EXPECT_FLOAT_EQ (items[0].x, 12);
}

// The colour is looked up by slot and not by lane: the marker is still on lane 0, but slot 99 is
// in no lane entry, so it falls back to white with the line's usual alpha.
TEST (AlignDecorPaint, MarkerOfAnUnknownSlotIsWhite)
{
    auto d = decorOf ({ { 0, 1.0f } }, 1);
    d.markers[0].slot = 99;
    const auto items = paintAlignScopeDecor (d, kPlot, 1, 2, labelWidth);
    EXPECT_EQ (items[0].colour, 0xf2ffffffu);
    EXPECT_FLOAT_EQ (items[0].x, 812); // position 1 sits on the right edge
}

struct RowCase
{
    const char* name;
    // Mode and lane count are those handed to the painter as published by the scope. The
    // decoration has a lane count of its own, which decorOf sets to 2.
    int mode, laneCount, markerLane;
    float top, bottom;
    friend void PrintTo (const RowCase& c, std::ostream* os) { *os << c.name; }
};

// clang-format off
const RowCase rowCases[] = {
    { "LanesSecondOfTwo",        1, 2, 1, 246, 446 },
    { "LanesFirstOfFour",        1, 4, 0, 46,  146 },
    { "OverlaySpansThePlot",     0, 2, 1, 46,  446 },
    { "LaneBeyondThePublished",  1, 2, 2, 46,  446 },
    { "NoPublishedLanesUseOwn",  1, 0, 1, 246, 446 },
};
// clang-format on

class AlignMarkerRow : public ::testing::TestWithParam<RowCase>
{};

// In mode 1 the plot's height is shared by the published lanes: four lanes are 100 high each, so
// the first runs from 46 to 146. A lane index beyond the published count gets the whole plot, as
// does mode 0. With a published count of 0 the decoration's own 2 lanes apply, which puts lane 1
// at 246 to 446.
TEST_P (AlignMarkerRow, LineSpansItsRow)
{
    const auto& c = GetParam();
    const auto items = paintAlignScopeDecor (decorOf ({ { c.markerLane, 0.5f } }, 1), kPlot, c.mode, c.laneCount, labelWidth);
    ASSERT_FALSE (items.empty());
    EXPECT_FLOAT_EQ (items[0].y, c.top + 4);
    EXPECT_FLOAT_EQ (items[0].y2, c.bottom - 4);
}
INSTANTIATE_TEST_SUITE_P (Table, AlignMarkerRow, ::testing::ValuesIn (rowCases),
                          [] (const auto& info) { return std::string (info.param.name); });

//==============================================================================
struct BracketCase
{
    const char* name;
    // In mode 1 with exactly two lanes the bar lies on their boundary, 246. In the other modes and
    // counts of the table it lies at 72% of the height: 46 + 0.72 * 400 = 334.
    int mode, laneCount;
    float earlier, later;
    AlignDecorPlot plot;
    std::uint8_t status;
    // The sign is dropped in the label: -1.25 and 1.25 both read 1.25 ms.
    double offsetMs;
    // The label is 92 wide, centred between the markers and 28 above the bar: (212 + 612) / 2 - 46
    // = 366 and 246 - 28 = 218. It is then pushed inside the plot, so at the right edge it starts
    // at 812 - 92 = 720. If the plot is narrower than the label, the left edge wins; if 28 above
    // the bar is over the top, as with 51 - 28 = 23, the top, 46, wins.
    float barY, labelX, labelY;
    const char32_t* text;
    friend void PrintTo (const BracketCase& c, std::ostream* os) { *os << c.name; }
};

// clang-format off
const BracketCase bracketCases[] = {
    { "TwoLanesBarOnTheBoundary",  1, 2, 0.25f, 0.75f, kPlot, 2, 1.25,  246, 366, 218, U"\u0394 1.25 ms" },
    { "OverlayBarAt72Pct",         0, 2, 0.25f, 0.75f, kPlot, 2, -1.25, 334, 366, 306, U"\u0394 1.25 ms" },
    { "ThreeLanesBarAt72Pct",      1, 3, 0.25f, 0.75f, kPlot, 2, 1.25,  334, 366, 306, U"\u0394 1.25 ms" },
    { "LinedUp",                   1, 2, 0.5f,  0.5f,  kPlot, 3, 0,     246, 366, 218, U"\u0394 < 0.1 ms" },
    { "LabelPushedInsideRight",    1, 2, 0.99f, 1.0f,  kPlot, 2, 0.2,   246, 720, 218, U"\u0394 0.20 ms" },
    { "LabelPushedInsideLeft",     1, 2, 0.0f,  0.01f, kPlot, 2, 0.2,   246, 12,  218, U"\u0394 0.20 ms" },
    { "ShortPlotLabelAtItsTop",    1, 2, 0.25f, 0.75f, { 12, 46, 812, 56 }, 2, 1.0, 51, 366, 46, U"\u0394 1.00 ms" },
    { "NarrowPlotLabelAtLeftEdge", 0, 2, 0.0f,  1.0f,  { 12, 46, 62, 446 }, 2, 1.0, 334, 12, 306, U"\u0394 1.00 ms" },
};
// clang-format on

class AlignBracket : public ::testing::TestWithParam<BracketCase>
{};

// Lines are picked by their place among the line items and the label by its distance from the end,
// so the bracket must be painted after both markers and its label last of all.
TEST_P (AlignBracket, BarAndLabel)
{
    const auto& c = GetParam();
    auto d = decorOf ({ { 0, c.earlier }, { 1, c.later } }, c.status, c.offsetMs);
    const auto items = paintAlignScopeDecor (d, c.plot, c.mode, c.laneCount, labelWidth);
    const auto lines = itemsOf (Item::Kind::Line, items);
    // Two marker lines, then the glow (three segments, 4 wide) and the bracket (three, 2 wide).
    ASSERT_EQ (lines.size(), 8u);
    const float xA = c.plot.left + c.earlier * c.plot.width(), xB = c.plot.left + c.later * c.plot.width();
    for (size_t i = 2; i < 8; ++i)
    {
        EXPECT_FLOAT_EQ (lines[i].thickness, i < 5 ? 4.0f : 2.0f);
        EXPECT_EQ (lines[i].colour, i < 5 ? 0x47ffe27au : 0xffffe27au);
    }
    // The segments run leg, bar, leg: a leg at the earlier marker starting 9 above the bar, the
    // bar itself, then a leg at the later marker.
    EXPECT_FLOAT_EQ (lines[2].x, xA);
    EXPECT_FLOAT_EQ (lines[2].y, c.barY - 9);
    EXPECT_FLOAT_EQ (lines[3].y, c.barY);
    EXPECT_FLOAT_EQ (lines[3].x2, xB);
    EXPECT_FLOAT_EQ (lines[4].x, xB);

    // The last three items are the label's box, its outline and its text.
    const auto& label = items[items.size() - 3];
    EXPECT_EQ (label.kind, Item::Kind::FillRoundedRect);
    EXPECT_EQ (label.colour, 0xd904080au);
    EXPECT_FLOAT_EQ (label.x, c.labelX);
    EXPECT_FLOAT_EQ (label.y, c.labelY);
    EXPECT_FLOAT_EQ (label.w, 92);
    EXPECT_FLOAT_EQ (label.h, 16);
    EXPECT_EQ (items[items.size() - 2].colour, 0x73ffe27au);
    const auto& text = items.back();
    EXPECT_EQ (codePoints (text.text), c.text);
    EXPECT_EQ (text.colour, 0xffffe27au);
    EXPECT_FLOAT_EQ (text.fontHeight, 11);
    EXPECT_TRUE (text.bold);
}
INSTANTIATE_TEST_SUITE_P (Table, AlignBracket, ::testing::ValuesIn (bracketCases),
                          [] (const auto& info) { return std::string (info.param.name); });

// Two markers are drawn, but status 1 means no pair was measured, so their two lines are the only
// ones.
TEST (AlignDecorPaint, NoBracketWithoutAMeasuredPair)
{
    const auto items = paintAlignScopeDecor (decorOf ({ { 0, 0.2f }, { 1, 0.4f } }, 1), kPlot, 1, 2, labelWidth);
    EXPECT_EQ (itemsOf (Item::Kind::Line, items).size(), 2u);
}

// While the published plot is valid, the size passed in is ignored: 1000 by 1000 still gives the
// plot laid out for 824 by 456. Without it, fixed insets of 12 left and right, 46 on top and 10
// below apply to the size: 300 - 12 = 288 and 200 - 10 = 190.
TEST (AlignDecorPlot, PublishedPlotOrFixedInsets)
{
    ScopeTimebaseView tb;
    fillScopePlotLayout (tb, 824, 456);
    const auto p = alignDecorPlot (tb, 1000, 1000);
    EXPECT_FLOAT_EQ (p.left, 12);
    EXPECT_FLOAT_EQ (p.bottom, 446);
    tb.plotValid = false;
    const auto q = alignDecorPlot (tb, 300, 200);
    EXPECT_FLOAT_EQ (q.left, 12);
    EXPECT_FLOAT_EQ (q.top, 46);
    EXPECT_FLOAT_EQ (q.right, 288);
    EXPECT_FLOAT_EQ (q.bottom, 190);
}
} // namespace
} // namespace lumenoid

namespace lumenoid
{
namespace
{
TEST (AlignDecorBuilder, MarkersMoveWithTheTraceAndLeaveTheView)
{
    // Marks at samples 12,000 and 36,000; the view zooms to 24,001 samples from sample 6,000.
    auto s = snapshotOf (2);
    const AlignMarkerMap markers { { 10, markAt (0.25f) }, { 11, markAt (0.75f) } };
    s.visibleSamples = 24001;
    s.startSample = 6000.0;
    auto d = build (s, timebase (true), markers);
    ASSERT_EQ (d.markers.size(), 2u);
    EXPECT_FLOAT_EQ (d.markers[0].position, 0.25f);
    // (36,000 - 6,000) / 24,000 = 1.25. The builder keeps positions outside 0 to 1; leaving such
    // markers out is the painter's work.
    EXPECT_FLOAT_EQ (d.markers[1].position, 1.25f);
    // The offset is measured in samples between the marks, 36,000 - 12,000, so zooming does not
    // change it.
    EXPECT_EQ (d.pick.offsetSamples, 24000);

    // Only the shown marker is drawn; the bracket runs to the plot's edge.
    const AlignDecorPlot plot { 12, 46, 812, 446 };
    const auto items = paintAlignScopeDecor (d, plot, 1, 2, [] (const juce::String&) { return 24.0f; });
    int markerLines = 0;
    float bracketRight = 0.0f;
    for (const auto& i : items)
    {
        // The legs of the bracket are vertical too, so only long lines count; a marker line in a
        // 200 high lane is 192 long.
        if (i.kind == Item::Kind::Line && i.x == i.x2 && i.thickness == 2.0f && i.y2 - i.y > 100.0f)
            ++markerLines;
        // Only the bar and its glow are horizontal. Unclipped, the later end would be at 12 + 1.25
        // * 800 = 1012.
        if (i.kind == Item::Kind::Line && i.y == i.y2)
            bracketRight = std::max (bracketRight, std::max (i.x, i.x2));
    }
    EXPECT_EQ (markerLines, 1);
    EXPECT_FLOAT_EQ (bracketRight, 812.0f);

    // Panned past both marks: no marker and no bracket on the plot.
    s.startSample = 40000.0;
    d = build (s, timebase (true), markers);
    EXPECT_TRUE (paintAlignScopeDecor (d, plot, 1, 2, [] (const juce::String&) { return 24.0f; }).empty());
}

// Cut to the first word both names would read "Track", and the two markers could not be told
// apart. The short form is therefore only used where it stays distinct.
TEST (AlignDecorBuilder, LabelsThatWouldReadTheSameKeepFullNames)
{
    names[20] = "Track 1";
    names[21] = "Track 2";
    auto s = snapshotOf (2);
    s.slots[0] = 20;
    s.slots[1] = 21;
    const auto d = build (s, timebase (true), { { 20, markAt (0.25f) }, { 21, markAt (0.75f) } });
    ASSERT_EQ (d.markers.size(), 2u);
    EXPECT_STREQ (d.markers[0].name, "Track 1");
    EXPECT_STREQ (d.markers[1].name, "Track 2");
}
} // namespace
} // namespace lumenoid
