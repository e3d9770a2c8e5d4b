/*
 * Copies the state of the running Gate into a plain C struct and, in the other direction, posts
 * commands that steer it. The reading side asks for the launcher through getIfMade and stops early
 * when there is none. The steering side hands a closure to JUCE's message thread and touches the
 * launcher and its controller there.
 */
#include "layers/gate/GateProbe.h"

#include "layers/gate/GateLauncher.h"
#include "layers/gate/view/GateWindowController.h"

#include <juce_events/juce_events.h>

#include <cstring>
#include <string>

namespace lumenoid
{
int fillGateProbe (LumenoidGateProbeState* out)
{
    if (out == nullptr)
        return -1;
    std::memset (out, 0, sizeof (*out));
    // Zero is a valid list position, so "no preset" needs its own value after the zeroing.
    out->activePreset = -1;
    auto* made = GateLauncher::getIfMade();
    if (made == nullptr)
        return 0;
    auto& launcher = *made;
    out->made = 1;
    // Held in a local so that the window, preset and uniform fields below all come from one call.
    const auto s = launcher.getController().getStats();
    out->open = s.open ? 1 : 0;
    out->fadingIn = s.fadingIn ? 1 : 0;
    out->fadingOut = s.fadingOut ? 1 : 0;
    out->fullScreen = s.fullScreen ? 1 : 0;
    out->leavingFullScreen = s.leavingFullScreen ? 1 : 0;
    out->alpha = s.alpha;
    out->activePreset = s.activePreset;
    // Zeroed above: at most 63 bytes keep the terminator.
    std::memcpy (out->activePresetId, s.activePresetId, ::strnlen (s.activePresetId, sizeof (out->activePresetId) - 1));
    out->presetCount = s.presetCount;
    out->framesDrawn = s.framesDrawn;
    out->lastFrameMs = s.lastFrameMs;
    const auto& u = s.uniforms;
    out->rmsOverall = u.rmsOverall;
    out->bassEnergy = u.bassEnergy;
    out->midsEnergy = u.midsEnergy;
    out->highsEnergy = u.highsEnergy;
    out->transient = u.transient;
    out->stereoCorrelation = u.stereoCorrelation;
    std::memcpy (out->fftBand, u.fftBand, sizeof (out->fftBand));
    out->level = u.level;
    out->time = u.time;
    out->idleLevel = u.idleLevel;
    const auto mix = launcher.getMixStats();
    out->mixNumSamples = mix.numSamples;
    out->mixSampleRate = mix.sampleRate;
    out->mixTransientIndex = mix.transientIndex;
    out->mixTracks = mix.tracks;
    out->x = s.x;
    out->y = s.y;
    out->width = s.width;
    out->height = s.height;
    return s.open ? 1 : 0;
}

int postGateControl (int action, int value, const char* id)
{
    // Never create a message manager from here: a binary without one has no Gate to steer.
    if (juce::MessageManager::getInstanceWithoutCreating() == nullptr || action < 0 || action > 3)
        return 0;
    // The closure runs after this function may have returned, when the caller's `id` may be gone,
    // so the text is copied now; null becomes an empty string.
    const std::string presetId = id != nullptr ? std::string (id) : std::string();
    // The return value 1 means posted, not done. For full screen the closure toggles only when the
    // current state differs from the requested one, so repeating a request does not flip it back.
    juce::MessageManager::callAsync ([action, value, presetId] {
        auto& launcher = GateLauncher::get();
        auto& controller = launcher.getController();
        if (action == 0)
            launcher.toggle (nullptr);
        else if (action == 1)
        {
            // The id is resolved when the closure runs, against the list of that moment. An
            // unknown id changes nothing; the loop does not stop at a match, so among duplicates
            // the last one wins.
            const auto& list = launcher.getPresets().presets;
            for (size_t i = 0; i < list.size(); ++i)
                if (list[i].id == presetId)
                    controller.setActivePreset ((int) i);
        }
        else if (action == 2)
            controller.setActivePreset (value);
        else if (controller.isFullScreen() != (value != 0))
            controller.toggleFullscreen();
    });
    return 1;
}
} // namespace lumenoid
