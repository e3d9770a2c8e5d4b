// The built plug-in's Gate with its chrome, in the test host, driven as a user would: pointer
// clicks and keys through the X server into the plug-in's own JUCE, pixels read from the screen.
// The bundle is a copy of the test variant whose presets are fixtures only: three Lines presets
// (ribbon, contour, triad) on black with white ink, so what the chrome and the triad draw is known.
#include "IntegrationSupport.h"
#include "support/XTestDisplay.h"
#include "testhost/PluginGateProbe.h"
#include "testhost/RenderThread.h"

#include <X11/keysym.h>

#include <cmath>
#include <cstdio>

using namespace lumenoid;
using namespace lumenoid::integration;

namespace
{
const juce::String kGateTitle = juce::String::fromUTF8 ("Lumenoid \xc2\xb7 The Gate");

/** Writes a Lines preset folder of the fixture set. */
void writeLinesPreset (const juce::File& presets, const char* style, const char* accent)
{
    const auto folder = presets.getChildFile (style);
    folder.createDirectory();
    folder.getChildFile (juce::String (style) + ".params.json")
        .replaceWithText (juce::String ("{ \"schemaVersion\": 1, \"id\": \"") + style + "\", \"name\": \"" + style + "\", \"author\": \"Fixture\", \"version\": \"1.0.0\", \"idleBehavior\": \"ambient\", \"tags\": [\"lines\"], "
                          + "\"accent\": \"" + accent + "\", \"engine\": \"lines\", \"style\": \"" + style + "\", "
                          + "\"bg\": \"#000000\", \"ink\": \"#FFFFFF\", \"trail\": 0 }");
}

/** A copy of the test variant's bundle whose presets are the fixtures. */
juce::File fixtureBundle (TestHost::Format format, const juce::File& root)
{
    const auto source = builtTestVariantBundle (format);
    const auto copy = root.getChildFile (source.getFileName());
    copy.deleteRecursively();
    if (! source.copyDirectoryTo (copy))
        return {};
    const auto presets = copy.getChildFile ("Contents/Resources/presets");
    presets.deleteRecursively();
    presets.createDirectory();
    writeLinesPreset (presets, "ribbon", "#ff0000");
    writeLinesPreset (presets, "contour", "#00ff00");
    writeLinesPreset (presets, "triad", "#0000ff");
    return copy;
}

class GateChromePlugin : public ::testing::TestWithParam<TestHost::Format>
{
protected:
    void SetUp() override
    {
        if (! haveDisplay())
            FAIL() << "needs an X display (run under xvfb-run)";
        ASSERT_TRUE (x.isOpen());
        bundle = fixtureBundle (GetParam(), temp.getFile());
        ASSERT_TRUE (bundle.isDirectory());
    }

    void TearDown() override { temp.getFile().deleteRecursively(); }

    LumenoidGateProbeState probe() const
    {
        LumenoidGateProbeState s {};
        gate.read (s);
        return s;
    }

    /** Pumps the message loop until the probe satisfies `condition` (under AddressSanitizer on a
        loaded machine a full-screen change can take seconds). */
    bool waitFor (const std::function<bool (const LumenoidGateProbeState&)>& condition, int timeoutMs = kLoadedWaitMs)
    {
        return pumpUntil ([&] { return condition (probe()); }, timeoutMs);
    }

    /** Waits until The Gate is fully shown on screen: its fade has ended and two frames have been
        drawn since, so the first opaque one is presented (under AddressSanitizer a frame takes
        longer than the pause before a screenshot). */
    bool waitUntilShown()
    {
        if (! waitFor ([] (const auto& s) { return s.open == 1 && s.alpha == 1.0f; }, kLoadedWaitMs))
            return false;
        const auto drawn = probe().framesDrawn;
        return waitFor ([drawn] (const auto& s) { return s.framesDrawn >= drawn + 2; }, kLoadedWaitMs);
    }

    /** Types a key chord into the window. */
    void keys (lumenoid::testing::XTestDisplay::Window w, std::initializer_list<unsigned long> syms)
    {
        ASSERT_TRUE (x.typeKeys (w, syms, [] { pumpMessages (100); })) << "no XTEST";
    }

    void click (lumenoid::testing::XTestDisplay::Window w, int px, int py)
    {
        x.click (w, px, py, [] { pumpMessages (30); });
    }

    /** A capture of the window with the control bar fully shown. The bar hides after a few
        seconds without input, which on a loaded machine can pass before a screenshot: the pointer
        is moved over the window's middle (where hovering changes nothing the bar draws), again
        before every attempt, until a capture shows `readyColour` (a colour the bar draws only at
        full opacity) at `readyAt`. `shot` is that capture, also written as `<name>_<format>.png`. */
    ::testing::AssertionResult captureWithBar (lumenoid::testing::XTestDisplay::Window w, const char* name, juce::Point<int> readyAt,
                                               juce::uint32 readyColour, const char* readyWhat, juce::Image& shot)
    {
        const auto size = x.sizeOf (w);
        int moves = 0;
        bool xtest = true;
        const auto start = juce::Time::getMillisecondCounter();
        const bool shown = pumpUntil (
            [&] {
            // Two places in turn: a move to where the pointer already is is no input.
            const int px = size.x / 2 + (moves++ % 2 == 0 ? -40 : 40);
            xtest = x.pointerMove (w, px, size.y / 2, [] { pumpMessages (30); });
            if (! xtest)
                return true;
            shot = x.capture (w, [] { pumpMessages (50); });
            return shot.isValid() && (shot.getPixelAt (readyAt.x, readyAt.y).getARGB() & 0xffffffu) == readyColour;
            },
            kLoadedWaitMs);
        if (! xtest)
            return ::testing::AssertionFailure() << "no XTEST to move the pointer with";
        if (shot.isValid())
            lumenoid::testing::writePng (shot, lumenoid::testing::screenshotDirectory().getChildFile (juce::String (name) + "_" + formatName (GetParam()) + ".png"));
        if (shown)
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << "waited " << (juce::Time::getMillisecondCounter() - start) << " ms, " << moves
                                             << " pointer moves, for a capture showing the control bar fully (" << readyWhat << ", 0x"
                                             << juce::String::toHexString ((int) readyColour) << ", at " << readyAt.x << "," << readyAt.y
                                             << "); the last capture "
                                             << (shot.isValid() ? "had 0x" + juce::String::toHexString ((int) (shot.getPixelAt (readyAt.x, readyAt.y).getARGB() & 0xffffffu))
                                                                : juce::String ("was missing"));
    }

    juce::TemporaryFile temp;
    juce::File bundle;
    lumenoid::testing::XTestDisplay x;
    PluginGateProbe gate;
};

TEST_P (GateChromePlugin, BarPickerAndKeysDriveTheGate)
{
    TestHost host;
    juce::String error;
    ASSERT_TRUE (host.loadLumenoid (GetParam(), error, bundle)) << error;
    ASSERT_NE (host.addTrack (SignalGenerator (SignalGenerator::Kind::silence), error), nullptr) << error;
    ASSERT_TRUE (host.prepareAll (48000.0, 512, 2));
    ASSERT_TRUE (gate.attach (host.getBinary()) && gate.hasControl());
    RenderThread audio (host, 48000.0, 512);
    audio.startThread();

    gate.control (0);
    ASSERT_TRUE (waitUntilShown()) << "The Gate did not open";
    EXPECT_EQ (probe().presetCount, 3);
    EXPECT_STREQ (probe().activePresetId, "ribbon");
    const auto window = x.findWindowTitled (kGateTitle);
    ASSERT_NE (window, 0u);

    // The bar at 1280 x 720, intensity 0.7: the slider's fill in the accent green, beside the
    // ribbon's red accent dot.
    juce::Image image;
    ASSERT_TRUE (captureWithBar (window, "gate_chrome_bar", { 80, 676 }, 0xff0000u, "the ribbon's red accent dot", image));
    for (int px = 840; px <= 950; px += 10)
        for (int py : { 681, 682 })
            EXPECT_EQ (image.getPixelAt (px, py).getARGB() & 0xffffffu, 0x6ee5a0u) << px << "," << py;

    // A press at x 924 sets 0.5, and the level eases there.
    click (window, 924, 681);
    EXPECT_TRUE (waitFor ([] (const auto& s) { return std::abs (s.level - 0.5f) < 0.01f; })) << probe().level;

    // Alt+G opens the picker (tile 0's thumbnail band shows the ribbon's red); a press on tile 2
    // makes the triad active.
    const auto pickerShown = [&] {
        const auto c = x.capture (window, [] { pumpMessages (20); }).getPixelAt (100, 215);
        return c.getRed() > c.getGreen() + 20;
    };
    keys (window, { XK_Alt_L, XK_g });
    bool shown = false;
    for (int attempt = 0; attempt < 30 && ! shown; ++attempt)
    {
        pumpMessages (100);
        shown = pickerShown();
    }
    ASSERT_TRUE (shown) << "Alt+G showed no picker";
    // Under a heavily loaded X server a press can reach the window before it has taken the
    // pointer's new place; such a press is sent again (and said so), at most twice.
    bool triad = false;
    for (int press = 0; press < 3 && ! triad; ++press)
    {
        if (press > 0)
        {
            std::printf ("[ gate     ] the press on tile 2 left \"%s\" active; pressing again\n", probe().activePresetId);
            if (! pickerShown())
                keys (window, { XK_Alt_L, XK_g });
            pumpMessages (300);
        }
        click (window, 779, 278);
        triad = waitFor ([] (const auto& s) { return std::string (s.activePresetId) == "triad"; });
    }
    ASSERT_TRUE (triad) << probe().activePresetId;
    // The picker fades out (tile 0's red band goes); then the picture settles.
    bool pickerGone = false;
    for (int attempt = 0; attempt < 30 && ! pickerGone; ++attempt)
    {
        pumpMessages (100);
        const auto c = x.capture (window, [] { pumpMessages (20); }).getPixelAt (100, 215);
        pickerGone = c.getRed() <= c.getGreen() + 2;
    }
    ASSERT_TRUE (pickerGone) << "the picker stayed";
    ASSERT_TRUE (captureWithBar (window, "gate_chrome_triad", { 840, 681 }, 0x6ee5a0u, "the slider's green fill", image));
    EXPECT_EQ (image.getPixelAt (80, 676).getARGB() & 0xffffffu, 0x0000ffu) << "the triad's accent dot";
    // The 22 rays at the right edge: canvas height 210 + 5m at 2.4 pixels a unit.
    for (int k = 0; k < 22; ++k)
    {
        const int row = 372 + 12 * k;
        int centre = 0;
        for (int py = row - 1; py <= row + 1; ++py)
        {
            const auto c = image.getPixelAt (1278, py);
            if (c.getRed() == c.getGreen() && c.getGreen() == c.getBlue())
                centre = std::max (centre, (int) c.getRed());
        }
        EXPECT_GT (centre, 20) << "ray " << k;
        EXPECT_EQ (image.getPixelAt (1278, row + 6).getARGB() & 0xffffffu, 0u) << "midway after ray " << k;
    }

    // Alt+F enters kiosk; Escape leaves it; a second Escape closes.
    keys (window, { XK_Alt_L, XK_f });
    EXPECT_TRUE (waitFor ([] (const auto& s) { return s.fullScreen == 1; }));
    keys (window, { XK_Escape });
    EXPECT_TRUE (waitFor ([] (const auto& s) { return s.fullScreen == 0 && s.open == 1; }));
    keys (window, { XK_Escape });
    EXPECT_TRUE (waitFor ([] (const auto& s) { return s.open == 0; }));

    // CLOSE in kiosk leaves it, then closes.
    gate.control (0);
    ASSERT_TRUE (waitUntilShown());
    const auto reopened = x.findWindowTitled (kGateTitle);
    keys (reopened, { XK_Alt_L, XK_f });
    ASSERT_TRUE (waitFor ([] (const auto& s) { return s.fullScreen == 1; }));
    const auto size = x.sizeOf (x.root());
    ASSERT_TRUE (pumpUntil ([&] { return x.sizeOf (reopened) == size; }))
        << "waited " << kLoadedWaitMs << " ms for the window to fill the " << size.x << " x " << size.y << " screen";
    // A press while the bar is hidden only wakes it: the bar is shown first.
    juce::Image kiosk;
    ASSERT_TRUE (captureWithBar (reopened, "gate_chrome_kiosk", { size.x - 440, size.y - 39 }, 0x6ee5a0u, "the slider's green fill", kiosk));
    click (reopened, size.x - 80, size.y - 44);
    EXPECT_TRUE (waitFor ([] (const auto& s) { return s.open == 0 && s.fullScreen == 0; }));

    audio.stopThread (2000);
    host.removeAllTracks();
    gate.detach();
}

INSTANTIATE_TEST_SUITE_P (Built, GateChromePlugin, ::testing::Values (TestHost::Format::vst3, TestHost::Format::lv2),
                          [] (const auto& info) { return std::string (formatName (info.param)); });
} // namespace
