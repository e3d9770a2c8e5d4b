// The Line engine on a real GL context: the triad's rays land on their rows, a canvas picture
// fades toward the background in place, direct mode clears to the background, and a glow drawn
// with its core in one strip looks as the two strips drawn one after the other do.
#include "PlatformTestSupport.h"

#include "layers/gate/view/LineEngine.h"
#include "layers/gate/view/LineGlRenderer.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdlib>
#include <mutex>

namespace lumenoid
{
namespace
{
using namespace lumenoid::testing;

LinePatch monochrome (int style, float trail, float bg)
{
    LinePatch p;
    p.style = style;
    p.trail = trail;
    for (int c = 0; c < 3; ++c)
    {
        p.bg[c] = bg;
        p.ink[c] = 1.0f;
    }
    return p;
}

/** Draws the engine with a fixed patch and silent features. */
struct EngineRenderer : GpuViewRenderer
{
    bool gpuStarted() override
    {
        engine.reset();
        return engine.gpuStarted();
    }
    void drawFrame (int w, int h, float scale) override
    {
        GateUniforms u;
        u.time = (float) frames++ / 60.0f;
        engine.render (u, patch, w, h, scale);
    }
    void frameFinished() override { engine.frameSubmitted(); }
    void gpuStopping() override { engine.gpuStopping(); }

    LineEngine engine;
    LinePatch patch;
    int frames = 0;
};

TEST (GateLineGl, TriadRaysLandOnTheirRowsAtTheRightEdge)
{
    if (! hasDisplay())
        FAIL() << "no X display";

    EngineRenderer renderer;
    renderer.patch = monochrome (3, 0.0f, 0.0f);
    TestGpuWindow window (renderer, 1280, 720);
    ASSERT_TRUE (window.start());
    ASSERT_TRUE (pumpUntil ([&] { return window.view.hasPipelines(); }, 3000));

    std::vector<std::uint32_t> px;
    int w = 0, h = 0;
    ASSERT_TRUE (window.view.readBackNextFrame (px, w, h, 3000));
    ASSERT_EQ (w, 1280);
    ASSERT_EQ (h, 720);
    savePng (px, w, h, "gate_line_triad.png");
    const auto grey = [&] (int x, int y) {
        const auto c = px[(size_t) (y * w + x)];
        const int r = (int) ((c >> 16) & 0xff), g = (int) ((c >> 8) & 0xff), b = (int) (c & 0xff);
        return (r == g && g == b) ? r : -1;
    };
    // Canvas height 210 + 5m for m = -11..10 at 2.4 pixels a unit: rows 372 + 12k.
    for (int k = 0; k < 22; ++k)
    {
        SCOPED_TRACE ("ray " + std::to_string (k));
        const int row = 372 + 12 * k;
        int brightest = 0;
        for (int y = row - 1; y <= row + 1; ++y)
            brightest = std::max (brightest, grey (1278, y));
        EXPECT_GT (brightest, 40);
        EXPECT_EQ (grey (1278, row + 6), 0) << "midway between rays";
    }
    EXPECT_EQ (grey (1278, 300), 0);
    EXPECT_EQ (grey (1278, 700), 0);
}

/** Draws one stroke into the canvas, then only fades; reads the probe rows back after each frame. */
struct FadeRenderer : GpuViewRenderer
{
    static constexpr int kFrames = 12;

    bool gpuStarted() override
    {
        for (float x = 10.0f; x <= 190.0f; x += 10.0f)
            points.insert (points.end(), { x, 20.0f });
        return gl.create();
    }
    void drawFrame (int w, int h, float scale) override
    {
        LineGeometry geometry;
        if (frame == 0)
            geometry.appendStroke (points, 8.0f, false, 0.85f);
        const auto f = canvas.beginFrame (w, h, patch.trail);
        gl.draw (geometry, patch, 1.0f, f, w, h, scale);
        if (frame < kFrames)
        {
            // Rows counted from the top: the stroke's row and its mirror image.
            unsigned char top[4] {}, mirrored[4] {};
            glReadPixels (100, h - 1 - 20, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, top);
            glReadPixels (100, 20, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, mirrored);
            const std::lock_guard<std::mutex> lock (mutex);
            stroke.push_back (top[0]);
            mirror.push_back (mirrored[0]);
        }
        ++frame;
    }
    void frameFinished() override { gl.frameSubmitted(); }
    void gpuStopping() override { gl.release(); }

    LineGlRenderer gl;
    LineCanvasState canvas;
    LinePatch patch = monochrome (0, 1.0f, 0.2f);
    std::vector<float> points;
    int frame = 0;
    std::mutex mutex;
    std::vector<int> stroke, mirror;
};

TEST (GateLineGl, CanvasPictureFadesTowardTheBackgroundInPlace)
{
    if (! hasDisplay())
        FAIL() << "no X display";

    FadeRenderer renderer;
    TestGpuWindow window (renderer, 200, 120);
    ASSERT_TRUE (window.start());
    ASSERT_TRUE (pumpUntil ([&] {
        const std::lock_guard<std::mutex> lock (renderer.mutex);
        return (int) renderer.stroke.size() >= FadeRenderer::kFrames;
    },
                            5000));
    window.stop();

    const int bg = 51; // 0.2
    ASSERT_GT (renderer.stroke[0], 200) << "the stroke is drawn on the first frame";
    for (int k = 1; k < FadeRenderer::kFrames; ++k)
    {
        SCOPED_TRACE ("frame " + std::to_string (k));
        // trail 1: 0.045 of the way to the background each frame, within 8-bit rounding.
        const float expected = (float) renderer.stroke[(size_t) k - 1] + ((float) bg - (float) renderer.stroke[(size_t) k - 1]) * 0.045f;
        EXPECT_NEAR (renderer.stroke[(size_t) k], expected, 1.0f);
        EXPECT_NEAR (renderer.mirror[(size_t) k], bg, 1) << "the picture is not flipped";
    }
    EXPECT_LT (renderer.stroke.back(), renderer.stroke.front() - 40);
}

TEST (GateLineGl, DirectModeClearsToTheBackgroundEveryFrame)
{
    if (! hasDisplay())
        FAIL() << "no X display";

    EngineRenderer renderer;
    renderer.patch = monochrome (1, 0.02f, 0.5f);
    TestGpuWindow window (renderer, 300, 300);
    ASSERT_TRUE (window.start());
    std::vector<std::uint32_t> px;
    int w = 0, h = 0;
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE (window.view.readBackNextFrame (px, w, h, 3000));
    // Corners lie outside every contour ring: the background, never a faded trace.
    for (auto [x, y] : { std::pair { 1, 1 }, std::pair { 298, 1 }, std::pair { 1, 298 }, std::pair { 298, 298 } })
        EXPECT_TRUE (colourNear (px[(size_t) (y * w + x)], 0xff808080, 1)) << std::hex << px[(size_t) (y * w + x)];
    // The rings are drawn: the centre row holds bright pixels.
    int bright = 0;
    for (int x = 0; x < w; ++x)
        bright += ((px[(size_t) (150 * w + x)] & 0xff) > 0xa0) ? 1 : 0;
    EXPECT_GT (bright, 10);
}

/** The frame's strips again, each its own strip: a glow and its core become two blends. Rebuilt
    from the vertices' midpoints; a strip ending where it starts is closed. */
LineGeometry separateStrips (const LineGeometry& g)
{
    LineGeometry out;
    const auto& v = g.getVertices();
    std::size_t vertex = 0;
    for (std::size_t s = 0; s < g.getStripCounts().size(); ++s)
    {
        const auto n = (std::size_t) g.getStripCounts()[s] / 2; // two vertices a point
        std::vector<float> points;
        for (std::size_t i = 0; i < n; ++i, vertex += 2)
        {
            const float* a = v.data() + vertex * 3;
            points.insert (points.end(), { (a[0] + a[3]) * 0.5f, (a[1] + a[4]) * 0.5f });
        }
        const bool closed = std::abs (points[0] - points[2 * n - 2]) < 1e-3f && std::abs (points[1] - points[2 * n - 1]) < 1e-3f;
        if (closed)
            points.resize (2 * n - 2);
        out.appendStroke (points, g.getStripWidths()[s], closed, g.getStripAlphas()[s]);
    }
    return out;
}

/** Draws every style in direct and canvas mode (a cleared frame, then a faded one) twice: glows
    with their cores in one strip, and every strip on its own. */
struct MergedStripsRenderer : GpuViewRenderer
{
    static constexpr int kCases = 8;

    bool gpuStarted() override { return gl.create(); }
    void drawFrame (int w, int h, float scale) override
    {
        if (done)
            return;
        for (int c = 0; c < kCases; ++c)
        {
            LinePatch patch = monochrome (c % 4, c < 4 ? 0.0f : 0.8f, 0.1f);
            LineFrameInput in;
            in.time = 3.0f;
            in.bassEnergy = 0.5f;
            in.midsEnergy = 0.4f;
            in.highsEnergy = 0.3f;
            in.transient = 0.4f;
            in.rmsOverall = 0.3f;
            LineGeometry merged;
            merged.buildFrame (in, patch, w, h);
            const auto separate = separateStrips (merged);
            for (int path = 0; path < 2; ++path)
            {
                LineCanvasState canvas;
                for (int frame = 0; frame < 2; ++frame)
                    gl.draw (path == 0 ? merged : separate, patch, 0.8f, canvas.beginFrame (w, h, patch.trail), w, h, scale);
                auto& px = pictures[(std::size_t) (2 * c + path)];
                px.resize ((std::size_t) w * (std::size_t) h * 4);
                glReadPixels (0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, px.data());
            }
        }
        const std::lock_guard<std::mutex> lock (mutex);
        done = true;
    }
    void frameFinished() override { gl.frameSubmitted(); }
    void gpuStopping() override { gl.release(); }

    LineGlRenderer gl;
    std::mutex mutex;
    bool done = false;
    std::array<std::vector<unsigned char>, 2 * kCases> pictures;
};

TEST (GateLineGl, AGlowAndItsCoreInOneStripMatchTwoStripsWithinRounding)
{
    if (! hasDisplay())
        FAIL() << "no X display";

    MergedStripsRenderer renderer;
    TestGpuWindow window (renderer, 1280, 720);
    ASSERT_TRUE (window.start());
    ASSERT_TRUE (pumpUntil ([&] {
        const std::lock_guard<std::mutex> lock (renderer.mutex);
        return renderer.done;
    },
                            5000));
    window.stop();

    for (int c = 0; c < MergedStripsRenderer::kCases; ++c)
    {
        SCOPED_TRACE ("style " + std::to_string (c % 4) + (c < 4 ? ", direct" : ", canvas"));
        const auto& merged = renderer.pictures[(std::size_t) (2 * c)];
        const auto& separate = renderer.pictures[(std::size_t) (2 * c + 1)];
        ASSERT_EQ (merged.size(), separate.size());
        // One rounding where two blends round twice: 2 levels in a frame; a frame over a faded
        // one adds its own 2 to what is left of the first frame's.
        const int tolerance = c < 4 ? 2 : 4;
        int worst = 0, over = 0, lit = 0;
        for (std::size_t i = 0; i < merged.size(); ++i)
        {
            const int d = std::abs ((int) merged[i] - (int) separate[i]);
            worst = std::max (worst, d);
            over += d > tolerance ? 1 : 0;
            lit += (i % 4 == 0 && separate[i] > 40) ? 1 : 0;
        }
        EXPECT_GT (lit, 1000) << "the strokes are drawn";
        EXPECT_LE (worst, tolerance) << over << " channels differ by more";
    }
}
} // namespace
} // namespace lumenoid
