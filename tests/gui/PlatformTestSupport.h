#pragma once

#include "layers/gate/GateLauncher.h"
#include "layers/aggregator/view/LayerAggregator.h"
#include "layers/cube/LayerCube.h"
#include "layers/vectorscope/LayerVectorscope.h"
#include "platform/GpuView.h"
#include "platform/LayerWindow.h"
#include "support/MessagePump.h"
#include "support/WaitFor.h"

#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#define GL_GLEXT_PROTOTYPES 1
#include <GL/gl.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <vector>

namespace lumenoid::testing
{
/** JUCE's GUI side for the whole test program, created on first use on the calling (main) thread
    and shut down after the last test: the Aggregator window goes first, then JUCE, so that no
    JUCE thread is still running while the process's statics are destroyed. */
inline void ensureJuceGui()
{
    struct JuceGui : ::testing::Environment
    {
        void TearDown() override
        {
            LayerAggregator::get().releaseWindow();
            LayerCube::get().releaseWindow();
            LayerVectorscope::get().releaseWindow();
            GateLauncher::get().releaseNow();
            init.reset();
        }
        std::unique_ptr<juce::ScopedJuceInitialiser_GUI> init = std::make_unique<juce::ScopedJuceInitialiser_GUI>();
    };
    static auto* gui = ::testing::AddGlobalTestEnvironment (new JuceGui()); // gtest owns it
    (void) gui;
}

/** True when an X display with at least one screen is there (window tests fail otherwise). A
    screen list that a busy X server answered empty is asked again (desktopHasScreen()). */
inline bool hasDisplay()
{
    ensureJuceGui();
    return desktopHasScreen();
}

/** Runs the message loop until `done` returns true; returns done(). Waits at least the shared
    generous limit (kWindowWaitMs), whatever `timeoutMs` says: what a window does on its own
    threads can take that long on a loaded machine. New code uses waitFor(), which says what it
    waited for. */
inline bool pumpUntil (const std::function<bool()>& done, int timeoutMs)
{
    return waitFor ("a condition", done, std::max (timeoutMs, kWindowWaitMs));
}

/** Success when `controller` exists, its window is open and its first frame has been drawn
    (waited for generously); says which of these is missing otherwise. For the Aggregator, Spectrum
    and Cube controllers. */
template <class Controller>
::testing::AssertionResult windowOpened (Controller* controller)
{
    if (controller == nullptr)
        return ::testing::AssertionFailure() << "the layer has no window controller (it could not open)";
    if (! controller->hasWindow())
        return ::testing::AssertionFailure() << "the controller has no window";
    return waitForFrames (controller->getGpuView(), 1);
}

/** Mesa reads this when a frame thread opens its display (each GPU layer opens one of its own):
    GL 3.1 at most, so no 3.2 core context. Keep it until the threads started meanwhile have
    answered (GpuView::hasFailed()). */
struct OnlyGl31
{
    OnlyGl31() { setenv ("MESA_GL_VERSION_OVERRIDE", "3.1", 1); }
    ~OnlyGl31() { unsetenv ("MESA_GL_VERSION_OVERRIDE"); }
};

/** Frame threads wait before they attach while this lives, as on a machine too busy to run them. */
struct HeldAttach
{
    HeldAttach() { GpuView::holdAttachForTests (true); }
    ~HeldAttach() { GpuView::holdAttachForTests (false); }
};

/** True when each channel of `argb` is within `tolerance` of `expected` (alpha ignored). */
inline bool colourNear (std::uint32_t argb, std::uint32_t expected, int tolerance)
{
    for (int shift : { 0, 8, 16 })
    {
        const int a = (int) ((argb >> shift) & 0xff), b = (int) ((expected >> shift) & 0xff);
        if (std::abs (a - b) > tolerance)
            return false;
    }
    return true;
}

/** Writes pixels (0xAARRGGBB, top row first) as an opaque PNG into the build folder. */
inline juce::File savePng (const std::vector<std::uint32_t>& argb, int width, int height, const juce::String& name)
{
    juce::Image image (juce::Image::RGB, width, height, false);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image.setPixelAt (x, y, juce::Colour (argb[(size_t) y * (size_t) width + (size_t) x] | 0xff000000u));
    auto file = juce::File (LUMENOID_BUILD_DIR).getChildFile ("screenshots").getChildFile (name);
    file.getParentDirectory().createDirectory();
    file.deleteFile();
    juce::FileOutputStream out (file);
    juce::PNGImageFormat().writeImageToStream (image, out);
    return file;
}
/** Clears the drawable to one colour; counts starts and stops. */
struct ClearRenderer : GpuViewRenderer
{
    std::atomic<std::uint32_t> colour { 0xff2050a0 };
    std::atomic<int> started { 0 }, stopped { 0 };

    bool gpuStarted() override
    {
        ++started;
        return true;
    }
    void drawFrame (int w, int h, float) override
    {
        const auto c = colour.load();
        glViewport (0, 0, w, h);
        glDisable (GL_BLEND);
        glClearColor ((float) ((c >> 16) & 0xff) / 255.0f, (float) ((c >> 8) & 0xff) / 255.0f, (float) (c & 0xff) / 255.0f, 1.0f);
        glClear (GL_COLOR_BUFFER_BIT);
    }
    void gpuStopping() override { ++stopped; }
};

/** Runs jobs on a GPU view's frame thread with its context current, one job per frame, each
    finished (glFinish) before run() returns. Derived renderers make their GL objects in
    startGl() and release them in stopGl(). */
struct GlJobRenderer : GpuViewRenderer
{
    virtual bool startGl() { return true; }
    virtual void stopGl() {}

    bool gpuStarted() override
    {
        created = startGl();
        return created;
    }

    void drawFrame (int, int, float) override
    {
        std::function<void()> job;
        {
            const std::lock_guard<std::mutex> lock (mutex);
            job = std::move (pending);
            pending = nullptr;
        }
        if (job == nullptr)
            return;
        job();
        glFinish();
        const std::lock_guard<std::mutex> lock (mutex);
        ++done;
        condition.notify_all();
    }

    void gpuStopping() override { stopGl(); }

    /** Runs `job` on the frame thread; false after a timeout. */
    bool run (std::function<void()> job)
    {
        std::unique_lock<std::mutex> lock (mutex);
        const int wanted = done + 1;
        pending = std::move (job);
        return condition.wait_for (lock, std::chrono::seconds (10), [&] { return done >= wanted; });
    }

    bool created = false;

private:
    std::mutex mutex;
    std::condition_variable condition;
    std::function<void()> pending;
    int done = 0;
};

/** A layer window whose content holds a GPU view's area at `area`; the view is stopped before the
    window goes. The window opens at (30, 30) with the content's size. */
struct TestGpuWindow
{
    TestGpuWindow (GpuViewRenderer& renderer, int contentWidth, int contentHeight, juce::Rectangle<int> area,
                   AliveToken alive = nullptr, const char* title = "GPU test")
        : window (title, juce::Colours::black, 100, 100),
          view (renderer, std::move (alive))
    {
        view.setName (title);
        content.setSize (contentWidth, contentHeight);
        content.addAndMakeVisible (view.getArea());
        window.setContent (&content);
        view.getArea().setBounds (area);
        window.open ({ 30, 30, contentWidth, contentHeight }, {});
    }

    /** A window whose GPU area fills the whole content. */
    TestGpuWindow (GpuViewRenderer& renderer, int width, int height)
        : TestGpuWindow (renderer, width, height, { 0, 0, width, height })
    {
    }

    ~TestGpuWindow() { stop(); }

    /** Starts the view's frame thread in the window and waits (generously) for its GL context;
        the result says what failed when GL did not start. */
    ::testing::AssertionResult start()
    {
        if (! view.start (window.getNativeWindowId()))
            return ::testing::AssertionFailure() << "the view did not start (an earlier frame thread was left behind)";
        return waitForGpu (&view);
    }

    /** Stops the frame thread and detaches the content (safe to call twice). */
    void stop()
    {
        view.stop(); // before the window goes
        window.setContent (nullptr);
    }

    LayerWindow window;
    juce::Component content;
    GpuView view;
};
} // namespace lumenoid::testing
