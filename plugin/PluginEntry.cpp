// The factory every plug-in format's wrapper calls to make one instance, and the read-only hub
// probes that the project's test host looks up with dlsym. Only the format entry points and
// these read-only probes are exported (cmake/exports-*.map).
#include "layers/gate/GateProbe.h"
#include "layers/aggregator/view/MeasurementReadoutStripProbe.h"
#include "layers/spectrum/view/SpectrumProbeBoard.h"
#include "plugin/hub/HubProbe.h"
#include "plugin/hub/SpectrumProbe.h"
#include "plugin/LumenoidAudioProcessor.h"
#include "plugin/hub/LayerProbeBoard.h"
#include "plugin/hub/LumenoidInstanceHub.h"

#include <cstring>

// Each call makes a separate processor, and the calling wrapper owns it and must delete it.
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new LumenoidAudioProcessor();
}

// Copies one hub slot into the caller's struct. A null out or an invalid slot returns 0 and leaves
// out untouched; a failed readSnapshot also returns 0, but by then the name, colour and
// freezeWritten are filled in and active is 0.
extern "C" __attribute__ ((visibility ("default"))) int lumenoidHubProbe (int slot, LumenoidHubProbeSlot* out)
{
    using lumenoid::LumenoidInstanceHub;
    if (out == nullptr || ! LumenoidInstanceHub::isValidIndex (slot))
        return 0;
    // Zeroing first keeps the readings at 0 on the later early return, and supplies the terminator
    // that strncpy leaves out when a long name is cut at sizeof (out->name) - 1 characters.
    std::memset (out, 0, sizeof (*out));
    auto& hub = LumenoidInstanceHub::get();
    const auto name = hub.getName (slot);
    std::strncpy (out->name, name.c_str(), sizeof (out->name) - 1);
    {
        // The lock covers only the colour; its block ends before readSnapshot, so this function
        // does not hold the mutex during that call.
        const juce::ScopedLock lock (hub.mutex);
        out->colour = hub.slots[(size_t) slot].colour;
    }
    out->freezeWritten = hub.slots[(size_t) slot].freezeWritten.load (std::memory_order_acquire);

    lumenoid::AudioDataSnapshot snap;
    if (! hub.readSnapshot (slot, snap))
        return 0;
    // Set only once a snapshot was read, so active tells real readings of zero from a slot without
    // any.
    out->active = 1;
    out->peakL = snap.peakL;
    out->peakR = snap.peakR;
    out->momentaryLufs = snap.momentaryLufs;
    out->shortTermLufs = snap.shortTermLufs;
    out->integratedLufs = snap.integratedLufs;
    out->sampleRate = snap.sampleRate;
    out->numSamples = snap.numSamples;
    out->isPlaying = snap.isPlaying ? 1 : 0;
    out->bpm = snap.bpm;
    out->ppqPosition = snap.ppqPosition;
    return 1;
}

// teardowns is optional, and null just skips it. The two numbers are read one after the other, not
// as one consistent pair.
extern "C" __attribute__ ((visibility ("default"))) int lumenoidHubCount (int* teardowns)
{
    if (teardowns != nullptr)
        *teardowns = LumenoidAudioProcessor::lastInstanceTeardownCount();
    return lumenoid::LumenoidInstanceHub::get().activeCount.load (std::memory_order_acquire);
}

extern "C" __attribute__ ((visibility ("default"))) int lumenoidLayerProbe (LumenoidLayerProbeState* out)
{
    if (out == nullptr)
        return 0;
    *out = lumenoid::LayerProbeBoard::get().read();
    return 1;
}

extern "C" __attribute__ ((visibility ("default"))) int lumenoidSpectrumProbe (LumenoidSpectrumProbeState* out)
{
    if (out == nullptr)
        return 0;
    // The board's own result is passed on, unlike lumenoidLayerProbe, which returns 1 for any
    // non-null out.
    return lumenoid::SpectrumProbeBoard::get().read (*out);
}

extern "C" __attribute__ ((visibility ("default"))) int lumenoidGateProbe (LumenoidGateProbeState* out)
{
    return lumenoid::fillGateProbe (out);
}

extern "C" __attribute__ ((visibility ("default"))) int lumenoidStripProbe (LumenoidStripProbeState* out)
{
    if (out == nullptr)
        return 0;
    return lumenoid::MeasurementReadoutStripProbe::get().read (*out);
}
