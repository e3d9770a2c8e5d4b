/*
 * Works out, without touching GL, what the Flux renderer has to do in one frame: field size,
 * history rows, shader uniforms, and whether to rebuild or clear the fields. planFrame ties the
 * free functions together and shifts the waveform history, which persists between frames along
 * with the field size and a pending reseed. restart raises the reseed flag, and the next planFrame
 * hands it on and lowers it.
 */
#include "layers/gate/logic/FluxEngineState.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace lumenoid
{
// clang-format off
const FluxPatch kBuiltinFluxPatches[4] = {
    // flux
    { { { 0.93f, 0.2f, 0.78f }, { 0.55f, 0.25f, 0.9f }, { 0.2f, 0.8f, 0.85f }, { 0.3f, 0.85f, 0.45f }, { 0.95f, 0.7f, 0.25f } },
      0, 0, 0.06f, 0.3f, 0.04f, 0.1f, 0.2f, { 1.0f, 0.42f, 0.83f }, { 0.012f, 0.01f, 0.027f } },
    // tide
    { { { 0.2f, 0.85f, 0.55f }, { 0.18f, 0.72f, 0.78f }, { 0.3f, 0.55f, 0.92f }, { 0.45f, 0.4f, 0.85f }, { 0.6f, 0.85f, 0.7f } },
      1, 0, 0.03f, 0.18f, 0.03f, 0.14f, 0.12f, { 0.3f, 0.8f, 0.75f }, { 0.008f, 0.018f, 0.022f } },
    // ember
    { { { 0.95f, 0.3f, 0.1f }, { 0.9f, 0.5f, 0.12f }, { 0.98f, 0.72f, 0.2f }, { 0.8f, 0.18f, 0.3f }, { 0.95f, 0.4f, 0.55f } },
      2, 0, 0.05f, 0.4f, 0.05f, 0.08f, 0.3f, { 0.98f, 0.45f, 0.15f }, { 0.024f, 0.008f, 0.006f } },
    // prism
    { { { 0.95f, 0.2f, 0.3f }, { 0.95f, 0.75f, 0.2f }, { 0.3f, 0.85f, 0.35f }, { 0.2f, 0.7f, 0.92f }, { 0.65f, 0.3f, 0.92f } },
      0, 6, 0.07f, 0.3f, 0.06f, 0.05f, 0.22f, { 0.85f, 0.4f, 0.95f }, { 0.01f, 0.01f, 0.02f } },
};
// clang-format on

FluxPatch FluxPatch::fromManifest (const GatePresetManifest& m) noexcept
{
    FluxPatch p;
    std::memcpy (p.palette, m.fluxPalette, sizeof p.palette);
    p.flow = m.flow;
    p.symmetry = m.symmetry;
    p.rot = m.rot;
    p.zoomBass = m.zoomBass;
    p.hueDrift = m.hueDrift;
    p.centerDrift = m.centerDrift;
    p.turbulence = m.turbulence;
    std::memcpy (p.ink, m.fluxInk, sizeof p.ink);
    std::memcpy (p.bg, m.fluxBg, sizeof p.bg);
    return p;
}

const FluxPatch& FluxPatch::builtin (int index) noexcept
{
    // The mask keeps any index inside the four rows: 5 gives row 1 (tide), and -1 gives row 3
    // (prism).
    return kBuiltinFluxPatches[index & 3];
}

FluxFieldSize fluxFieldSizeFor (int w, int h) noexcept
{
    // Raising small sides to 2 also keeps the division by w below from meeting zero.
    w = w < 3 ? 2 : w;
    h = h < 3 ? 2 : h;
    FluxFieldSize f;
    // A target 1920 x 1080 gets a 1280 x 720 field, 3840 x 2160 gets 1920 x 1080, and 800 wide
    // stays 800.
    f.width = std::max (std::min (w, 1280), w / 2);
    f.height = (int) std::lround ((double) h * f.width / w);
    // A very wide, flat target can round to a height of 0 or 1 here, so the minimum is applied
    // again after scaling.
    f.height = f.height < 3 ? 2 : f.height;
    return f;
}

int fluxRibbonRowsFor (int w, int h, bool ribbon) noexcept
{
    if (! ribbon)
        return 1;
    w = w < 3 ? 2 : w;
    h = h < 3 ? 2 : h;
    // Both sides must be below their limit: 3840 x 1000 already gets 20 rows.
    return w < 3840 && h < 2160 ? 28 : 20;
}

FluxUniforms makeFluxUniforms (const GateUniforms& u, const FluxPatch& p, FluxFieldSize field, int rows) noexcept
{
    const float lvl = std::max (u.level, 0.0f);
    const float idle = std::clamp (u.idleLevel, 0.0f, 1.0f);
    FluxUniforms f {};
    f.bg[0] = p.bg[0];
    f.bg[1] = p.bg[1];
    f.bg[2] = p.bg[2];
    f.bg[3] = 0.075f;

    // The zoom stays just under 1 and falls as the bass rises. With zoomBass 0.3 and no transient,
    // bass 1 at level 1 gives about 0.972; bass 0 at level 0 gives about 0.995.
    f.warp[0] = 1.0f - (((0.05f * u.bassEnergy + 0.008f) * p.zoomBass + 0.02f * u.transient) * (0.9f * lvl + 0.5f) + 0.004f);
    f.warp[1] = 0.022f * u.midsEnergy + 0.012f;
    f.warp[2] = 0.5f + 0.06f * p.centerDrift * std::cos (0.13f * u.time);
    f.warp[3] = 0.5f + 0.06f * p.centerDrift * std::sin (0.11f * u.time);

    f.inj[0] = std::min (0.045f + 0.05f * u.rmsOverall + 0.04f * u.transient, 0.14f);
    // More mirrored segments mean less gain for each: symmetry 6 divides it by about 2.45.
    // Symmetry 0 takes the other branch, which avoids dividing by zero. An idle level of 0 stops
    // the injection entirely.
    f.inj[1] = (0.1f * lvl + 0.12f) * (p.symmetry < 1 ? 1.0f : 1.0f / std::sqrt ((float) p.symmetry)) * idle;
    f.inj[2] = 1.4f * lvl + 0.6f;
    f.inj[3] = field.height > 0 ? (float) field.width / (float) field.height : 1.0f;

    f.misc[0] = u.time;
    f.misc[1] = (float) p.flow;
    f.misc[2] = u.bassEnergy;
    f.misc[3] = (float) p.symmetry;

    f.ribbon[0] = (float) rows;
    f.ribbon[1] = idle;

    for (int i = 0; i < 5; ++i)
        for (int c = 0; c < 3; ++c)
            f.pal[i][c] = p.palette[i][c];
    return f;
}

//==============================================================================
FluxFramePlan FluxEngineState::planFrame (int targetWidth, int targetHeight, bool fieldsExist, const GateUniforms& u, const FluxPatch& patch,
                                          const GateWaveform& waveform, bool ribbon) noexcept
{
    FluxFramePlan plan;
    plan.field = fluxFieldSizeFor (targetWidth, targetHeight);
    if (! fieldsExist || plan.field.width != field.width || plan.field.height != field.height)
    {
        // Rebuilt fields hold no earlier picture, so a new size also forces a reseed.
        plan.remakeFields = true;
        field = plan.field;
        needsReseed = true;
    }

    // Every frame, with or without the ribbon: the oldest row drops, the waveform becomes row 0.
    std::memmove (history[1], history[0], sizeof (float) * kHistoryWidth * (kHistoryRows - 1));
    // Must follow the shift, or the previous newest row would be lost. The row holds kHistoryWidth
    // floats, so the waveform may not be longer than that.
    std::copy (waveform.begin(), waveform.end(), history[0]);

    plan.rows = fluxRibbonRowsFor (targetWidth, targetHeight, ribbon);
    plan.ribbonPass = ribbon;
    plan.uniforms = makeFluxUniforms (u, patch, plan.field, plan.rows);
    // The request is handed over once: the caller must act on this plan, as the next one will not
    // repeat it.
    plan.reseed = needsReseed;
    needsReseed = false;
    return plan;
}

void FluxEngineState::restart() noexcept
{
    // The stored field size is left alone, so a restart clears the existing fields without having
    // them remade.
    needsReseed = true;
    std::memset (history, 0, sizeof history);
}
} // namespace lumenoid
