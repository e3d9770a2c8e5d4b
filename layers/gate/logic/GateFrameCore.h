#pragma once

#include "layers/gate/logic/FluxEngineState.h"
#include "layers/gate/logic/GateAudioBridge.h"
#include "layers/gate/logic/GateHubMix.h"
#include "layers/gate/logic/GatePresetManager.h"
#include "layers/gate/logic/GateWaveform.h"
#include "layers/gate/logic/GateWindowState.h"
#include "layers/gate/logic/LinePatch.h"

#include <atomic>
#include <cstdint>

namespace lumenoid
{
/** What the frame draws with: the engine choice and the Flux parameters of one preset. */
struct GateActivePreset
{
    int index = 0; ///< list position
    bool isLines = false;
    FluxPatch fluxPatch = kBuiltinFluxPatches[0];
    bool ribbon = false; ///< the waveform history ribbon (the "flux" preset)
    LinePatch linePatch; ///< the Line engine's parameters (a Lines preset's own)
    GateIdleBehavior idleBehavior = GateIdleBehavior::Ambient;
};

/** The preset the message thread chose, waiting for the next frame. A try-lock flag guards it:
    the message thread holds it only for a copy, and a frame that finds it taken picks the
    preset up one frame later; a frame applies a whole preset or none. */
class GatePresetHandover
{
public:
    /** Stores `preset` for the next frame, replacing one not yet taken. [message thread] */
    void post (const GateActivePreset& preset) noexcept;

    /** Moves a pending preset into `out`; false when none is pending or the flag is taken.
        [frame thread] */
    bool take (GateActivePreset& out) noexcept LUMENOID_NONBLOCKING;

private:
    std::atomic<std::int32_t> busy { 0 };
    bool hasPending = false;
    GateActivePreset pending;
};

/** One frame's result for the window and the engines. */
struct GateFrameResult
{
    GateFadeStep fade;      ///< skip: closed; postClose: post the close block, draw nothing
    bool audio = false;     ///< the frame took a published mix
    bool drawFlux = false;  ///< the Flux engine runs this frame with `flux`
    bool drawLines = false; ///< the Line engine runs this frame
    FluxFramePlan flux;
};

//==============================================================================
/** The Gate's frame without a window: the time step and fades, the latest mix from the cache,
    the audio features, the (empty) bindings, the 128-point waveform and the Flux engine's plan,
    and the preset hand-over from the message thread.

    setActivePreset runs on the message thread; runFrame on the frame thread, where it allocates,
    locks and waits for nothing once warm. */
class GateFrameCore
{
public:
    GateFrameCore (GateWindowState& windowState, GateSnapshotCache& cache);

    /** The chooser's preset: ignored while closed (unless `evenWhenClosed`, for the first preset
        of an opening), without a list, or outside 0 .. size - 1. A Lines preset keeps the Flux
        patch and ribbon; any other takes its Flux fields (a Flux preset) or the built-in row of
        its position, the ribbon for the id "flux", and restarts the Flux field and history. The
        frame applies it whole at its start. Returns whether a preset was handed over.
        [message thread] */
    bool setActivePreset (const GatePresetManager* presets, int index, bool evenWhenClosed = false);

    /** One frame. `drawableWidth` and `drawableHeight` are the target's pixels; below 2 on a side
        nothing is drawn but fades and features advance. [frame thread] */
    GateFrameResult runFrame (float intensity, int drawableWidth, int drawableHeight) noexcept LUMENOID_NONBLOCKING;

    const GateAudioBridge& getBridge() const noexcept { return bridge; }
    /** The preset frames draw with. [frame thread, or tests between frames] */
    const GateActivePreset& getActivePreset() const noexcept { return active; }
    const GateWaveform& getWaveform() const noexcept { return waveform; }
    const FluxEngineState& getFlux() const noexcept { return flux; }
    const AudioDataSnapshot& getFrameSnapshot() const noexcept { return frameSnapshot; }

private:
    GateWindowState& state;
    GateSnapshotCache& cache;
    GatePresetHandover handover;
    GateAudioBridge bridge;
    FluxEngineState flux;
    GateActivePreset chosen;   ///< the last preset handed over [message thread]
    GateActivePreset active;   ///< what frames draw with [frame thread]
    GateActivePreset incoming; ///< the frame's copy out of the hand-over [frame thread]
    AudioDataSnapshot frameSnapshot;
    GateWaveform waveform {};
    bool fieldsExist = false;
};
} // namespace lumenoid
