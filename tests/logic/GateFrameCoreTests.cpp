// The Gate's frame without a window: preset hand-over, audio from the cache, fades and the Flux plan.
#include "layers/gate/logic/GateFrameCore.h"
#include "logic/GateTestSignals.h"

#include <gtest/gtest.h>

namespace lumenoid
{
namespace
{
// The order of the members matters, since they are built in the order of declaration: core takes
// state and cache and so must come after them. The time source of state captures this, so a Frame
// must stay where it was built; a copy would read the clock of the first.
struct Frame
{
    test::GateManualClock clock;
    GateWindowState state { [this] { return clock.now; } };
    GateSnapshotCache cache;
    GateFrameCore core { state, cache };
    GatePresetManager presets;

    Frame() { presets.appendBuiltIns (presets.presets); }

    GateFrameResult run (int w = 2560, int h = 1440)
    {
        // The clock moves before the frame runs, so every frame, the first one included, sees 1/60
        // s of new time.
        clock.now += 1.0 / 60.0;
        return core.runFrame (0.7f, w, h);
    }
};

TEST (GateFrameCore, PresetChoicesOnlyWhileOpenAndInRange)
{
    Frame f;
    EXPECT_FALSE (f.core.setActivePreset (&f.presets, 1)) << "closed";
    f.state.beginOpen();
    EXPECT_FALSE (f.core.setActivePreset (&f.presets, -1));
    EXPECT_FALSE (f.core.setActivePreset (&f.presets, 4)) << "the list size";
    EXPECT_FALSE (f.core.setActivePreset (nullptr, 0));
    // A refused choice must not stay pending either. If one had been stored, this frame would
    // apply it and the index would no longer be 0.
    f.run();
    EXPECT_EQ (f.core.getActivePreset().index, 0);
}

TEST (GateFrameCore, APendingPresetIsAppliedWholeAtTheNextFrame)
{
    Frame f;
    f.state.beginOpen();
    ASSERT_TRUE (f.core.setActivePreset (&f.presets, 0, true)); // as the opening applies it
    f.run();
    EXPECT_TRUE (f.core.getActivePreset().ribbon);
    for (int i = 0; i < 3; ++i)
        f.run();

    // The manifest is changed before the preset is chosen, so the idle behaviour seen after the
    // frame must have come along with it.
    f.presets.presets[3].idleBehavior = GateIdleBehavior::Dormant;
    ASSERT_TRUE (f.core.setActivePreset (&f.presets, 3));
    EXPECT_EQ (f.core.getActivePreset().index, 0) << "nothing changes before the frame";
    const auto r = f.run();
    const auto& p = f.core.getActivePreset();
    EXPECT_EQ (p.index, 3);
    EXPECT_FALSE (p.ribbon) << "only the id flux has the ribbon";
    EXPECT_EQ (p.fluxPatch.symmetry, 6);
    EXPECT_EQ (f.core.getBridge().getIdleBehavior(), GateIdleBehavior::Dormant);
    EXPECT_TRUE (r.flux.reseed);
    EXPECT_EQ (r.flux.rows, 1);
    // The same symmetry of 6 has to reach the uniforms in this very frame, not one frame after the
    // patch.
    EXPECT_EQ (r.flux.uniforms.misc[3], 6.0f);
}

TEST (GateFrameCore, LinesKeepsTheFluxPatchAndFluxReturnsReseeded)
{
    Frame f;
    GatePresetManifest lines;
    lines.id = "a";
    lines.isLines = true;
    // The four built-in presets take 0 to 3, so this one gets index 4.
    f.presets.presets.push_back (std::move (lines));
    f.state.beginOpen();
    f.core.setActivePreset (&f.presets, 2, true);
    f.run();
    f.run();
    f.core.setActivePreset (&f.presets, 4);
    const auto onLines = f.run();
    EXPECT_TRUE (onLines.drawLines);
    EXPECT_FALSE (onLines.drawFlux);
    EXPECT_EQ (f.core.getActivePreset().fluxPatch.flow, 2) << "ember's patch stays";

    f.core.setActivePreset (&f.presets, 2);
    const auto back = f.run();
    EXPECT_TRUE (back.drawFlux);
    // The patch is the one kept from before Lines, so comparing patches would find no change. The
    // reseed has to follow from the return to Flux itself.
    EXPECT_TRUE (back.flux.reseed);
}

TEST (GateFrameCore, AudioFromTheCacheShapesTheWaveform)
{
    Frame f;
    f.state.beginOpen();
    auto block = test::gateBlock (
        512, [] (int n) { return n < 256 ? 0.5f : -0.5f; }, 0.5f);
    block.left.resize (600, 0.9f); // past numSamples: not part of the block
    publishToCache (block, f.cache);
    const auto r = f.run();
    EXPECT_TRUE (r.audio);
    const auto& w = f.core.getWaveform();
    // Waveform values are the samples times 0.75: 0.5 becomes 0.375.
    EXPECT_FLOAT_EQ (w[0], 0.375f);
    EXPECT_FLOAT_EQ (w[127], -0.375f) << "j = 511, not past numSamples";
    EXPECT_FLOAT_EQ (w[63], 0.375f);  // j = trunc(63 / 127 * 511) = 253
    EXPECT_FLOAT_EQ (w[64], -0.375f); // j = 257
    EXPECT_GT (f.core.getBridge().uniforms.rmsOverall, 0.3f);
}

TEST (GateFrameCore, FewerThanTwoSamplesGiveAFlatWaveform)
{
    Frame f;
    f.state.beginOpen();
    // With one sample every index would be 0 and the whole line would sit at 0.375. Zeros show
    // that so short a block is left out.
    publishToCache (test::gateBlock (1, test::dc (0.5f)), f.cache);
    f.run();
    for (float v : f.core.getWaveform())
        EXPECT_EQ (v, 0.0f);
}

TEST (GateFrameCore, NoDrawableAdvancesFadesAndFeaturesOnly)
{
    Frame f;
    f.state.beginOpen();
    // A width of 1 counts as nothing to draw on. The step is still draw, so callers must look at
    // drawFlux as well before they draw.
    const auto r = f.run (1, 720);
    EXPECT_EQ (r.fade.step, GateFrameStep::draw);
    EXPECT_FALSE (r.drawFlux);
    EXPECT_GT (f.state.getAlpha(), 0.0f);
    EXPECT_GT (f.core.getBridge().getElapsedSeconds(), 0.0);
}

TEST (GateFrameCore, ThePostingFrameComputesNothing)
{
    Frame f;
    f.state.beginOpen();
    f.run();
    f.state.requestClose (false);
    GateFrameResult r;
    // The number of closing frames is left open; run() moves the clock on each time, which brings
    // the fade to its end.
    do
        r = f.run();
    while (r.fade.step == GateFrameStep::draw);
    EXPECT_EQ (r.fade.step, GateFrameStep::postClose);
    // The time is taken after the posting frame, so the exact comparison below shows that one more
    // frame adds nothing to it.
    const double t = f.core.getBridge().getElapsedSeconds();
    EXPECT_FALSE (r.drawFlux);
    f.run();
    EXPECT_EQ (f.core.getBridge().getElapsedSeconds(), t);
}
} // namespace
} // namespace lumenoid
