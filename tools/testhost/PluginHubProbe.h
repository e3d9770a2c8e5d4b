#pragma once

#include "plugin/hub/HubProbe.h"
#include "plugin/hub/MeasurementStripProbe.h"
#include "plugin/hub/SpectrumProbe.h"

#include <juce_core/juce_core.h>

#include <functional>

namespace lumenoid
{
/** Reads the hub inside a loaded plug-in binary through the two C functions it exports.
    Every binary has its own hub (its symbols are hidden), so this is the only way in from the
    host. The binary must already be loaded (by creating an instance); attach() never loads it.
    While attached the binary stays loaded, so the hub outlives its last instance. Any thread. */
class PluginHubProbe
{
public:
    PluginHubProbe() = default;
    ~PluginHubProbe();

    /** The shared object inside a VST3 or LV2 bundle (or the path itself when it is a file);
        an invalid File when none is found. */
    static juce::File findBinaryInBundle (const juce::File& bundle);

    /** Finds the two functions in the already-loaded binary at `binary`. False when it is not
        loaded or does not export them. Attaching again first detaches. */
    bool attach (const juce::File& binary);

    /** Lets the binary go (it may then unload with its last instance). */
    void detach();

    bool isAttached() const noexcept { return probeFn != nullptr && countFn != nullptr; }

    /** A slot's published values; false when the slot is inactive, out of range, the read
        lost four times to the writer, or the probe is not attached. */
    bool readSlot (int slot, LumenoidHubProbeSlot& out) const;

    /** The live instance count of that binary's hub, or -1 when not attached. */
    int activeCount() const;

    /** How often the binary's last-instance clean-up has run, or -1 when not attached. */
    int teardownCount() const;

    /** Polls until the teardown count reaches `expected` or `timeoutMs` passes, sleeping 2 ms
        between reads; returns the last count read. Needed because that clean-up runs on the
        plug-in's own message thread, not the host's. Must not be called where the plug-in's
        messages need this thread to run. */
    int waitForTeardownCount (int expected, int timeoutMs) const;

    /** Asks the binary to set its Aggregator window's display settings (see
        LumenoidAggregatorDisplayFn). False when not attached, when the binary does not export the
        control, or when it could not post the write; true does not mean a window exists. */
    bool setAggregatorDisplay (int mode, int sum, int bars) const;

    /** What the binary's Cube and Vectorscope windows show (LumenoidLayerProbeFn); false when not
        attached or the binary does not export the probe. */
    bool readLayers (LumenoidLayerProbeState& out) const;

    /** The Spectrum's last frame (see LumenoidSpectrumProbeFn); false (out zeroed) when no
        Spectrum window exists, the binary lacks the probe or the probe is not attached. */
    bool readSpectrum (LumenoidSpectrumProbeState& out) const;

    /** What the binary's Aggregator measurement strip shows (see LumenoidStripProbeFn); false (out
        zeroed) when no strip exists, the binary lacks the probe or the probe is not attached. */
    bool readStrip (LumenoidStripProbeState& out) const;

    /** Polls until `condition` holds for the strip's state or `timeoutMs` passes; true when it
        held. The plug-in's messages must be able to run meanwhile (see pumpWhileWaiting). */
    bool waitForStrip (const std::function<bool (const LumenoidStripProbeState&)>& condition, int timeoutMs,
                       const std::function<void()>& pumpWhileWaiting = {}) const;

    /** Test variant only: posts the Spectrum panel's settings and FREEZE, or a track row's
        click. False when not attached, not exported or not posted. */
    bool setSpectrumSettings (int energyMode, bool peakHold, bool subZone, bool frozen) const;
    bool setSpectrumTrackShown (int slot, bool shown) const;

    /** Polls until `condition` holds for a slot's values or `timeoutMs` passes; true when it held. */
    bool waitForSlot (int slot, const std::function<bool (const LumenoidHubProbeSlot&)>& condition, int timeoutMs) const;

private:
    void* handle = nullptr;
    LumenoidHubProbeFn probeFn = nullptr;
    LumenoidHubCountFn countFn = nullptr;
    LumenoidAggregatorDisplayFn displayFn = nullptr; // optional: older binaries lack it
    LumenoidLayerProbeFn layerFn = nullptr;          // optional: older binaries lack it
    LumenoidSpectrumProbeFn spectrumFn = nullptr;
    LumenoidSpectrumSettingsFn spectrumSettingsFn = nullptr;
    LumenoidSpectrumTrackShownFn spectrumTrackFn = nullptr;
    LumenoidStripProbeFn stripFn = nullptr;

    JUCE_DECLARE_NON_COPYABLE (PluginHubProbe)
};
} // namespace lumenoid
