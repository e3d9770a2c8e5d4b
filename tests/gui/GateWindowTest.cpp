/*
 * Opens and closes The Gate's window through its launcher on a real display and checks the state
 * the controller reports. A toggle on a closed Gate creates the window; a toggle on an open one
 * starts a fade-out, during which isOpen() stays true and the window still exists. The tests
 * therefore pump messages until isOpen() turns false before they expect getWindow() to be null.
 * Launcher and controller are shared by the whole process, so the fixture's releaseNow() before
 * and after a test keeps one test's window out of the next.
 */
#include "GateTestSupport.h"

#include "platform/BorderlessWindow.h"

#include <gtest/gtest.h>

namespace lumenoid
{
namespace
{
using namespace lumenoid::testing;

class GateWindowTest : public GateWindowFixture
{
};

TEST_F (GateWindowTest, ToggleOpensCentredAndASecondToggleClosesIt)
{
    launcher().toggle (nullptr);
    ASSERT_TRUE (launcher().isOpen()) << "no GL context";
    auto* window = controller().getWindow();
    ASSERT_NE (window, nullptr);
    EXPECT_EQ (window->getComponent().getName(), juce::String::fromUTF8 ("Lumenoid \xc2\xb7 The Gate"));

    // userArea leaves out panels and docks; the full-screen test compares with totalArea instead.
    const auto area = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay()->userArea;
    const auto r = window->getContentRect();
    EXPECT_EQ (r, BorderlessWindow::centredIn (area, 1280, 720));
    EXPECT_EQ (r.getWidth(), 1280);
    EXPECT_EQ (r.getHeight(), 720);

    // Wait for the fade-in to finish, or the saved picture would show a half-transparent window.
    ASSERT_TRUE (pumpUntil ([] { return controller().getStats().alpha == 1.0f; }, 3000));
    ASSERT_TRUE (waitForFrames (5));

    std::vector<std::uint32_t> px;
    int w = 0, h = 0;
    ASSERT_TRUE (controller().getView()->readBackNextFrame (px, w, h, 3000));
    savePng (px, w, h, "gate_window_open.png");
    EXPECT_EQ (w, 1280);
    EXPECT_EQ (h, 720);

    launcher().toggle (nullptr);
    EXPECT_TRUE (controller().getStats().fadingOut);
    // The fade ends in a few frames, or the message thread ends it after half a second when frames
    // stall (how long that takes on a loaded machine is the benchmarks' business).
    ASSERT_TRUE (waitFor ("The Gate's fade-out to end", [] { return ! launcher().isOpen(); }));
    EXPECT_EQ (controller().getWindow(), nullptr);
}
} // namespace
} // namespace lumenoid

namespace lumenoid
{
namespace
{
using namespace lumenoid::testing;

TEST_F (GateWindowTest, ACloseThatNoFrameMovesEndsOnTheMessageThread)
{
    launcher().toggle (nullptr);
    ASSERT_TRUE (launcher().isOpen()) << "no GL context";
    ASSERT_TRUE (waitForFrames (2));
    controller().getView()->setActive (false); // as an iconified window: no frames any more
    launcher().toggle (nullptr);
    const auto started = juce::Time::getMillisecondCounterHiRes();
    ASSERT_TRUE (pumpUntil ([] { return ! launcher().isOpen(); }, 3000));
    const double took = juce::Time::getMillisecondCounterHiRes() - started;
    // With no frames to move the fade, the half-second fallback must end it: 450 ms allows for
    // timer slack and shows that the close did not happen at once.
    EXPECT_GE (took, 450.0);
    EXPECT_LT (took, 1500.0);
    EXPECT_EQ (controller().getWindow(), nullptr);

    // And it opens again.
    launcher().toggle (nullptr);
    EXPECT_TRUE (launcher().isOpen());
    // waitForFrames takes a running total, so the target is the present count plus two.
    EXPECT_TRUE (waitForFrames (controller().getStats().framesDrawn + 2));
}

TEST_F (GateWindowTest, AFullScreenCloseLeavesFullScreenFirstAndAskingAgainDoesNotReenterIt)
{
    launcher().toggle (nullptr);
    ASSERT_TRUE (launcher().isOpen()) << "no GL context";
    controller().toggleFullscreen();
    ASSERT_TRUE (controller().getWindow()->isFullScreen());
    EXPECT_EQ (controller().getWindow()->getContentRect(), juce::Desktop::getInstance().getDisplays().getPrimaryDisplay()->totalArea);
    ASSERT_TRUE (waitForFrames (controller().getStats().framesDrawn + 2));

    launcher().toggle (nullptr);
    // Checked before any messages are pumped: full screen has to be left inside the toggle itself,
    // while the window is still fading.
    EXPECT_FALSE (controller().getWindow()->isFullScreen());
    EXPECT_TRUE (controller().getStats().fadingOut);
    GateLauncher::closeIfOpen(); // a second request: the fade goes on, full screen stays left
    EXPECT_FALSE (controller().getWindow()->isFullScreen());
    ASSERT_TRUE (pumpUntil ([] { return ! launcher().isOpen(); }, 3000));
}

TEST_F (GateWindowTest, PresetChoicesOutsideTheListOrWhileClosedChangeNothing)
{
    launcher().toggle (nullptr);
    ASSERT_TRUE (launcher().isOpen()) << "no GL context";
    const int n = (int) launcher().getPresets().presets.size();
    ASSERT_GE (n, 4);
    // The last preset, at least 3 because n is at least 4, so it differs from -1, n and the 1
    // tried after closing; a wrongly accepted choice would show.
    controller().setActivePreset (n - 1);
    EXPECT_EQ (controller().getStats().activePreset, n - 1);
    for (int bad : { -1, n })
    {
        controller().setActivePreset (bad);
        EXPECT_EQ (controller().getStats().activePreset, n - 1) << bad;
    }
    launcher().releaseNow();
    controller().setActivePreset (1);
    // The stats keep the last accepted preset after the window is released.
    EXPECT_EQ (controller().getStats().activePreset, n - 1);
}

TEST_F (GateWindowTest, ToggleStormsWhileFramesRunEndInAConsistentState)
{
    for (int round = 0; round < 12; ++round)
    {
        launcher().toggle (nullptr);
        // Varies how far a fade gets before the next toggle: rounds 0 to 3 pump for 0, 20, 40 and
        // 0 ms. Rounds 4 and 9 also pump for 0 ms, so their full-screen switch comes right behind
        // the toggle.
        pumpMessages (round % 3 == 0 ? 0 : 20 * (round % 4));
        if (round % 5 == 4)
            controller().toggleFullscreen();
    }
    // Whatever the storm left, a close request ends it and the window goes.
    if (launcher().isOpen())
        launcher().toggle (nullptr);
    ASSERT_TRUE (pumpUntil ([] { return ! launcher().isOpen(); }, 3000));
    EXPECT_EQ (controller().getWindow(), nullptr);
    EXPECT_FALSE (controller().getStats().fullScreen);
}
} // namespace
} // namespace lumenoid
