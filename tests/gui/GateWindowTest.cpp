#include "PlatformTestSupport.h"

#include "gate/GateLauncher.h"
#include "gate/view/GateWindowController.h"
#include "platform/BorderlessWindow.h"

#include <gtest/gtest.h>

namespace lumenoid
{
namespace
{
using namespace lumenoid::testing;

class GateWindowTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (! hasDisplay())
            GTEST_SKIP() << "no X display";
        launcher().releaseNow();
    }

    void TearDown() override
    {
        if (hasDisplay())
            launcher().releaseNow();
    }

    static GateLauncher& launcher() { return GateLauncher::get(); }
    static GateWindowController& controller() { return launcher().getController(); }

    static bool waitForFrames (std::uint64_t moreThan)
    {
        return pumpUntil ([&] { return controller().getStats().framesDrawn > moreThan; }, 3000);
    }
};

TEST_F (GateWindowTest, ToggleOpensCentredAndASecondToggleClosesIt)
{
    launcher().toggle (nullptr);
    ASSERT_TRUE (launcher().isOpen()) << "no GL context";
    auto* window = controller().getWindow();
    ASSERT_NE (window, nullptr);
    EXPECT_EQ (window->getComponent().getName(), juce::String::fromUTF8 ("Lumenoid \xc2\xb7 The Gate"));

    const auto area = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay()->userArea;
    const auto r = window->getContentRect();
    EXPECT_EQ (r, BorderlessWindow::centredIn (area, 1280, 720));
    EXPECT_EQ (r.getWidth(), 1280);
    EXPECT_EQ (r.getHeight(), 720);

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
    const auto started = juce::Time::getMillisecondCounterHiRes();
    ASSERT_TRUE (pumpUntil ([] { return ! launcher().isOpen(); }, 2000));
    EXPECT_LT (juce::Time::getMillisecondCounterHiRes() - started, 600.0);
    EXPECT_EQ (controller().getWindow(), nullptr);
}
} // namespace
} // namespace lumenoid
