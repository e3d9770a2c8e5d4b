// The chrome in The Gate's real window, in-process: the sidebar's Gate button opens The Gate,
// each opening gets a chrome with the keyboard focus and the window's intensity, and the chrome's
// choices reach the window.
#include "GateTestSupport.h"

#include "layers/gate/view/GateChromeComponent.h"
#include "layers/aggregator/view/LayerPanelComponent.h"
#include "plugin/hub/LumenoidInstanceHub.h"

#include <gtest/gtest.h>

namespace lumenoid
{
namespace
{
using namespace lumenoid::testing;

class GateChromeWindowTest : public GateWindowFixture
{
protected:
    static GateChromeComponent* chrome()
    {
        auto* parent = controller().getChromeParent();
        return parent != nullptr && parent->getNumChildComponents() > 0 ? dynamic_cast<GateChromeComponent*> (parent->getChildComponent (0)) : nullptr;
    }

    static juce::MouseEvent mouseAt (juce::Component& c, int x, int y)
    {
        const juce::Point<float> at ((float) x, (float) y);
        return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), at, juce::ModifierKeys(), 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, &c, &c,
                                 juce::Time(), at, juce::Time(), 1, false);
    }
};

TEST_F (GateChromeWindowTest, SidebarGateButtonOpensAndClosesTheGate)
{
    AggregatorDisplaySettings settings;
    LayerPanelComponent panel (settings, LumenoidInstanceHub::get());
    panel.setBounds (0, 0, 260, 720);
    auto& button = panel.gateButton;
    const auto inside = mouseAt (button, 20, 10);
    button.mouseDown (inside);
    button.mouseUp (inside);
    ASSERT_TRUE (launcher().isOpen()) << "no GL context";

    button.mouseDown (inside);
    button.mouseUp (inside);
    EXPECT_TRUE (controller().getStats().fadingOut);
    EXPECT_TRUE (pumpUntil ([] { return ! launcher().isOpen(); }, 2000));
}

TEST_F (GateChromeWindowTest, EachOpeningHasAFocusedChromeAtTheWindowsIntensity)
{
    launcher().toggle (nullptr);
    ASSERT_TRUE (launcher().isOpen()) << "no GL context";
    auto* first = chrome();
    ASSERT_NE (first, nullptr);
    EXPECT_EQ (first->getBounds(), juce::Rectangle<int> (0, 0, 1280, 720));
    EXPECT_TRUE (pumpUntil ([] { return chrome() != nullptr && chrome()->hasKeyboardFocus (false); }, 2000)) << "Escape must work at once";

    // The slider sets the window's intensity; the next opening's chrome starts from it.
    first->mouseDown (mouseAt (*first, 1280 - 446 + 45, 720 - 40));
    EXPECT_FLOAT_EQ (controller().intensity.load(), 0.25f);
    // Escape closes (not in full screen).
    EXPECT_TRUE (first->keyPressed (juce::KeyPress (juce::KeyPress::escapeKey)));
    ASSERT_TRUE (pumpUntil ([] { return ! launcher().isOpen(); }, 2000));

    launcher().toggle (nullptr);
    ASSERT_TRUE (launcher().isOpen());
    ASSERT_NE (chrome(), nullptr);
    EXPECT_FLOAT_EQ (chrome()->getState().getIntensity(), 0.25f);

    // The right arrow applies the next preset (the built-ins here: no bundle around the tests).
    EXPECT_TRUE (chrome()->keyPressed (juce::KeyPress (juce::KeyPress::rightKey)));
    EXPECT_TRUE (pumpUntil ([] { return controller().getStats().activePreset == 1; }, 2000));
}
} // namespace
} // namespace lumenoid
