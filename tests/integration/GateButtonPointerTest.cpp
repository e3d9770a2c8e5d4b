// The Aggregator sidebar's Gate button under a real pointer: the installed plug-in in the test host,
// the Aggregator opened from the editor's AGG tile, and XTEST presses, moves and releases on its
// window. While a mouse button is held JUCE sends the pressed component drags, never mouseExit, so
// only real pointer input shows whether a press dragged off the button and back still opens The
// Gate on release. Whether The Gate is open is read through the plug-in's exported Gate probe; the
// button's look (captured in-process) shows each pointer step arrived.
#include "AggregatorSession.h"
#include "testhost/PluginGateProbe.h"

#include <cmath>
#include <cstdio>

using namespace lumenoid;
using namespace lumenoid::integration;

namespace
{
constexpr int kWindowW = 1100, kWindowH = 720;
// The sidebar fills the window's left edge; the Gate button sits at its foot, 8 points in.
const juce::Rectangle<int> kGateButton { 8, kWindowH - 38, 260 - 16, 36 };
constexpr int kNegativeWatchMs = 3000; // how long a release that must not open The Gate is watched

/** The button's mean colour over its plate, away from its edges: the label, the icon and the
    plate all change with hover and press. */
struct GateButtonLook
{
    double r = 0, g = 0, b = 0;

    static GateButtonLook of (const juce::Image& shot)
    {
        GateButtonLook look;
        int n = 0;
        const auto area = kGateButton.reduced (3);
        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
            {
                const auto c = shot.getPixelAt (x, y);
                look.r += c.getRed();
                look.g += c.getGreen();
                look.b += c.getBlue();
                ++n;
            }
        if (n > 0)
        {
            look.r /= n;
            look.g /= n;
            look.b /= n;
        }
        return look;
    }

    bool near (const GateButtonLook& o) const { return std::abs (r - o.r) < 0.5 && std::abs (g - o.g) < 0.5 && std::abs (b - o.b) < 0.5; }

    std::string text() const { return juce::String::formatted ("rgb(%.2f, %.2f, %.2f)", r, g, b).toStdString(); }
};

class GateButtonPointer : public AggregatorSession
{
protected:
    void SetUp() override
    {
        static const SignalGenerator sine = [] {
            SignalGenerator g;
            SignalGenerator::fromSpec ("sine:1000:-20", g);
            return g;
        }();
        startSession ({ &sine });
        if (IsSkipped() || HasFatalFailure())
            return;
        openAggregator (kWindowW, kWindowH);
        if (HasFatalFailure())
            return;
        ASSERT_TRUE (gate.attach (host.getBinary())) << "the plug-in exports its Gate probe";
    }

    void TearDown() override
    {
        if (x.server().isOpen())
            x.server().pointerButton (false, [] { pumpMessages (40); }); // never leave the button held
        AggregatorSession::TearDown();
    }

    bool gateOpen() const
    {
        LumenoidGateProbeState s {};
        return gate.read (s) && s.open == 1;
    }

    /** What the probe says, for failure messages. */
    std::string stateText() const
    {
        LumenoidGateProbeState s {};
        gate.read (s);
        return juce::String::formatted ("the probe reads open %d, made %d, fading in %d, %d frames drawn", s.open, s.made, s.fadingIn,
                                        (int) s.framesDrawn)
            .toStdString();
    }

    GateButtonLook lookNow()
    {
        const auto shot = x.server().capture (window, [] { pumpMessages (40); });
        EXPECT_TRUE (shot.isValid()) << "the Aggregator window could not be captured";
        return shot.isValid() ? GateButtonLook::of (shot) : GateButtonLook {};
    }

    /** Captures until the button looks like `want` (bounded); false, saying so, when it never did. */
    bool waitForLook (const GateButtonLook& want, const char* what)
    {
        GateButtonLook last;
        if (pumpUntil ([&] { return (last = lookNow()).near (want); }))
            return true;
        ADD_FAILURE() << "waited " << kLoadedWaitMs << " ms for the button to look " << what << " (" << want.text() << "); it looks "
                      << last.text();
        return false;
    }

    /** Captures until the button's look differs from `from` and holds still for two captures. */
    GateButtonLook waitForNewLook (const GateButtonLook& from, const char* what)
    {
        GateButtonLook previous = from, now = from;
        const bool changed = pumpUntil ([&] {
            previous = now;
            now = lookNow();
            return ! now.near (from) && now.near (previous);
        });
        EXPECT_TRUE (changed) << "waited " << kLoadedWaitMs << " ms for the button to look " << what << "; it still looks " << now.text();
        return now;
    }

    bool move (juce::Point<int> p)
    {
        return x.server().pointerMove (window, p.x, p.y, [] { pumpMessages (40); });
    }
    bool button (bool press)
    {
        return x.server().pointerButton (press, [] { pumpMessages (40); });
    }

    PluginGateProbe gate;
};

TEST_P (GateButtonPointer, PressDraggedOffAndBackDoesNotOpenTheGateAndAPlainClickDoes)
{
    const auto onButton = kGateButton.getCentre();
    const auto alsoOnButton = onButton + juce::Point<int> (30, 4);
    const auto offButton = juce::Point<int> (onButton.x, kGateButton.getY() - 60); // the track list above it

    // The three looks, each taken once the pointer step that makes it has arrived.
    x.server().raise (window);
    ASSERT_TRUE (move (offButton)) << "XTEST";
    pumpMessages (300);
    const auto idle = lookNow();
    ASSERT_TRUE (move (onButton));
    const auto hovered = waitForNewLook (idle, "hovered");
    ASSERT_TRUE (button (true));
    const auto pressed = waitForNewLook (hovered, "pressed");
    ASSERT_FALSE (pressed.near (idle)) << "a pressed button looks unlike an idle one";
    std::printf ("[ looks    ] idle %s, hovered %s, pressed %s\n", idle.text().c_str(), hovered.text().c_str(), pressed.text().c_str());

    // Dragged off the button, still held: the press is cancelled and the hover goes.
    ASSERT_TRUE (move (offButton));
    EXPECT_TRUE (waitForLook (idle, "idle once the held pointer left it (the press cancelled)"));
    // Back onto it, still held: hovered again, but not pressed.
    ASSERT_TRUE (move (alsoOnButton));
    EXPECT_TRUE (waitForLook (hovered, "hovered but not pressed when the held pointer came back"));

    // The release there is no click: The Gate stays closed for as long as a slow machine takes to
    // open it after a click.
    ASSERT_TRUE (button (false));
    EXPECT_FALSE (pumpUntil ([&] { return gateOpen(); }, kNegativeWatchMs)) << "the release after coming back opened The Gate";
    EXPECT_TRUE (waitForLook (hovered, "hovered after the release"));
    ASSERT_FALSE (gateOpen());

    // The control, in the same session: a plain press and release on the button opens The Gate,
    // once (a click left over from the gesture above would close it again).
    ASSERT_TRUE (button (true));
    EXPECT_TRUE (waitForLook (pressed, "pressed"));
    ASSERT_TRUE (button (false));
    const auto released = juce::Time::getMillisecondCounter();
    ASSERT_TRUE (pumpUntil ([&] { return gateOpen(); })) << "waited " << kLoadedWaitMs << " ms for a plain click to open The Gate; "
                                                         << stateText() << ", the button looks " << lookNow().text();
    std::printf ("[ opened   ] The Gate read open %u ms after the release\n", juce::Time::getMillisecondCounter() - released);
    EXPECT_FALSE (pumpUntil ([&] { return ! gateOpen(); }, kNegativeWatchMs)) << "The Gate closed again without a click";

    // A second plain click on the button closes it.
    x.server().raise (window);
    ASSERT_TRUE (x.server().pointerClick (window, onButton.x, onButton.y, 1, [] { pumpMessages (40); })) << "XTEST";
    EXPECT_TRUE (pumpUntil ([&] { return ! gateOpen(); })) << "waited " << kLoadedWaitMs << " ms for a second click to close The Gate";
}

INSTANTIATE_TEST_SUITE_P (Built, GateButtonPointer, ::testing::Values (TestHost::Format::vst3, TestHost::Format::lv2),
                          [] (const auto& info) { return std::string (formatName (info.param)); });
} // namespace
