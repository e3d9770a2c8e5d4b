// The built plug-in in the test host with The Gate: a real Alt+G (XTEST key events into the
// focused editor) opens and closes it; the newest waveform line sits where the mix puts it, in a
// window and in full screen; silence brings it to the middle and the Ambient idle dims it; the
// probe reports the mix's RMS. Pixels are read from the screen, where the window shows.
#include "IntegrationSupport.h"
#include "plugin/editor/LumenoidAudioProcessorEditor.h"
#include "testhost/PluginGateProbe.h"
#include "testhost/RenderThread.h"

// Xlib last: its macros (KeyPress among them) would break JUCE's headers.
#include "XProbe.h"

#include <X11/keysym.h>
#include <dlfcn.h>

#include <cmath>

using namespace lumenoid;
using namespace lumenoid::integration;

namespace
{
const juce::String kGatePluginWindowTitle = juce::String::fromUTF8 ("Lumenoid \xc2\xb7 The Gate");

/** Presses Alt+<key> through XTEST, as a user's keyboard would (JUCE ignores sent events). */
bool pressAlt (Display* display, KeySym key)
{
    using FakeKey = int (*) (Display*, unsigned, Bool, unsigned long);
    static void* xtst = dlopen ("libXtst.so.6", RTLD_NOW | RTLD_LOCAL);
    auto fake = xtst != nullptr ? reinterpret_cast<FakeKey> (dlsym (xtst, "XTestFakeKeyEvent")) : nullptr;
    if (fake == nullptr)
        return false;
    const auto alt = XKeysymToKeycode (display, XK_Alt_L), letter = XKeysymToKeycode (display, key);
    fake (display, alt, True, 0);
    fake (display, letter, True, 0);
    fake (display, letter, False, 0);
    fake (display, alt, False, 0);
    XFlush (display);
    return true;
}

/** A screen rectangle as 0xRRGGBB rows. */
struct ScreenGrab
{
    int width = 0, height = 0;
    std::vector<std::uint32_t> rgb;

    bool read (Display* display, int x, int y, int w, int h)
    {
        XImage* image = XGetImage (display, DefaultRootWindow (display), x, y, (unsigned) w, (unsigned) h, AllPlanes, ZPixmap);
        if (image == nullptr)
            return false;
        width = w;
        height = h;
        rgb.resize ((size_t) w * (size_t) h);
        for (int row = 0; row < h; ++row)
            for (int col = 0; col < w; ++col)
                rgb[(size_t) row * (size_t) w + (size_t) col] = (std::uint32_t) XGetPixel (image, col, row) & 0xffffffu;
        XDestroyImage (image);
        return true;
    }

    int luma (int col, int row) const
    {
        const auto p = rgb[(size_t) row * (size_t) width + (size_t) col];
        return (int) ((p >> 16) & 0xff) + (int) ((p >> 8) & 0xff) + (int) (p & 0xff);
    }

    /** The brightest row of [from, to] in a column. */
    int brightestRow (int col, int from, int to) const
    {
        int best = from;
        for (int row = from; row <= to; ++row)
            if (luma (col, row) > luma (col, best))
                best = row;
        return best;
    }
};

class GatePlugin : public ::testing::TestWithParam<TestHost::Format>
{
protected:
    void SetUp() override
    {
        if (! haveDisplay())
            FAIL() << "needs an X display (run under xvfb-run)";
        ASSERT_NE (x.display, nullptr);
    }

    /** The test variant (with the Gate control) and `k` tracks of the signal, prepared. */
    void loadTracks (TestHost& host, int k, const juce::String& signal)
    {
        juce::String error;
        ASSERT_TRUE (host.loadLumenoid (GetParam(), error, builtTestVariantBundle (GetParam()))) << error;
        SignalGenerator generator;
        ASSERT_TRUE (SignalGenerator::fromSpec (signal, generator));
        for (int i = 0; i < k; ++i)
            ASSERT_NE (host.addTrack (generator, error), nullptr) << error;
        ASSERT_TRUE (host.prepareAll (48000.0, 512, 2));
        ASSERT_TRUE (gate.attach (host.getBinary()));
        ASSERT_TRUE (gate.hasControl());
    }

    /** Opens The Gate through the control and waits until it is fully shown. */
    void openGate (const char* preset)
    {
        ASSERT_TRUE (gate.control (0));
        ASSERT_TRUE (gate.waitFor ([] (const auto& s) { return s.open == 1 && s.alpha == 1.0f; }, kLoadedWaitMs)) << "The Gate did not open";
        // Two frames after the fade ended the first opaque one is on screen.
        LumenoidGateProbeState shown {};
        ASSERT_TRUE (gate.read (shown));
        ASSERT_TRUE (gate.waitFor ([drawn = shown.framesDrawn] (const auto& s) { return s.framesDrawn >= drawn + 2; }, kLoadedWaitMs));
        if (preset != nullptr)
        {
            ASSERT_TRUE (gate.control (1, 0, preset));
            ASSERT_TRUE (gate.waitFor ([preset] (const auto& s) { return juce::String (s.activePresetId) == preset; }, kLoadedWaitMs));
        }
    }

    void closeGate()
    {
        LumenoidGateProbeState s {};
        if (gate.read (s) && s.open == 1)
        {
            gate.control (0);
            gate.waitFor ([] (const auto& st) { return st.open == 0; }, kLoadedWaitMs);
        }
    }

    LumenoidGateProbeState probe() const
    {
        LumenoidGateProbeState s {};
        gate.read (s);
        return s;
    }

    /** Waits until `frames` more frames have been drawn (bounded: a loaded machine draws slowly). */
    bool waitForFrames (int frames)
    {
        const auto target = probe().framesDrawn + (std::uint64_t) frames;
        return gate.waitFor ([target] (const auto& s) { return s.framesDrawn >= target; }, kLoadedWaitMs);
    }

    XProbe x;
    PluginGateProbe gate;
};

TEST_P (GatePlugin, AltGOnTheEditorOpensTheGateAndASecondAltGClosesIt)
{
    TestHost host;
    juce::String error;
    ASSERT_TRUE (host.loadLumenoid (GetParam(), error, builtBundle (GetParam()))) << error;
    ASSERT_NE (host.addTrack (SignalGenerator (SignalGenerator::Kind::bass), error), nullptr) << error;
    ASSERT_TRUE (host.prepareAll (48000.0, 512, 2));
    ASSERT_TRUE (gate.attach (host.getBinary())) << "the installed binary exports the Gate probe";
    EXPECT_FALSE (gate.hasControl()) << "the installed binary exports no control";
    ASSERT_TRUE (host.getTrack (0).openEditor());
    pumpMessages (500);

    Window editor = x.findInnermostOfSize (LumenoidAudioProcessorEditor::kWidth, LumenoidAudioProcessorEditor::kHeight);
    ASSERT_NE (editor, 0u);
    // A click gives the editor the keyboard; the pointer stays on a corner The Gate leaves free.
    ASSERT_TRUE (x.pointerClick (editor, 6, 6, [] { pumpMessages (60); }));
    pumpMessages (200);

    // Under load the editor may take its focus late: a key that opened nothing is sent again,
    // but only once the probe says The Gate stayed closed.
    for (int attempt = 0; attempt < 3 && probe().open == 0; ++attempt)
    {
        ASSERT_TRUE (pressAlt (x.display, XK_g));
        pumpUntil ([&] { return probe().open != 0; }, 10000);
    }
    ASSERT_EQ (probe().open, 1) << "Alt+G opened nothing";
    Window window = 0;
    pumpUntil ([&] {
        const auto w = x.findTitled (kGatePluginWindowTitle);
        window = w != 0 && x.isViewable (w) ? w : 0;
        return window != 0;
    });
    ASSERT_NE (window, 0u) << "waited " << kLoadedWaitMs << " ms for a window titled \"Lumenoid \xc2\xb7 The Gate\" after Alt+G";
    XWindowAttributes attributes {};
    XGetWindowAttributes (x.display, window, &attributes);
    int rootX = 0, rootY = 0;
    Window child = 0;
    XTranslateCoordinates (x.display, window, x.root(), 0, 0, &rootX, &rootY, &child);
    EXPECT_EQ (attributes.width, 1280);
    EXPECT_EQ (attributes.height, 720);
    EXPECT_EQ (rootX, 320);
    EXPECT_EQ (rootY, 180);
    ASSERT_TRUE (gate.waitFor ([] (const auto& s) { return s.alpha == 1.0f; }, kLoadedWaitMs));

    // The Gate's chrome took the keyboard when it opened (Alt+G there opens its picker): a click
    // gives it back to the editor, whose Alt+G closes The Gate.
    ASSERT_TRUE (x.pointerClick (editor, 6, 6, [] { pumpMessages (60); }));
    pumpMessages (200);
    ASSERT_TRUE (pressAlt (x.display, XK_g));
    // How fast it goes is the benchmarks' business (BM_WindowOpenStall's gone_ms): here only that
    // it goes.
    EXPECT_TRUE (pumpUntil ([&] { return x.findTitled (kGatePluginWindowTitle) == 0; }))
        << "waited " << kLoadedWaitMs << " ms for The Gate's window to go after the second Alt+G";

    host.getTrack (0).closeEditor();
}

struct LineCase
{
    int tracks;
    int row; ///< 720 * (1 - (0.5 - 0.22 * 0.5 * sqrt (tracks)))
};

TEST_P (GatePlugin, TheNewestWaveformLineSitsWhereTheMixPutsIt)
{
    // Prism draws no ribbon: in rows 400..520 at the window's edges the front line is brightest.
    for (const LineCase c : { LineCase { 1, 439 }, LineCase { 2, 472 }, LineCase { 3, 497 } })
    {
        SCOPED_TRACE (c.tracks);
        TestHost host;
        loadTracks (host, c.tracks, "dc:0.5");
        RenderThread audio (host, 48000.0, 512);
        audio.startThread();
        openGate ("prism");
        ASSERT_TRUE (waitForFrames (4));
        const auto s = probe();
        ASSERT_EQ (s.width, 1280);
        ScreenGrab shot;
        ASSERT_TRUE (shot.read (x.display, s.x, s.y, s.width, s.height));
        for (int col : { 8, 1272 })
            EXPECT_NEAR (shot.brightestRow (col, 400, 520), c.row, 2) << "column " << col;
        closeGate();
        audio.stopThread (2000);
    }
}

TEST_P (GatePlugin, InFullScreenTheLineFollowsTheScreenAndSilenceBringsItToTheMiddleAndDimsIt)
{
    TestHost host;
    loadTracks (host, 1, "dc:0.5");
    RenderThread audio (host, 48000.0, 512);
    audio.startThread();
    openGate ("prism");
    ASSERT_TRUE (gate.control (3, 1));
    ASSERT_TRUE (gate.waitFor ([] (const auto& s) { return s.fullScreen == 1 && s.width == 1920; }, kLoadedWaitMs));
    ASSERT_TRUE (waitForFrames (4)); // drawn at the new size
    ScreenGrab shot;
    ASSERT_TRUE (shot.read (x.display, 0, 0, 1920, 1080));
    for (int col : { 8, 1912 })
        EXPECT_NEAR (shot.brightestRow (col, 560, 760), 659, 2) << "column " << col;

    // The track falls silent: the line goes to the middle at once, and after 1.5 s of silence
    // The Gate idles (Ambient: everything the line draws at 0.2).
    audio.stopThread (2000);
    host.getTrack (0).setGenerator (SignalGenerator (SignalGenerator::Kind::silence));
    audio.startThread();
    ASSERT_TRUE (gate.waitFor ([] (const auto& s) { return s.rmsOverall == 0.0f && s.mixNumSamples > 0; }, kLoadedWaitMs));
    ASSERT_TRUE (waitForFrames (2));
    ASSERT_TRUE (shot.read (x.display, 0, 0, 1920, 1080));
    EXPECT_NEAR (shot.brightestRow (8, 400, 700), 540, 2); // row 360 of 720 is row 540 of 1080
    const int awake = shot.luma (8, 540) + shot.luma (1912, 540);
    // 1.5 s of frame time: at most 0.1 s a frame, so a slow machine needs more wall time.
    ASSERT_TRUE (gate.waitFor ([] (const auto& s) { return s.idleLevel < 0.5f; }, 20000));
    ASSERT_TRUE (waitForFrames (2));
    ASSERT_TRUE (shot.read (x.display, 0, 0, 1920, 1080));
    const int idle = shot.luma (8, 540) + shot.luma (1912, 540);
    EXPECT_NEAR ((double) idle / (double) awake, 0.2, 0.05) << awake << " -> " << idle;

    gate.control (3, 0);
    closeGate();
    audio.stopThread (2000);
}

TEST_P (GatePlugin, TheProbeReportsTheRmsOfTheMix)
{
    for (int k : { 1, 4, 16 })
    {
        SCOPED_TRACE (k);
        TestHost host;
        loadTracks (host, k, "dc:0.1");
        RenderThread audio (host, 48000.0, 512);
        audio.startThread();
        openGate (nullptr);
        const float expected = 0.1f * std::sqrt ((float) k);
        EXPECT_TRUE (gate.waitFor ([&] (const auto& s) { return s.mixTracks == k && std::abs (s.rmsOverall - expected) < 1e-3f; }, kLoadedWaitMs))
            << "rmsOverall " << probe().rmsOverall << " with " << probe().mixTracks << " tracks";
        const auto s = probe();
        EXPECT_EQ (s.mixNumSamples, 512);
        EXPECT_EQ (s.mixSampleRate, 48000.0);
        EXPECT_EQ (s.mixTransientIndex, -1);
        closeGate();
        audio.stopThread (2000);
    }
}

TEST_P (GatePlugin, TheLastInstanceTakesAnOpenGateWithIt)
{
    // VST3: the last instance's message closes The Gate (a fade); LV2: JUCE shuts down with the
    // last instance and the window goes at once, frame thread joined, before JUCE does.
    TestHost host;
    loadTracks (host, 2, "sine:187.5:-6");
    RenderThread audio (host, 48000.0, 512);
    audio.startThread();
    openGate (nullptr);
    const auto window = x.findTitled (kGatePluginWindowTitle);
    ASSERT_NE (window, 0u);
    audio.stopThread (2000);
    host.removeTrack (1);
    pumpMessages (300);
    EXPECT_EQ (probe().open, 1) << "one instance is left: The Gate stays";

    host.removeTrack (0);
    EXPECT_TRUE (pumpUntil ([&] { return x.findTitled (kGatePluginWindowTitle) == 0; }))
        << "waited " << kLoadedWaitMs << " ms: The Gate's window outlived the last instance";
}

TEST_P (GatePlugin, UnloadingThePlugInWithTheGateOpenTakesTheWindowDown)
{
    {
        TestHost host;
        loadTracks (host, 1, "dc:0.25");
        openGate ("prism");
        ASSERT_TRUE (waitForFrames (2));
        gate.detach(); // the host alone decides when the binary goes
    }                  // instances, formats and (for VST3) the module go here, The Gate still open
    EXPECT_TRUE (pumpUntil ([&] { return x.findTitled (kGatePluginWindowTitle) == 0; }))
        << "waited " << kLoadedWaitMs << " ms: a window of an unloaded plug-in is still on the server";
}

INSTANTIATE_TEST_SUITE_P (Built, GatePlugin, ::testing::Values (TestHost::Format::vst3, TestHost::Format::lv2),
                          [] (const auto& info) { return std::string (formatName (info.param)); });
} // namespace
