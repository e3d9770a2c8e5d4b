/*
 * Checks how live sources, a trace snapshot and placed markers are merged into the one input a
 * readout is built from. Hub plays the source side, answering names and polarity from maps and
 * logging the polarity queries. Timing and Tune ignore the snapshot, Align fills lanes and the
 * marker pick, and Phase correlates two traces through a smoother the caller owns. That smoother
 * carries its value between calls, so the calls in a test and their millisecond stamps must stay
 * in order.
 */
#include "layers/aggregator/logic/ReadoutInputAssembly.h"

#include "AlignMarkerFixtures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <string>

namespace lumenoid
{
namespace
{
using namespace lumenoid::testing;

constexpr int kAssemblyColumns = 2048;

// Builds a valid snapshot with one trace per listed slot. The list must fit the snapshot's slots
// and colours, which are indexed with no size check.
AlignTraceSnapshot snapshotOf (std::vector<int> slots)
{
    AlignTraceSnapshot s;
    s.valid = true;
    s.traceCount = (int) slots.size();
    // 48001 samples have 48000 steps between first and last, so marker fractions give round
    // offsets: 0.25 and 0.75 lie 24000 samples apart.
    s.visibleSamples = 48001;
    for (size_t i = 0; i < slots.size(); ++i)
    {
        s.slots[i] = slots[i];
        // Alpha is 0x20 here while the lane colour is expected as 0xff112233, so a pass shows that
        // the assembly makes it opaque.
        s.colours[i] = 0x20112233u + (std::uint32_t) i;
    }
    return s;
}

struct Hub
{
    std::map<int, juce::String> names;
    std::map<int, bool> inverted;
    std::vector<int> flagQueries;

    // The lambdas capture this, so the Hub has to outlive the returned sources and must not be
    // moved meanwhile.
    ReadoutSources sources (MeasurementScenario scenario, bool frozen = true)
    {
        ReadoutSources src;
        src.scenario = scenario;
        src.daw = MeasurementDaw::Bitwig;
        src.frozen = frozen;
        src.hubName = [this] (int slot) { return names.count (slot) != 0 ? names[slot] : juce::String(); };
        src.polarityInverted = [this] (int slot) {
            flagQueries.push_back (slot);
            return inverted[slot];
        };
        return src;
    }
};

//==============================================================================
TEST (ReadoutAssembly, TimingAndTuneUseNoSnapshotData)
{
    Hub hub;
    PhaseCorrelationSmoother smoother;
    for (auto scenario : { MeasurementScenario::Timing, MeasurementScenario::Tune })
    {
        // Snapshot and marker are both usable, so the empty lanes and pick status 0 below are due
        // to the scenario, not to a lack of data.
        const auto in = assembleScenarioReadoutInput (hub.sources (scenario), snapshotOf ({ 1, 2 }),
                                                      { { 1, markAt (0.5f) } }, smoother, 100);
        EXPECT_EQ (in.scenario, scenario);
        EXPECT_EQ (in.daw, MeasurementDaw::Bitwig);
        EXPECT_TRUE (in.frozen);
        EXPECT_FALSE (in.tracesReady);
        EXPECT_EQ (in.laneCount, 0);
        EXPECT_EQ (in.pick.status, 0);
    }
}

TEST (ReadoutAssembly, InvalidOrEmptySnapshotLeavesDefaults)
{
    Hub hub;
    PhaseCorrelationSmoother smoother;
    auto s = snapshotOf ({ 1, 2 });
    s.valid = false;
    EXPECT_FALSE (assembleScenarioReadoutInput (hub.sources (MeasurementScenario::Align), s, {}, smoother, 1).tracesReady);
    EXPECT_FALSE (assembleScenarioReadoutInput (hub.sources (MeasurementScenario::Phase), snapshotOf ({}), {}, smoother, 1).tracesReady);
}

TEST (ReadoutAssembly, AlignWithOneTraceFillsOneLane)
{
    Hub hub;
    hub.names = { { 4, "  Kick In  " } };
    PhaseCorrelationSmoother smoother;
    // The hub name is trimmed before its first word is taken; otherwise the leading blanks would
    // yield an empty word. One marker gives pick status 1.
    const auto in = assembleScenarioReadoutInput (hub.sources (MeasurementScenario::Align), snapshotOf ({ 4 }),
                                                  { { 4, markAt (0.5f) } }, smoother, 1);
    EXPECT_TRUE (in.tracesReady);
    EXPECT_EQ (in.laneCount, 1);
    EXPECT_EQ (in.lanes[0].slot, 4);
    EXPECT_EQ (in.lanes[0].name, "Kick");
    EXPECT_EQ (in.lanes[0].colour, 0xff112233u);
    EXPECT_TRUE (in.lanes[0].hasMarker);
    EXPECT_EQ (in.lanes[1].slot, -1);
    EXPECT_EQ (in.pick.status, 1);
    EXPECT_TRUE (in.missingLaneName.isEmpty()); // no second lane lacks it
    EXPECT_EQ (in.compareSlotA, -1);
}

struct LaneNameCase
{
    const char* name;
    const char* hubName;
    const char* lane;
    friend void PrintTo (const LaneNameCase& c, std::ostream* os) { *os << c.name; }
};

// clang-format off
const LaneNameCase laneNameCases[] = {
    { "BlanksAroundTwoWords",   "  Sub Bass  ",                   "Sub" },
    { "OnlyBlanks",             "    ",                           "Track" },
    { "Empty",                  "",                               "Track" },
    { "NoSpaceStaysWhole",      "AVeryLongTrackNameWithoutSpaces", "AVeryLongTrackNameWithoutSpaces" },
    { "DefaultName",            "Track 3",                        "Track" },
};
// clang-format on

class LaneChipName : public ::testing::TestWithParam<LaneNameCase>
{};

// Cuts at a blank, not at a length: a name without spaces stays whole, and one of nothing but
// blanks becomes Track. A numbered default name loses its number here.
TEST_P (LaneChipName, FirstWordNeverShortened)
{
    EXPECT_EQ (laneChipName (GetParam().hubName), GetParam().lane);
}
INSTANTIATE_TEST_SUITE_P (Table, LaneChipName, ::testing::ValuesIn (laneNameCases),
                          [] (const auto& info) { return std::string (info.param.name); });

struct MissingCase
{
    const char* name;
    std::vector<int> slots;
    AlignMarkerMap markers;
    // Expected first word of the lane that lacks a marker, or empty. It is set when one of the
    // first two lanes is marked and the other isn't; a marker on the third trace doesn't count.
    const char* missing;
    friend void PrintTo (const MissingCase& c, std::ostream* os) { *os << c.name; }
};

// clang-format off
const MissingCase missingCases[] = {
    { "FirstMarkedNamesSecond",  { 4, 5 },    { { 4, markAt (0.2f) } },  "Bass" },
    { "SecondMarkedNamesFirst",  { 4, 5 },    { { 5, markAt (0.2f) } },  "Kick" },
    { "ThirdTraceMarkedNone",    { 4, 5, 6 }, { { 6, markAt (0.2f) } },  "" },
    { "BothMarkedNone",          { 4, 5 },    { { 4, markAt (0.2f) }, { 5, markAt (0.4f) } }, "" },
    { "NoMarkerNone",            { 4, 5 },    {},                                "" },
};
// clang-format on

class MissingLane : public ::testing::TestWithParam<MissingCase>
{};

TEST_P (MissingLane, NamesTheLaneLackingAMarker)
{
    Hub hub;
    hub.names = { { 4, "Kick drum" }, { 5, "Bass DI" }, { 6, "Late" } };
    PhaseCorrelationSmoother smoother;
    const auto in = assembleScenarioReadoutInput (hub.sources (MeasurementScenario::Align), snapshotOf (GetParam().slots),
                                                  GetParam().markers, smoother, 1);
    EXPECT_EQ (in.missingLaneName, GetParam().missing);
}
INSTANTIATE_TEST_SUITE_P (Table, MissingLane, ::testing::ValuesIn (missingCases),
                          [] (const auto& info) { return std::string (info.param.name); });

TEST (ReadoutAssembly, PickNamesAreTheHubNamesUntrimmed)
{
    Hub hub;
    hub.names = { { 4, " Kick drum " }, { 5, "Bass" } };
    PhaseCorrelationSmoother smoother;
    // Slot 5 is the second trace but lies earlier by position, so Bass is the earlier name. The
    // offset is (0.75 - 0.25) * 48000 = 24000, and the blanks in the hub name survive, unlike on
    // lane chips.
    const auto in = assembleScenarioReadoutInput (hub.sources (MeasurementScenario::Align), snapshotOf ({ 4, 5 }),
                                                  { { 5, markAt (0.25f) }, { 4, markAt (0.75f) } }, smoother, 1);
    EXPECT_EQ (in.pick.status, 2);
    EXPECT_EQ (in.earlierName, "Bass");
    EXPECT_EQ (in.laterName, " Kick drum ");
    EXPECT_EQ (in.pick.offsetSamples, 24000);
}

//==============================================================================
TEST (ReadoutAssembly, PhaseCorrelatesTheSignedLowPassColumns)
{
    Hub hub;
    hub.names = { { 4, "Kick" }, { 5, "Inv" } };
    hub.inverted = { { 5, true } };
    auto s = snapshotOf ({ 4, 5 });
    s.lowPassPeaks[0].resize ((size_t) kAssemblyColumns);
    s.lowPassPeaks[1].resize ((size_t) kAssemblyColumns);
    for (int i = 0; i < kAssemblyColumns; ++i)
    {
        s.lowPassPeaks[0][(size_t) i] = (float) std::sin (i * 0.05);
        s.lowPassPeaks[1][(size_t) i] = -s.lowPassPeaks[0][(size_t) i]; // the flip is in the signal
    }
    // Rectified envelopes would read +1 for an inverted copy.
    s.lowEnvelope[0].assign ((size_t) kAssemblyColumns, 0.5f);
    s.lowEnvelope[1].assign ((size_t) kAssemblyColumns, 0.5f);

    PhaseCorrelationSmoother smoother;
    auto in = assembleScenarioReadoutInput (hub.sources (MeasurementScenario::Phase, false), s, {}, smoother, 1000);
    EXPECT_EQ (in.compareSlotA, 4);
    EXPECT_EQ (in.compareSlotB, 5);
    EXPECT_EQ (in.compareNameA, "Kick");
    EXPECT_FALSE (in.invertedA);
    EXPECT_TRUE (in.invertedB); // shown on the button, not applied again
    // The smoother takes its first reading as it is, so the full -1 shows at once. Applying
    // invertedB to the columns again would turn this into +1.
    EXPECT_NEAR (in.correlation, -1.0f, 1e-6);

    // Flipped back: the next refresh 100 ms later moves 35 % of the way to +1.
    s.lowPassPeaks[1] = s.lowPassPeaks[0];
    in = assembleScenarioReadoutInput (hub.sources (MeasurementScenario::Phase, false), s, {}, smoother, 1100);
    EXPECT_NEAR (in.correlation, -1.0f + 2.0f * 0.35f, 1e-5);
}

TEST (ReadoutAssembly, PhaseWithOneTraceLeavesTheSmootherAlone)
{
    Hub hub;
    PhaseCorrelationSmoother smoother;
    // Seeds the smoother so that an update or a reset would show. The input reports 0 while the
    // smoother keeps 0.5, since one trace gives no pair to correlate.
    smoother.update (0.5f, 10);
    const auto in = assembleScenarioReadoutInput (hub.sources (MeasurementScenario::Phase), snapshotOf ({ 4 }), {}, smoother, 5000);
    EXPECT_TRUE (in.tracesReady);
    EXPECT_EQ (in.compareSlotA, -1);
    EXPECT_EQ (in.correlation, 0.0f);
    EXPECT_FLOAT_EQ (smoother.getSmoothed(), 0.5f);
}

// Slot 200 reads as not inverted without a call, while 127 is still asked. Comparing the entire
// log also catches a second query for 127.
TEST (ReadoutAssembly, PolarityIsAskedOnlyForHubSlots)
{
    Hub hub;
    PhaseCorrelationSmoother smoother;
    const auto in = assembleScenarioReadoutInput (hub.sources (MeasurementScenario::Phase), snapshotOf ({ 200, 127 }), {}, smoother, 1);
    EXPECT_FALSE (in.invertedA);
    EXPECT_EQ (hub.flagQueries, (std::vector<int> { 127 }));
}

TEST (ReadoutAssembly, CompletesTheModel)
{
    MeasurementReadoutModel m;
    // The second argument, 0 or 1, switches lanesMode off or on. The later call reuses m, so the
    // flags must be overwritten both ways, not just set.
    completeReadoutModel (m, 0, true, 7);
    EXPECT_FALSE (m.lanesMode);
    EXPECT_TRUE (m.frozen);
    EXPECT_EQ (m.alignMarkSlot, 7);
    completeReadoutModel (m, 1, false, -1);
    EXPECT_TRUE (m.lanesMode);
    EXPECT_FALSE (m.frozen);
}
} // namespace
} // namespace lumenoid

namespace lumenoid
{
namespace
{
/** A PHASE snapshot of two traces whose signed low-pass columns are a sine at `levelA` and its
    inverted copy at `levelB`. */
AlignTraceSnapshot phasePair (float levelA, float levelB)
{
    auto s = snapshotOf ({ 4, 5 });
    s.lowPassPeaks[0].resize ((size_t) kAssemblyColumns);
    s.lowPassPeaks[1].resize ((size_t) kAssemblyColumns);
    for (int i = 0; i < kAssemblyColumns; ++i)
    {
        // 0.05 radians per column makes about 16 periods over 2048 columns, so the RMS stays close
        // to peak / sqrt 2.
        const auto v = (float) std::sin (i * 0.05);
        s.lowPassPeaks[0][(size_t) i] = levelA * v;
        s.lowPassPeaks[1][(size_t) i] = -levelB * v;
    }
    return s;
}

TEST (ReadoutAssembly, SilenceGivesNoReadingAndTheSmoothingStartsAfresh)
{
    // -60 dBFS RMS is the floor: a sine of peak 0.001 * sqrt 2 sits on it.
    const float atFloor = 0.00142f, below = 0.0013f;
    // 0.00142 / 1.414 is 0.001004, just over the floor, and 0.0013 / 1.414 is 0.00092, under it.
    Hub hub;
    PhaseCorrelationSmoother smoother;
    auto in = assembleScenarioReadoutInput (hub.sources (MeasurementScenario::Phase, false), phasePair (0.5f, 0.5f), {}, smoother, 1000);
    EXPECT_FALSE (in.correlationSilent);
    EXPECT_NEAR (in.correlation, -1.0f, 1e-6);

    // One quiet lane is enough to silence the reading, whichever side it is on. The list needs a
    // single element type; std::pair drops the const of below, so it matches the others.
    for (const auto& [a, b] : { std::pair { 0.0f, 0.0f }, std::pair { 0.5f, 0.0f }, std::pair { 0.0f, 0.5f }, std::pair { below, 0.5f } })
    {
        in = assembleScenarioReadoutInput (hub.sources (MeasurementScenario::Phase, false), phasePair (a, b), {}, smoother, 1100);
        EXPECT_TRUE (in.correlationSilent) << a << ", " << b;
        EXPECT_EQ (in.correlation, 0.0f);
    }

    // Sound returns in phase: the reading starts there, not 35 % of the way from a stale -1.
    auto s = phasePair (atFloor, 0.5f);
    // Takes the upright sine of a fresh pair in place of the inverted one, so both lanes now
    // agree. A smoother still holding -1 would show -0.3 here instead of 1.
    s.lowPassPeaks[1] = phasePair (0.5f, 0.5f).lowPassPeaks[0];
    in = assembleScenarioReadoutInput (hub.sources (MeasurementScenario::Phase, false), s, {}, smoother, 1200);
    EXPECT_FALSE (in.correlationSilent);
    EXPECT_NEAR (in.correlation, 1.0f, 1e-6);
}

TEST (ReadoutAssembly, DefaultTrackNamesStayApartOnTheLaneChips)
{
    Hub hub;
    hub.names = { { 4, "Track 1" }, { 5, "Track 2" } };
    PhaseCorrelationSmoother smoother;
    // laneChipName alone would give Track for both lanes. Here the chips carry the full names, and
    // the missing lane's name has to follow them, or it would not tell which lane is meant.
    const auto in = assembleScenarioReadoutInput (hub.sources (MeasurementScenario::Align), snapshotOf ({ 4, 5 }),
                                                  { { 4, markAt (0.2f) } }, smoother, 1);
    EXPECT_EQ (in.lanes[0].name, "Track 1");
    EXPECT_EQ (in.lanes[1].name, "Track 2");
    EXPECT_EQ (in.missingLaneName, "Track 2");
}
} // namespace
} // namespace lumenoid
