#pragma once

#include "layers/gate/GateProbe.h"

#include <juce_core/juce_core.h>

#include <functional>

namespace lumenoid
{
/** Reads The Gate inside a loaded plug-in binary through its exported probe, and steers it
    through the test variant's control. The binary must already be loaded (by creating an
    instance); attach() never loads it and keeps it loaded until detach(). Any thread. */
class PluginGateProbe
{
public:
    PluginGateProbe() = default;
    ~PluginGateProbe();

    /** Finds the probe (and the control, when exported) in the loaded binary. False when the
        binary is not loaded or exports no probe. */
    bool attach (const juce::File& binary);
    void detach();

    bool isAttached() const noexcept { return probeFn != nullptr; }
    bool hasControl() const noexcept { return controlFn != nullptr; }

    /** The probe's values; false when not attached. `open` tells whether The Gate is open. */
    bool read (LumenoidGateProbeState& out) const;

    /** Posts a control action (see LumenoidGateControlFn); false without the control. */
    bool control (int action, int value = 0, const char* id = nullptr) const;

    /** Polls every 5 ms until `condition` holds or `timeoutMs` passes; true when it held. Must
        not be called where the plug-in's messages need this thread to run. */
    bool waitFor (const std::function<bool (const LumenoidGateProbeState&)>& condition, int timeoutMs) const;

private:
    void* handle = nullptr;
    LumenoidGateProbeFn probeFn = nullptr;
    LumenoidGateControlFn controlFn = nullptr;

    JUCE_DECLARE_NON_COPYABLE (PluginGateProbe)
};
} // namespace lumenoid
