#include "GateTestSupport.h"
#include "PlatformTestSupport.h"

#include "platform/GpuView.h"

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <unistd.h>

#include <cstring>
#include <map>
#include <string>

namespace lumenoid
{
namespace
{
using namespace lumenoid::testing;

/** One thread of this process as /proc shows it. */
struct TaskInfo
{
    std::string name;
    int nice = 0;
};

/** Every thread of this process by id, with its name and nice value. */
std::map<int, TaskInfo> processThreads()
{
    std::map<int, TaskInfo> tasks;
    for (const auto& dir : juce::File ("/proc/self/task").findChildFiles (juce::File::findDirectories, false))
    {
        // The fields after the name's closing parenthesis: state is field 3, nice field 19.
        const auto stat = dir.getChildFile ("stat").loadFileAsString();
        const auto fields = juce::StringArray::fromTokens (stat.fromLastOccurrenceOf (")", false, false).trim(), " ", "");
        if (fields.size() <= 16)
            continue; // the thread has just ended
        tasks[dir.getFileName().getIntValue()] = { dir.getChildFile ("comm").loadFileAsString().trim().toStdString(),
                                                   fields[16].getIntValue() };
    }
    return tasks;
}

/** Clears the drawable and notes the frame thread and whether the context renders in software. */
struct RendererNoting : ClearRenderer
{
    bool gpuStarted() override
    {
        const auto* name = (const char*) glGetString (GL_RENDERER);
        software = name != nullptr && std::strstr (name, "llvmpipe") != nullptr;
        frameThread = (int) gettid();
        return ClearRenderer::gpuStarted();
    }
    std::atomic<bool> software { false };
    std::atomic<int> frameThread { 0 };
};

/** Checks the frame thread (a new one, or one the pool of frame threads handed on) and the threads
    that appeared since `before` from a frame thread: what the GL driver started with the context,
    llvmpipe's rasteriser threads and its other workers, which keep the frame thread's name. (JUCE
    may start threads of its own meanwhile; a driver thread may lower its own priority further, as
    a shader cache's writer does.) With `frameThread` 0 the frame thread must be among the new ones. */
void expectNewThreadsAt (const std::map<int, TaskInfo>& before, int nice, bool softwareGl, int frameThread = 0)
{
    int frameThreads = 0, rasterThreads = 0;
    const auto now = processThreads();
    if (frameThread != 0)
    {
        ASSERT_EQ (now.count (frameThread), 1u) << "the frame thread runs";
        EXPECT_EQ (now.at (frameThread).name, "lumenoid-frame");
        EXPECT_EQ (now.at (frameThread).nice, nice) << "the frame thread";
        ++frameThreads;
    }
    for (const auto& [id, task] : now)
    {
        const bool frame = task.name == "lumenoid-frame", raster = task.name.rfind ("llvmpipe", 0) == 0;
        if (before.count (id) != 0 || id == frameThread || ! (frame || raster))
            continue;
        frameThreads += frame ? 1 : 0;
        rasterThreads += raster ? 1 : 0;
        if (raster)
            EXPECT_EQ (task.nice, nice) << task.name;
        else // a driver's worker with the frame thread's name, caught before it renamed itself
            EXPECT_GE (task.nice, nice) << task.name << " (a driver thread: never above the frame thread)";
    }
    EXPECT_GE (frameThreads, 1);
    if (softwareGl)
    {
        EXPECT_GT (rasterThreads, 0);
    }
}

class FrameThreadPriorityTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (! hasDisplay())
            FAIL() << "no X display: the frame thread tests need one (the gui label runs them under Xvfb)";
        own = getpriority (PRIO_PROCESS, (id_t) gettid()); // what a new thread inherits
        ASSERT_LT (own, 19) << "the test needs room below its own priority";
    }

    int own = 0;
};

TEST_F (FrameThreadPriorityTest, FrameThreadAndTheThreadsItStartsTakeTheViewsNiceValue)
{
    struct Case
    {
        int requested, expected;
    };
    // From the highest priority down: a thread of the previous case's context may still be
    // ending when the next case starts (seen once on a loaded machine), and must not be taken
    // for one of a view that should be at the creator's priority.
    // clang-format off
    const Case cases[] = { { 0,   own },               // the default leaves the thread as created
                           { -5,  own },               // never above the creator's priority
                           { 19,  19 },
                           { 40,  19 } };              // the lowest there is
    // clang-format on
    for (const auto& c : cases)
    {
        SCOPED_TRACE ("nice " + std::to_string (c.requested));
        RendererNoting renderer;
        TestGpuWindow w (renderer, 200, 120);
        w.view.setFrameThreadNice (c.requested);
        const auto before = processThreads();
        // A thread at the lowest priority may take seconds to build its context on a loaded
        // machine (seen under AddressSanitizer with both cores busy): it gets a longer wait.
        ASSERT_TRUE (w.start());
        ASSERT_TRUE (pumpUntil ([&] { return w.view.getFramesDrawn() > 2; }, 10000));
        expectNewThreadsAt (before, c.expected, renderer.software, renderer.frameThread);
        w.stop();
    }
}

class GatePriorityTest : public GateWindowFixture
{
};

TEST_F (GatePriorityTest, TheGateDrawsBelowNormalPriority)
{
    ASSERT_LT (getpriority (PRIO_PROCESS, (id_t) gettid()), GateWindowController::kFrameThreadNice);
    const auto before = processThreads();
    launcher().toggle (nullptr);
    ASSERT_TRUE (launcher().isOpen()) << "no GL context";
    ASSERT_TRUE (waitForFrames (2));
    expectNewThreadsAt (before, GateWindowController::kFrameThreadNice, false);
}
} // namespace
} // namespace lumenoid
