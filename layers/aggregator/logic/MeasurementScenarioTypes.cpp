/*
 * Turns the two measurement enums into fixed display text, each through its own stateless switch.
 */
#include "layers/aggregator/logic/MeasurementScenarioTypes.h"

namespace lumenoid
{
juce::String measurementScenarioName (MeasurementScenario s)
{
    switch (s)
    {
        case MeasurementScenario::Timing: return "TIMING";
        case MeasurementScenario::Tune: return "TUNE";
        case MeasurementScenario::Phase: return "PHASE";
        case MeasurementScenario::Align:
        // Without this label a value such as 7 would run off the function's end, which is
        // undefined behaviour.
        default: return "ALIGN";
    }
}

juce::String measurementDawName (MeasurementDaw d)
{
    switch (d)
    {
        case MeasurementDaw::Logic: return "Logic";
        case MeasurementDaw::Bitwig: return "Bitwig";
        case MeasurementDaw::FL: return "FL";
        case MeasurementDaw::Ableton:
        // The fallback matches the default daw in AggregatorMeasurementPrefs.
        default: return "Ableton";
    }
}
} // namespace lumenoid
