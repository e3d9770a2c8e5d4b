/*
 * Takes a comparable snapshot of the state a restore can touch, and sets up a starting state in
 * which changes stand out. Tests call setDistinctiveState, take one snapshot, restore a block,
 * take another and compare the two or check single fields. The data comes from three places: the
 * processor under its stateLock, its hub slot under the hub's mutex, and the process-wide
 * Aggregator records. Those records belong to the message thread, and restores from other threads
 * wait in AggregatorStateHandover, so both functions apply pending values before they touch the
 * records.
 */
#pragma once

#include "tests/core/StateTestSupport.h"

#include <gtest/gtest.h>

#include <ostream>

namespace lumenoid::test
{
/** Everything a restore can change, seen from one instance. [message thread] */
struct StateObserved
{
    juce::String presetId;
    LumenoidAudioProcessor::GateWindowRecord gate;
    // Kept as text so that two snapshots can be compared with a plain string comparison, attribute
    // order included.
    juce::String layerWindowText;
    std::string name;
    bool nameOverridden = false;
    std::uint32_t colour = 0;
    bool colourOverridden = false;
    AggregatorMeasurementPrefs prefs;
    AggregatorWindowState window;

    static StateObserved of (LumenoidAudioProcessor& p)
    {
        StateObserved o;
        {
            // Held for the processor's own fields only and released before the hub's mutex is
            // taken, so the two locks are not nested here.
            const juce::ScopedLock lock (p.stateLock);
            o.presetId = p.presetId;
            o.gate = p.gateWindow;
            o.layerWindowText = p.layerWindow.toString (juce::XmlElement::TextFormat().singleLine().withoutHeader());
        }
        auto& hub = LumenoidInstanceHub::get();
        // An instance without a slot keeps the defaults above: an empty name, colour 0 and both
        // flags false.
        if (LumenoidInstanceHub::isValidIndex (p.hubSlot))
        {
            o.name = hub.getName (p.hubSlot);
            const juce::ScopedLock lock (hub.mutex);
            const auto& s = hub.slots[(size_t) p.hubSlot];
            o.nameOverridden = s.nameOverridden;
            o.colour = s.colour;
            o.colourOverridden = s.colourOverridden;
        }
        // Without this, a restore made on another thread could still be waiting, and the old
        // records would be read as if nothing had changed.
        AggregatorStateHandover::get().applyPending();
        o.prefs = LayerAggregator::measurementPrefs();
        o.window = LayerAggregator::windowState();
        return o;
    }

    // A field added to the struct has to be added here as well, or a change to it goes unnoticed.
    bool operator== (const StateObserved& o) const
    {
        return presetId == o.presetId && gate.x == o.gate.x && gate.y == o.gate.y && gate.w == o.gate.w
               && gate.h == o.gate.h && gate.isFullscreen == o.gate.isFullscreen
               && gate.lastDisplayIdx == o.gate.lastDisplayIdx && layerWindowText == o.layerWindowText
               && name == o.name && nameOverridden == o.nameOverridden && colour == o.colour
               && colourOverridden == o.colourOverridden && prefs == o.prefs && window == o.window;
    }

    // Shows both sides of a failed comparison as values. The stream is set back to decimal after
    // the colour, or the numbers that follow would come out in hex.
    friend void PrintTo (const StateObserved& o, std::ostream* os)
    {
        *os << "preset=" << o.presetId << " gate=" << o.gate.x << "," << o.gate.y << "," << o.gate.w << ","
            << o.gate.h << "," << o.gate.isFullscreen << "," << o.gate.lastDisplayIdx << " layer=" << o.layerWindowText
            << " name=" << o.name << "/" << o.nameOverridden << " colour=" << std::hex << o.colour << std::dec << "/"
            << o.colourOverridden << " prefs=" << (int) o.prefs.scenario << "," << (int) o.prefs.daw << ","
            << o.prefs.alignSnapLowEnd << "," << o.prefs.compareA << "," << o.prefs.compareB << ","
            << o.prefs.alignMarkSlot << " window=" << o.window.x << "," << o.window.y << "," << o.window.w << ","
            << o.window.h;
    }
};

/** Gives an instance and the process-wide records values that no default or rule produces, so
    that any change a restore makes shows. [message thread] */
inline void setDistinctiveState (LumenoidAudioProcessor& p)
{
    {
        const juce::ScopedLock lock (p.stateLock);
        p.presetId = "aurora";
        p.gateWindow = { 11, 22, 333, 444, true, 5 };
        p.layerWindow = juce::XmlElement ("LayerWindow");
        p.layerWindow.setAttribute ("keep", "me");
    }
    auto& hub = LumenoidInstanceHub::get();
    // The slot index is not checked here as it is in StateObserved::of, so p must already hold a
    // slot.
    hub.setName (p.hubSlot, "Distinct", false);
    hub.setColour (p.hubSlot, 0xff123456, false);

    AggregatorMeasurementPrefs prefs;
    prefs.scenario = MeasurementScenario::Phase;
    prefs.daw = MeasurementDaw::Bitwig;
    prefs.alignSnapLowEnd = true;
    prefs.compareA = 7;
    prefs.compareB = 9;
    prefs.alignMarkSlot = 9;
    // Clears out any earlier restore first. Left pending, it would be applied by the next
    // StateObserved::of and overwrite the values set below.
    AggregatorStateHandover::get().applyPending();
    LayerAggregator::setMeasurementPrefs (prefs);
    LayerAggregator::setWindowState ({ 40, 50, 600, 500 });
}
} // namespace lumenoid::test
