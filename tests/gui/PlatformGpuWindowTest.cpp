// The GPU window life cycle and what happens when a window cannot have its GPU: a GL that offers
// no 3.2 core context (Mesa told to offer 3.1 only), and programs that do not compile. The test
// program's X error handler is strict: any error that reached it fails the run.
#include "PlatformTestSupport.h"

#include "layers/aggregator/view/AggregatorWindowController.h"
#include "layers/aggregator/view/LayerAggregator.h"
#include "platform/GlProgram.h"
#include "platform/GpuWindow.h"
#include "support/StrictXErrors.h"
#include "support/WaitFor.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fcntl.h>
#include <unistd.h>

namespace lumenoid
{
namespace
{
using namespace lumenoid::testing;

/** Collects what the program writes to standard error meanwhile. */
struct CapturedStderr
{
    // Redirects file descriptor 2 itself, so text that a library writes is caught as well. The
    // flush sends earlier buffered output to the old target, and dup keeps that target for
    // restore(). Once descriptor 2 refers to the file, the first descriptor is no longer needed.
    CapturedStderr() : file (juce::File::createTempFile ("stderr"))
    {
        std::fflush (stderr);
        saved = dup (2);
        const int fd = ::open (file.getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        dup2 (fd, 2);
        ::close (fd);
    }
    // Puts standard error back before the file is deleted, also when a failed assertion leaves the
    // test early.
    ~CapturedStderr()
    {
        restore();
        file.deleteFile();
    }
    // May be called more than once: the tests call it before they read the text, and the
    // destructor calls it again. A saved descriptor of -1 means there is nothing left to undo.
    void restore()
    {
        if (saved < 0)
            return;
        // Flushed while descriptor 2 still points to the file, so that buffered text ends up in
        // the capture.
        std::fflush (stderr);
        dup2 (saved, 2);
        ::close (saved);
        saved = -1;
    }
    // Reads the file as it is now; call restore() first, so that its flush has written everything.
    juce::String text() const { return file.loadFileAsString(); }

    juce::File file;
    int saved = -1;
};

int countOf (const juce::String& text, const char* what)
{
    int n = 0;
    // Each search resumes one character after the last hit: "ab" in "abab" is found at 0 and 2,
    // then not from 3 on, which gives 2. Text without a match gives 0.
    for (int at = text.indexOf (what); at >= 0; at = text.indexOf (at + 1, what))
        ++n;
    return n;
}

/** Its program does not compile; every frame still clears to its colour, as the Aggregator's
    frame does before it draws. */
struct BrokenShaderRenderer : ClearRenderer
{
    // Counts the start before compiling, so a failed compile still counts as one. The vertex
    // shader is valid; the fragment shader uses an undeclared name, which makes compile() fail and
    // leaves that name in the log.
    bool gpuStarted() override
    {
        ++started;
        return program.compile ("#version 150\nvoid main() { gl_Position = vec4(0.0); }\n",
                                "#version 150\nout vec4 c;\nvoid main() { c = undefinedThing; }\n");
    }
    void gpuStopping() override
    {
        program.release();
        ++stopped;
    }
    GlProgram program;
};

class GpuWindowTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (! hasDisplay())
            FAIL() << "no X display";
        // The error count runs on through the whole process, so each test compares with the value
        // at its own start.
        errorsBefore = xErrorsSeen();
    }
    void TearDown() override { EXPECT_EQ (xErrorsSeen(), errorsBefore) << "no X error reached the process's handler"; }

    int errorsBefore = 0;
};

GpuWindow::Options testOptions()
{
    GpuWindow::Options o;
    o.title = "GPU window test";
    o.minWidth = 200;
    o.minHeight = 150;
    o.placement = { 200, 150, 640, 400 };
    return o;
}

/** A window content that notes whether its window was ever made visible. */
struct WatchedContent : juce::Component,
                        private juce::ComponentListener
{
    // Writes to a bool of the test's own: the GpuWindow owns this content and destroys it, while
    // the test may still want the answer.
    WatchedContent (bool& shownFlag, int w, int h) : shown (shownFlag) { setSize (w, h); }
    // Takes the listener off the window, which may outlive its content and would otherwise call a
    // destroyed object.
    ~WatchedContent() override { unwatch(); }

    // Runs whenever the content gains or loses a parent. The old window is dropped first, so the
    // listener sits on one window at a time. A component without a parent is its own top level and
    // is not watched.
    void parentHierarchyChanged() override
    {
        unwatch();
        if (auto* top = getTopLevelComponent(); top != this)
        {
            watched = top;
            top->addComponentListener (this);
            // The window may be visible by the time the content joins it, and then no change would
            // be reported. Once true, the flag stays true.
            shown = shown || top->isVisible();
        }
    }
    void componentVisibilityChanged (juce::Component& c) override { shown = shown || c.isVisible(); }
    void unwatch()
    {
        // The SafePointer turns null when the watched component is deleted, so the listener is not
        // removed from a window that no longer exists.
        if (watched != nullptr)
            watched->removeComponentListener (this);
        watched = nullptr;
    }

    bool& shown;
    juce::Component::SafePointer<juce::Component> watched;
};

TEST_F (GpuWindowTest, WithoutACoreContextTheViewFailsCleanlyAndALaterStartWorks)
{
    ClearRenderer renderer;
    {
        // Lasts until the end of this block. Being declared first it goes last, so the window is
        // created and destroyed under the limited GL.
        OnlyGl31 gl31;
        CapturedStderr err;
        TestGpuWindow w (renderer, 320, 200);
        EXPECT_FALSE (w.start());
        EXPECT_FALSE (w.view.hasGpu());
        EXPECT_EQ (w.view.getFailure(), "no OpenGL 3.2 core context");
        EXPECT_GE (w.view.getTrappedXErrors(), 1) << "the refusal came as an X error, trapped on the view's own connection";
        // Without a context the renderer must not be called at all, which also lets the second
        // window below use it fresh.
        EXPECT_EQ (renderer.started.load(), 0);
        err.restore();
        EXPECT_EQ (countOf (err.text(), "Lumenoid: no GPU for this window (GPU test): no OpenGL 3.2 core context"), 1)
            << "one line, naming the window:\n"
            << err.text();
    }
    TestGpuWindow again (renderer, 320, 200);
    EXPECT_TRUE (again.start()) << "a later start, with the GL restored, gets its context";
    EXPECT_TRUE (pumpUntil ([&] { return again.view.getFramesDrawn() > 2; }, 3000));
}

TEST_F (GpuWindowTest, ProgramsThatDoNotCompileLeaveTheWindowShowingItsClearColourAndSayWhyOnce)
{
    BrokenShaderRenderer renderer;
    // An unusual near-black, so that a frame left plain black or showing another colour is told
    // apart within the tolerance of 1.
    renderer.colour = 0xff0a0c0b;
    CapturedStderr err;
    {
        TestGpuWindow w (renderer, 320, 200);
        // A program that does not compile is no reason for start() to fail: the context exists and
        // frames can run. hasPipelines() is what tells the two cases apart.
        ASSERT_TRUE (w.start()) << "the window opens";
        EXPECT_FALSE (w.view.hasPipelines());
        // Well over one frame, so that a message written on every frame would be counted several
        // times below.
        ASSERT_TRUE (pumpUntil ([&] { return w.view.getFramesDrawn() > 10; }, 3000)) << "frames run";
        std::vector<std::uint32_t> px;
        int width = 0, height = 0;
        ASSERT_TRUE (w.view.readBackNextFrame (px, width, height, 3000));
        // The first pixel, the middle and the last: for 320 x 200 these are indices 0, 32160 and
        // 63999, so a frame cleared in part is noticed.
        for (auto at : { 0, width * height / 2 + width / 2, width * height - 1 })
            EXPECT_TRUE (colourNear (px[(size_t) at], 0xff0a0c0b, 1)) << std::hex << px[(size_t) at];
    }
    // After the block, so the captured text also covers the window's shutdown.
    err.restore();
    const auto text = err.text();
    EXPECT_EQ (countOf (text, "did not compile"), 1) << text;
    EXPECT_TRUE (text.contains ("undefinedThing")) << "the compiler's log:\n"
                                                   << text;
}

TEST_F (GpuWindowTest, OpenShowsAtOnceHideStopsFramesReleaseGoesInOrder)
{
    ClearRenderer renderer;
    auto alive = makeAliveToken();
    // Noted before the window exists; the same count at the end shows that no top-level component
    // was left behind.
    const int desktopBefore = juce::Desktop::getInstance().getNumComponents();
    bool everShown = false;
    {
        GpuWindow window (renderer, alive, std::make_unique<WatchedContent> (everShown, 640, 400), testOptions());
        window.getArea()->setBounds (100, 50, 400, 300);
        ASSERT_TRUE (window.open ({ 40, 40, 640, 400 }));
        // No messages are pumped between open() and these checks, so the window has to be visible
        // by the time open() returns.
        EXPECT_TRUE (window.isShowing());
        EXPECT_TRUE (everShown);
        ASSERT_TRUE (pumpUntil ([&] { return window.getView()->getFramesDrawn() > 2; }, 3000));

        window.hide();
        EXPECT_FALSE (window.isShowing());
        // Lets a frame that was under way when the window was hidden finish before the count is
        // taken.
        pumpMessages (30);
        const auto drawn = window.getView()->getFramesDrawn();
        pumpMessages (150);
        EXPECT_EQ (window.getView()->getFramesDrawn(), drawn) << "a hidden window draws nothing";

        window.show();
        EXPECT_TRUE (pumpUntil ([&] { return window.getView()->getFramesDrawn() > drawn + 2; }, 3000));

        window.release();
        EXPECT_FALSE (isAlive (alive)) << "first: the owner's token";
        // Read straight after release() with no waiting, so release() has to return after the
        // renderer was stopped, not before.
        EXPECT_EQ (renderer.stopped.load(), 1) << "the GL objects went on the frame thread";
        EXPECT_EQ (window.getWindow(), nullptr);
        EXPECT_EQ (window.getContent(), nullptr);
        // A second call must find nothing to do; the window's destructor follows right after it.
        window.release(); // again: nothing
    }
    EXPECT_EQ (juce::Desktop::getInstance().getNumComponents(), desktopBefore);
}

TEST_F (GpuWindowTest, WithoutAContextTheWindowStaysOpenSaysWhyInItsBodyAndReleasesEverything)
{
    ClearRenderer renderer;
    auto alive = makeAliveToken();
    const int desktopBefore = juce::Desktop::getInstance().getNumComponents();
    const int xErrorsBefore = xErrorsSeen();

    bool everShown = false;
    {
        OnlyGl31 gl31;
        CapturedStderr err;
        GpuWindow window (renderer, alive, std::make_unique<WatchedContent> (everShown, 640, 400), testOptions());
        window.getArea()->setBounds (0, 0, 640, 400);
        ASSERT_TRUE (window.open ({ 40, 40, 640, 400 })) << "the window opens at once, before the frame thread answers";
        EXPECT_TRUE (everShown);
        // open() has already reported success, so the failure arrives later and has to be waited
        // for.
        ASSERT_TRUE (waitFor ("the window to learn that it has no GL context", [&] { return window.hasFailed(); }));
        EXPECT_TRUE (window.isOpen()) << "the window stays, saying why it is empty";
        EXPECT_TRUE (window.isShowing());
        EXPECT_EQ (window.getFailureText(), "No OpenGL 3.2 core context: this window cannot draw");
        EXPECT_TRUE (showsFailureInItsBody (window.getView(), window.getFailureText()));
        EXPECT_EQ (renderer.started.load(), 0);
        // The failure alone leaves the owner's token set; it is release() below that clears it.
        EXPECT_TRUE (isAlive (alive));
        err.restore();
        EXPECT_EQ (countOf (err.text(), "no GPU for this window"), 1) << err.text();

        window.release();
        EXPECT_FALSE (window.isOpen());
        EXPECT_FALSE (isAlive (alive));
    }
    EXPECT_EQ (juce::Desktop::getInstance().getNumComponents(), desktopBefore);
    EXPECT_EQ (xErrorsSeen(), xErrorsBefore) << "no X error reached the process's handler";
}

TEST_F (GpuWindowTest, AggregatorToggleWithoutAContextShowsWhyTheNextToggleClosesItAndALaterToggleDraws)
{
    auto& layer = LayerAggregator::get();
    // The layer is one object shared by the whole program. A window left from earlier use would
    // make the first toggle close it instead of opening one.
    layer.releaseWindow();
    const int desktopBefore = juce::Desktop::getInstance().getNumComponents();
    {
        OnlyGl31 gl31;
        layer.toggleVisibility();
        ASSERT_NE (layer.controller, nullptr) << "the window opens at once";
        EXPECT_TRUE (layer.isVisible());
        ASSERT_TRUE (waitFor ("the Aggregator to learn that it has no GL context", [&] { return layer.hasFailed(); }));
        // Checked again after the wait: learning of the failure must not make the layer drop its
        // window, and the next line uses the pointer.
        ASSERT_NE (layer.controller, nullptr);
        EXPECT_TRUE (showsFailureInItsBody (layer.controller->getGpuView(), "No OpenGL 3.2 core context: this window cannot draw"));
        // A failed window still counts as open, so this toggle closes it and does not try to open
        // another.
        layer.toggleVisibility();
        EXPECT_EQ (layer.controller, nullptr) << "the second toggle closes the window that cannot draw";
        EXPECT_EQ (juce::Desktop::getInstance().getNumComponents(), desktopBefore) << "no window is left behind";
    }
    // Outside the block, where the limit on GL has ended. The earlier failure must not stick to
    // the layer, so this toggle opens a new window that draws.
    layer.toggleVisibility();
    ASSERT_NE (layer.controller, nullptr);
    EXPECT_TRUE (layer.isVisible());
    EXPECT_TRUE (waitForFrames (layer.controller->getGpuView(), 3)) << "a later toggle, with the GL restored, draws";
    EXPECT_FALSE (layer.hasFailed());
    // The layer lives on after the test, so its window has to be released here by hand.
    layer.releaseWindow();
}
} // namespace
} // namespace lumenoid
