#pragma once

#include "layers/aggregator/logic/AlignMarkers.h"
#include "layers/aggregator/logic/PhaseCorrelation.h"
#include "layers/aggregator/logic/ScenarioReadoutEngine.h"

#include <functional>

namespace lumenoid
{
/** What the readout refresh reads beside the published snapshot: the strip's scenario and DAW,
    the published frozen flag, and the hub's names and polarity flags by slot. */
struct ReadoutSources
{
    MeasurementScenario scenario = MeasurementScenario::Align;
    MeasurementDaw daw = MeasurementDaw::Ableton;
    bool frozen = false;
    std::function<juce::String (int slot)> hubName;  ///< the slot's name as stored, untrimmed
    std::function<bool (int slot)> polarityInverted; ///< asked only for slots 0..127
};

/** Gathers the readout engine's input. In ALIGN and PHASE with a valid snapshot holding traces:
    the manual pick and its slots' names, the first two lanes (slot, first word of the name,
    opaque colour, marker flag) and the lane still lacking a marker; in PHASE with two traces also
    the compare pair, its names and polarity flags, and the correlation of the two traces' signed
    low-pass columns over the columns both hold, smoothed by `smoother` at `nowMs`. [message thread] */
ScenarioReadoutInput assembleScenarioReadoutInput (const ReadoutSources& sources, const AlignTraceSnapshot& snapshot,
                                                   const AlignMarkerMap& markers, PhaseCorrelationSmoother& smoother,
                                                   std::uint32_t nowMs);

/** A lane chip's label: the trimmed name's first word, never shortened; "Track" for an empty or
    all-blank name. */
juce::String laneChipName (const juce::String& hubName);

/** Adds the display facts the engine does not know: lanes mode (time base mode 1), the frozen
    flag and the slot that receives the next ALIGN mark. */
void completeReadoutModel (MeasurementReadoutModel& model, int timebaseMode, bool frozen, int alignMarkSlot) noexcept;
} // namespace lumenoid
