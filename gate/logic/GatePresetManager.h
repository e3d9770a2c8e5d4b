#pragma once

#include "gate/logic/GatePresetManifest.h"

#include <vector>

namespace lumenoid
{
/** The ordered list of presets The Gate offers. Owned by the launcher; read and rebuilt on the
    message thread only. After The Gate's first opening the list is never empty. */
class GatePresetManager
{
public:
    /** Appends the four built-in presets, in the order "flux", "tide", "ember", "prism": no engine
        set, so the window draws them with the built-in Flux rows of their list positions.
        [message thread] */
    void appendBuiltinPresets();

    /** The presets in catalogue order; positions run from 0 to size - 1. */
    std::vector<GatePresetManifest> presets;
};
} // namespace lumenoid
