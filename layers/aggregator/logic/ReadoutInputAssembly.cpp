/*
 * Builds the readout input from the scenario settings, the trace snapshot, the markers and the
 * name and polarity callbacks. Scenario, DAW and frozen state are set first and survive every
 * exit; the rest needs a valid snapshot with traces, in ALIGN or PHASE. The lanes are filled
 * before the steps that read them, and PHASE then adds the comparison, which steps or resets the
 * caller's smoother. A separate function sets three display fields on a model.
 */
#include "layers/aggregator/logic/ReadoutInputAssembly.h"

#include <algorithm>

namespace lumenoid
{
namespace
{
// Hub slots are 0..127; other indices have no flags.
constexpr int kHubSlots = 128;
} // namespace

juce::String laneChipName (const juce::String& hubName)
{
    return trackNameFirstWord (hubName, -1);
}

ScenarioReadoutInput assembleScenarioReadoutInput (const ReadoutSources& src, const AlignTraceSnapshot& s,
                                                   const AlignMarkerMap& markers, PhaseCorrelationSmoother& smoother,
                                                   std::uint32_t nowMs)
{
    ScenarioReadoutInput in;
    in.scenario = src.scenario;
    in.daw = src.daw;
    in.frozen = src.frozen;

    // The clamped count bounds the indexing of the snapshot's arrays below.
    const int traces = std::clamp<int> (s.traceCount, 0, AlignTraceSnapshot::kMaxTraces);
    const bool measuring = src.scenario == MeasurementScenario::Align || src.scenario == MeasurementScenario::Phase;
    // Leaving here does not touch the smoother, so its last value and time stamp carry over to the
    // next PHASE call.
    if (! s.valid || traces <= 0 || ! measuring)
        return in;

    auto nameOf = [&] (int slot) { return src.hubName ? src.hubName (slot) : juce::String(); };
    // The range test comes first, so the callback is not asked about a negative slot or one past
    // 127.
    auto invertedOf = [&] (int slot) { return slot >= 0 && slot < kHubSlots && src.polarityInverted && src.polarityInverted (slot); };

    in.tracesReady = true;
    in.pick = computeManualAlignPick (s, markers);
    if (in.pick.earlierSlot >= 0)
        in.earlierName = nameOf (in.pick.earlierSlot);
    if (in.pick.laterSlot >= 0)
        in.laterName = nameOf (in.pick.laterSlot);

    in.laneCount = std::min (traces, 2);
    int marked = 0;
    for (int i = 0; i < in.laneCount; ++i)
    {
        auto& lane = in.lanes[i];
        lane.slot = s.slots[(size_t) i];
        lane.name = laneChipName (nameOf (lane.slot));
        // Forces full opacity: 0x00336699 becomes 0xff336699.
        lane.colour = s.colours[(size_t) i] | 0xff000000u;
        const auto it = markers.find (lane.slot);
        // An entry in the map is not enough, since it can exist without being set.
        lane.hasMarker = it != markers.end() && it->second.set;
        marked += lane.hasMarker ? 1 : 0;
    }
    if (in.laneCount == 2)
    {
        // Shortened names can coincide, so the full names are fetched again to tell the lanes
        // apart. This has to happen before missingLaneName copies one of them.
        const auto nameA = nameOf (in.lanes[0].slot), nameB = nameOf (in.lanes[1].slot);
        const auto [a, b] = keepNamesApart (nameA, nameB, in.lanes[0].name, in.lanes[1].name);
        in.lanes[0].name = a;
        in.lanes[1].name = b;
    }
    // With a single lane that is already marked, the loop finds nothing and the name stays empty.
    if (in.pick.status == 1 && marked == 1)
        for (int i = 0; i < in.laneCount; ++i)
            if (! in.lanes[i].hasMarker)
            {
                in.missingLaneName = in.lanes[i].name;
                break;
            }

    if (src.scenario == MeasurementScenario::Phase && traces >= 2)
    {
        in.compareSlotA = s.slots[0];
        in.compareSlotB = s.slots[1];
        in.compareNameA = nameOf (in.compareSlotA);
        in.compareNameB = nameOf (in.compareSlotB);
        in.invertedA = invertedOf (in.compareSlotA);
        in.invertedB = invertedOf (in.compareSlotB);
        // The columns carry each lane's polarity already: the flags are not applied again. Only
        // the columns both traces hold are compared. Over silence there is no reading: the
        // smoothing stops and starts afresh when sound returns.
        if (const auto raw = audibleLowEndCorrelation (s.lowPassPeaks[0], s.lowPassPeaks[1], s.lowPassHeld[0], s.lowPassHeld[1]))
        {
            in.correlation = smoother.update (*raw, nowMs);
        }
        else
        {
            smoother.reset();
            in.correlationSilent = true;
        }
    }
    return in;
}

void completeReadoutModel (MeasurementReadoutModel& model, int timebaseMode, bool frozen, int alignMarkSlot) noexcept
{
    // Any mode other than 1, negative values included, clears the flag.
    model.lanesMode = timebaseMode == 1;
    model.frozen = frozen;
    model.alignMarkSlot = alignMarkSlot;
}
} // namespace lumenoid
