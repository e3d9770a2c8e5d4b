/*
 * Keeps one mutex-guarded snapshot of the strip, which the publish calls fill piece by piece and
 * read() copies out whole. setStrip() wipes everything, so whatever is to be seen has to be
 * published after it. The publish calls do not check hasStrip: data written while no strip exists
 * is stored, but read() hands out an empty state until the next setStrip (true), which erases that
 * data anyway.
 */
#include "layers/aggregator/view/MeasurementReadoutStripProbe.h"

#include <cstring>

namespace lumenoid
{
namespace
{
// Cuts the text to the fixed array. At most N - 1 bytes are asked for, so a char[8] takes 7 and
// its last byte stays zero as the terminator. Zeroing the whole array first also removes the tail
// of a longer earlier text.
template <size_t N>
void copyStripText (char (&dst)[N], const juce::String& src)
{
    std::memset (dst, 0, N);
    const auto bytes = utf8Prefix (src, N - 1);
    std::memcpy (dst, bytes.data(), bytes.size());
}
} // namespace

MeasurementReadoutStripProbe& MeasurementReadoutStripProbe::get()
{
    // Never destroyed: a probe may read it while the binary shuts down.
    static auto* probe = new MeasurementReadoutStripProbe();
    return *probe;
}

void MeasurementReadoutStripProbe::setStrip (bool exists)
{
    const std::lock_guard<std::mutex> lock (mutex);
    state = {};
    state.hasStrip = exists ? 1 : 0;
}

void MeasurementReadoutStripProbe::publishModel (const MeasurementReadoutModel& m, int preferredHeight)
{
    // One lock spans the whole copy, so a reader cannot get the title of one model with the value
    // of another.
    const std::lock_guard<std::mutex> lock (mutex);
    auto& s = state;
    s.preferredHeight = preferredHeight;
    s.kind = (std::int32_t) m.kind;
    copyStripText (s.title, m.title);
    copyStripText (s.hint, m.hint);
    copyStripText (s.valueText, m.valueText);
    copyStripText (s.unitText, m.unitText);
    copyStripText (s.verdict, m.verdict);
    copyStripText (s.dawAdvice, m.dawAdvice);
    copyStripText (s.copyValue, m.copyValue);
    s.valueColour = m.valueColour;
    s.correlation = m.correlation;
    s.correlationSilent = m.correlationSilent ? 1 : 0;
    copyStripText (s.markNote, m.markNote);
    const ReadoutFlipLane* flips[] = { &m.flipA, &m.flipB };
    for (int i = 0; i < 2; ++i)
    {
        s.flip[i].slot = flips[i]->slot;
        copyStripText (s.flip[i].name, flips[i]->name);
        s.flip[i].inverted = flips[i]->inverted ? 1 : 0;
    }
    s.hasMarks = m.hasMarks ? 1 : 0;
    s.frozen = m.frozen ? 1 : 0;
    s.lanesMode = m.lanesMode ? 1 : 0;
    s.alignMarkSlot = m.alignMarkSlot;
    s.laneCount = m.laneCount;
    // Both entries are copied whatever laneCount says.
    for (int i = 0; i < 2; ++i)
    {
        s.lanes[i].slot = m.lanes[i].slot;
        copyStripText (s.lanes[i].name, m.lanes[i].name);
        s.lanes[i].colour = m.lanes[i].colour;
        s.lanes[i].hasMarker = m.lanes[i].hasMarker ? 1 : 0;
    }
}

void MeasurementReadoutStripProbe::publishPrefs (const AggregatorMeasurementPrefs& p)
{
    const std::lock_guard<std::mutex> lock (mutex);
    state.scenario = (std::int32_t) p.scenario;
    state.daw = (std::int32_t) p.daw;
    state.snapLowEnd = p.alignSnapLowEnd ? 1 : 0;
}

void MeasurementReadoutStripProbe::publishCopied (bool copied)
{
    const std::lock_guard<std::mutex> lock (mutex);
    state.copied = copied ? 1 : 0;
}

int MeasurementReadoutStripProbe::read (LumenoidStripProbeState& out) const
{
    const std::lock_guard<std::mutex> lock (mutex);
    out = state.hasStrip != 0 ? state : LumenoidStripProbeState {};
    return out.hasStrip;
}
} // namespace lumenoid
