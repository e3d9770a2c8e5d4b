/*
 * Looks up the Gate's exported C functions in a binary already in the process and calls them
 * through pointers held until detach(). Calls without a pointer return false, so an unattached
 * probe can be used without a check.
 */
#include "testhost/PluginGateProbe.h"

#include <dlfcn.h>

#include <chrono>
#include <thread>

namespace lumenoid
{
PluginGateProbe::~PluginGateProbe() { detach(); }

bool PluginGateProbe::attach (const juce::File& binary)
{
    detach();
    // RTLD_NOLOAD yields a handle only if the binary is already loaded; that handle adds a
    // reference, which detach() gives back.
    handle = dlopen (binary.getFullPathName().toRawUTF8(), RTLD_NOW | RTLD_NOLOAD);
    if (handle == nullptr)
        return false;
    probeFn = reinterpret_cast<LumenoidGateProbeFn> (dlsym (handle, "lumenoidGateProbe"));
    controlFn = reinterpret_cast<LumenoidGateControlFn> (dlsym (handle, "lumenoidGateControl")); // test variant only
    if (probeFn == nullptr)
    {
        detach();
        return false;
    }
    return true;
}

void PluginGateProbe::detach()
{
    // The pointers lead into the library, so they are cleared before it may unload.
    probeFn = nullptr;
    controlFn = nullptr;
    if (handle != nullptr)
        dlclose (handle);
    handle = nullptr;
}

bool PluginGateProbe::read (LumenoidGateProbeState& out) const { return probeFn != nullptr && probeFn (&out) >= 0; }

bool PluginGateProbe::control (int action, int value, const char* id) const
{
    return controlFn != nullptr && controlFn (action, value, id) == 1;
}

bool PluginGateProbe::waitFor (const std::function<bool (const LumenoidGateProbeState&)>& condition, int timeoutMs) const
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds (timeoutMs);
    for (;;)
    {
        LumenoidGateProbeState s {};
        // Tested before the deadline, so a timeout of 0 still checks once.
        if (read (s) && condition (s))
            return true;
        if (std::chrono::steady_clock::now() >= end)
            return false;
        std::this_thread::sleep_for (std::chrono::milliseconds (5));
    }
}
} // namespace lumenoid
