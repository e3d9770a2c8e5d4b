/*
 * Turns a chosen list entry into a complete preset on the message thread and draws with it on the
 * frame thread, the two meeting in a one-slot hand-over. Each frame advances the fades, collects a
 * waiting preset, takes the latest mix, updates the features and ends in a Lines flag or a Flux
 * plan. A skipped frame returns before the hand-over, so a preset posted while closed waits there
 * for the next frame that runs.
 */
#include "layers/gate/logic/GateFrameCore.h"

#include <string>
#include <utility>
#include <vector>

namespace lumenoid
{
void GatePresetHandover::post (const GateActivePreset& preset) noexcept
{
    // The frame holds the flag only for a copy of a small record.
    for (;;)
    {
        // A failed exchange overwrites `expected` with the value it found, so it goes back to 0
        // for each try; left at 1, the next exchange would match a taken flag and enter during the
        // frame's copy.
        std::int32_t expected = 0;
        if (busy.compare_exchange_weak (expected, 1, std::memory_order_acquire, std::memory_order_relaxed))
            break;
    }
    pending = preset;
    hasPending = true;
    busy.store (0, std::memory_order_release);
}

bool GatePresetHandover::take (GateActivePreset& out) noexcept
{
    std::int32_t expected = 0;
    // The strong form, because there is no retry: a weak exchange may fail with the flag free and
    // put the preset off by a frame for nothing.
    if (! busy.compare_exchange_strong (expected, 1, std::memory_order_acquire, std::memory_order_relaxed))
        return false;
    const bool had = hasPending;
    if (had)
    {
        out = pending;
        hasPending = false;
    }
    busy.store (0, std::memory_order_release);
    return had;
}

//==============================================================================
GateFrameCore::GateFrameCore (GateWindowState& s, GateSnapshotCache& c) : state (s), cache (c)
{
    frameSnapshot.left.reserve (4096);
    frameSnapshot.right.reserve (4096);
}

bool GateFrameCore::setActivePreset (const GatePresetManager* presets, int index, bool evenWhenClosed)
{
    if ((! evenWhenClosed && ! state.isOpen()) || presets == nullptr || index < 0 || (size_t) index >= presets->presets.size())
        return false;
    const auto& m = presets->presets[(size_t) index];
    GateActivePreset p = chosen; // a Lines preset keeps the Flux patch and ribbon
    p.index = index;
    p.isLines = m.isLines;
    if (m.isLines)
    {
        p.linePatch = LinePatch::fromManifest (m);
    }
    else
    {
        p.fluxPatch = m.isFlux ? FluxPatch::fromManifest (m) : FluxPatch::builtin (index);
        p.ribbon = m.id == "flux";
    }
    p.idleBehavior = m.idleBehavior;
    // Kept on this side because `active` belongs to the frame thread. After a Flux preset and then
    // a Lines preset, the record posted still carries the Flux preset's patch.
    chosen = p;
    handover.post (p);
    return true;
}

GateFrameResult GateFrameCore::runFrame (float intensity, int drawableWidth, int drawableHeight) noexcept
{
    static const std::vector<std::pair<std::string, GateBinding>> kNoBindings;

    GateFrameResult result;
    result.fade = state.advanceFrame();
    if (result.fade.step == GateFrameStep::skip)
        return result;

    if (handover.take (incoming))
    {
        active = incoming;
        bridge.setIdleBehavior (active.idleBehavior);
        if (! active.isLines)
            flux.restart();
    }

    result.audio = takeFromCache (cache, frameSnapshot);
    if (result.fade.step == GateFrameStep::postClose)
        return result;

    bridge.update (frameSnapshot, result.fade.dt, intensity);
    evaluateBindings (kNoBindings, bridge.uniforms, result.fade.dt, bridge.bindingState);

    if (drawableWidth < 2 || drawableHeight < 2)
        return result;

    decimateGateWaveform (frameSnapshot, waveform);
    if (active.isLines)
    {
        result.drawLines = true;
        return result;
    }
    result.drawFlux = true;
    result.flux = flux.planFrame (drawableWidth, drawableHeight, fieldsExist, bridge.uniforms, active.fluxPatch, waveform, active.ribbon);
    // Only the first plan is told that no fields exist; frames that return earlier, Lines frames
    // among them, leave the flag as it was.
    fieldsExist = true;
    return result;
}
} // namespace lumenoid
