#pragma once

#include "layers/gate/logic/GateHubMix.h"
#include "layers/gate/logic/GatePresetManager.h"

#include <atomic>
#include <cstdint>
#include <memory>

namespace juce
{
class Component;
}

namespace lumenoid
{
class GateWindowController;

/** The mix the last hub pull published, for the probe. [any thread] */
struct GateMixStats
{
    int numSamples = 0;
    double sampleRate = 0.0;
    int transientIndex = -1;
    int tracks = 0;
};

//==============================================================================
/** The process-wide owner of The Gate: its preset list, its window controller and the hub pull,
    a 16 ms message-thread timer that mixes up to 16 shown tracks and hands the mix to the frame.

    toggle() opens The Gate or starts closing it; closeIfOpen() only closes. Every opening rescans
    the presets. Closing keeps the list, the patches, the features' state and the intensity.

    Teardown: releaseNow() takes the window down synchronously while JUCE runs (the object JUCE
    deletes at shutdown calls it); the static destructor at process exit frees plain memory only,
    and a window still open then (JUCE gone) only has its frame thread stopped.
    [message thread unless said otherwise] */
class GateLauncher
{
public:
    /** The single launcher, constructed on first use. */
    static GateLauncher& get();

    /** The launcher when get() has made it, nullptr before that (and once its destruction at
        process exit has begun): for readers that must not make it. [any thread] */
    static GateLauncher* getIfMade() noexcept;

    ~GateLauncher();

    /** Opens The Gate on the host component's screen, or starts closing it when open (stopping the
        hub pull). A toggle during a fade-out asks for the close again and never reopens. */
    void toggle (juce::Component* host);

    /** Stops the hub pull and starts closing The Gate when it is open; never opens it. */
    static void closeIfOpen();

    /** Opens The Gate (see GateWindowController::open) and (re)starts the hub pull, also when no
        window could open. Does nothing when open. */
    void open (juce::Component* host);

    /** True while The Gate is open (fading in, shown, leaving full screen or fading out). [any thread] */
    bool isOpen() const noexcept;

    /** Stops the hub pull and releases the window at once (frame thread joined). */
    void releaseNow();

    /** One pull now (what the timer runs). */
    void pullOnce();

    /** The window controller (built with the launcher). */
    GateWindowController& getController() noexcept { return *controller; }

    /** The preset list of the last opening. */
    const GatePresetManager& getPresets() const noexcept { return presets; }

    /** The last pull's mix. [any thread] */
    GateMixStats getMixStats() const noexcept;

private:
    GateLauncher();
    class HubPullTimer;
    class LinesDrawer;
    class ChromeTarget;
    void stopHubPull();

    GatePresetManager presets;
    std::unique_ptr<GateWindowController> controller;
    std::unique_ptr<ChromeTarget> chromeTarget;
    std::unique_ptr<HubPullTimer> pullTimer;
    GateHubMix mix;

    std::atomic<int> mixSamples { 0 }, mixTransient { -1 }, mixTracks { 0 };
    std::atomic<double> mixRate { 0.0 };

    GateLauncher (const GateLauncher&) = delete;
    GateLauncher& operator= (const GateLauncher&) = delete;
};
} // namespace lumenoid
