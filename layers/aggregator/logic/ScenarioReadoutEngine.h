#pragma once

#include "ui/Look.h"
#include "layers/aggregator/logic/AlignMarkers.h"
#include "layers/aggregator/logic/MeasurementScenarioTypes.h"

#include <juce_core/juce_core.h>

#include <cstdint>
#include <string>
#include <utility>

namespace lumenoid
{
//==============================================================================
/** One ALIGN lane as the measurement strip shows it (a lane chip). */
struct ReadoutMarkLane
{
    std::int32_t slot = -1;              ///< hub slot of the lane's trace
    juce::String name;                   ///< short lane label (its first word)
    std::uint32_t colour = Look::kGreen; ///< trace colour (ARGB), alpha always 0xff
    bool hasMarker = false;              ///< the slot has a set alignment marker
};

/** One PHASE polarity button of the measurement strip. */
struct ReadoutFlipLane
{
    std::int32_t slot = -1; ///< hub slot of the compare lane
    juce::String name;      ///< shortTrackName of the lane's hub name
    bool inverted = false;  ///< the slot's polarity flag
};

/** What the strip draws below its header. */
enum class ReadoutKind : std::uint8_t
{
    Hint = 0,        ///< title and instruction line only
    AlignResult = 1, ///< ALIGN value, unit, verdict, advice and copy value
    PhaseMeter = 2,  ///< PHASE correlation meter with polarity buttons
};

/** Everything the readout engine reads: the scenario and DAW, and the measurement state of ALIGN and
    PHASE gathered from the published scope data, the markers and the hub. */
struct ScenarioReadoutInput
{
    MeasurementScenario scenario = MeasurementScenario::Align;
    MeasurementDaw daw = MeasurementDaw::Ableton;
    ManualAlignPick pick;           ///< status, offsetSamples and offsetMs are read
    bool tracesReady = false;       ///< a published snapshot with at least one trace (ALIGN, PHASE)
    juce::String earlierName;       ///< hub name of the pick's earlier slot, untrimmed
    juce::String laterName;         ///< hub name of the pick's later slot, untrimmed
    ReadoutMarkLane lanes[2];       ///< the first two traces of the snapshot
    std::int32_t laneCount = 0;     ///< how many of lanes are filled, 0..2
    juce::String missingLaneName;   ///< the lane still lacking a marker when exactly one is set
    bool frozen = false;            ///< the scope is frozen
    float correlation = 0.0f;       ///< smoothed correlation of the compare pair, -1..1 (PHASE)
    bool correlationSilent = false; ///< a compare lane has no low end over the drawn columns (PHASE)
    std::int32_t compareSlotA = -1;
    std::int32_t compareSlotB = -1;
    bool invertedA = false;
    bool invertedB = false;
    juce::String compareNameA; ///< hub name, untrimmed
    juce::String compareNameB;
};

/** What the measurement strip shows: a plain, copyable value record. */
struct MeasurementReadoutModel
{
    juce::String title;
    ReadoutKind kind = ReadoutKind::Hint;
    juce::String hint;      ///< instruction line
    juce::String valueText; ///< the large value
    juce::String unitText;  ///< unit and sample count after the value (ALIGN offset)
    juce::String verdict;   ///< sentence under the value
    juce::String dawAdvice; ///< compensation advice for the chosen DAW
    juce::String copyValue; ///< the bare amount the copy button offers; empty: none
    std::uint32_t valueColour = Look::kInk;
    float correlation = 0.0f;       ///< PHASE meter value
    bool correlationSilent = false; ///< PHASE: a lane is silent, the meter shows no value and no verdict
    juce::String markNote;          ///< ALIGN: markers the view does not show (still measured); empty when none
    ReadoutFlipLane flipA, flipB;
    bool hasMarks = false; ///< ALIGN has a marker or a result: clearing is offered
    bool frozen = false;
    bool lanesMode = true;           ///< the scope shows lanes (completed after the build)
    std::int32_t alignMarkSlot = -1; ///< slot marked next in ALIGN (completed after the build)
    ReadoutMarkLane lanes[2];
    std::int32_t laneCount = 0;
};

//==============================================================================
/** Turns the measurement state into the strip's texts, values and colours for the input's
    scenario: fixed hints for TIMING and TUNE; for ALIGN the freeze or click instruction, the
    missing-marker hint or the offset with its verdict and the advice for the chosen DAW (any DAW
    value other than Logic, Bitwig and FL reads as Ableton); for PHASE the correlation meter or the
    two-lanes instruction. A scenario value above 3 gives the title "ALIGN" and nothing else.
    Pure: keeps no state, touches no hub or lock. [any thread] Allocates its strings. */
MeasurementReadoutModel buildScenarioReadout (const ScenarioReadoutInput& input);

/** A short label for a track: the trimmed name's first word (whatever its length); a name without
    a space is cut to its first 10 code points; "Track" for an empty or all-blank name. */
juce::String shortTrackName (const juce::String& name);

/** The trimmed name's first word (a space at the start of the trimmed name cannot occur); a name
    without a space is cut to its first maxCodePoints code points, or kept whole when maxCodePoints
    is negative; "Track" for an empty or all-blank name. */
juce::String trackNameFirstWord (const juce::String& name, int maxCodePoints);

/** The labels two tracks get side by side: their short forms (shortA, shortB) unless those read
    the same while the trimmed names differ ("Track 1" and "Track 2"); then the trimmed full names
    ("Track" for an empty one). */
std::pair<juce::String, juce::String> keepNamesApart (const juce::String& nameA, const juce::String& nameB,
                                                      const juce::String& shortA, const juce::String& shortB);

/** The PHASE band of a correlation: green above 0.4, amber above -0.1, red otherwise (ARGB). */
std::uint32_t phaseBandColour (float correlation) noexcept;

/** `text` as UTF-8 cut to at most maxBytes bytes, dropping a character the cut would split. */
std::string utf8Prefix (const juce::String& text, size_t maxBytes);
} // namespace lumenoid
