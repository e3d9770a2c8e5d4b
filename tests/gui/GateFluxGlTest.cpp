#include "PlatformTestSupport.h"

#include "layers/gate/view/FluxGlEngine.h"
#include "platform/GlRenderTarget.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

namespace lumenoid
{
namespace
{
using namespace lumenoid::testing;

constexpr int kW = 320, kH = 180; // the target; the field has the same size

/** Runs jobs on a GPU view's frame thread with the Flux engine and an off-screen target. */
struct FluxJobRenderer : GlJobRenderer
{
    bool startGl() override { return engine.create() && target.create (kW, kH); }

    void stopGl() override
    {
        engine.release();
        target.release();
    }

    /** One Flux frame of `state` into the target. [frame thread] */
    void frame (FluxEngineState& state, const GateUniforms& u, const FluxPatch& patch, const GateWaveform& wave, bool ribbon)
    {
        const auto plan = state.planFrame (kW, kH, fieldsExist, u, patch, wave, ribbon);
        fieldsExist = true;
        target.bind();
        glClearColor (2.0f / 255.0f, 2.0f / 255.0f, 6.0f / 255.0f, 1.0f);
        glClear (GL_COLOR_BUFFER_BIT);
        engine.render (plan, state.getHistory(), target.getFramebuffer(), kW, kH);
    }

    /** The target, 0xAARRGGBB, top row first. [frame thread] */
    std::vector<std::uint32_t> readTarget()
    {
        std::vector<std::uint32_t> argb;
        target.read (argb);
        return argb;
    }

    FluxGlEngine engine;
    bool fieldsExist = false;
    GlRenderTarget target;
};

int channel (std::uint32_t argb, int shift) { return (int) ((argb >> shift) & 0xff); }
int luma (std::uint32_t argb) { return channel (argb, 16) + channel (argb, 8) + channel (argb, 0); }

/** Brightness-weighted centre of what stands above `floor` (summed channels), in pixels. */
juce::Point<double> centroid (const std::vector<std::uint32_t>& px, int w, int h, int floor)
{
    double sx = 0, sy = 0, sw = 0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
        {
            const int v = luma (px[(size_t) y * (size_t) w + (size_t) x]) - floor;
            if (v > 0)
            {
                sx += v * x;
                sy += v * y;
                sw += v;
            }
        }
    return sw > 0 ? juce::Point<double> { sx / sw, sy / sw } : juce::Point<double> { -1, -1 };
}

FluxPatch plainPatch()
{
    FluxPatch p = kBuiltinFluxPatches[0];
    p.centerDrift = 0.0f;
    p.zoomBass = 0.0f;
    return p;
}

/** Only blob 4 has a colour (blob i takes palette entry i mod 5): one marker in the field. */
FluxPatch oneBlob (FluxPatch p)
{
    for (int i = 0; i < 4; ++i)
        p.palette[i][0] = p.palette[i][1] = p.palette[i][2] = 0.0f;
    p.palette[4][0] = p.palette[4][1] = p.palette[4][2] = 1.0f;
    return p;
}

/** The same picture with the rows of the front line (uv y 0.5 for a flat waveform) blanked. */
std::vector<std::uint32_t> withoutFrontLine (std::vector<std::uint32_t> px)
{
    for (int y = kH / 2 - 8; y <= kH / 2 + 8; ++y)
        for (int x = 0; x < kW; ++x)
            px[(size_t) y * kW + (size_t) x] = 0xff000000u;
    return px;
}

class GateFluxGl : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (! hasDisplay())
            FAIL() << "no X display";
        window = std::make_unique<TestGpuWindow> (renderer, 64, 64);
        ASSERT_TRUE (window->start());
        window->view.setActive (true);
    }
    void TearDown() override { window.reset(); }

    FluxJobRenderer renderer;
    std::unique_ptr<TestGpuWindow> window;
};

TEST_F (GateFluxGl, EveryPassCompiles)
{
    EXPECT_TRUE (renderer.created) << renderer.engine.getLog();
    EXPECT_TRUE (renderer.engine.hasPipelines());
}

TEST_F (GateFluxGl, ReseedClearsTheFieldToTheBackground)
{
    FluxEngineState state;
    FluxPatch patch = plainPatch();
    patch.bg[0] = 0.2f;
    patch.bg[1] = 0.4f;
    patch.bg[2] = 0.6f;
    GateUniforms u;
    u.idleLevel = 0.0f; // no blobs, no line
    GateWaveform wave {};
    std::vector<std::uint32_t> field;
    int w = 0, h = 0;
    ASSERT_TRUE (renderer.run ([&] {
        renderer.frame (state, u, patch, wave, true);
        renderer.engine.readField (field, w, h);
    }));
    ASSERT_EQ (w, kW);
    for (std::uint32_t p : field)
        ASSERT_TRUE (colourNear (p, 0xff336699, 1)) << std::hex << p;
}

TEST_F (GateFluxGl, AMarkerTurnsByTwiceTheAngleInTwoFrames)
{
    // Frame 1 injects the blobs; frames 2 and 3 only warp them (no blobs: asleep). No zoom,
    // centre fixed; the angle per frame is 0.012 + 0.022 mids.
    FluxEngineState state;
    const FluxPatch patch = oneBlob (plainPatch());
    GateUniforms u;
    u.midsEnergy = 5.0f;
    const double angle = 0.012 + 0.022 * 5.0;
    GateWaveform wave {};
    std::vector<std::uint32_t> first, third;
    int w = 0, h = 0;
    ASSERT_TRUE (renderer.run ([&] {
        renderer.frame (state, u, patch, wave, false);
        renderer.engine.readField (first, w, h);
        u.idleLevel = 0.0f;
        renderer.frame (state, u, patch, wave, false);
        renderer.frame (state, u, patch, wave, false);
        renderer.engine.readField (third, w, h);
    }));
    savePng (third, w, h, "gate_flux_turned.png");
    const auto a = centroid (first, w, h, 40), b = centroid (third, w, h, 40);
    ASSERT_GE (a.x, 0.0);
    ASSERT_GE (b.x, 0.0);
    const double cx = w * 0.5, cy = h * 0.5;
    const double angleA = std::atan2 (-(a.y - cy), a.x - cx), angleB = std::atan2 (-(b.y - cy), b.x - cx);
    double turned = std::remainder (angleB - angleA, 2.0 * M_PI);
    EXPECT_NEAR (std::abs (turned), 2.0 * angle, 0.03) << "turned " << turned;
    EXPECT_GT (std::hypot (a.x - cx, a.y - cy), 10.0); // far enough from the centre to measure
}

TEST_F (GateFluxGl, RiseBlobsMoveUpTheScreen)
{
    FluxPatch patch = oneBlob (kBuiltinFluxPatches[1]); // tide: rise
    patch.centerDrift = 0.0f;
    GateUniforms u;
    u.level = 0.7f;
    const float speed = 1.4f * 0.7f + 0.6f, spd = speed * 0.30f;
    // Two moments at which no blob wraps from the top back to the bottom.
    const float t1 = 2.0f, t2 = 6.0f;
    for (int i = 0; i < 9; ++i)
    {
        const float seed = std::fmod ((float) i * 0.6180339f, 1.0f);
        const float y1 = seed * 1.61803f - t1 * spd * 0.05f, y2 = seed * 1.61803f - t2 * spd * 0.05f;
        ASSERT_EQ (std::floor (y1), std::floor (y2)) << "blob " << i << " wraps";
    }
    GateWaveform wave {};
    std::vector<std::uint32_t> before, after;
    ASSERT_TRUE (renderer.run ([&] {
        FluxEngineState s1, s2;
        u.time = t1;
        renderer.fieldsExist = false;
        renderer.frame (s1, u, patch, wave, false);
        before = renderer.readTarget();
        u.time = t2;
        renderer.frame (s2, u, patch, wave, false);
        after = renderer.readTarget();
    }));
    savePng (after, kW, kH, "gate_flux_rise.png");
    const auto a = centroid (withoutFrontLine (before), kW, kH, 40), b = centroid (withoutFrontLine (after), kW, kH, 40);
    // uv y rises by 0.05 spd per second: (t2 - t1) * 0.05 * spd * 180 rows.
    const double expectedRows = (t2 - t1) * 0.05 * spd * kH;
    EXPECT_NEAR (a.y - b.y, expectedRows, expectedRows * 0.25) << a.y << " -> " << b.y;
}

TEST_F (GateFluxGl, RibbonHistoryLiesAboveTheFrontLine)
{
    FluxEngineState state;
    const FluxPatch patch = plainPatch();
    GateUniforms u;
    u.idleLevel = 1.0f;
    GateWaveform wave;
    wave.fill (0.5f); // the front line at uv y 0.5 - 0.11: row (1 - 0.39) * 180 = 110 from the top
    std::vector<std::uint32_t> px;
    ASSERT_TRUE (renderer.run ([&] {
        for (int i = 0; i < 28; ++i)
            renderer.frame (state, u, patch, wave, true);
        px = renderer.readTarget();
    }));
    savePng (px, kW, kH, "gate_flux_ribbon.png");
    const int column = 20; // left of the blobs
    int frontRow = 0, best = -1;
    for (int y = 0; y < kH; ++y)
        if (luma (px[(size_t) y * kW + column]) > best)
            best = luma (px[(size_t) (frontRow = y) * kW + column]);
    EXPECT_NEAR (frontRow, 110, 2);
    int above = 0, below = 0;
    for (int d = 3; d <= 25; ++d)
    {
        above += luma (px[(size_t) (frontRow - d) * kW + column]);
        below += luma (px[(size_t) (frontRow + d) * kW + column]);
    }
    EXPECT_GT (above, below * 2) << "above " << above << " below " << below;
}

struct FastCase
{
    const char* name;
    int row;
    bool ribbon;
};

class GateFluxFastPasses : public GateFluxGl, public ::testing::WithParamInterface<FastCase>
{
};

TEST_P (GateFluxFastPasses, MatchTheFullPassesWithinTwoLevels)
{
    // Fixed inputs: 28 history rows of a two-partial waveform, lit features, one frame from a
    // reseeded field, drawn once with the fast passes and once with the full ones.
    const auto c = GetParam();
    FluxPatch patch = kBuiltinFluxPatches[c.row];
    GateUniforms u;
    u.rmsOverall = 0.3f;
    u.bassEnergy = 0.6f;
    u.midsEnergy = 0.4f;
    u.level = 0.9f;
    u.time = 7.3f;
    std::vector<std::uint32_t> fields[2], targets[2];
    int w = 0, h = 0;
    for (int fast = 0; fast < 2; ++fast)
    {
        ASSERT_TRUE (renderer.run ([&] {
            FluxEngineState state;
            for (int f = 0; f < 28; ++f)
            {
                GateWaveform wave;
                for (int i = 0; i < 128; ++i)
                    wave[(size_t) i] = 0.6f * std::sin ((float) (i + 3 * f) * 0.2f) + 0.2f * std::sin ((float) i * 1.3f);
                if (f < 27)
                {
                    state.planFrame (kW, kH, true, u, patch, wave, c.ribbon); // the history only
                    continue;
                }
                renderer.engine.setFastPasses (fast == 1);
                renderer.fieldsExist = false; // new fields, reseeded
                renderer.frame (state, u, patch, wave, c.ribbon);
                renderer.engine.readField (fields[fast], w, h);
                targets[fast] = renderer.readTarget();
            }
        }));
    }
    renderer.run ([&] { renderer.engine.setFastPasses (true); });
    savePng (targets[1], kW, kH, juce::String ("gate_flux_fast_") + c.name + ".png");
    int worst = 0;
    for (size_t i = 0; i < fields[0].size(); ++i)
        for (int shift : { 0, 8, 16 })
            worst = std::max (worst, std::abs (channel (fields[0][i], shift) - channel (fields[1][i], shift)));
    EXPECT_LE (worst, 2) << "field";
    worst = 0;
    for (size_t i = 0; i < targets[0].size(); ++i)
        for (int shift : { 0, 8, 16 })
            worst = std::max (worst, std::abs (channel (targets[0][i], shift) - channel (targets[1][i], shift)));
    EXPECT_LE (worst, 2) << "target (the composite)";
    int lit = 0;
    for (auto p : fields[0])
        lit += luma (p) > 30 ? 1 : 0;
    EXPECT_GT (lit, 500); // the inputs light a good part of the field
}

INSTANTIATE_TEST_SUITE_P (Rows, GateFluxFastPasses,
                          ::testing::Values (FastCase { "flux_ribbon", 0, true }, FastCase { "tide", 1, false }, FastCase { "ember", 2, false },
                                             FastCase { "prism_kaleidoscope", 3, false }),
                          [] (const auto& info) { return std::string (info.param.name); });
} // namespace
} // namespace lumenoid
