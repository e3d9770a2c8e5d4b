#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>

namespace lumenoid
{
/** What the Aggregator's measurement strip measures. */
enum class MeasurementScenario : std::uint8_t
{
    Timing = 0,
    Align = 1,
    Tune = 2,
    Phase = 3,
};

/** The host application named in alignment advice. */
enum class MeasurementDaw : std::uint8_t
{
    Ableton = 0,
    Logic = 1,
    Bitwig = 2,
    FL = 3,
};

/** The process-wide measurement preferences, saved in every instance's state. */
struct AggregatorMeasurementPrefs
{
    MeasurementScenario scenario = MeasurementScenario::Align;
    MeasurementDaw daw = MeasurementDaw::Ableton;
    bool alignSnapLowEnd = false;
    std::int32_t compareA = -1;      ///< hub slot of compare lane A; -1 none
    std::int32_t compareB = -1;      ///< hub slot of compare lane B; -1 none
    std::int32_t alignMarkSlot = -1; ///< hub slot that receives the next ALIGN mark; -1 none

    bool operator== (const AggregatorMeasurementPrefs& o) const noexcept
    {
        return scenario == o.scenario && daw == o.daw && alignSnapLowEnd == o.alignSnapLowEnd
               && compareA == o.compareA && compareB == o.compareB && alignMarkSlot == o.alignMarkSlot;
    }
    bool operator!= (const AggregatorMeasurementPrefs& o) const noexcept { return ! (*this == o); }
};

/** The Aggregator window's frame in screen points; a negative x or y means "centre it". */
struct AggregatorWindowState
{
    std::int32_t x = -1, y = -1, w = 1100, h = 720;

    bool operator== (const AggregatorWindowState& o) const noexcept { return x == o.x && y == o.y && w == o.w && h == o.h; }
    bool operator!= (const AggregatorWindowState& o) const noexcept { return ! (*this == o); }
};

/** "TIMING", "ALIGN", "TUNE", "PHASE"; any value above 3 reads "ALIGN". */
juce::String measurementScenarioName (MeasurementScenario s);

/** "Ableton", "Logic", "Bitwig", "FL"; any value outside 1..3 reads "Ableton". */
juce::String measurementDawName (MeasurementDaw d);
} // namespace lumenoid
