// The Cube viewport's GL frame drawn off screen. The background is drawn once per size and palette
// into a picture of its own and copied from there: what shows must be the gradient it stands for,
// from the first frame on, and a new palette or size must redraw it.
#include "PlatformTestSupport.h"

#include "layers/cube/logic/CubeDrawList.h"
#include "layers/cube/logic/CubeTessellation.h"
#include "layers/cube/view/CubeGlRenderer.h"
#include "platform/GlRenderTarget.h"
#include "platform/linux/GlHeaders.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace lumenoid
{
namespace
{
using namespace lumenoid::testing;

struct CubeJobRenderer : GlJobRenderer
{
    bool startGl() override { return gl.create(); }

    void stopGl() override
    {
        gl.release();
        target.release();
    }

    /** One frame of `in` at width x height, read back (0xAARRGGBB, top row first). [frame thread] */
    std::vector<std::uint32_t> frame (const CubeFrameInputs& in, int width, int height)
    {
        if (target.getWidth() != width || target.getHeight() != height)
            target.create (width, height);
        target.bind();
        buildCubeDrawList (in, (float) width, (float) height, list);
        gl.draw (list, in.palette.background, width, height, 1.0f);
        std::vector<std::uint32_t> argb;
        target.read (argb);
        return argb;
    }

    CubeGlRenderer gl;
    GlRenderTarget target;
    CubeDrawList list;
};

/** A silent history: every row lies on the floor, so the background shows almost everywhere. */
CubeFrameInputs quietCubeFrame (int palette)
{
    CubeFrameInputs in;
    in.palette = CubePaletteCatalog::at (palette);
    in.angle = 0.4f;
    return in;
}

float distanceToCubeSegment (CubePoint p, CubePoint a, CubePoint b)
{
    const float dx = b.x - a.x, dy = b.y - a.y, len2 = dx * dx + dy * dy;
    const float t = len2 > 0.0f ? std::clamp (((p.x - a.x) * dx + (p.y - a.y) * dy) / len2, 0.0f, 1.0f) : 0.0f;
    return std::hypot (p.x - (a.x + t * dx), p.y - (a.y + t * dy));
}

/** Checks the background against its gradient at pixels of a grid that nothing else covers
    (6 px or more from every line, path and text box of the list): the premultiplied mix of its
    inner and rim colours by the distance from its centre over its radius. Returns how many
    pixels were probed. */
int expectCubeGradient (const std::vector<std::uint32_t>& px, int width, int height, const CubeDrawList& list, const char* what)
{
    const CubeDrawItem* bg = nullptr;
    for (const auto& item : list.items)
        if (item.kind == CubeDrawKind::background)
            bg = &item;
    if (bg == nullptr)
    {
        ADD_FAILURE() << what << ": no background item";
        return 0;
    }
    const float radius = std::hypot (bg->b.x - bg->a.x, bg->b.y - bg->a.y);
    const auto inner = premultipliedRgba (bg->colour), outer = premultipliedRgba (bg->colour2);

    const auto covered = [&] (CubePoint p) {
        for (const auto& item : list.items)
        {
            if (item.kind == CubeDrawKind::line && distanceToCubeSegment (p, item.a, item.b) < 6.0f)
                return true;
            if (item.kind == CubeDrawKind::stroke || item.kind == CubeDrawKind::fill)
                for (int i = item.pathStart; i + 1 < item.pathStart + item.pathCount; ++i)
                {
                    const auto &c0 = list.paths[(size_t) i], &c1 = list.paths[(size_t) i + 1];
                    if (distanceToCubeSegment (p, c0.p, c1.p) < 6.0f || distanceToCubeSegment (p, c1.p, c1.control) < 6.0f)
                        return true;
                }
            if (item.kind == CubeDrawKind::text && item.text >= 0)
            {
                const auto& t = list.texts[(size_t) item.text];
                if (p.x > t.x - 6 && p.x < t.x + t.width + 6 && p.y > t.y - 6 && p.y < t.y + t.height + 6)
                    return true;
            }
        }
        return false;
    };

    int probed = 0;
    for (int y = 3; y < height; y += 17)
        for (int x = 3; x < width; x += 19)
        {
            const CubePoint p { (float) x + 0.5f, (float) y + 0.5f };
            if (covered (p))
                continue;
            const float t = std::clamp (std::hypot (p.x - bg->a.x, p.y - bg->a.y) / radius, 0.0f, 1.0f);
            const auto channel = [&] (int i) { return (std::uint32_t) std::lround ((inner[(size_t) i] + (outer[(size_t) i] - inner[(size_t) i]) * t) * 255.0f); };
            const std::uint32_t expected = 0xff000000u | channel (0) << 16 | channel (1) << 8 | channel (2);
            const auto got = px[(size_t) y * (size_t) width + (size_t) x];
            EXPECT_TRUE (colourNear (got, expected, 2)) << what << " at (" << x << ", " << y << "): " << std::hex << got << " for " << expected;
            ++probed;
        }
    return probed;
}

class CubeGlFrame : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE (hasDisplay()) << "the GL tests need an X display";
        window = std::make_unique<TestGpuWindow> (renderer, 64, 64);
        ASSERT_TRUE (window->start());
        window->view.setActive (true);
        ASSERT_TRUE (pumpUntil ([this] { return renderer.created; }, 5000)) << "no GL 3.2 core context";
    }
    void TearDown() override { window.reset(); }

    /** A frame drawn on the frame thread, with the list it was drawn from. */
    std::vector<std::uint32_t> frame (const CubeFrameInputs& in, int width, int height, CubeDrawList& list)
    {
        std::vector<std::uint32_t> px;
        EXPECT_TRUE (renderer.run ([&] {
            px = renderer.frame (in, width, height);
            list = renderer.list;
        }));
        return px;
    }

    CubeJobRenderer renderer;
    std::unique_ptr<TestGpuWindow> window;
};

TEST_F (CubeGlFrame, TheBackgroundIsItsGradientFromTheFirstFrameOn)
{
    constexpr int kW = 420, kH = 300;
    CubeDrawList list;
    const auto first = frame (quietCubeFrame (0), kW, kH, list);
    ASSERT_EQ (first.size(), (size_t) kW * kH);
    EXPECT_GE (expectCubeGradient (first, kW, kH, list, "first frame"), 150);
    savePng (first, kW, kH, "cube-gl-quiet.png");

    // Later frames copy the same picture.
    for (int i = 0; i < 2; ++i)
        EXPECT_EQ (frame (quietCubeFrame (0), kW, kH, list), first) << "frame " << i + 2;
}

TEST_F (CubeGlFrame, ANewPaletteOrSizeRedrawsTheBackground)
{
    struct Step
    {
        int palette, width, height;
        const char* what;
    };
    const Step steps[] = {
        { 0, 420, 300, "palette 0" },
        { 3, 420, 300, "palette 3" },
        { 3, 300, 420, "palette 3, turned on its side" },
        { 1, 300, 420, "palette 1 at that size" },
        { 0, 420, 300, "palette 0 again" },
    };
    for (const auto& step : steps)
    {
        CubeDrawList list;
        const auto px = frame (quietCubeFrame (step.palette), step.width, step.height, list);
        ASSERT_EQ (px.size(), (size_t) step.width * (size_t) step.height) << step.what;
        EXPECT_GE (expectCubeGradient (px, step.width, step.height, list, step.what), 150) << step.what;
    }
}
TEST_F (CubeGlFrame, AKeptPictureShownAgainIsTheFrameDrawnStraight)
{
    // A loud history: fills, strokes and peak dots over the whole cube.
    auto in = quietCubeFrame (4);
    for (int r = 0; r < CubeWaterfallEngine::kNumRows; ++r)
        for (int k = 0; k < CubeWaterfallEngine::kNumBands; ++k)
            in.history[(size_t) r][(size_t) k] = 0.5f + 0.45f * std::sin (0.37f * (float) k + 0.2f * (float) r);
    constexpr int kW = 420, kH = 300;
    std::vector<std::uint32_t> straight, kept, shownAgain;
    bool shown = false, shownAtAnotherSize = true;
    ASSERT_TRUE (renderer.run ([&] {
        renderer.gl.setKeepsPicture (false);
        straight = renderer.frame (in, kW, kH);
        renderer.gl.setKeepsPicture (true);
        kept = renderer.frame (in, kW, kH);
        // Over a frame cleared to magenta, the kept picture shown again.
        renderer.target.bind();
        glClearColor (1.0f, 0.0f, 1.0f, 1.0f);
        glClear (GL_COLOR_BUFFER_BIT);
        shown = renderer.gl.showKeptPicture (kW, kH);
        renderer.target.read (shownAgain);
        shownAtAnotherSize = renderer.gl.showKeptPicture (kW + 1, kH);
        renderer.gl.setKeepsPicture (false);
    }));
    ASSERT_EQ (straight.size(), (size_t) kW * kH);
    EXPECT_TRUE (kept == straight) << "the frame drawn through the kept picture";
    EXPECT_TRUE (shown);
    EXPECT_TRUE (shownAgain == straight) << "the kept picture shown again";
    EXPECT_FALSE (shownAtAnotherSize) << "no kept picture at another size";
}
} // namespace
} // namespace lumenoid
