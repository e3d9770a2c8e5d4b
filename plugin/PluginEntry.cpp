// The factory every plug-in format's wrapper calls to make one instance, and the read-only hub
// probe and the Aggregator display control that the project's test host looks up with dlsym.
#include "layers/aggregator/view/AggregatorWindowController.h"
#include "layers/aggregator/view/LayerAggregator.h"
#include "plugin/hub/HubProbe.h"
#include "plugin/LumenoidAudioProcessor.h"
#include "plugin/hub/LumenoidInstanceHub.h"

#include <cstring>

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new LumenoidAudioProcessor();
}

extern "C" __attribute__ ((visibility ("default"))) int lumenoidHubProbe (int slot, LumenoidHubProbeSlot* out)
{
    using lumenoid::LumenoidInstanceHub;
    if (out == nullptr || ! LumenoidInstanceHub::isValidIndex (slot))
        return 0;
    std::memset (out, 0, sizeof (*out));
    auto& hub = LumenoidInstanceHub::get();
    const auto name = hub.getName (slot);
    std::strncpy (out->name, name.c_str(), sizeof (out->name) - 1);
    {
        const juce::ScopedLock lock (hub.mutex);
        out->colour = hub.slots[(size_t) slot].colour;
    }
    out->freezeWritten = hub.slots[(size_t) slot].freezeWritten.load (std::memory_order_acquire);

    lumenoid::AudioDataSnapshot snap;
    if (! hub.readSnapshot (slot, snap))
        return 0;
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

extern "C" __attribute__ ((visibility ("default"))) int lumenoidHubCount (int* teardowns)
{
    if (teardowns != nullptr)
        *teardowns = LumenoidAudioProcessor::lastInstanceTeardownCount();
    return lumenoid::LumenoidInstanceHub::get().activeCount.load (std::memory_order_acquire);
}

extern "C" __attribute__ ((visibility ("default"))) int lumenoidAggregatorDisplay (int mode, int sum, int bars)
{
    // Never create a message manager from here: a binary without one has no window to set.
    if (juce::MessageManager::getInstanceWithoutCreating() == nullptr)
        return 0;
    juce::MessageManager::callAsync ([mode, sum, bars]
                                     {
                                         auto& controller = lumenoid::LayerAggregator::get().controller;
                                         if (controller == nullptr)
                                             return;
                                         // As the sidebar leaves them: SUM is off in lanes, bars 1..8.
                                         auto& settings = controller->displaySettings;
                                         const bool lanes = mode == 1;
                                         settings.mode.store (lanes ? 1 : 0, std::memory_order_release);
                                         settings.sum.store (sum != 0 && ! lanes, std::memory_order_release);
                                         settings.bars.store (juce::jlimit (1, 8, bars), std::memory_order_release);
                                     });
    return 1;
}
