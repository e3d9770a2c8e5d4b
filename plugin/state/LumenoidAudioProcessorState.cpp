// The processor's saved state: writing and reading the host's block of bytes.
// Both calls run on whatever thread the host saves or restores on. The processor's own records
// are guarded by stateLock, the hub slot's name and colour by the hub mutex (one lock per value),
// and the process-wide Aggregator records travel through AggregatorStateHandover.
#include "plugin/state/AggregatorStateHandover.h"
#include "plugin/LumenoidAudioProcessor.h"
#include "plugin/hub/LumenoidInstanceHub.h"
#include "plugin/state/LumenoidStateCodec.h"

using lumenoid::LumenoidInstanceHub;
using lumenoid::LumenoidStateCodec;

void LumenoidAudioProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    LumenoidStateCodec::Values values;
    {
        const juce::ScopedLock lock (stateLock);
        values.gateWindow = gateWindow;
        values.layerWindow = layerWindow;
        values.presetId = presetId;
    }

    auto& hub = LumenoidInstanceHub::get();
    if (LumenoidInstanceHub::isValidIndex (hubSlot))
    {
        auto& slot = hub.slots[(size_t) hubSlot];
        values.hasSlot = true;
        values.trackName = hub.getName (hubSlot);
        {
            const juce::ScopedLock lock (hub.mutex);
            values.trackNameOverridden = slot.nameOverridden;
        }
        {
            const juce::ScopedLock lock (hub.mutex);
            values.trackColour = slot.colour;
        }
        {
            const juce::ScopedLock lock (hub.mutex);
            values.trackColourOverridden = slot.colourOverridden;
        }
    }

    const auto shared = lumenoid::AggregatorStateHandover::get().valuesToSave();
    values.measurementPrefs = shared.measurementPrefs;
    values.aggregatorWindow = shared.aggregatorWindow;

    LumenoidStateCodec::write (values, destData);
}

void LumenoidAudioProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    auto restored = LumenoidStateCodec::read (data, sizeInBytes);
    if (! restored.has_value())
        return;

    {
        const juce::ScopedLock lock (stateLock);
        if (restored->gateWindow.has_value())
            gateWindow = *restored->gateWindow;
        if (restored->layerWindow != nullptr)
            layerWindow = *restored->layerWindow;
        if (restored->presetId.has_value())
            presetId = *restored->presetId;
    }

    // Without a slot the track name and colour of a block are ignored.
    if (LumenoidInstanceHub::isValidIndex (hubSlot))
    {
        auto& hub = LumenoidInstanceHub::get();
        if (restored->trackName.has_value())
            hub.setName (hubSlot, *restored->trackName, restored->trackNameOverridden);
        if (restored->trackColour.has_value())
            hub.setColour (hubSlot, *restored->trackColour, restored->trackColourOverridden);
    }

    lumenoid::AggregatorStateHandover::get().restore (restored->measurementPrefs, restored->aggregatorWindow);
}
