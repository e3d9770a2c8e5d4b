/*
 * Forwards the host component to the toggle of the shared GateLauncher.
 */
#include "layers/common/view/GateOpener.h"

#include "layers/gate/GateLauncher.h"

namespace lumenoid
{
void toggleTheGate (juce::Component* host) { GateLauncher::get().toggle (host); }
} // namespace lumenoid
