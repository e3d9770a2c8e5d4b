// The Flux engine's CPU side: built-in rows, field sizes, ribbon rows, uniforms and history.
#include "layers/gate/logic/FluxEngineState.h"
#include "layers/gate/logic/GatePresetManager.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

namespace lumenoid
{
namespace
{
// One patch's expected numbers as plain literals, kept apart from FluxPatch so that a changed
// value there fails here. The table below fills the fields by position, so their order matters.
struct Row
{
    const char* id;
    float palette[5][3];
    int flow, symmetry;
    float rot, zoomBass, hueDrift, centerDrift, turbulence;
    float ink[3], bg[3];
};
// clang-format off
const Row rows[] = {
    { "flux",  { { 0.93f, 0.2f, 0.78f }, { 0.55f, 0.25f, 0.9f }, { 0.2f, 0.8f, 0.85f }, { 0.3f, 0.85f, 0.45f }, { 0.95f, 0.7f, 0.25f } },
      0, 0, 0.06f, 0.3f, 0.04f, 0.1f, 0.2f, { 1.0f, 0.42f, 0.83f }, { 0.012f, 0.01f, 0.027f } },
    { "tide",  { { 0.2f, 0.85f, 0.55f }, { 0.18f, 0.72f, 0.78f }, { 0.3f, 0.55f, 0.92f }, { 0.45f, 0.4f, 0.85f }, { 0.6f, 0.85f, 0.7f } },
      1, 0, 0.03f, 0.18f, 0.03f, 0.14f, 0.12f, { 0.3f, 0.8f, 0.75f }, { 0.008f, 0.018f, 0.022f } },
    { "ember", { { 0.95f, 0.3f, 0.1f }, { 0.9f, 0.5f, 0.12f }, { 0.98f, 0.72f, 0.2f }, { 0.8f, 0.18f, 0.3f }, { 0.95f, 0.4f, 0.55f } },
      2, 0, 0.05f, 0.4f, 0.05f, 0.08f, 0.3f, { 0.98f, 0.45f, 0.15f }, { 0.024f, 0.008f, 0.006f } },
    { "prism", { { 0.95f, 0.2f, 0.3f }, { 0.95f, 0.75f, 0.2f }, { 0.3f, 0.85f, 0.35f }, { 0.2f, 0.7f, 0.92f }, { 0.65f, 0.3f, 0.92f } },
      0, 6, 0.07f, 0.3f, 0.06f, 0.05f, 0.22f, { 0.85f, 0.4f, 0.95f }, { 0.01f, 0.01f, 0.02f } },
};
// clang-format on

TEST (FluxPatch, BuiltinRowsExactly)
{
    GatePresetManager manager;
    // The presets go into the manager's own list, so the count of four also shows that a new
    // manager starts with none. It is an ASSERT because the loop indexes the list up to 3.
    manager.appendBuiltIns (manager.presets);
    ASSERT_EQ (manager.presets.size(), 4u);
    for (int r = 0; r < 4; ++r)
    {
        const auto& want = rows[r];
        SCOPED_TRACE (want.id);
        EXPECT_EQ (manager.presets[(size_t) r].id, want.id);
        const auto& p = FluxPatch::builtin (r);
        // Addresses are compared, not values: builtin returns a reference to a shared row, and
        // position r + 4 must lead to the same object as r.
        EXPECT_EQ (&p, &FluxPatch::builtin (r + 4)) << "rows repeat every four positions";
        // memcmp wants the same bits, without tolerance, and takes its length from the patch's
        // array. The array in Row needs the same shape, or the comparison would read past it or
        // leave numbers unchecked.
        EXPECT_EQ (std::memcmp (p.palette, want.palette, sizeof p.palette), 0);
        EXPECT_EQ (p.flow, want.flow);
        EXPECT_EQ (p.symmetry, want.symmetry);
        EXPECT_EQ (p.rot, want.rot);
        EXPECT_EQ (p.zoomBass, want.zoomBass);
        EXPECT_EQ (p.hueDrift, want.hueDrift);
        EXPECT_EQ (p.centerDrift, want.centerDrift);
        EXPECT_EQ (p.turbulence, want.turbulence);
        EXPECT_EQ (std::memcmp (p.ink, want.ink, sizeof p.ink), 0);
        EXPECT_EQ (std::memcmp (p.bg, want.bg, sizeof p.bg), 0);
    }
}

TEST (GatePresetManager, BuiltinPresetRecords)
{
    GatePresetManager manager;
    manager.appendBuiltIns (manager.presets);
    const char* names[] = { "FLUX", "TIDE", "EMBER", "PRISM" };
    const char* accents[] = { "#ff6ad5", "#33ccbf", "#ff7a33", "#d24dff" };
    for (size_t i = 0; i < 4; ++i)
    {
        const auto& m = manager.presets[i];
        EXPECT_EQ (m.name, names[i]);
        EXPECT_EQ (m.accent, accents[i]);
        EXPECT_FALSE (m.author.empty());
        EXPECT_EQ (m.idleBehavior, GateIdleBehavior::Ambient);
        EXPECT_TRUE (m.showInGate);
        EXPECT_FALSE (m.isFlux);
        EXPECT_FALSE (m.isLines);
        EXPECT_TRUE (m.version.empty() && m.tags.empty() && m.colors.empty());
        EXPECT_EQ (m.lineWidth, 0.9f) << "record defaults stay";
    }
}

TEST (GatePresetManifest, Defaults)
{
    const GatePresetManifest m;
    EXPECT_EQ (m.idleBehavior, GateIdleBehavior::Ambient);
    // The casts pin the enumerators' numeric values, so reordering them fails here even where code
    // that uses the names still compiles.
    EXPECT_EQ ((int) GateIdleBehavior::Dormant, 0);
    EXPECT_EQ ((int) GateIdleBehavior::Frozen, 2);
    EXPECT_TRUE (m.showInGate);
    EXPECT_EQ (m.lineCount, 18);
    EXPECT_EQ (m.lineTrail, 0.2f);
    EXPECT_EQ (m.lineInk[2], 0.949f);
    EXPECT_EQ (m.lineBg[0], 0.0392f);
    EXPECT_EQ (m.fluxPalette[4][2], 0.0f);
    const GateBinding b;
    EXPECT_EQ (b.max, 1.0f);
    EXPECT_EQ (b.responseTauE_ms, 60.0f);
}

struct FluxSizeCase
{
    const char* name;
    int w, h;
    int fw, fh, ribbonRows;
};
// clang-format off
const FluxSizeCase fluxSizeCases[] = {
    { "Window1280AtScale2",  2560, 1440, 1280,  720, 28 },
    { "Drawable4k",          3840, 2160, 1920, 1080, 20 },
    { "TallerThan2160",      1000, 2160, 1000, 2160, 20 },
    { "Small",                100,   50,  100,   50, 28 },
    { "HalfRoundsAway",      2000, 1001, 1280,  641, 28 },
    { "TinyCountsAsTwo",        1,    0,    2,    2, 28 },
    { "FlatFieldRaisedToTwo", 2000,   3, 1280,    2, 28 },
};
// clang-format on

TEST (FluxField, SizesAndRibbonRows)
{
    for (const auto& c : fluxSizeCases)
    {
        SCOPED_TRACE (c.name);
        const auto f = fluxFieldSizeFor (c.w, c.h);
        EXPECT_EQ (f.width, c.fw);
        EXPECT_EQ (f.height, c.fh);
        EXPECT_EQ (fluxRibbonRowsFor (c.w, c.h, true), c.ribbonRows);
        // Without the ribbon pass one row is enough at any of these sizes.
        EXPECT_EQ (fluxRibbonRowsFor (c.w, c.h, false), 1);
    }
}

TEST (FluxUniforms, SilenceAtLevelPoint7Awake)
{
    GateUniforms u;
    u.level = 0.7f;
    for (int r = 0; r < 4; ++r)
    {
        const auto& p = FluxPatch::builtin (r);
        SCOPED_TRACE (r);
        const auto f = makeFluxUniforms (u, p, { 1280, 720 }, 28);
        // For the first patch, with zoomBass 0.3, this is 1 - (0.002712 + 0.004) = 0.993288: a
        // scale just under 1 that shrinks further as zoomBass grows.
        EXPECT_FLOAT_EQ (f.warp[0], 1.0f - (0.008f * p.zoomBass * 1.13f + 0.004f));
        EXPECT_FLOAT_EQ (f.warp[1], 0.012f);
        EXPECT_FLOAT_EQ (f.warp[2], 0.5f + 0.06f * p.centerDrift);
        EXPECT_FLOAT_EQ (f.warp[3], 0.5f);
        EXPECT_FLOAT_EQ (f.inj[0], 0.045f);
        // A patch with symmetry injects less: the prism row's 6 gives 0.19 / 2.449, about 0.0776,
        // where the three rows with symmetry 0 keep the full 0.19.
        EXPECT_FLOAT_EQ (f.inj[1], p.symmetry < 1 ? 0.19f : 0.19f / std::sqrt (6.0f));
        EXPECT_FLOAT_EQ (f.inj[2], 1.58f);
        EXPECT_FLOAT_EQ (f.inj[3], 1280.0f / 720.0f);
        EXPECT_EQ (f.bg[3], 0.075f);
        EXPECT_EQ (f.misc[1], (float) p.flow);
        EXPECT_EQ (f.misc[3], (float) p.symmetry);
        EXPECT_EQ (f.ribbon[0], 28.0f);
        EXPECT_EQ (f.ribbon[1], 1.0f);
        EXPECT_EQ (f.pal[3][1], p.palette[3][1]);
        EXPECT_EQ (f.pal[3][3], 0.0f);
    }
}

TEST (FluxUniforms, LoudTransientCapsTheBlobAndDormantIdleDims)
{
    GateUniforms u;
    u.rmsOverall = 2.0f;
    u.transient = 1.0f;
    u.level = -1.0f;    // counts as 0
    u.idleLevel = 1.5f; // clamped
    auto f = makeFluxUniforms (u, FluxPatch::builtin (0), { 100, 50 }, 1);
    // EXPECT_EQ can be exact because a capped value is the limit itself. The sums and products
    // around it go through EXPECT_FLOAT_EQ, which forgives a few units of rounding.
    EXPECT_EQ (f.inj[0], 0.14f);
    EXPECT_FLOAT_EQ (f.inj[2], 0.6f);
    // An idle level of 1.5 used as it stands would give 0.18; clamped to 1 it leaves 0.12.
    EXPECT_FLOAT_EQ (f.inj[1], 0.12f);
    u.idleLevel = 0.0f;
    f = makeFluxUniforms (u, FluxPatch::builtin (0), { 100, 50 }, 1);
    EXPECT_EQ (f.inj[1], 0.0f);
    EXPECT_EQ (f.ribbon[1], 0.0f);
}

TEST (FluxEngineState, HistoryShiftsEveryFrameAndRestartClearsIt)
{
    FluxEngineState flux;
    GateUniforms u;
    GateWaveform wave {};
    for (int frame = 1; frame <= 30; ++frame)
    {
        // The whole wave carries the frame's number, so a history value tells which frame its row
        // came from.
        wave.fill ((float) frame);
        // The last argument keeps the ribbon pass off, hence one row, yet the history has to shift
        // all the same. Otherwise the ribbons would start from stale rows once they are switched
        // on.
        const auto plan = flux.planFrame (1280, 720, frame > 1, u, FluxPatch::builtin (1), wave, false);
        EXPECT_EQ (plan.rows, 1);
        EXPECT_EQ (plan.reseed, frame == 1) << frame;
        EXPECT_EQ (plan.remakeFields, frame == 1) << frame;
    }
    EXPECT_EQ (flux.getHistory()[0][5], 30.0f);
    // Row i holds frame 30 - i, so row 27 holds frame 3, and frames 1 and 2 have dropped out.
    EXPECT_EQ (flux.getHistory()[27][127], 3.0f) << "the oldest of the last 28 frames";

    // The third argument is true here, as on the frames that asked for no remake, so it is the new
    // size that brings the remake and the reseed.
    const auto resized = flux.planFrame (1000, 600, true, u, FluxPatch::builtin (0), wave, true);
    EXPECT_TRUE (resized.remakeFields);
    EXPECT_TRUE (resized.reseed);
    EXPECT_TRUE (resized.ribbonPass);
    EXPECT_EQ (resized.rows, 28);

    flux.restart();
    EXPECT_TRUE (flux.isReseedPending());
    // The newest row held 30 before, so a 0 can only come from restart clearing it.
    EXPECT_EQ (flux.getHistory()[0][5], 0.0f);
}
} // namespace
} // namespace lumenoid
