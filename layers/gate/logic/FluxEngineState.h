#pragma once

#include "layers/gate/logic/GateAudioBridge.h"
#include "layers/gate/logic/GatePresetManifest.h"
#include "layers/gate/logic/GateWaveform.h"
#include "platform/Realtime.h"

namespace lumenoid
{
/** The Flux engine's parameters: a Flux preset's fields or one of the four built-in rows.
    The render reads palette, flow, symmetry, zoomBass, centerDrift and bg; rot, hueDrift,
    turbulence and ink travel with the patch unread. */
struct FluxPatch
{
    float palette[5][3] = {};
    std::int32_t flow = 0;     ///< 0 orbit, 1 rise, 2 convect
    std::int32_t symmetry = 0; ///< kaleidoscope segments; below 2 none
    float rot = 0.0f, zoomBass = 0.0f, hueDrift = 0.0f, centerDrift = 0.0f, turbulence = 0.0f;
    float ink[3] = {};
    float bg[3] = {}; ///< background RGB

    /** The Flux fields of a Flux preset. */
    static FluxPatch fromManifest (const GatePresetManifest& m) noexcept;
    /** The built-in row for a preset with neither engine at list position `index` (index & 3). */
    static const FluxPatch& builtin (int index) noexcept;
};

/** The built-in rows flux, tide, ember and prism. */
extern const FluxPatch kBuiltinFluxPatches[4];

/** The Flux shaders' uniform block: ten float4, 160 bytes, given to every pass. */
struct FluxUniforms
{
    float bg[4];     ///< patch background, 0.075 (share of background mixed in per frame)
    float warp[4];   ///< zoom, angle (radians per frame), centre x, centre y
    float inj[4];    ///< blob radius, blob gain, flow speed, field aspect
    float misc[4];   ///< time, flow, bass energy, symmetry
    float ribbon[4]; ///< history rows, life (idle level), 0, 0
    float pal[5][4]; ///< palette colours, w 0
};
static_assert (sizeof (FluxUniforms) == 160, "the shaders read ten float4");

/** Field size for a target: at most 1280 wide, or half the target's width when that is more;
    targets below 3 pixels on a side count as 2. */
struct FluxFieldSize
{
    int width = 0, height = 0;
};
FluxFieldSize fluxFieldSizeFor (int targetWidth, int targetHeight) noexcept;

/** History rows the frame uses: 28 with the ribbon below 3840 x 2160, 20 at or above, 1 without. */
int fluxRibbonRowsFor (int targetWidth, int targetHeight, bool ribbon) noexcept;

/** The uniforms of one frame. */
FluxUniforms makeFluxUniforms (const GateUniforms& u, const FluxPatch& patch, FluxFieldSize field, int rows) noexcept;

//==============================================================================
/** What the GL side of the Flux engine does in one frame. */
struct FluxFramePlan
{
    FluxFieldSize field;       ///< size of fields A and B
    bool remakeFields = false; ///< the fields are missing or of another size
    bool reseed = false;       ///< clear field A to the background before the passes
    int rows = 1;              ///< history rows uploaded (the first rows of getHistory)
    bool ribbonPass = false;   ///< draw the ribbon-mesh pass
    FluxUniforms uniforms {};
};

/** The Flux engine without GL: the waveform history of the last 28 frames (row 0 the newest),
    the field size and the pending reseed. The GL engine asks it for each frame's plan and runs
    the passes; after the passes it swaps its fields. [frame thread; preset changes arrive there] */
class FluxEngineState
{
public:
    static constexpr int kHistoryRows = 28, kHistoryWidth = 128;

    /** Shifts the history and writes the waveform as row 0, sizes the field and fills the
        uniforms; consumes a pending reseed. `fieldsExist` is false when the GL side has no fields
        yet. Allocates nothing. */
    FluxFramePlan planFrame (int targetWidth, int targetHeight, bool fieldsExist, const GateUniforms& u, const FluxPatch& patch,
                             const GateWaveform& waveform, bool ribbon) noexcept LUMENOID_NONBLOCKING;

    /** A new preset or set-up: reseed the field and clear the history. */
    void restart() noexcept;

    const float (&getHistory() const noexcept)[kHistoryRows][kHistoryWidth] { return history; }
    bool isReseedPending() const noexcept { return needsReseed; }

private:
    float history[kHistoryRows][kHistoryWidth] = {};
    FluxFieldSize field;
    bool needsReseed = true;
};
} // namespace lumenoid
