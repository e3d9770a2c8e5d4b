#include "layers/gate/GateLauncher.h"

#include "layers/gate/view/GateChromeComponent.h"
#include "layers/gate/view/GateWindowController.h"
#include "layers/gate/view/LineEngine.h"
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

/** The Line engine as the window's Lines drawer. [frame thread] */
class GateLauncher::LinesDrawer : public GateLineDrawer
{
public:
    bool gpuStarted() override { return engine.gpuStarted(); }
    void presetApplied (const GateActivePreset& preset) override
    {
        patch = preset.linePatch;
        engine.reset();
    }
    void draw (const GateUniforms& uniforms, int width, int height, float scale) override
    {
        engine.render (uniforms, patch, width, height, scale);
        engine.frameSubmitted();
    }
    void gpuStopping() override { engine.gpuStopping(); }

    LineEngine engine;
    LinePatch patch;
};

/** What the chrome asks of the window, passed to the controller. [message thread] */
class GateLauncher::ChromeTarget : public GateChromeTarget
{
public:
    explicit ChromeTarget (GateWindowController& c) : controller (c) {}
    void setActivePreset (int index) override { controller.setActivePreset (index); }
    void toggleFullscreen() override { controller.toggleFullscreen(); }
    void requestClose() override { controller.requestClose(); }
    void setIntensity (float value) override { controller.intensity.store (value, std::memory_order_relaxed); }
    float getIntensity() const override { return controller.intensity.load (std::memory_order_relaxed); }
    bool isOpen() const override { return controller.isOpen(); }
    bool isFullscreen() const override { return controller.hasWindow() && controller.isFullScreen(); }

    GateWindowController& controller;
};

//==============================================================================
namespace
{
std::atomic<GateLauncher*> madeLauncher { nullptr };
}

GateLauncher& GateLauncher::get()
{
    static GateLauncher launcher;
    return launcher;
}

GateLauncher* GateLauncher::getIfMade() noexcept { return madeLauncher.load (std::memory_order_acquire); }

GateLauncher::GateLauncher()
    : controller (std::make_unique<GateWindowController>()),
      chromeTarget (std::make_unique<ChromeTarget> (*controller))
{
    controller->setLineDrawer (std::make_unique<LinesDrawer>());
    // Each opening gets a fresh chrome over the picture, with the keyboard focus so that Escape
    // works at once; the window deletes it when it closes.
    controller->onOpened = [this] (GateWindowController&, juce::Component& chromeParent) {
        auto* chrome = new GateChromeComponent (*chromeTarget, presets.presets);
        chromeParent.addAndMakeVisible (chrome);
        chrome->setBounds (chromeParent.getLocalBounds());
        chrome->setActiveIndex (0);
        chrome->grabKeyboardFocus();
    };
    madeLauncher.store (this, std::memory_order_release);
}

GateLauncher::~GateLauncher()
{
    madeLauncher.store (nullptr, std::memory_order_release);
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
    // A controller whose window went while JUCE ran (the shutdown hook releases it) holds plain
    // memory and stopped timers only: free it. One that still has a window is left behind.
    if (controller->hasWindow())
        (void) controller.release();
    else
        controller.reset();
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
    // A Gate that was never used is not made here.
    auto* launcher = getIfMade();
    if (launcher == nullptr)
        return;
    launcher->stopHubPull();
    if (launcher->controller->isOpen())
        launcher->controller->requestClose();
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
