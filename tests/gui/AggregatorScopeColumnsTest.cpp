// The scope's traces composited per pixel column must light the pixels that the same ribbons drawn
// as triangle strips light, in the same colours. Off-screen, at the size and with the traces the
// frame benchmark uses: 16 tracks of sines at 1100 x 720, overlay and lanes.
//
// Two differences are by design. Where a ribbon runs over itself (the strokes of a dense trace
// overlap, and its inner side folds at sharp turns), additive strips add the halo and the glow
// once per overlapping triangle, while the columns light each pixel of a ribbon once: there the
// strips come out brighter. And a column lights one run of rows per ribbon, from the highest
// pixel the ribbon covers to the lowest: where it meets the ribbon twice with a gap between, the
// gap is lit too.

#include "PlatformTestSupport.h"

#include "bench/BenchSineHub.h"
#include "layers/aggregator/logic/LayerScopeRenderer.h"
#include "layers/aggregator/logic/ScopeFrame.h"
#include "layers/aggregator/view/ScopeGlRenderer.h"
#include "platform/GlRenderTarget.h"
#include "platform/GpuView.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <string>

namespace lumenoid
{
namespace
{
using namespace lumenoid::testing;
using Item = LayerScopeRenderer::DrawItem;

constexpr int kWidth = 1100, kHeight = 720, kTracks = 16;

/** The traces as triangle-strip ribbons, appended to a copy of the list's furniture: per trace a
    halo (3.5 px half width, 0.04, additive), a glow (1.6 px, 0.14, additive) and a core (1.15 px
    times the width, alpha), the strip's vertex pairs across the direction of the neighbouring
    points and pinned to the lane, at scale 1. */
void addReferenceRibbons (float x, float y, float w, float h, const std::vector<LayerScopeRenderer::Trace>& traces,
                          bool lanes, std::vector<float>& vertices, std::vector<Item>& items)
{
    const float left = x + 12.0f, pw = w - 24.0f, top = y + 46.0f, span = std::max (1.0f, h - 56.0f);
    const int n = (int) traces.size();
    const float lh = lanes ? span / (float) n : 0.0f;
    std::vector<float> px, py;
    for (int j = 0; j < n; ++j)
    {
        const auto& t = traces[(size_t) j];
        if (t.data == nullptr || t.count < 2 || t.a < 0.001f)
            continue;
        const float tj = lanes ? top + (float) j * lh + 3.0f : top;
        const float hj = lanes ? std::max (1.0f, lh - 6.0f) : span;
        const float amp = (t.gain > 0.0f ? t.gain : 1.0f) * (lanes ? 0.32f : 0.45f) * hj;
        const int m = std::min ((int) t.count, kMaxTracePoints);
        px.assign ((size_t) m, 0.0f);
        py.assign ((size_t) m, 0.0f);
        for (int k = 0; k < m; ++k)
        {
            const double p = (double) k * (double) (t.count - 1) / (double) (m - 1);
            const int i0 = (int) p, i1 = std::min (i0 + 1, t.count - 1);
            const float f = (float) (p - (double) i0);
            px[(size_t) k] = (float) k / (float) (m - 1) * pw + left;
            py[(size_t) k] = std::clamp (tj + hj * 0.5f - ((1.0f - f) * t.data[i0] + f * t.data[i1]) * amp, tj, tj + hj);
        }
        const struct
        {
            float hw, q;
            bool additive;
        } passes[] = { { 3.5f, 0.04f, true }, { 1.6f, 0.14f, true }, { 1.15f * (t.width > 0.0f ? t.width : 1.0f), 1.0f, false } };
        for (const auto& pass : passes)
        {
            while (vertices.size() % 4 != 0)
                vertices.push_back (0.0f);
            const float a = t.a * pass.q;
            if (pass.additive)
                items.push_back ({ (std::int64_t) vertices.size(), 2 * m, t.r * a, t.g * a, t.b * a, 1.0f, true });
            else
                items.push_back ({ (std::int64_t) vertices.size(), 2 * m, t.r, t.g, t.b, a, false });
            for (int k = 0; k < m; ++k)
            {
                const int k0 = std::max (0, std::min (k - 1, m - 2)), k1 = std::min (m - 1, std::max (k + 1, 1));
                float dx = px[(size_t) k1] - px[(size_t) k0], dy = py[(size_t) k1] - py[(size_t) k0];
                const float len = std::sqrt (dx * dx + dy * dy);
                if (len > 0.0001f)
                {
                    dx /= len;
                    dy /= len;
                }
                for (const float side : { 1.0f, -1.0f })
                {
                    vertices.push_back (px[(size_t) k] - side * dy * pass.hw);
                    vertices.push_back (std::clamp (py[(size_t) k] + side * dx * pass.hw, tj, tj + hj));
                }
            }
        }
    }
}

/** Draws each list once into an off-screen target on the frame thread: first the ribbons as
    strips, then the same list's traces per column. */
struct ComparisonRenderer : GpuViewRenderer
{
    bool gpuStarted() override { return gl.create() && target.create (kWidth, kHeight); }

    void drawFrame (int, int, float) override
    {
        if (done.load())
            return;
        const auto clearTarget = [this] {
            target.bind();
            glDisable (GL_BLEND);
            glClearColor (10.0f / 255.0f, 12.0f / 255.0f, 11.0f / 255.0f, 1.0f);
            glClear (GL_COLOR_BUFFER_BIT);
        };
        clearTarget();
        gl.execute (stripVertices, stripItems, kWidth, kHeight);
        gl.frameSubmitted();
        target.read (strips);
        clearTarget();
        gl.execute (*list, kWidth, kHeight);
        gl.frameSubmitted();
        target.read (columns);
        glBindFramebuffer (GL_FRAMEBUFFER, 0);
        done = true;
    }

    void gpuStopping() override
    {
        gl.release();
        target.release();
    }

    const LayerScopeRenderer* list = nullptr;
    std::vector<float> stripVertices;
    std::vector<Item> stripItems;
    ScopeGlRenderer gl;
    GlRenderTarget target;
    std::atomic<bool> done { false };
    std::vector<std::uint32_t> strips, columns;
};

struct Difference
{
    double differing = 0, beyondFewSteps = 0; // fractions of the pixels
    double columnsBrighter = 0;               // fraction brighter than the strips by more than 3 steps
    int largest = 0;                          // in 8-bit steps, the largest channel difference
};

Difference compare (const std::vector<std::uint32_t>& a, const std::vector<std::uint32_t>& b, std::vector<std::uint32_t>& map)
{
    Difference d;
    map.assign (a.size(), 0xff000000u);
    size_t differing = 0, beyond = 0, brighter = 0;
    for (size_t i = 0; i < a.size(); ++i)
    {
        int step = 0, gain = 0;
        for (int shift : { 0, 8, 16 })
        {
            const int d = (int) ((b[i] >> shift) & 0xff) - (int) ((a[i] >> shift) & 0xff);
            step = std::max (step, std::abs (d));
            gain = std::max (gain, d);
        }
        differing += step > 0 ? 1 : 0;
        beyond += step > 3 ? 1 : 0;
        brighter += gain > 3 ? 1 : 0;
        d.largest = std::max (d.largest, step);
        map[i] = step == 0 ? 0xff000000u : (step > 3 ? 0xffff4040u : 0xff4040ffu);
    }
    d.differing = (double) differing / (double) a.size();
    d.beyondFewSteps = (double) beyond / (double) a.size();
    d.columnsBrighter = (double) brighter / (double) a.size();
    return d;
}

struct ModeCase
{
    const char* name;
    LayerScopeRenderer::Mode mode;
    friend void PrintTo (const ModeCase& c, std::ostream* os) { *os << c.name; }
};

class ScopeColumns : public ::testing::TestWithParam<ModeCase>
{};

TEST_P (ScopeColumns, LightTheRibbonsPixelsInTheirColours)
{
    if (! hasDisplay())
        FAIL() << "no X display";
    const auto& c = GetParam();

    auto hub = bench::sineHub (kTracks);
    ScopeFrameInputs in;
    in.hasSidebar = true;
    in.mode = (std::int32_t) c.mode;
    in.bars = 1;
    ScopeFrame frame;
    frame.compute (*hub, in);
    const auto area = frame.placeScope (kWidth, kHeight, 1.0f);
    ASSERT_EQ (frame.getDrawTraces().size(), (size_t) kTracks);

    LayerScopeRenderer list;
    ASSERT_TRUE (list.buildDrawList (area.x, area.y, area.width, area.height, frame.getDrawTraces(), frame.getGridLines(), c.mode, 1.0f));
    ComparisonRenderer renderer;
    renderer.list = &list;
    renderer.stripVertices = list.getVertices();
    renderer.stripItems = list.getItems();
    addReferenceRibbons (area.x, area.y, area.width, area.height, frame.getDrawTraces(), c.mode == LayerScopeRenderer::Mode::Lanes,
                         renderer.stripVertices, renderer.stripItems);

    TestGpuWindow window (renderer, 64, 64);
    ASSERT_TRUE (window.start());
    ASSERT_TRUE (renderer.gl.hasPipelines()) << renderer.gl.getLog();
    ASSERT_TRUE (pumpUntil ([&] { return renderer.done.load(); }, 20000));
    window.stop();

    std::vector<std::uint32_t> map;
    const auto d = compare (renderer.strips, renderer.columns, map);
    const std::string name = c.name;
    savePng (renderer.strips, kWidth, kHeight, "aggregator_columns_" + name + "_strips.png");
    savePng (renderer.columns, kWidth, kHeight, "aggregator_columns_" + name + "_columns.png");
    savePng (map, kWidth, kHeight, "aggregator_columns_" + name + "_difference.png");
    std::printf ("%s: %.4f %% of the pixels differ, %.4f %% by more than 3 steps (%.4f %% brighter), the largest by %d\n",
                 c.name, 100.0 * d.differing, 100.0 * d.beyondFewSteps, 100.0 * d.columnsBrighter, d.largest);

    // The picture is there at all: the traces light a good part of the plot.
    size_t lit = 0;
    for (auto p : renderer.columns)
        lit += (p & 0xffffffu) != 0x0a0c0bu ? 1 : 0;
    EXPECT_GT ((double) lit / (double) renderer.columns.size(), 0.2);

    // The same picture but where the strips add a ribbon more than once (about 4 to 5 % of these
    // pixels, darker in the columns) and where a column meets a ribbon twice with a gap between
    // (inside a fold or the point of a narrow spike: the columns fill it, a few pixels in 1,000).
    EXPECT_LT (d.differing, 0.07);
    EXPECT_LT (d.columnsBrighter, 0.0025);
}

// clang-format off
const ModeCase modeCases[] = {
    { "overlay", LayerScopeRenderer::Mode::Overlay },
    { "lanes",   LayerScopeRenderer::Mode::Lanes },
};
// clang-format on
INSTANTIATE_TEST_SUITE_P (Table, ScopeColumns, ::testing::ValuesIn (modeCases), [] (const auto& info) { return std::string (info.param.name); });
} // namespace
} // namespace lumenoid
