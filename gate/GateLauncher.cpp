#include "gate/GateLauncher.h"

#include "gate/view/GateWindowController.h"
#include "plugin/hub/HubReader.h"
#include "plugin/hub/LumenoidInstanceHub.h"

#include <juce_events/juce_events.h>

namespace lumenoid
{
class GateLauncher::HubPullTimer : public juce::Timer
{
public:
    explicit HubPullTimer (GateLauncher& o) : owner (o) {}
    void timerCallback() override { owner.pullOnce(); }

    GateLauncher& owner;
};

//==============================================================================
GateLauncher& GateLauncher::get()
{
    static GateLauncher launcher;
    return launcher;
}

GateLauncher::GateLauncher() : controller (std::make_unique<GateWindowController>()) {}

GateLauncher::~GateLauncher()
{
    // Process exit. While JUCE still runs on this thread the window goes in order; otherwise
    // (JUCE gone, or another thread) only the frame thread is stopped and the JUCE objects are
    // left behind: freeing them now would call into a JUCE that no longer exists.
    auto* mm = juce::MessageManager::getInstanceWithoutCreating();
    if (mm != nullptr && mm->isThisTheMessageThread())
    {
        releaseNow();
        pullTimer.reset();
        controller.reset();
        return;
    }
    controller->stopFrameThread();
    (void) controller.release();
    if (pullTimer != nullptr && pullTimer->isTimerRunning())
        (void) pullTimer.release();
}

void GateLauncher::toggle (juce::Component* host)
{
    if (! controller->isOpen())
    {
        open (host);
        return;
    }
    stopHubPull();
    controller->requestClose();
}

void GateLauncher::closeIfOpen()
{
    auto& launcher = get();
    launcher.stopHubPull();
    if (launcher.controller->isOpen())
        launcher.controller->requestClose();
}

void GateLauncher::open (juce::Component* host)
{
    if (controller->isOpen())
        return;
    presets.scanPresets (PresetCatalog::Gate); // never empty afterwards
    controller->open (host, presets);

    // Also after a failed opening: its ticks do nothing while The Gate is closed.
    if (pullTimer == nullptr)
        pullTimer = std::make_unique<HubPullTimer> (*this);
    pullTimer->startTimer (16);
}

bool GateLauncher::isOpen() const noexcept { return controller != nullptr && controller->isOpen(); }

void GateLauncher::releaseNow()
{
    stopHubPull();
    if (controller != nullptr)
        controller->releaseNow();
}

void GateLauncher::stopHubPull()
{
    if (pullTimer != nullptr)
        pullTimer->stopTimer();
}

void GateLauncher::pullOnce()
{
    if (! controller->isOpen())
        return;
    const int tracks = mix.pull (HubReader (LumenoidInstanceHub::get()), &controller->getSnapshotCache());
    const auto& m = mix.getMixed();
    mixSamples.store (m.numSamples, std::memory_order_relaxed); // statistics only
    mixRate.store (m.sampleRate, std::memory_order_relaxed);
    mixTransient.store (m.transientIndex, std::memory_order_relaxed);
    mixTracks.store (tracks, std::memory_order_release);
}

GateMixStats GateLauncher::getMixStats() const noexcept
{
    GateMixStats s;
    s.tracks = mixTracks.load (std::memory_order_acquire);
    s.numSamples = mixSamples.load (std::memory_order_relaxed);
    s.sampleRate = mixRate.load (std::memory_order_relaxed);
    s.transientIndex = mixTransient.load (std::memory_order_relaxed);
    return s;
}
} // namespace lumenoid
