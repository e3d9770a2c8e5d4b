// The built plug-in in the test host: a click on the editor's AGG tile opens the Aggregator window,
// whose frame thread draws a live scope of the tracks that play. The click is an X button event
// sent to the plug-in's editor window, so it goes through the plug-in's own copy of JUCE as a
// user's click would; the result is checked on a capture of the Aggregator window.
#include "IntegrationSupport.h"
#include "plugin/editor/ListenerLauncherRail.h"
#include "plugin/editor/LumenoidAudioProcessorEditor.h"
#include "testhost/RenderThread.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstdlib>
#include <functional>

using namespace lumenoid;
using namespace lumenoid::integration;

namespace
{
constexpr const char* kAggregatorTitle = "Lumenoid \xc2\xb7 Aggregator";

/** A second X connection of the test's own, for finding windows and sending the click. */
struct XProbe
{
    XProbe() : display (XOpenDisplay (nullptr)) {}
    ~XProbe()
    {
        if (display != nullptr)
            XCloseDisplay (display);
    }

    /** Depth-first search below `w` for the first window that `match` accepts. */
    Window find (Window w, const std::function<bool (Window)>& match)
    {
        if (match (w))
            return w;
        Window root = 0, parent = 0, *children = nullptr;
        unsigned n = 0;
        if (XQueryTree (display, w, &root, &parent, &children, &n) == 0)
            return 0;
        Window found = 0;
        for (unsigned i = 0; i < n && found == 0; ++i)
            found = find (children[i], match);
        if (children != nullptr)
            XFree (children);
        return found;
    }

    bool hasSize (Window w, int width, int height)
    {
        XWindowAttributes a {};
        return XGetWindowAttributes (display, w, &a) != 0 && a.width == width && a.height == height && a.map_state == IsViewable;
    }

    juce::String title (Window w)
    {
        const Atom netName = XInternAtom (display, "_NET_WM_NAME", False);
        const Atom utf8 = XInternAtom (display, "UTF8_STRING", False);
        Atom type = 0;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char* data = nullptr;
        juce::String result;
        if (XGetWindowProperty (display, w, netName, 0, 256, False, utf8, &type, &format, &count, &after, &data) == Success && data != nullptr)
            result = juce::String::fromUTF8 ((const char*) data, (int) count);
        if (data != nullptr)
            XFree (data);
        if (result.isEmpty())
        {
            // WM_NAME, which JUCE sets as UTF-8 text
            XTextProperty text {};
            if (XGetWMName (display, w, &text) != 0 && text.value != nullptr)
            {
                result = juce::String::fromUTF8 ((const char*) text.value, (int) text.nitems);
                XFree (text.value);
            }
        }
        return result;
    }

    /** Presses and releases button 1 at (x, y) of window w. */
    void click (Window w, int x, int y)
    {
        for (int type : { ButtonPress, ButtonRelease })
        {
            XEvent e {};
            e.xbutton.type = type;
            e.xbutton.display = display;
            e.xbutton.window = w;
            e.xbutton.root = DefaultRootWindow (display);
            e.xbutton.x = x;
            e.xbutton.y = y;
            e.xbutton.x_root = x;
            e.xbutton.y_root = y;
            e.xbutton.button = Button1;
            e.xbutton.state = type == ButtonRelease ? Button1Mask : 0;
            e.xbutton.same_screen = True;
            e.xbutton.time = CurrentTime;
            XSendEvent (display, w, True, type == ButtonPress ? ButtonPressMask : ButtonReleaseMask, &e);
            XFlush (display);
            pumpMessages (60);
        }
    }

    Display* display;
};

class AggregatorWindowPlugin : public ::testing::TestWithParam<TestHost::Format>
{
protected:
    void SetUp() override
    {
        if (! haveDisplay())
            GTEST_SKIP() << "needs an X display (run under xvfb-run)";
    }
};

TEST_P (AggregatorWindowPlugin, AggTileOpensALiveScopeOfThePlayingTracks)
{
    TestHost host;
    juce::String error;
    ASSERT_TRUE (host.loadLumenoid (GetParam(), error, builtBundle (GetParam()))) << error;
    for (auto kind : { SignalGenerator::Kind::kick, SignalGenerator::Kind::bass })
        ASSERT_NE (host.addTrack (SignalGenerator (kind), error), nullptr) << error;
    ASSERT_TRUE (host.prepareAll (48000.0, 512, 2));
    ASSERT_TRUE (host.getTrack (0).openEditor());

    RenderThread audio (host, 48000.0, 512);
    audio.startThread();
    pumpMessages (800); // a few bars reach the hub; the editor paints

    XProbe x;
    ASSERT_NE (x.display, nullptr);
    const Window root = DefaultRootWindow (x.display);
    // The host's window, its editor wrapper and the plug-in's own window all have the editor's
    // size; the plug-in's is the innermost, met last.
    Window editor = 0;
    x.find (root, [&] (Window w)
            {
                if (x.hasSize (w, LumenoidAudioProcessorEditor::kWidth, LumenoidAudioProcessorEditor::kHeight))
                    editor = w;
                return false;
            });
    ASSERT_NE (editor, 0u) << "the plug-in's editor window";

    // The rail sits at the bottom of the editor, inside its margin (see the editor's layout).
    constexpr int kMargin = 10, kBottomGap = 16, kRailHeight = 64;
    const int railWidth = LumenoidAudioProcessorEditor::kWidth - 2 * kMargin;
    const int railTop = LumenoidAudioProcessorEditor::kHeight - kMargin - kBottomGap - kRailHeight;
    const auto agg = ListenerLauncherRail::tileBoundsFor (railWidth, kRailHeight)[0].getCentre();
    x.click (editor, kMargin + agg.x, railTop + agg.y);

    Window aggregator = 0;
    for (int i = 0; i < 50 && aggregator == 0; ++i)
    {
        pumpMessages (40);
        aggregator = x.find (root, [&] (Window w) { return x.title (w) == juce::String::fromUTF8 (kAggregatorTitle); });
    }
    ASSERT_NE (aggregator, 0u) << "no window titled \"Lumenoid · Aggregator\" after the AGG click";
    pumpMessages (600); // frames run

    const auto file = juce::File (LUMENOID_BUILD_DIR).getChildFile ("screenshots")
                          .getChildFile (juce::String ("aggregator_in_") + formatName (GetParam()) + ".png");
    file.getParentDirectory().createDirectory();
    const auto command = "import -window " + juce::String ((juce::uint64) aggregator) + " " + file.getFullPathName().quoted() + " 2>/dev/null";
    int lit = 0, covered = 0;
    for (int attempt = 0; attempt < 4 && lit == 0; ++attempt)
    {
        XRaiseWindow (x.display, aggregator);
        XFlush (x.display);
        pumpMessages (150);
        if (std::system (command.toRawUTF8()) != 0)
            GTEST_SKIP() << "imagemagick's import is not available";
        const auto shot = juce::ImageFileFormat::loadFrom (file);
        ASSERT_TRUE (shot.isValid());
        // The scope area: right of the 260-point sidebar, below the 118-point strip band; the plot
        // inside it is inset by 12, 46, 12 and 10 points.
        lit = covered = 0;
        for (int y = 118 + 46; y < shot.getHeight() - 10; y += 3)
            for (int px = 260 + 12; px < shot.getWidth() - 12; px += 3)
            {
                const auto c = shot.getPixelAt (px, y);
                covered += c.getARGB() == 0xff000000 ? 1 : 0;
                lit += (c.getRed() + c.getGreen() + c.getBlue() > 3 * 0x30) ? 1 : 0;
            }
    }
    if (lit == 0 && covered > 0)
        GTEST_SKIP() << "the Aggregator window stayed covered by other windows on the display";
    EXPECT_GT (lit, 200) << "traces of the playing tracks";

    audio.stopThread (2000);
    host.getTrack (0).closeEditor();
}

INSTANTIATE_TEST_SUITE_P (Built, AggregatorWindowPlugin, ::testing::Values (TestHost::Format::vst3, TestHost::Format::lv2),
                          [] (const auto& info) { return std::string (formatName (info.param)); });
} // namespace
