/*
 * Reaches a loaded plug-in's hub through C functions looked up by name, and wraps them in calls
 * that report failure instead of using a null pointer. attach() requires the slot and count
 * functions and treats the others as optional, so each wrapper checks its own pointer. The wait
 * methods poll these wrappers, because the values change on the plug-in's side without notifying
 * the host.
 */
#include "testhost/PluginHubProbe.h"

#include <dlfcn.h>

namespace lumenoid
{
PluginHubProbe::~PluginHubProbe() { detach(); }

juce::File PluginHubProbe::findBinaryInBundle (const juce::File& bundle)
{
    if (bundle.existsAsFile())
        return bundle;

    // VST3 keeps its binary under Contents/<arch>-linux, LV2 at the bundle's top.
    for (const auto& dir : { bundle.getChildFile ("Contents/x86_64-linux"), bundle.getChildFile ("Contents/aarch64-linux"), bundle })
    {
        // The candidates are tried in order, and a directory that does not exist or holds no .so
        // file passes the search on to the next.
        if (! dir.isDirectory())
            continue;
        // The search is not recursive, so a library in a subdirectory is not picked up.
        auto found = dir.findChildFiles (juce::File::findFiles, false, "*.so");
        if (! found.isEmpty())
            return found.getFirst();
    }
    return {};
}

bool PluginHubProbe::attach (const juce::File& binary)
{
    detach();
    // Takes a reference to a library already in the process; a path that is not loaded gives null,
    // and nothing is loaded as a side effect.
    handle = dlopen (binary.getFullPathName().toRawUTF8(), RTLD_NOW | RTLD_NOLOAD);
    if (handle == nullptr)
        return false;

    probeFn = reinterpret_cast<LumenoidHubProbeFn> (dlsym (handle, "lumenoidHubProbe"));
    countFn = reinterpret_cast<LumenoidHubCountFn> (dlsym (handle, "lumenoidHubCount"));
    displayFn = reinterpret_cast<LumenoidAggregatorDisplayFn> (dlsym (handle, "lumenoidAggregatorDisplay"));
    layerFn = reinterpret_cast<LumenoidLayerProbeFn> (dlsym (handle, "lumenoidLayerProbe"));
    spectrumFn = reinterpret_cast<LumenoidSpectrumProbeFn> (dlsym (handle, "lumenoidSpectrumProbe"));
    spectrumSettingsFn = reinterpret_cast<LumenoidSpectrumSettingsFn> (dlsym (handle, "lumenoidSpectrumSettings"));
    spectrumTrackFn = reinterpret_cast<LumenoidSpectrumTrackShownFn> (dlsym (handle, "lumenoidSpectrumTrackShown"));
    stripFn = reinterpret_cast<LumenoidStripProbeFn> (dlsym (handle, "lumenoidStripProbe"));
    // Tests the slot and count functions only. If either is absent the handle is given back at
    // once, so a failed attach() leaves no reference behind.
    if (! isAttached())
    {
        detach();
        return false;
    }
    return true;
}

void PluginHubProbe::detach()
{
    // Cleared before dlclose(), which may unmap the code they point to. Calling this twice is
    // harmless, since the handle is null by then.
    probeFn = nullptr;
    countFn = nullptr;
    displayFn = nullptr;
    layerFn = nullptr;
    spectrumFn = nullptr;
    spectrumSettingsFn = nullptr;
    spectrumTrackFn = nullptr;
    stripFn = nullptr;
    if (handle != nullptr)
        dlclose (handle);
    handle = nullptr;
}

bool PluginHubProbe::readSlot (int slot, LumenoidHubProbeSlot& out) const
{
    return probeFn != nullptr && probeFn (slot, &out) == 1;
}

bool PluginHubProbe::setAggregatorDisplay (int mode, int sum, int bars) const
{
    return isAttached() && displayFn != nullptr && displayFn (mode, sum, bars) == 1;
}

bool PluginHubProbe::readLayers (LumenoidLayerProbeState& out) const
{
    return layerFn != nullptr && layerFn (&out) == 1;
}

int PluginHubProbe::activeCount() const
{
    // A null argument asks for the return value alone; teardownCount() passes a pointer to get the
    // second number.
    return countFn != nullptr ? countFn (nullptr) : -1;
}

int PluginHubProbe::teardownCount() const
{
    if (countFn == nullptr)
        return -1;
    int teardowns = 0;
    // The live count returned here is ignored; the teardown total arrives through the pointer.
    countFn (&teardowns);
    return teardowns;
}

int PluginHubProbe::waitForTeardownCount (int expected, int timeoutMs) const
{
    const auto deadline = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;
    for (;;)
    {
        const int n = teardownCount();
        // The count is read before the clock is checked, so a timeout of 0 still gives one
        // reading. The caller compares the result with `expected` to tell success from a timeout,
        // and -1 means there is no count function.
        if (n >= expected || juce::Time::getMillisecondCounter() >= deadline)
            return n;
        juce::Thread::sleep (2);
    }
}

bool PluginHubProbe::waitForSlot (int slot, const std::function<bool (const LumenoidHubProbeSlot&)>& condition, int timeoutMs) const
{
    const auto deadline = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;
    for (;;)
    {
        // A fresh zeroed slot for each round, so `condition` never sees values left from an
        // earlier read. A failed read skips the condition and counts as not yet.
        LumenoidHubProbeSlot s {};
        if (readSlot (slot, s) && condition (s))
            return true;
        if (juce::Time::getMillisecondCounter() >= deadline)
            return false;
        juce::Thread::sleep (2);
    }
}
bool PluginHubProbe::readSpectrum (LumenoidSpectrumProbeState& out) const
{
    // Cleared first, so a caller who ignores the return value sees zeros rather than an earlier
    // frame.
    out = {};
    return isAttached() && spectrumFn != nullptr && spectrumFn (&out) == 1;
}

bool PluginHubProbe::setSpectrumSettings (int energyMode, bool peakHold, bool subZone, bool frozen) const
{
    // The C interface takes ints, so each flag is passed as 1 or 0.
    return isAttached() && spectrumSettingsFn != nullptr && spectrumSettingsFn (energyMode, peakHold ? 1 : 0, subZone ? 1 : 0, frozen ? 1 : 0) == 1;
}

bool PluginHubProbe::setSpectrumTrackShown (int slot, bool shown) const
{
    return isAttached() && spectrumTrackFn != nullptr && spectrumTrackFn (slot, shown ? 1 : 0) == 1;
}

bool PluginHubProbe::readStrip (LumenoidStripProbeState& out) const
{
    out = {};
    return isAttached() && stripFn != nullptr && stripFn (&out) == 1;
}

bool PluginHubProbe::waitForStrip (const std::function<bool (const LumenoidStripProbeState&)>& condition, int timeoutMs,
                                   const std::function<void()>& pumpWhileWaiting) const
{
    const auto deadline = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;
    for (;;)
    {
        LumenoidStripProbeState s {};
        if (readStrip (s) && condition (s))
            return true;
        if (juce::Time::getMillisecondCounter() >= deadline)
            return false;
        // A caller whose thread has to dispatch messages passes a function that does so. It
        // replaces the 2 ms sleep, so it sets the polling pace, and the deadline is checked only
        // between its calls.
        if (pumpWhileWaiting)
            pumpWhileWaiting();
        else
            juce::Thread::sleep (2);
    }
}
} // namespace lumenoid
