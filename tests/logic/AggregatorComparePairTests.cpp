/*
 * Checks the slot rules of a two-place comparison pair as tables of before and after values, with
 * -1 standing for an empty place. Picks, ticks and mark repairs each return a new value instead of
 * editing the pair, so a sequence has to feed each result into the next call. The tick cases need
 * a real hub, because which slots are still active decides the outcome. The last test drives the
 * same rules through LayerAggregator's static functions, which keep the pair in shared measurement
 * prefs, so it sets those prefs first and resets them at the end.
 */
#include "AggregatorScopeHub.h"

#include "layers/aggregator/logic/ComparePair.h"
#include "layers/aggregator/view/LayerAggregator.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <initializer_list>
#include <string>
#include <vector>

namespace lumenoid
{
namespace
{
//==============================================================================
struct PickIndexCase
{
    const char* name;
    ComparePair pair;
    // The expected role is 0 for A, 1 for B and -1 for neither.
    int slot, expected;
    // GoogleTest finds this by argument-dependent lookup and prints the case name instead of the
    // raw bytes of the struct.
    friend void PrintTo (const PickIndexCase& c, std::ostream* os) { *os << c.name; }
};

// clang-format off
const PickIndexCase pickIndexCases[] = {
    { "NegativeSlotIsNeverPicked", { -1, -1 }, -1, -1 },
    { "BothEqualGivesA",           { 3, 3 },    3,  0 },
    { "SecondIsB",                 { 3, 5 },    5,  1 },
    { "OtherSlotIsNeither",        { 3, 5 },    7, -1 },
};
// clang-format on

class ComparePickIndex : public ::testing::TestWithParam<PickIndexCase>
{};

// The pair { -1, -1 } asked for -1 is the delicate case: a bare comparison with A would answer 0,
// so negative slots have to be ruled out before A and B are compared. A is tested before B, which
// is why { 3, 3 } gives 0.
TEST_P (ComparePickIndex, RoleOfASlot)
{
    EXPECT_EQ (GetParam().pair.pickIndexOf (GetParam().slot), GetParam().expected);
}
// The returned string becomes the test's suffix, so case names must be unique within a table and
// hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P (Table, ComparePickIndex, ::testing::ValuesIn (pickIndexCases),
                          [] (const auto& info) { return std::string (info.param.name); });

//==============================================================================
struct RowPickCase
{
    const char* name;
    ComparePair before;
    int slot;
    ComparePair after;
    friend void PrintTo (const RowPickCase& c, std::ostream* os) { *os << c.name; }
};

// clang-format off
const RowPickCase rowPickCases[] = {
    { "NegativePickChangesNothing", { 3, 5 },   -1, { 3, 5 } },
    { "PickingAAgainDropsIt",       { 3, -1 },   3, { -1, -1 } },
    { "PickingADropsItBMovesUp",    { 3, 5 },    3, { 5, -1 } },
    { "PickingBDropsIt",            { 3, 5 },    5, { 3, -1 } },
    { "SecondPickBecomesB",         { 3, -1 },   5, { 3, 5 } },
    { "NewestPickIsAlwaysB",        { 3, 5 },    7, { 5, 7 } },
    { "EmptyAIsFilledFirst",        { -1, 4 },   2, { 2, 4 } },
    { "FirstPickBecomesA",          { -1, -1 },  9, { 9, -1 } },
};
// clang-format on

class CompareRowPick : public ::testing::TestWithParam<RowPickCase>
{};

// A slot already in the pair is taken out, and a new one goes to the first empty place. When both
// places are taken, A drops out: { 3, 5 } with 7 picked moves 5 to A and puts 7 in B.
TEST_P (CompareRowPick, EditsThePair)
{
    EXPECT_EQ (GetParam().before.afterRowPicked (GetParam().slot), GetParam().after);
}
INSTANTIATE_TEST_SUITE_P (Table, CompareRowPick, ::testing::ValuesIn (rowPickCases),
                          [] (const auto& info) { return std::string (info.param.name); });

TEST (ComparePairPicks, ASequenceOfPicks)
{
    // Starts with A alone, so the picks go through filling B, pushing A out, dropping B and
    // emptying the pair.
    ComparePair p { 3, -1 };
    p = p.afterRowPicked (5);
    EXPECT_EQ (p, (ComparePair { 3, 5 }));
    p = p.afterRowPicked (7);
    EXPECT_EQ (p, (ComparePair { 5, 7 }));
    p = p.afterRowPicked (7); // picking B drops it
    EXPECT_EQ (p, (ComparePair { 5, -1 }));
    p = p.afterRowPicked (5); // picking the only one empties the pair
    EXPECT_EQ (p, (ComparePair { -1, -1 }));
}

//==============================================================================
struct TickCase
{
    const char* name;
    // The slots still active when the tick runs; lower slots missing here are added and then
    // released.
    std::vector<int> active;
    ComparePair before, after;
    friend void PrintTo (const TickCase& c, std::ostream* os) { *os << c.name; }
};

// clang-format off
const TickCase tickCases[] = {
    { "TwoActiveFillAnEmptyPair",          { 2, 9 },    { -1, -1 }, { 2, 9 } },
    { "ThreeActiveLeaveItEmpty",           { 2, 5, 9 }, { -1, -1 }, { -1, -1 } },
    { "OneActiveLeavesItIncomplete",       { 4 },       { 4, -1 },  { 4, -1 } },
    { "GoneAMakesBMoveUp",                 { 3, 4, 9 }, { 6, 9 },   { 9, -1 } },
    { "GoneAWithTwoActiveTakesBoth",       { 3, 9 },    { 6, 9 },   { 3, 9 } },
    { "UnchangedPairStays",                { 2, 5, 9 }, { 9, 2 },   { 9, 2 } },
    { "OutOfRangeSlotsCountAsNone",        { 1, 2, 3 }, { 300, -7 }, { -1, -1 } },
};
// clang-format on

class CompareTick : public ::testing::TestWithParam<TickCase>
{};

// A tick first drops slots that are no longer active, then fills the pair if exactly two slots are
// active. With { 6, 9 } and 3, 4, 9 active, 6 goes and 9 moves up to A, but three candidates leave
// B empty. With 3 and 9 active the result is { 3, 9 }. A pair that is still valid keeps its order,
// as { 9, 2 } shows.
TEST_P (CompareTick, KeepsThePairValid)
{
    const auto& c = GetParam();
    test::AggregatorScopeHub hub;
    // Dereferencing max_element's result on an empty list would be undefined, so an empty list
    // falls back to slot 0, which is then added and released.
    const int highest = c.active.empty() ? 0 : *std::max_element (c.active.begin(), c.active.end());
    // The table names slots by number, so the case is meaningless unless the hub hands them out as
    // 0, 1, 2 and so on; hence the assertion stops the test.
    for (int i = 0; i <= highest; ++i)
        ASSERT_EQ (hub.add(), i);
    // Releasing waits until every slot has been added, so a freed number cannot disturb the count.
    // For { 2, 9 }, slots 0 to 9 are added and all but 2 and 9 released.
    for (int i = 0; i <= highest; ++i)
        if (std::find (c.active.begin(), c.active.end(), i) == c.active.end())
            hub.get().releaseSlot (i);
    EXPECT_EQ (c.before.afterTick (hub.get()), c.after);
}
INSTANTIATE_TEST_SUITE_P (Table, CompareTick, ::testing::ValuesIn (tickCases),
                          [] (const auto& info) { return std::string (info.param.name); });

//==============================================================================
struct MarkSlotCase
{
    const char* name;
    ComparePair pair;
    int markSlot, expected;
    friend void PrintTo (const MarkSlotCase& c, std::ostream* os) { *os << c.name; }
};

// clang-format off
const MarkSlotCase markSlotCases[] = {
    { "OutsideThePairTakesA",  { 2, 5 },   7, 2 },
    { "WithoutATakesB",        { -1, 5 },  7, 5 },
    { "EmptyPairGivesNone",    { -1, -1 }, 7, -1 },
    { "BStays",                { 2, 5 },   5, 5 },
    { "NoneTakesA",            { 2, 5 },  -1, 2 },
    { "NegativeNeverMatches",  { -1, -1 }, -1, -1 },
};
// clang-format on

class CompareMarkSlot : public ::testing::TestWithParam<MarkSlotCase>
{};

// A mark on a member of the pair stays where it is. Otherwise it goes to A, then to B if A is
// empty, and to -1 if both are: mark 7 becomes 2 for { 2, 5 } and 5 for { -1, 5 }.
TEST_P (CompareMarkSlot, RepairedAgainstThePair)
{
    EXPECT_EQ (GetParam().pair.repairedMarkSlot (GetParam().markSlot), GetParam().expected);
}
INSTANTIATE_TEST_SUITE_P (Table, CompareMarkSlot, ::testing::ValuesIn (markSlotCases),
                          [] (const auto& info) { return std::string (info.param.name); });

//==============================================================================
TEST (LayerAggregatorComparePair, PicksAndTicksPublishOnlyChanges)
{
    // The default record has an empty pair, which is why the first pick below lands in A.
    AggregatorMeasurementPrefs prefs;
    prefs.scenario = MeasurementScenario::Phase;
    prefs.daw = MeasurementDaw::Bitwig;
    LayerAggregator::setMeasurementPrefs (prefs);

    // The result tells whether the stored pair changed, so an ignored pick of -1 returns false.
    EXPECT_TRUE (LayerAggregator::pickCompareRow (3));
    EXPECT_FALSE (LayerAggregator::pickCompareRow (-1));
    // This is a copy, so it has to be fetched again after the later ticks.
    auto stored = LayerAggregator::measurementPrefs();
    EXPECT_EQ (stored.compareA, 3);
    EXPECT_EQ (stored.compareB, -1);
    EXPECT_EQ (stored.scenario, MeasurementScenario::Phase); // the rest of the record is kept
    EXPECT_EQ (stored.daw, MeasurementDaw::Bitwig);
    EXPECT_EQ (LayerAggregator::comparePickIndexOf (3), 0);
    EXPECT_EQ (LayerAggregator::comparePickIndexOf (-1), -1);

    test::AggregatorScopeHub hub;
    for (int i = 0; i < 4; ++i)
        hub.add(); // 0..3 active: three or more, so an incomplete pair stays incomplete
    EXPECT_FALSE (LayerAggregator::keepComparePairValid (hub.get()));
    // Losing slot 3 empties A, and the three slots still active are too many to fill the pair, so
    // both places end at -1.
    hub.get().releaseSlot (3);
    EXPECT_TRUE (LayerAggregator::keepComparePairValid (hub.get()));
    stored = LayerAggregator::measurementPrefs();
    EXPECT_EQ (stored.compareA, -1);
    EXPECT_EQ (stored.compareB, -1);

    // The prefs are static and would otherwise carry over into later tests in the same process.
    LayerAggregator::setMeasurementPrefs ({});
}
} // namespace
} // namespace lumenoid
