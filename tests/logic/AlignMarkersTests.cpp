/*
 * Checks how alignment markers are placed on traces, read back and picked up with the mouse.
 * Builders make a snapshot of flat traces and an 800 by 400 plot, and tables of named cases feed
 * the parameterised tests. Envelope peaks are the candidates for snapping, a click is stored as a
 * sample position, and two markers give an offset in samples and milliseconds. The later tests
 * turn pixels into a trace and a choice between grabbing and placing, then check snapshot copying.
 * The expected numbers follow from the builders' sizes, so changing a builder's default shifts
 * results in several tables at once.
 */
#include "layers/aggregator/logic/AlignMarkers.h"

#include "AlignMarkerFixtures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace lumenoid
{
namespace
{
using namespace lumenoid::testing;

// Columns run from 0 to 2047, so a fraction of the plot is column / 2047. That divisor and the
// middle column 1024 are written out as literals below and must change together with this.
constexpr int kColumns = 2048;

/** A flat envelope with one peak per (column, value), falling off by a tenth on each side. */
std::vector<float> envelopeWithPeaks (std::initializer_list<std::pair<int, float>> peaks)
{
    std::vector<float> e ((size_t) kColumns, 0.0f);
    for (const auto& [column, value] : peaks)
    {
        // Both neighbours are written without a bounds check, so a peak's column must lie from 1
        // to 2046. Peaks are written in list order, so a later one overwrites an earlier one where
        // they touch.
        e[(size_t) column] = value;
        e[(size_t) column - 1] = value * 0.9f;
        e[(size_t) column + 1] = value * 0.9f;
    }
    return e;
}

// Runs the search on one lane and reduces the hits to their columns. Slot 7 is an arbitrary tag
// that each hit has to carry back, and each position has to be the column scaled to 0..1, e.g.
// column 1000 gives about 0.4885.
std::vector<int> onsetColumns (const std::vector<float>& e)
{
    std::vector<int> out;
    for (const auto& h : findOnsetsInLane ({ 7, e.data(), (int) e.size() }))
    {
        EXPECT_EQ (h.slot, 7);
        EXPECT_FLOAT_EQ (h.position, (float) h.column / 2047.0f);
        out.push_back (h.column);
    }
    return out;
}

/** A valid snapshot of traces with the given hub slots, flat peak columns at `levels` and 48 kHz. */
AlignTraceSnapshot snapshotOf (std::vector<int> slots, std::vector<float> levels = {}, int visibleSamples = 48001)
{
    AlignTraceSnapshot s;
    s.valid = true;
    // Sample rate and start sample keep the struct's defaults. The 500 ms expected for 24,000
    // samples in QuarterToThreeQuartersAt48k depends on that default rate being 48,000.
    s.traceCount = (int) slots.size();
    s.visibleSamples = visibleSamples;
    for (size_t i = 0; i < slots.size(); ++i)
    {
        // The per-trace arrays are indexed without being grown, so the number of slots must fit
        // their size.
        s.slots[i] = slots[i];
        s.gains[i] = 1.0f;
        // A slot without a level gets a flat line at zero, which an overlay draws at half height.
        s.peaks[i].assign ((size_t) kColumns, i < levels.size() ? levels[i] : 0.0f);
        // An all-zero envelope has no onsets, so a test that wants snapping has to put in its own.
        s.lowEnvelope[i].assign ((size_t) kColumns, 0.0f);
    }
    return s;
}

// Mode 1 stacks the traces in lanes and mode 0 overlays them, as the hit tables below use them.
// Frozen is the default because a mouse press on a live plot does nothing.
ScopeTimebaseView plotOf (int mode, bool frozen = true)
{
    ScopeTimebaseView tb;
    tb.mode = mode;
    tb.frozen = frozen;
    fillScopePlotLayout (tb, 824.0f, 456.0f); // plot 12..812 x 46..446: 800 by 400
    return tb;
}

//==============================================================================
struct ThresholdCase
{
    const char* name;
    // The threshold is 12% of the lane's largest magnitude, held between 0.008 and 0.06: 0.02
    // would give 0.0024 and is raised to 0.008, 1.0 would give 0.12 and is cut to 0.06, and 0.25
    // gives 0.03.
    float maxAbs, threshold;
    // GoogleTest calls this to print the parameter in its messages; without it the struct would be
    // shown as raw bytes.
    friend void PrintTo (const ThresholdCase& c, std::ostream* os) { *os << c.name; }
};

// clang-format off
const ThresholdCase thresholdCases[] = {
    { "QuietLaneHitsTheFloor", 0.02f, 0.008f },
    { "LoudLaneHitsTheCap",    1.0f,  0.06f },
    { "InBetweenIsTwelvePct",  0.25f, 0.03f },
};
// clang-format on

class OnsetThreshold : public ::testing::TestWithParam<ThresholdCase>
{};

TEST_P (OnsetThreshold, WeakPeaksBelowItAreNotOnsets)
{
    // The second peak sits 1% above and then 1% below the threshold, which brackets it without
    // relying on exact float equality. For a maximum of 0.25 that is 0.0303 (found) and 0.0297
    // (ignored). At 500 columns apart, the spacing rule can't remove either peak.
    const auto& c = GetParam();
    EXPECT_EQ (onsetColumns (envelopeWithPeaks ({ { 100, c.maxAbs }, { 600, c.threshold * 1.01f } })), (std::vector<int> { 100, 600 }));
    EXPECT_EQ (onsetColumns (envelopeWithPeaks ({ { 100, c.maxAbs }, { 600, c.threshold * 0.99f } })), (std::vector<int> { 100 }));
}
// The case name becomes part of the test name, so names must be unique within a table and hold
// only letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P (Table, OnsetThreshold, ::testing::ValuesIn (thresholdCases),
                          [] (const auto& info) { return std::string (info.param.name); });

//==============================================================================
struct OnsetCase
{
    const char* name;
    std::vector<float> envelope;
    // Columns in ascending order, whatever the strengths. Stronger peaks claim their place first
    // and drop weaker ones fewer than 8 columns away: 905 at 0.9 removes 900 at 0.3, while 20 at
    // 0.2 survives and is listed first.
    std::vector<int> expected;
    friend void PrintTo (const OnsetCase& c, std::ostream* os) { *os << c.name; }
};

// Columns 300 to 304 are level and 305 is lower. Only 304 is above its right neighbour without
// being below its left one, so the plateau counts once, at its end.
std::vector<float> plateau()
{
    auto e = envelopeWithPeaks ({});
    for (int j = 300; j <= 304; ++j)
        e[(size_t) j] = 0.5f;
    e[305] = 0.4f;
    return e;
}

// 0.9 is far above any threshold, so these two columns can only be turned down for their place:
// each lacks a neighbour on one side.
std::vector<float> edgesOnly()
{
    auto e = envelopeWithPeaks ({});
    e.front() = 0.9f;
    e.back() = 0.9f;
    return e;
}

// Turns the peak at 400 into a dip of -0.5 between two of -0.45. It is found only if the search
// compares magnitudes rather than signed values.
std::vector<float> negativeEnvelope()
{
    auto e = envelopeWithPeaks ({ { 400, 0.5f } });
    for (auto& v : e)
        v = -v;
    return e;
}

// clang-format off
const OnsetCase onsetCases[] = {
    { "PlateauOffersItsLastColumn",    plateau(),                                          { 304 } },
    { "SevenApartKeepsTheStronger",    envelopeWithPeaks ({ { 500, 0.4f }, { 507, 0.5f } }), { 507 } },
    { "EightApartKeepsBoth",           envelopeWithPeaks ({ { 500, 0.4f }, { 508, 0.5f } }), { 500, 508 } },
    { "StrongestClaimsFirstThenOrder", envelopeWithPeaks ({ { 900, 0.3f }, { 20, 0.2f }, { 905, 0.9f } }), { 20, 905 } },
    { "EdgeColumnsAreNeverOnsets",     edgesOnly(),                                        {} },
    { "SilentLaneHasNone",             envelopeWithPeaks ({}),                             {} },
    { "MagnitudesCount",               negativeEnvelope(),                                 { 400 } },
};
// clang-format on

class OnsetSearch : public ::testing::TestWithParam<OnsetCase>
{};

TEST_P (OnsetSearch, FindsCandidatesInColumnOrder)
{
    EXPECT_EQ (onsetColumns (GetParam().envelope), GetParam().expected);
}
INSTANTIATE_TEST_SUITE_P (Table, OnsetSearch, ::testing::ValuesIn (onsetCases),
                          [] (const auto& info) { return std::string (info.param.name); });

TEST (OnsetSearch, RepeatedColumnsOnAFallingEnvelopeEachCount)
{
    // With fewer samples than columns neighbours repeat exactly; every repeat on a decay then ends a
    // plateau, so the search finds an onset every 8 columns. Zoomed-in lanes must therefore hand in
    // columns that do not repeat.
    auto e = envelopeWithPeaks ({});
    // The integer division gives columns 100 and 101 the same value, 102 and 103 the next lower
    // one, and so on.
    for (int j = 100; j < 200; ++j)
        e[(size_t) j] = 0.9f - 0.004f * (float) ((j - 100) / 2);
    std::vector<int> expected;
    // Each odd column ends a pair and so is a candidate. 101 is the strongest and removes 103, 105
    // and 107; 109 is 8 away and stays. This repeats up to 197, which makes 13 onsets.
    for (int c = 101; c < 200; c += 8)
        expected.push_back (c);
    EXPECT_EQ (onsetColumns (e), expected);
}

TEST (OnsetSearch, ShortOrMissingColumnsGiveNothing)
{
    const float two[] = { 1.0f, 0.5f };
    // With two columns, none has a neighbour on both sides. The null case passes a full count, so
    // the pointer itself has to be checked before anything is read.
    EXPECT_TRUE (findOnsetsInLane ({ 1, two, 2 }).empty());
    EXPECT_TRUE (findOnsetsInLane ({ 1, nullptr, 2048 }).empty());
}

//==============================================================================
TEST (AlignSnap, EquallyNearOnsetsPickTheLowerColumn)
{
    auto s = snapshotOf ({ 4 });
    s.lowEnvelope[0] = envelopeWithPeaks ({ { 1000, 0.5f }, { 1100, 0.5f } });
    const float lo = 1000.0f / 2047.0f, hi = 1100.0f / 2047.0f;
    const float click = 0.5f * (lo + hi);
    // The tie has to be exact in float, or the test would only show that the nearer onset wins.
    // Stop here if rounding ever breaks it.
    ASSERT_EQ (click - lo, hi - click);

    AlignMarkerMap markers;
    EXPECT_FLOAT_EQ (setMarkerAtHubSlot (markers, 4, click, true, s), lo);
    EXPECT_TRUE (markers[4].set);
    EXPECT_TRUE (markers[4].snapped);
    // The map holds a sample, not a fraction: column 1000 is stored near sample 23,449 and has to
    // convert back to the fraction that was returned.
    EXPECT_FLOAT_EQ ((float) alignFractionOf (s, markers[4].sample), lo);
}

struct SnapCase
{
    const char* name;
    int slot;
    float click;
    bool snap;
    // The fraction the call returns and the one the stored sample converts back to. A snap reaches
    // an onset 0.04 away but not one 0.05 away, and a click outside 0..1 is limited to the plot.
    float stored;
    // True only if the snap moved the click; a click exactly on the onset leaves it false.
    bool snapped;
    friend void PrintTo (const SnapCase& c, std::ostream* os) { *os << c.name; }
};

const float kOnset = 1000.0f / 2047.0f;

// clang-format off
const SnapCase snapCases[] = {
    { "WithinReachSnaps",          4, kOnset + 0.04f,  true,  kOnset,          true },
    { "FiveHundredthsAwayStays",   4, kOnset + 0.05f,  true,  kOnset + 0.05f,  false },
    { "SnapOffStays",              4, kOnset + 0.01f,  false, kOnset + 0.01f,  false },
    { "OnTheOnsetIsNotSnapped",    4, kOnset,          true,  kOnset,          false },
    { "SlotWithoutTraceStays",     9, kOnset + 0.01f,  true,  kOnset + 0.01f,  false },
    { "LaneWithoutEnvelopeStays",  6, kOnset + 0.01f,  true,  kOnset + 0.01f,  false },
    { "ClickIsLimitedToThePlot",   4, 1.5f,            false, 1.0f,            false },
    { "NegativeClickIsZero",       4, -0.5f,           false, 0.0f,            false },
};
// clang-format on

class AlignSnapping : public ::testing::TestWithParam<SnapCase>
{};

TEST_P (AlignSnapping, StoresTheMarker)
{
    const auto& c = GetParam();
    // Slot 4 has one onset, slot 6 has an empty envelope and slot 9 is on no trace. The last two
    // can't snap, but the marker is still stored.
    auto s = snapshotOf ({ 4, 6 });
    s.lowEnvelope[0] = envelopeWithPeaks ({ { 1000, 0.5f } });
    s.lowEnvelope[1].clear();
    AlignMarkerMap markers;
    EXPECT_FLOAT_EQ (setMarkerAtHubSlot (markers, c.slot, c.click, c.snap, s), c.stored);
    // Must come before the lookups below, since operator[] would insert a default marker for a
    // missing slot and hide that nothing was stored.
    ASSERT_EQ (markers.count (c.slot), 1u);
    EXPECT_TRUE (markers[c.slot].set);
    EXPECT_FLOAT_EQ ((float) alignFractionOf (s, markers[c.slot].sample), c.stored);
    EXPECT_EQ (markers[c.slot].snapped, c.snapped);
}
INSTANTIATE_TEST_SUITE_P (Table, AlignSnapping, ::testing::ValuesIn (snapCases),
                          [] (const auto& info) { return std::string (info.param.name); });

//==============================================================================
TEST (AlignPick, QuarterToThreeQuartersAt48k)
{
    const auto s = snapshotOf ({ 2, 5 });
    const AlignMarkerMap markers { { 5, markAt (0.25f) }, { 2, markAt (0.75f, true) } };
    const auto p = computeManualAlignPick (s, markers);
    EXPECT_EQ (p.status, 2);
    // Earlier means earlier in time, not first in the trace order: slot 2 is the first trace here
    // but holds the later mark.
    EXPECT_EQ (p.earlierSlot, 5);
    EXPECT_EQ (p.laterSlot, 2);
    EXPECT_FLOAT_EQ (p.earlierPosition, 0.25f);
    EXPECT_FLOAT_EQ (p.laterPosition, 0.75f);
    // Columns are rounded to the nearest: 0.25 * 2047 = 511.75 gives 512, and 0.75 * 2047 =
    // 1535.25 gives 1535.
    EXPECT_EQ (p.earlierColumn, 512);
    EXPECT_EQ (p.laterColumn, 1535);
    EXPECT_EQ (p.offsetSamples, 24000);
    EXPECT_DOUBLE_EQ (p.offsetMs, 500.0);
    EXPECT_EQ (p.earlierHit.slot, 5);
    EXPECT_EQ (p.earlierHit.column, 512);
    EXPECT_FLOAT_EQ (p.earlierHit.score, 1.0f);
    EXPECT_EQ (p.laterHit.slot, 2);
}

struct PickCase
{
    const char* name;
    // The order of the traces decides which two markers are measured. With three marked, slot 7 is
    // left out although its mark is the earliest in time.
    std::vector<int> slots;
    AlignMarkerMap markers;
    double sampleRate, bpm;
    // Status is 0 with no usable marker, 1 with one, 2 with a measured offset and 3 when the
    // offset comes out as zero. Slots stay -1 until two markers are usable. Marks a millionth of
    // the plot apart differ by about 0.05 samples, which rounds to 0 and so gives 3.
    int status, earlierSlot, laterSlot, offsetSamples;
    // From the sample rate if there is one: 144,000 samples at 48 kHz are 3,000 ms. Without a rate
    // the tempo is used, where half the plot at 120 bpm gives 1,000 ms, which matches a plot four
    // beats long.
    double offsetMs;
    friend void PrintTo (const PickCase& c, std::ostream* os) { *os << c.name; }
};

// clang-format off
const PickCase pickCases[] = {
    { "NoMarker",               { 2, 5 }, {},                                               48000, 120, 0, -1, -1, 0, 0 },
    { "OneMarker",              { 2, 5 }, { { 5, markAt (0.3f) } },                 48000, 120, 1, -1, -1, 0, 0 },
    { "UnsetMarkerIsNone",      { 2, 5 }, { { 5, markAt (0.3f, false, false) }, { 2, markAt (0.4f) } }, 48000, 120, 1, -1, -1, 0, 0 },
    { "MarkerOffTheTraces",     { 2, 5 }, { { 9, markAt (0.3f) }, { 2, markAt (0.4f) } },  48000, 120, 1, -1, -1, 0, 0 },
    { "NegativeSlotIsSkipped",  { -1, 5 }, { { -1, markAt (0.3f) }, { 5, markAt (0.4f) } }, 48000, 120, 1, -1, -1, 0, 0 },
    { "MillionthApartLinesUp",  { 2, 5 }, { { 2, markAt (0.5f) }, { 5, markAt (0.500001f) } }, 48000, 120, 3, 2, 5, 0, 0 },
    { "EqualPositionsFirstIsEarlier", { 2, 5 }, { { 2, markAt (0.5f) }, { 5, markAt (0.5f) } }, 48000, 120, 3, 2, 5, 0, 0 },
    { "ThreeMarkedOnlyFirstTwo", { 2, 5, 7 }, { { 2, markAt (0.5f) }, { 5, markAt (0.75f) }, { 7, markAt (0.0f) } },
                                  48000, 120, 2, 2, 5, 12000, 250 },
    { "MarksOutsideTheViewCount", { 2, 5 }, { { 2, markAt (-1.0f) }, { 5, markAt (2.0f) } }, 48000, 120, 2, 2, 5, 144000, 3000 },
    { "NoRateUsesTheTempo",     { 2, 5 }, { { 2, markAt (0.25f) }, { 5, markAt (0.75f) } }, 0, 120, 2, 2, 5, 24000, 1000 },
    { "NoRateNoTempo",          { 2, 5 }, { { 2, markAt (0.25f) }, { 5, markAt (0.75f) } }, 0, 0, 3, 2, 5, 0, 0 },
};
// clang-format on

class AlignPicks : public ::testing::TestWithParam<PickCase>
{};

TEST_P (AlignPicks, MeasuresTheFirstTwoMarks)
{
    const auto& c = GetParam();
    auto s = snapshotOf (c.slots);
    s.sampleRate = c.sampleRate;
    s.bpm = c.bpm;
    const auto p = computeManualAlignPick (s, c.markers);
    EXPECT_EQ (p.status, c.status);
    EXPECT_EQ (p.earlierSlot, c.earlierSlot);
    EXPECT_EQ (p.laterSlot, c.laterSlot);
    EXPECT_EQ (p.offsetSamples, c.offsetSamples);
    EXPECT_NEAR (p.offsetMs, c.offsetMs, 1e-9);
}
INSTANTIATE_TEST_SUITE_P (Table, AlignPicks, ::testing::ValuesIn (pickCases),
                          [] (const auto& info) { return std::string (info.param.name); });

TEST (AlignPick, TheReadingHoldsAtEveryZoomAndPan)
{
    // Marks placed 240 samples apart on a plot zoomed to 1,588 samples (0.78 samples a column),
    // then read on views one, four and nine wheel notches from the whole bar, and panned: the
    // markers stay on the capture's time axis.
    auto placed = snapshotOf ({ 2, 5 }, {}, 1588);
    // The view starts at sample 47,600, so the marks land near samples 47,917 and 48,157.
    placed.startSample = 2.0 * 24000.0 - 400.0;
    AlignMarkerMap markers;
    setMarkerAtHubSlot (markers, 2, 0.2f, false, placed);
    setMarkerAtHubSlot (markers, 5, 0.2f + 240.0f / 1587.0f, false, placed);

    const double notch = std::exp (3.0 * 50.0 / 256.0); // one X11 wheel notch
    for (const int notches : { 1, 4, 9 })
        for (const double pan : { 0.0, -0.3, 0.3 })
        {
            auto view = placed;
            // The three zooms show about 53,400, 9,200 and 492 samples, so 240 samples range from
            // a sliver of the plot to about half of it.
            view.visibleSamples = (int) std::lround (96000.0 / std::pow (notch, notches));
            view.startSample = 48000.0 - 0.5 * view.visibleSamples + pan * view.visibleSamples;
            SCOPED_TRACE (std::to_string (notches) + " notches, pan " + std::to_string (pan));
            const auto p = computeManualAlignPick (view, markers);
            EXPECT_EQ (p.status, 2);
            EXPECT_EQ (p.earlierSlot, 2);
            EXPECT_EQ (p.offsetSamples, 240);
            EXPECT_DOUBLE_EQ (p.offsetMs, 5.0);
            const bool shown = p.earlierPosition >= 0.0f && p.laterPosition <= 1.0f;
            // Both outcomes occur. At nine notches and a pan of -0.3 the view covers about samples
            // 47,606 to 48,097, so the second mark is off the plot, yet the offset must still be
            // 240.
            EXPECT_EQ (p.marksOutsideView == 0, shown);
        }
}

TEST (AlignPick, CountsMarksTheViewDoesNotShow)
{
    auto s = snapshotOf ({ 2, 5 });
    AlignMarkerMap markers { { 2, markAt (0.25f) }, { 5, markAt (0.75f) } };
    EXPECT_EQ (computeManualAlignPick (s, markers).marksOutsideView, 0);
    s.startSample = 30000.0; // the first mark (sample 12,000) is left of the view
    auto p = computeManualAlignPick (s, markers);
    EXPECT_EQ (p.marksOutsideView, 1);
    // The position isn't limited to the plot: (12,000 - 30,000) / 48,000 = -0.375. The column is
    // limited, to 0, so that it can still serve as an index.
    EXPECT_LT (p.earlierPosition, 0.0f);
    EXPECT_EQ (p.earlierColumn, 0);
    EXPECT_EQ (p.offsetSamples, 24000);
    s.startSample = 100000.0;
    EXPECT_EQ (computeManualAlignPick (s, markers).marksOutsideView, 2);
    markers.erase (5);
    EXPECT_EQ (computeManualAlignPick (s, markers).marksOutsideView, 1) << "a single mark counts too";
}

TEST (AlignGrab, AMarkerOutsideTheViewCannotBeGrabbed)
{
    auto s = snapshotOf ({ 3 });
    const AlignMarkerMap markers { { 3, markAt (0.5f) } };
    auto tb = plotOf (1);
    // A single trace has the whole plot as its lane, so its handle sits at the centre, (412, 246).
    const float x = tb.plotLeft + 0.5f * tb.plotWidth, y = tb.plotTop + 0.5f * tb.plotHeight;
    EXPECT_EQ (grabAlignMarkerAt (tb, s, markers, x, y), 3);
    // The mark at sample 24,000 now falls at fraction -0.125, or x = -88.
    s.startSample = 30000.0; // the view moved right of the mark: where it was drawn lies another time
    EXPECT_EQ (grabAlignMarkerAt (tb, s, markers, x, y), -1);
}

//==============================================================================
struct OverlayCase
{
    const char* name;
    std::vector<float> levels; // drawn at y = 0.5 - 0.45 * level
    AlignMarkerMap markers;
    // The slot to favour, or -1 for none. It decides far clicks and ties, but only while it is
    // unmarked; a marked one gives way to an unmarked trace.
    int preferred;
    float fy;
    int slot;
    // Whether the click was close enough to the trace to mean it: 0.05 of the plot height away
    // still counts, 0.10 does not. A far click still resolves to a slot, with this false.
    bool direct;
    friend void PrintTo (const OverlayCase& c, std::ostream* os) { *os << c.name; }
};

// Has to stay above the table that copies it, because objects at namespace scope are initialised
// in the order they are defined.
const StoredAlignMarker kSet = markAt (0.9f);

// clang-format off
const OverlayCase overlayCases[] = {
    { "OnATraceIsDirect",                 { 0.2f, -0.2f }, {},                          -1, 0.41f, 10, true },
    { "NearEnoughIsDirect",               { 0.2f, -0.2f }, {},                          -1, 0.64f, 11, true },
    { "FarFromAllGoesToThePreferred",     { 0.2f, -0.2f }, {},                          11, 0.31f, 11, false },
    { "PreferredAlreadyMarked",           { 0.2f, -0.2f }, { { 11, kSet } },            11, 0.31f, 10, false },
    { "AllMarkedFarGoesToTheNearest",     { 0.2f, -0.2f }, { { 10, kSet }, { 11, kSet } }, -1, 0.72f, 11, false },
    { "TieGoesToTheUnmarked",             { 0.05f, -0.05f }, { { 10, kSet } },          -1, 0.5f, 11, true },
    { "TieGoesToTheUnmarkedEitherWay",    { 0.05f, -0.05f }, { { 11, kSet } },          -1, 0.5f, 10, true },
    { "TieBothUnmarkedGoesToPreferred",   { 0.05f, -0.05f }, {},                        11, 0.5f, 11, true },
    { "TieWithoutPreferenceKeepsTheFirst", { 0.05f, -0.05f }, {},                       -1, 0.5f, 10, true },
    { "ClearlyNearerBeatsUnmarked",       { 0.2f, -0.2f }, { { 10, kSet } },            11, 0.42f, 10, true },
};
// clang-format on

class OverlayClick : public ::testing::TestWithParam<OverlayCase>
{};

TEST_P (OverlayClick, ResolvesTheTrace)
{
    const auto& c = GetParam();
    const auto s = snapshotOf ({ 10, 11 }, c.levels);
    // The traces are flat, so the horizontal position has no influence. Levels of 0.05 and -0.05
    // are drawn at 0.4775 and 0.5225, both 0.0225 from a click at 0.5, which makes the tie cases.
    const auto r = resolveOverlayClick (s, c.markers, c.preferred, 0.5f, c.fy);
    EXPECT_EQ (r.slot, c.slot);
    EXPECT_EQ (r.direct, c.direct);
}
INSTANTIATE_TEST_SUITE_P (Table, OverlayClick, ::testing::ValuesIn (overlayCases),
                          [] (const auto& info) { return std::string (info.param.name); });

TEST (OverlayClick, FollowsTheWaveformAroundTheClick)
{
    // A step from -0.5 to +0.5 at the middle column: a click there spans the whole step.
    auto s = snapshotOf ({ 10 });
    for (size_t i = 1024; i < (size_t) kColumns; ++i)
        s.peaks[0][i] = 0.5f;
    for (size_t i = 0; i < 1024; ++i)
        s.peaks[0][i] = -0.5f;
    // Halfway between columns 1023 and 1024. The step is drawn from 0.725 up to 0.275, so a click
    // at 0.5 lies on it although neither flat part is near.
    const float mid = 1023.5f / 2047.0f;
    EXPECT_TRUE (resolveOverlayClick (s, {}, -1, mid, 0.5f).direct);
    // Far from the step only the flat part counts: the middle of the plot is 0.225 away.
    EXPECT_FALSE (resolveOverlayClick (s, {}, -1, 0.1f, 0.5f).direct);
    // Twice the gain draws the flat part at the bottom edge.
    s.gains[0] = 2.0f;
    // Level -0.5 at gain 2 is drawn at 0.5 + 0.45 = 0.95, which is 0.02 from the click.
    EXPECT_TRUE (resolveOverlayClick (s, {}, -1, 0.1f, 0.97f).direct);
}

TEST (OverlayClick, NothingWithoutTraces)
{
    // A preferred slot of 3 must not be returned when the snapshot has no such trace.
    const auto r = resolveOverlayClick (AlignTraceSnapshot {}, {}, 3, 0.5f, 0.5f);
    EXPECT_EQ (r.slot, -1);
    EXPECT_FALSE (r.direct);
}

TEST (OverlayClick, PreferredIsTheMarkSlotElseCompareA)
{
    EXPECT_EQ (preferredMarkSlot (4, 9), 4);
    EXPECT_EQ (preferredMarkSlot (-1, 9), 9);
    EXPECT_EQ (preferredMarkSlot (-1, -1), -1);
}

//==============================================================================
struct PlotHitCase
{
    const char* name;
    int mode;
    std::vector<int> slots;
    float x, y;
    bool hit;
    // (x - 12) / 800. It can be filled in without a hit: x = 100 over a lane with a negative slot
    // still reports 0.11.
    float fraction;
    // Lanes share the height equally, so 120 of 400 pixels down with four lanes is 1.2, lane 1.
    // The bottom edge would come out as 4 and is limited to lane 3. In an overlay this is the
    // index of the trace found.
    int slot, lane;
    friend void PrintTo (const PlotHitCase& c, std::ostream* os) { *os << c.name; }
};

// clang-format off
const PlotHitCase plotHitCases[] = {
    { "LanesThirtyPctHitsLaneOne",  1, { 3, 4, 5, 6 }, 412, 46 + 120, true,  0.5f,  4, 1 },
    { "LanesBottomEdgeIsLastLane",  1, { 3, 4, 5, 6 }, 812, 446,      true,  1.0f,  6, 3 },
    { "LeftEdgeCounts",             1, { 3, 4 },       12,  46,       true,  0.0f,  3, 0 },
    { "LeftOfThePlot",              1, { 3, 4 },       11.9f, 100,    false, 0.0f, -1, 0 },
    { "BelowThePlot",               1, { 3, 4 },       100, 446.1f,   false, 0.0f, -1, 0 },
    { "NegativeSlotIsNoHit",        1, { -1, 4 },      100, 100,      false, 0.11f, -1, 0 },
    { "OverlayFindsTheTrace",       0, { 3, 4 },       412, 46 + 0.59f * 400, true, 0.5f, 4, 1 },
};
// clang-format on

class PlotHit : public ::testing::TestWithParam<PlotHitCase>
{};

TEST_P (PlotHit, FindsLaneAndFraction)
{
    const auto& c = GetParam();
    const auto s = snapshotOf (c.slots, { 0.2f, -0.2f });
    const auto h = scopePlotHitTest (plotOf (c.mode), s, {}, -1, c.x, c.y);
    EXPECT_EQ (h.hit, c.hit);
    EXPECT_EQ (h.slot, c.slot);
    EXPECT_EQ (h.lane, c.lane);
    // A thousandth of the plot is 0.8 pixels here.
    EXPECT_NEAR (h.fraction, c.fraction, 1e-3);
}
INSTANTIATE_TEST_SUITE_P (Table, PlotHit, ::testing::ValuesIn (plotHitCases),
                          [] (const auto& info) { return std::string (info.param.name); });

TEST (PlotHit, NeedsAValidPlotAndSnapshot)
{
    auto tb = plotOf (1);
    auto s = snapshotOf ({ 3, 4 });
    s.valid = false;
    EXPECT_FALSE (scopePlotHitTest (tb, s, {}, -1, 100, 100).hit);
    tb.plotValid = false;
    // Uses a fresh, valid snapshot, so only the invalid plot can cause the miss. The same point
    // would otherwise hit the first lane.
    EXPECT_FALSE (scopePlotHitTest (tb, snapshotOf ({ 3, 4 }), {}, -1, 100, 100).hit);
}

//==============================================================================
struct MouseDownCase
{
    const char* name;
    int mode;
    bool frozen;
    float x, y;
    AlignMouseDown::Kind kind;
    // The slot grabbed or placed on, or -1 when nothing happens. Two lanes are 200 pixels high
    // each, so slot 3's handle is at y = 146 and the middle of slot 4's lane at 346. A distance of
    // exactly 26 still grabs; 27 places.
    int slot;
    friend void PrintTo (const MouseDownCase& c, std::ostream* os) { *os << c.name; }
};

// Plot 800 by 400 at (12, 46); slot 3's marker at 0.5 (x 412); grab radius 0.02 * 800 + 10 = 26.
// clang-format off
const MouseDownCase mouseDownCases[] = {
    { "LiveDoesNothing",                1, false, 412, 146, AlignMouseDown::Kind::None,  -1 },
    { "NextToTheHandleGrabs",           1, true,  438, 146, AlignMouseDown::Kind::Grab,   3 },
    { "JustOutsideTheRadiusPlaces",     1, true,  439, 146, AlignMouseDown::Kind::Place,  3 },
    { "AboveTheHandleGrabs",            1, true,  412, 120, AlignMouseDown::Kind::Grab,   3 },
    { "OtherLanePlacesThere",           1, true,  412, 346, AlignMouseDown::Kind::Place,  4 },
    { "OutsideThePlotDoesNothing",      1, true,  5,   146, AlignMouseDown::Kind::None,  -1 },
    { "OverlayDirectOnOtherTracePlaces", 0, true, 412, 46 + 0.545f * 400, AlignMouseDown::Kind::Place, 4 },
    { "OverlayOnTheMarkedTraceGrabs",   0, true,  412, 46 + 0.455f * 400, AlignMouseDown::Kind::Grab, 3 },
};
// clang-format on

class AlignMouseDowns : public ::testing::TestWithParam<MouseDownCase>
{};

TEST_P (AlignMouseDowns, GrabsOrPlaces)
{
    const auto& c = GetParam();
    // Overlay traces at 0.455 (slot 3) and 0.545 (slot 4) of the plot height, both near the handle.
    const auto s = snapshotOf ({ 3, 4 }, { 0.1f, -0.1f });
    const AlignMarkerMap markers { { 3, markAt (0.5f) } };
    // In the overlay, a click directly on unmarked slot 4 places a marker there even with slot 3's
    // handle in reach, so crossing traces can both be marked. In lane mode the handle is grabbed.
    const auto d = decideAlignMouseDown (plotOf (c.mode, c.frozen), s, markers, -1, c.x, c.y);
    EXPECT_EQ (d.kind, c.kind);
    EXPECT_EQ (d.slot, c.slot);
}
INSTANTIATE_TEST_SUITE_P (Table, AlignMouseDowns, ::testing::ValuesIn (mouseDownCases),
                          [] (const auto& info) { return std::string (info.param.name); });

//==============================================================================
TEST (AlignSnapshotCopy, CopiesOnlyWhatIsAsked)
{
    auto from = snapshotOf ({ 3, 4 }, { 0.5f, 0.25f });
    from.lowPassPeaks[0].assign ((size_t) kColumns, 0.1f);
    from.colours[1] = 0xff123456;
    AlignTraceSnapshot to;
    // Stale data in an entry beyond the two copied traces, which the copy has to empty.
    to.peaks[5].assign (10, 1.0f);
    // The flags stand for the low envelope, the peaks and the low-pass peaks, in that order. Slots
    // and colours are copied with just the peaks asked for.
    copyAlignSnapshot (from, to, { false, true, false });
    EXPECT_TRUE (to.valid);
    EXPECT_EQ (to.traceCount, 2);
    EXPECT_EQ (to.slots, from.slots);
    EXPECT_EQ (to.colours[1], 0xff123456u);
    EXPECT_EQ (to.peaks[1], from.peaks[1]);
    EXPECT_TRUE (to.peaks[5].empty());
    EXPECT_TRUE (to.lowEnvelope[0].empty());
    EXPECT_TRUE (to.lowPassPeaks[0].empty());

    // Reuses the same target on purpose: the peaks from the first copy must be cleared when they
    // aren't asked for, not left behind from an older snapshot.
    copyAlignSnapshot (from, to, { true, false, true });
    EXPECT_EQ (to.lowEnvelope[0], from.lowEnvelope[0]);
    EXPECT_EQ (to.lowPassPeaks[0], from.lowPassPeaks[0]);
    EXPECT_TRUE (to.peaks[0].empty());
}
} // namespace
} // namespace lumenoid
