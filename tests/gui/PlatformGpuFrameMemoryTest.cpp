// The frame thread must not page-fault its frame memory in again on every frame. Software GL bins
// each frame into a few MB of scene memory that it mallocs and frees per frame; should the frame
// thread's heap hand that back to the kernel after every frame, each frame faults it all in again
// (measured: 8-10 ms of a 1100 x 720 Aggregator frame). Counted in page faults, not in time.

#include "PlatformTestSupport.h"

#include "layers/aggregator/view/ScopeGlRenderer.h"
#include "platform/GpuView.h"
#include "platform/LayerWindow.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>

namespace lumenoid
{
namespace
{
using namespace lumenoid::testing;

constexpr int kAreaWidth = 840, kAreaHeight = 600;
constexpr int kStripVertices = 6000; // one zigzag strip of thin triangles across the whole area
constexpr int kStrips = 4;

/** Blended ribbons over the whole area, as the scope draws them: several MB of binning per frame. */
struct RibbonRenderer : GpuViewRenderer
{
    bool gpuStarted() override
    {
        for (int s = 0; s < kStrips; ++s)
        {
            LayerScopeRenderer::DrawItem item;
            item.first = (std::int64_t) vertices.size();
            item.count = kStripVertices;
            item.r = 0.2f * (float) s;
            item.g = 0.8f;
            item.b = 0.4f;
            item.a = 0.3f;
            item.additive = s % 2 == 1;
            for (int i = 0; i < kStripVertices; ++i)
            {
                vertices.push_back ((float) kAreaWidth * (float) (i / 2) / (float) (kStripVertices / 2));
                vertices.push_back (i % 2 == 0 ? (float) (s * 10) : (float) (kAreaHeight - s * 10));
            }
            items.push_back (item);
        }
        return gl.create();
    }
    void drawFrame (int w, int h, float) override
    {
        ScopeGlRenderer::clear (w, h, 0.0f, 0.0f, 0.0f, 1.0f);
        gl.execute (vertices, items, w, h);
    }
    void frameFinished() override { gl.frameSubmitted(); }
    void gpuStopping() override { gl.release(); }

    ScopeGlRenderer gl;
    std::vector<float> vertices;
    std::vector<LayerScopeRenderer::DrawItem> items;
};

/** Minor page faults of this process's frame threads so far (from /proc, by thread name). */
long frameThreadPageFaults()
{
    long faults = 0;
    for (const auto& task : juce::File ("/proc/self/task").findChildFiles (juce::File::findDirectories, false))
    {
        if (task.getChildFile ("comm").loadFileAsString().trim() != "lumenoid-frame")
            continue;
        // Fields after the parenthesised name: state ppid pgrp session tty tpgid flags minflt ...
        const auto stat = task.getChildFile ("stat").loadFileAsString();
        std::istringstream fields (stat.fromLastOccurrenceOf (")", false, false).toStdString());
        std::string skip;
        long minflt = 0;
        for (int i = 0; i < 7; ++i)
            fields >> skip;
        fields >> minflt;
        faults += minflt;
    }
    return faults;
}

/** Draws the ribbons in a window of its own and returns the frame thread's page faults per frame
    over 30 frames after a warm-up. Negative when no frame could be drawn. */
double pageFaultsPerSteadyFrame()
{
    RibbonRenderer renderer;
    TestGpuWindow window (renderer, kAreaWidth, kAreaHeight);
    auto& view = window.view;

    double perFrame = -1.0;
    if (window.start()
        && pumpUntil ([&] { return view.getFramesDrawn() >= 20; }, 10000))
    {
        const auto framesBefore = view.getFramesDrawn();
        const auto faultsBefore = frameThreadPageFaults();
        pumpUntil ([&] { return view.getFramesDrawn() >= framesBefore + 30; }, 20000);
        const auto frames = view.getFramesDrawn() - framesBefore;
        if (frames > 0)
            perFrame = (double) (frameThreadPageFaults() - faultsBefore) / (double) frames;
    }
    window.stop();
    return perFrame;
}

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kGlibcMalloc = false;
#elif defined(__has_feature)
 #if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || __has_feature(memory_sanitizer)
constexpr bool kGlibcMalloc = false;
 #else
constexpr bool kGlibcMalloc = true;
 #endif
#else
constexpr bool kGlibcMalloc = true;
#endif

TEST (GpuFrameMemoryTest, FrameMemoryStaysMappedFromFrameToFrame)
{
    if (! kGlibcMalloc)
        GTEST_SKIP() << "a sanitizer's allocator stands in for glibc's malloc";
    if (! hasDisplay())
        FAIL() << "no X display";

    // In a fresh process of its own: a large free earlier in this test program would already
    // have kept the heap from shrinking and hide the fault.
    const std::string style = GTEST_FLAG_GET (death_test_style);
    GTEST_FLAG_SET (death_test_style, "threadsafe");
    EXPECT_EXIT (
        {
            const double perFrame = pageFaultsPerSteadyFrame();
            std::fprintf (stderr, "page faults per frame: %.1f\n", perFrame);
            std::_Exit (perFrame >= 0.0 && perFrame < 16.0 ? 0 : 1);
        },
        ::testing::ExitedWithCode (0), "page faults per frame");
    GTEST_FLAG_SET (death_test_style, style);
}
} // namespace
} // namespace lumenoid
