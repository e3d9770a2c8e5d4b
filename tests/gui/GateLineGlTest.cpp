// The Line engine on a real GL context: the triad's rays land on their rows, a canvas picture
// fades toward the background in place, and direct mode clears to the background.
#include "PlatformTestSupport.h"

#include "gate/view/LineEngine.h"
#include "gate/view/LineGlRenderer.h"

#include <gtest/gtest.h>

#include <cmath>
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
        GTEST_SKIP() << "no X display";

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
        GTEST_SKIP() << "no X display";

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
        GTEST_SKIP() << "no X display";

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
} // namespace
} // namespace lumenoid
