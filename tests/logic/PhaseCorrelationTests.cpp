#include "layers/aggregator/logic/PhaseCorrelation.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace lumenoid
{
namespace
{
constexpr int kColumns = 2048;
constexpr double kTwoPi = 6.283185307179586;

/** Signed low-pass columns of a steady tone: `cycles` whole periods across the plot, shifted by
    `phase` radians and scaled by `gain` (a polarity flip is gain -1). */
std::vector<float> tone (double cycles, double phase = 0.0, float gain = 1.0f)
{
    std::vector<float> v ((size_t) kColumns);
    for (int i = 0; i < kColumns; ++i)
        v[(size_t) i] = gain * (float) std::sin (kTwoPi * cycles * i / kColumns + phase);
    return v;
}

/** A decaying low thump: what a kick's low end looks like after the 150 Hz low-pass. */
std::vector<float> thump (int startColumn, float gain = 1.0f)
{
    std::vector<float> v ((size_t) kColumns, 0.0f);
    for (int i = startColumn; i < kColumns; ++i)
    {
        const double t = (double) (i - startColumn);
        v[(size_t) i] = gain * (float) (std::exp (-t / 300.0) * std::sin (kTwoPi * t / 160.0));
    }
    return v;
}

struct CorrelationCase
{
    const char* name;
    std::vector<float> a, b;
    float expected;
    friend void PrintTo (const CorrelationCase& c, std::ostream* os) { *os << c.name; }
};

// clang-format off
const CorrelationCase correlationCases[] = {
    { "IdenticalReinforce",          tone (6),             tone (6),                    1.0f },
    { "InvertedCopyCancels",         tone (6),             tone (6, 0, -1.0f),          -1.0f },
    { "BothFlippedEqualNeither",     tone (6, 0, -1.0f),   tone (6, 0.5, -1.0f),        (float) std::cos (0.5) },
    { "OneFlippedNegates",           tone (6),             tone (6, 0.5, -1.0f),        (float) -std::cos (0.5) },
    { "LouderLaneSameReading",       tone (6),             tone (6, 0, 8.0f),           1.0f },
    { "QuarterPeriodLateIsNeither",  tone (6),             tone (6, -kTwoPi / 4),       0.0f },
    { "HalfPeriodLateCancels",       tone (6),             tone (6, -kTwoPi / 2),       -1.0f },
    { "SilentLaneIsZero",            tone (6),             std::vector<float> ((size_t) kColumns, 0.0f), 0.0f },
    { "EmptyLaneIsZero",             tone (6),             {},                          0.0f },
    { "ThumpFlippedCancels",         thump (100),          thump (100, -1.0f),          -1.0f },
};
// clang-format on

class LowEndCorrelation : public ::testing::TestWithParam<CorrelationCase>
{};

TEST_P (LowEndCorrelation, SignedColumns)
{
    const auto& c = GetParam();
    EXPECT_NEAR (lowEndCorrelation (c.a, c.b), c.expected, 1e-5);
    EXPECT_NEAR (lowEndCorrelation (c.b, c.a), c.expected, 1e-5);
}
INSTANTIATE_TEST_SUITE_P (Table, LowEndCorrelation, ::testing::ValuesIn (correlationCases),
                          [] (const auto& info) { return std::string (info.param.name); });

TEST (LowEndCorrelationRange, StaysWithinOne)
{
    for (int late : { 0, 40, 80, 120, 240 })
    {
        const float r = lowEndCorrelation (thump (100), thump (100 + late));
        EXPECT_GE (r, -1.0f);
        EXPECT_LE (r, 1.0f);
    }
    // Half a period late: the doubled thump mostly cancels.
    EXPECT_LT (lowEndCorrelation (thump (100), thump (180)), -0.5f);
}

TEST (LowEndCorrelationRange, NonFiniteColumnsReadZero)
{
    auto a = tone (6);
    a[3] = std::numeric_limits<float>::infinity();
    EXPECT_EQ (lowEndCorrelation (a, tone (6)), 0.0f);
    a[3] = std::numeric_limits<float>::quiet_NaN();
    EXPECT_EQ (lowEndCorrelation (a, tone (6)), 0.0f);
}

/** A record holding the given runs. */
HeldColumns holding (std::initializer_list<ColumnRun> runs)
{
    auto h = HeldColumns::none();
    for (auto r : runs)
        h.add (r);
    return h;
}

TEST (LowEndCorrelationHeld, ColumnsOneLaneDoesNotHoldAreLeftOut)
{
    // The inverted lane lags: its newest 40 columns are empty while the other holds a new thump.
    auto a = thump (100), b = thump (100, -1.0f);
    for (int i = kColumns - 40; i < kColumns; ++i)
    {
        a[(size_t) i] += (float) std::sin (kTwoPi * i / 16.0);
        b[(size_t) i] = 0.0f;
    }
    EXPECT_GT (lowEndCorrelation (a, b), -0.95f) << "counted over every column, the lag pulls the reading towards 0";
    const auto lagging = holding ({ { 0, kColumns - 40 } });
    EXPECT_NEAR (lowEndCorrelation (a, b, {}, lagging), -1.0f, 1e-6);
    EXPECT_NEAR (*audibleLowEndCorrelation (b, a, lagging, {}), -1.0f, 1e-6);
    // A zoomed view holds two runs: before the playhead (here short of it) and after it.
    const auto split = holding ({ { 0, 900 }, { 1000, kColumns - 40 } });
    for (int i = 900; i < 1000; ++i)
        b[(size_t) i] = 0.0f;
    EXPECT_NEAR (lowEndCorrelation (a, b, split, split), -1.0f, 1e-6);
}

TEST (LowEndCorrelationHeld, NoSharedColumnGivesNoReading)
{
    const auto a = tone (6), b = tone (6, 0, -1.0f);
    EXPECT_FALSE (audibleLowEndCorrelation (a, b, holding ({ { 0, 1000 } }), holding ({ { 1000, kColumns } })).has_value());
    EXPECT_EQ (lowEndCorrelation (a, b, HeldColumns::none(), {}), 0.0f);
    // The silence floor is the RMS over the shared columns: a lane silent there is silent.
    auto quietThere = tone (6);
    for (int i = 0; i < 1000; ++i)
        quietThere[(size_t) i] = 0.0f;
    EXPECT_FALSE (audibleLowEndCorrelation (quietThere, b, holding ({ { 0, 1000 } }), {}).has_value());
}

TEST (HeldColumnsRecord, RunsJoinWhereTheyTouchAndNeverExceedTwo)
{
    EXPECT_TRUE (HeldColumns {}.holds (0));
    EXPECT_TRUE (HeldColumns {}.holds (kColumns - 1));
    EXPECT_FALSE (HeldColumns::none().holds (0));
    auto h = holding ({ { 0, 10 }, { 10, 20 }, { 5, 5 } });
    EXPECT_EQ (h.count, 1);
    EXPECT_TRUE (h.holds (19));
    EXPECT_FALSE (h.holds (20));
    h.add ({ 30, 40 });
    h.add ({ 50, 60 }); // a third run: the last grows over it
    EXPECT_EQ (h.count, 2);
    EXPECT_FALSE (h.holds (25));
    EXPECT_TRUE (h.holds (55));
}

//==============================================================================
struct SmoothingCase
{
    const char* name;
    std::uint32_t firstMs, secondMs;
    float step; // share of the distance the second reading moves
    friend void PrintTo (const SmoothingCase& c, std::ostream* os) { *os << c.name; }
};

// clang-format off
const SmoothingCase smoothingCases[] = {
    { "StripTimer100ms",    1000, 1100, 0.35f },
    { "OneMsIsTheFloor",    1000, 1001, 0.05f },
    { "SameMsIsTheFloor",   1000, 1000, 0.05f },
    { "TwentyMsIsProportional", 1000, 1020, 0.16f },
    { "LongPauseIsTheCeiling", 1000, 900000, 0.35f },
    { "CounterWrapsAround", 0xfffffffeu, 8, 0.08f },
};
// clang-format on

class CorrelationSmoothing : public ::testing::TestWithParam<SmoothingCase>
{};

TEST_P (CorrelationSmoothing, MovesByElapsedTime)
{
    const auto& c = GetParam();
    PhaseCorrelationSmoother s;
    EXPECT_FLOAT_EQ (s.update (0.2f, c.firstMs), 0.2f); // the first reading is taken as it is
    EXPECT_NEAR (s.update (-0.8f, c.secondMs), 0.2f + (-0.8f - 0.2f) * c.step, 1e-6);
    EXPECT_NEAR (s.getSmoothed(), 0.2f + (-0.8f - 0.2f) * c.step, 1e-6);
}
INSTANTIATE_TEST_SUITE_P (Table, CorrelationSmoothing, ::testing::ValuesIn (smoothingCases),
                          [] (const auto& info) { return std::string (info.param.name); });

TEST (CorrelationSmoothing, StartsAtZeroAndApproachesTheReading)
{
    PhaseCorrelationSmoother s;
    EXPECT_EQ (s.getSmoothed(), 0.0f);
    float shown = s.update (1.0f, 100);
    for (std::uint32_t t = 200; t <= 2000; t += 100)
        shown = s.update (-1.0f, t);
    // Nineteen steps of 35 % from +1: 2 * 0.65^19 (about 0.0006) short of the reading after two seconds.
    EXPECT_NEAR (shown, -1.0 + 2.0 * std::pow (0.65, 19), 1e-5);
}
} // namespace
} // namespace lumenoid
