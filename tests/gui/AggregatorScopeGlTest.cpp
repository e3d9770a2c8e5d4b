#include "PlatformTestSupport.h"

#include "layers/aggregator/view/ScopeGlRenderer.h"
#include "platform/GpuView.h"
#include "platform/LayerWindow.h"

#include <gtest/gtest.h>

#include <mutex>

namespace lumenoid
{
namespace
{
using namespace lumenoid::testing;
using Item = LayerScopeRenderer::DrawItem;

/** Executes a fixed draw list over a black frame. */
struct ListRenderer : GpuViewRenderer
{
    bool gpuStarted() override { return gl.create(); }
    void drawFrame (int w, int h, float) override
    {
        ScopeGlRenderer::clear (w, h, 0.0f, 0.0f, 0.0f, 1.0f);
        const std::lock_guard<std::mutex> lock (listMutex);
        gl.execute (vertices, items, w, h);
    }
    void frameFinished() override { gl.frameSubmitted(); }
    void gpuStopping() override { gl.release(); }

    /** Appends an axis-aligned quad (drawable pixels, y down) as one item. */
    void addQuad (float x0, float y0, float x1, float y1, float r, float g, float b, float a, bool additive)
    {
        while (vertices.size() % 4 != 0)
            vertices.push_back (0.0f);
        items.push_back ({ (std::int64_t) vertices.size(), 4, r, g, b, a, additive });
        for (float v : { x0, y0, x0, y1, x1, y0, x1, y1 })
            vertices.push_back (v);
    }

    ScopeGlRenderer gl;
    std::mutex listMutex;
    std::vector<float> vertices;
    std::vector<Item> items;
};

TEST (AggregatorScopeGl, ExecutesTheDrawListWithItsBlendModes)
{
    if (! hasDisplay())
        FAIL() << "no X display";

    ListRenderer renderer;
    // Additive items carry premultiplied colours and add; the alpha item blends over them.
    renderer.addQuad (10, 10, 110, 60, 0.5f, 0.0f, 0.0f, 1.0f, true);
    renderer.addQuad (10, 10, 110, 60, 0.5f, 0.0f, 0.0f, 1.0f, true);
    renderer.addQuad (60, 10, 110, 60, 0.0f, 1.0f, 0.0f, 0.5f, false);
    // A strip whose vertices lie beyond the list is skipped, not read out of bounds.
    renderer.items.push_back ({ (std::int64_t) renderer.vertices.size(), 4, 1.0f, 1.0f, 1.0f, 1.0f, false });
    // Fewer than three vertices draw nothing.
    renderer.items.push_back ({ 0, 2, 1.0f, 1.0f, 1.0f, 1.0f, false });

    TestGpuWindow window (renderer, 200, 100);
    ASSERT_TRUE (window.start());
    ASSERT_TRUE (renderer.gl.hasPipelines()) << renderer.gl.getLog();

    std::vector<std::uint32_t> px;
    int w = 0, h = 0;
    ASSERT_TRUE (window.view.readBackNextFrame (px, w, h, 3000));
    savePng (px, w, h, "aggregator_scope_gl_blend.png");
    const auto at = [&] (int x, int y) { return px[(size_t) (y * w + x)]; };
    EXPECT_TRUE (colourNear (at (30, 35), 0xffff0000, 2)) << std::hex << at (30, 35);   // 0.5 + 0.5 red
    EXPECT_TRUE (colourNear (at (90, 35), 0xff808000, 2)) << std::hex << at (90, 35);   // half green over it
    EXPECT_TRUE (colourNear (at (150, 80), 0xff000000, 0)) << std::hex << at (150, 80); // untouched
    // Pixel rows run downwards: y = 10..60 is the top half of the 100-pixel drawable.
    EXPECT_TRUE (colourNear (at (30, 80), 0xff000000, 0));
}
/** Compiles programs on the frame thread and records the outcome. */
struct CompileRenderer : GpuViewRenderer
{
    bool gpuStarted() override
    {
        for (const char* define : { "#define SCOPE_RIBBON 1", "#define SCOPE_COLUMNS 1", "#define SCOPE_SCREEN 1", "#define PHOSPHOR_FADE 1" })
        {
            GlProgram program;
            const bool ok = program.compileEmbedded ("aggregator.vert", "aggregator.frag", define);
            results.push_back (ok);
            logs += program.getLog();
            program.release();
        }
        GlProgram broken;
        brokenCompiled = broken.compile ("#version 150 core\nvoid main() { oops }", "#version 150 core\nvoid main() {}");
        brokenLog = broken.getLog();
        GlProgram missing;
        missingCompiled = missing.compileEmbedded ("nothing.vert", "nothing.frag");
        return true;
    }
    void drawFrame (int, int, float) override {}
    void gpuStopping() override {}

    std::vector<bool> results;
    std::string logs, brokenLog;
    bool brokenCompiled = true, missingCompiled = true;
};

TEST (AggregatorScopeGl, EveryAggregatorProgramCompilesAndFailuresAreReported)
{
    if (! hasDisplay())
        FAIL() << "no X display";

    CompileRenderer renderer;
    TestGpuWindow w (renderer, 120, 80);
    ASSERT_TRUE (w.start());
    w.stop();

    // Furniture quads, column traces, screen quads and the phosphor fade block.
    EXPECT_EQ (renderer.results, (std::vector<bool> { true, true, true, true })) << renderer.logs;
    EXPECT_FALSE (renderer.brokenCompiled);
    EXPECT_FALSE (renderer.brokenLog.empty());
    EXPECT_FALSE (renderer.missingCompiled);
}
} // namespace
} // namespace lumenoid
