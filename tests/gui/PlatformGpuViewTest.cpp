/*
 * Opens real windows and checks what a GPU view puts on screen by reading frames back, and when
 * its frame thread works by watching counters. A test builds a renderer, hands it to a window,
 * starts the window, pumps messages until frames have been drawn, then looks at pixels or counts.
 * Frames run on a thread of their own, so the tests wait on counters or pump for a while before
 * they compare. Renderers are declared before the windows that use them, so that they outlive
 * them. Further tests cover a layer window's placement, full screen and close button, and how a
 * vertex ring's buffers grow.
 */
#include "PlatformTestSupport.h"

#include "platform/GlVertexRing.h"
#include "platform/GpuView.h"
#include "platform/LayerWindow.h"

#include <gtest/gtest.h>

#include <atomic>

namespace lumenoid
{
namespace
{
using namespace lumenoid::testing;

/** A half-transparent white square: what an overlay snapshot must blend over the frame. */
struct SquareOverlay : juce::Component
{
    // Over black this gives 0.5 * 255, about 0x80 per channel. Were the premultiplied colour
    // multiplied by its alpha a second time, it would come out near 0x40, which the overlay test's
    // tolerance of 3 rejects.
    void paint (juce::Graphics& g) override { g.fillAll (juce::Colours::white.withAlpha (0.5f)); }
};

/** A 640 x 400 window with the GPU area inset at (100, 50). */
struct InsetGpuWindow : TestGpuWindow
{
    // With the default null no token is passed on by the test. A test that wants to stop frames
    // from outside passes one and keeps its own copy.
    explicit InsetGpuWindow (ClearRenderer& r, AliveToken alive = nullptr)
        : TestGpuWindow (r, 640, 400, { 100, 50, 400, 300 }, std::move (alive))
    {
    }
};

class GpuViewTest : public ::testing::Test
{
protected:
    // A fatal failure here makes gtest skip the test body, so no test goes on to open a window
    // without a display.
    void SetUp() override
    {
        if (! hasDisplay())
            FAIL() << "no X display";
    }
};

TEST_F (GpuViewTest, DrawsIntoTheAreaAndReadsBack)
{
    // Declared before the window: locals are destroyed in reverse order, so the window is gone
    // before the renderer it draws with.
    ClearRenderer renderer;
    InsetGpuWindow w (renderer);
    ASSERT_TRUE (w.start()) << "no GL 3.2 core context";
    pumpMessages (50);

    std::vector<std::uint32_t> px;
    int width = 0, height = 0;
    ASSERT_TRUE (w.view.readBackNextFrame (px, width, height, 3000));
    EXPECT_EQ (width, 400);
    EXPECT_EQ (height, 300);
    // Pixels are stored row by row: 150 * 400 + 200 is the middle of the 400 x 300 area. The test
    // sets no colour, so this is the one ClearRenderer starts with.
    EXPECT_TRUE (colourNear (px[(size_t) (150 * width + 200)], 0xff2050a0, 2));
    savePng (px, width, height, "gpu_view_clear.png");
}

TEST_F (GpuViewTest, OverlayIsBlendedPremultipliedOverTheFrame)
{
    ClearRenderer renderer;
    // An opaque black frame, so that any light in the result comes from the overlay.
    renderer.colour = 0xff000000;
    InsetGpuWindow w (renderer);
    SquareOverlay square;
    w.view.getArea().addAndMakeVisible (square);
    // In the area's coordinates, not the window's. The checks below look for the square in the
    // first 100 rows, so they also require the read-back to run from the top row down.
    square.setBounds (0, 0, 100, 100);
    ASSERT_TRUE (w.start());
    pumpUntil ([&] { return w.view.getFramesDrawn() > 3; }, 2000);
    pumpMessages (100); // the snapshot follows the overlay's paint

    std::vector<std::uint32_t> px;
    int width = 0, height = 0;
    ASSERT_TRUE (w.view.readBackNextFrame (px, width, height, 3000));
    // 50 % white over black: mid grey inside the square, black outside. The square spans several
    // of the compositor's cells: every pixel of it is blended once, none next to it.
    EXPECT_TRUE (colourNear (px[(size_t) (50 * width + 50)], 0xff808080, 3)) << std::hex << px[(size_t) (50 * width + 50)];
    // Column 300, row 200: well away from the square, where the overlay must leave the frame as it
    // was.
    EXPECT_TRUE (colourNear (px[(size_t) (200 * width + 300)], 0xff000000, 1));
    int unevenInside = 0, litOutside = 0;
    // Scans ten pixels past the square's right and bottom edges: 10000 pixels inside and 2100
    // outside. A seam between cells, blended twice or not at all, shows up in the first count, a
    // spill over the edge in the second.
    for (int y = 0; y < 110; ++y)
        for (int x = 0; x < 110; ++x)
        {
            const auto c = px[(size_t) (y * width + x)];
            // Counted instead of expected one by one, so a failure reports a single number and not
            // thousands of lines.
            if (x < 100 && y < 100)
                unevenInside += colourNear (c, 0xff808080, 3) ? 0 : 1;
            else
                litOutside += colourNear (c, 0xff000000, 1) ? 0 : 1;
        }
    EXPECT_EQ (unevenInside, 0);
    EXPECT_EQ (litOutside, 0);
    savePng (px, width, height, "gpu_view_overlay.png");
}

TEST_F (GpuViewTest, HiddenViewDoesNoFrameWork)
{
    ClearRenderer renderer;
    InsetGpuWindow w (renderer);
    ASSERT_TRUE (w.start());
    ASSERT_TRUE (pumpUntil ([&] { return w.view.getFramesDrawn() > 2; }, 2000));

    w.view.setActive (false);
    w.window.hide();
    // Gives a frame already under way time to finish before the counters are noted; the comparison
    // below is exact.
    pumpMessages (30);
    const auto drawn = w.view.getFramesDrawn();
    const auto callbacks = w.view.getFrameCallbacks();
    pumpMessages (200); // twelve frame periods
    EXPECT_EQ (w.view.getFramesDrawn(), drawn);
    // Drawn frames alone would not be enough: a view that still woke up for each frame and then
    // skipped the drawing would pass the check above.
    EXPECT_EQ (w.view.getFrameCallbacks(), callbacks);

    w.window.show();
    w.view.setActive (true);
    // Measured from the count noted while hidden, so frames drawn before the pause cannot satisfy
    // it.
    EXPECT_TRUE (pumpUntil ([&] { return w.view.getFramesDrawn() > drawn + 2; }, 2000));
}

TEST_F (GpuViewTest, ClearedTokenStopsFrameWork)
{
    ClearRenderer renderer;
    auto alive = makeAliveToken();
    InsetGpuWindow w (renderer, alive);
    ASSERT_TRUE (w.start());
    ASSERT_TRUE (pumpUntil ([&] { return w.view.getFramesDrawn() > 1; }, 2000));
    // Nothing else changes: the view stays active and its window stays on screen, so the token
    // alone has to stop the frames.
    alive->store (false);
    // A frame that read the token just before it was cleared may still finish: one at the most.
    const auto drawn = w.view.getFramesDrawn();
    pumpMessages (120);
    EXPECT_LE (w.view.getFramesDrawn(), drawn + 1);
}

TEST_F (GpuViewTest, StopReleasesTheContextOnTheFrameThread)
{
    // Outside the block, so that its counters can still be read once the window is gone.
    ClearRenderer renderer;
    {
        // stop() is not called here: the window's destructor has to end the frame thread's work,
        // and exactly one stop must answer the one start.
        InsetGpuWindow w (renderer);
        ASSERT_TRUE (w.start());
        ASSERT_TRUE (pumpUntil ([&] { return w.view.getFramesDrawn() > 0; }, 2000));
    }
    EXPECT_EQ (renderer.started.load(), 1);
    EXPECT_EQ (renderer.stopped.load(), 1);
}

TEST_F (GpuViewTest, ResizeFollowsTheArea)
{
    ClearRenderer renderer;
    InsetGpuWindow w (renderer);
    ASSERT_TRUE (w.start());
    // The position stays and the size goes from 400 x 300 to 250 x 120. The view is not told
    // separately; it has to notice the area's change.
    w.view.getArea().setBounds (100, 50, 250, 120);
    pumpMessages (30);
    std::vector<std::uint32_t> px;
    int width = 0, height = 0;
    ASSERT_TRUE (w.view.readBackNextFrame (px, width, height, 3000));
    EXPECT_EQ (width, 250);
    EXPECT_EQ (height, 120);
}

TEST_F (GpuViewTest, DrawableIsTheAreaTimesThePixelScale)
{
    auto& desktop = juce::Desktop::getInstance();
    const auto previous = desktop.getGlobalScaleFactor();
    // Set before the window is built, so the window starts at scale 2. The factor belongs to the
    // whole desktop, not to one window.
    desktop.setGlobalScaleFactor (2.0f);
    {
        ClearRenderer renderer;
        InsetGpuWindow w (renderer);
        ASSERT_TRUE (w.start());
        pumpMessages (30);
        EXPECT_FLOAT_EQ (w.window.getPixelScale(), 2.0f);
        std::vector<std::uint32_t> px;
        int width = 0, height = 0;
        ASSERT_TRUE (w.view.readBackNextFrame (px, width, height, 3000));
        EXPECT_EQ (width, 800);  // 400 points
        EXPECT_EQ (height, 600); // 300 points
    }
    // Comes after the block, when the window has been destroyed, so the window does not see the
    // scale change back.
    desktop.setGlobalScaleFactor (previous);
}

//==============================================================================
/** A layer window with an empty content, opened at a saved rectangle. */
struct OpenLayerWindow
{
    explicit OpenLayerWindow (const PlacementRect& saved) : window ("layer", juce::Colours::black, 520, 320)
    {
        window.setContent (&content);
        window.open (saved, {});
    }
    // Takes the content out while both objects still exist. The window is declared after the
    // content and is therefore destroyed first.
    ~OpenLayerWindow() { window.setContent (nullptr); }

    juce::Component content;
    LayerWindow window;
};

TEST_F (GpuViewTest, LayerWindowSavesWhatItRestores)
{
    for (int cycle = 0; cycle < 3; ++cycle)
    {
        // Each cycle opens a new window at the same rectangle and expects exactly that back; a
        // title bar or border counted in on one side only would shift it.
        OpenLayerWindow w ({ 120, 90, 900, 500 });
        pumpMessages (20);
        EXPECT_EQ (w.window.getContentRect(), (PlacementRect { 120, 90, 900, 500 })) << "cycle " << cycle;
    }
}

TEST_F (GpuViewTest, LayerWindowOffScreenOpensCentredOnMain)
{
    OpenLayerWindow w ({ 9000, 9000, 800, 600 });
    const auto main = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay()->userArea;
    const auto r = w.window.getContentRect();
    // The saved size is kept and only the position replaced: on a user area 1280 wide starting at
    // 0, x is (1280 - 800) / 2 = 240.
    EXPECT_EQ (r.x, main.getX() + (main.getWidth() - 800) / 2);
    EXPECT_EQ (r.y, main.getY() + (main.getHeight() - 600) / 2);
}

TEST_F (GpuViewTest, LayerWindowRaisesDidLeaveFullScreen)
{
    OpenLayerWindow w ({ -1, -1, 800, 600 });
    auto& window = w.window;
    int left = 0;
    window.onDidLeaveFullScreen = [&] { ++left; };
    window.setFullScreen (true);
    EXPECT_TRUE (window.isFullScreen());
    window.setFullScreen (false);
    // Checked with no messages pumped in between, so the callback has to run inside setFullScreen
    // itself.
    EXPECT_EQ (left, 1);
    window.setFullScreen (true);
    window.hide(); // hiding leaves full screen too
    EXPECT_EQ (left, 2);
    EXPECT_FALSE (window.isFullScreen());
}

TEST_F (GpuViewTest, CloseButtonOnlyReports)
{
    OpenLayerWindow w ({ -1, -1, 800, 600 });
    int closes = 0;
    w.window.onCloseButton = [&] { ++closes; };
    auto* doc = dynamic_cast<juce::DocumentWindow*> (&w.window.getComponent());
    ASSERT_NE (doc, nullptr);
    doc->closeButtonPressed(); // no title bar under a bare X server: call the action directly
    EXPECT_EQ (closes, 1);
    // The button reports and does no more; whether to hide or release the window is left to
    // whoever set the callback.
    EXPECT_TRUE (w.window.isShowing());
}
} // namespace
} // namespace lumenoid

namespace lumenoid
{
namespace
{
using namespace lumenoid::testing;

/** Uploads a list whose size follows a script, one entry per frame, into a vertex ring. */
struct RingRenderer : GpuViewRenderer
{
    bool gpuStarted() override { return true; }
    void drawFrame (int, int, float) override
    {
        // Frames keep coming after the script has ended. They must do nothing, or they would index
        // past the sizes and the recorded capacities.
        if (frame < sizes.size())
        {
            std::vector<float> data (sizes[frame], 0.5f);
            ring.upload (data.data(), data.size());
            ring.frameSubmitted();
            // Notes every buffer after each frame, not just the one written, so a change to a
            // buffer that was not in turn shows too.
            for (int i = 0; i < GlVertexRing::kFramesInFlight; ++i)
                capacities[frame][(size_t) i] = ring.getCapacityBytes (i);
            // Raised last: the test waits on this atomic, so a frame counts as done once its
            // capacities are stored.
            ++frame;
        }
    }
    void gpuStopping() override { ring.release(); }

    GlVertexRing ring;
    // Sizes in floats. The capacities below hold one row per entry, so a longer script needs a
    // larger array.
    std::vector<size_t> sizes { 8, 400, 8, 8, 16 };
    std::array<std::array<size_t, GlVertexRing::kFramesInFlight>, 5> capacities {};
    std::atomic<size_t> frame { 0 };
};

TEST_F (GpuViewTest, VertexRingUsesOneBufferPerFrameInFlightAndNeverShrinks)
{
    RingRenderer renderer;
    {
        TestGpuWindow w (renderer, 64, 64);
        ASSERT_TRUE (w.start());
        ASSERT_TRUE (pumpUntil ([&] { return renderer.frame.load() >= renderer.sizes.size(); }, 3000));
        w.stop();
    }
    const size_t f = sizeof (float);
    // Frame 0 fills buffer 0, frame 1 buffer 1 (400 floats), frame 2 buffer 2, frame 3 reuses
    // buffer 0 (no growth needed), frame 4 reuses buffer 1 and keeps its larger size.
    EXPECT_EQ (renderer.capacities[0], (std::array<size_t, 3> { 8 * f, 0, 0 }));
    EXPECT_EQ (renderer.capacities[1], (std::array<size_t, 3> { 8 * f, 400 * f, 0 }));
    EXPECT_EQ (renderer.capacities[2], (std::array<size_t, 3> { 8 * f, 400 * f, 8 * f }));
    EXPECT_EQ (renderer.capacities[3], (std::array<size_t, 3> { 8 * f, 400 * f, 8 * f }));
    // Sixteen floats need 64 bytes and buffer 1 already has 1600, so nothing changes. Going by the
    // latest size, the middle entry would have dropped to 64.
    EXPECT_EQ (renderer.capacities[4], (std::array<size_t, 3> { 8 * f, 400 * f, 8 * f }));
}
} // namespace
} // namespace lumenoid
