#include "gate/GateLauncher.h"

namespace lumenoid
{
GateLauncher& GateLauncher::get()
{
    static GateLauncher launcher;
    return launcher;
}

void GateLauncher::toggle (juce::Component*)
{
    if (open)
    {
        stopHubPull();
        requestClose();
    }
}

void GateLauncher::closeIfOpen()
{
    auto& launcher = get();
    launcher.stopHubPull();
    if (launcher.open)
        launcher.requestClose();
}
} // namespace lumenoid
