#include "layers/common/view/GateOpener.h"

#include "gate/GateLauncher.h"

namespace lumenoid
{
void toggleTheGate (juce::Component* host) { GateLauncher::get().toggle (host); }
} // namespace lumenoid
