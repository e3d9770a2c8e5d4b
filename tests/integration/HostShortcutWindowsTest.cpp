// The five windows opened from the keyboard in real hosts, as a user opens them: a click into the
// plug-in's editor and Alt+O, Alt+S, Alt+C, Alt+V, Alt+G typed with xdotool (XTEST). Each window
// must come on screen and draw (its picture changes) within 10 s of the key, five times in a row;
// the same key closes it again. The hosts: the test host program with the VST3 (a strict host:
// an X error reaching its handler fails its run) and jalv.gtk3 with the LV2 on a private JACK
// server (dummy backend, real-time), which must report no xrun while the windows come and go.
#include "ChildProcess.h"
#include "IntegrationSupport.h"
#include "plugin/editor/LumenoidAudioProcessorEditor.h"

#include "XProbe.h" // after JUCE: Xlib's macros

#include <jack/jack.h>

#include <atomic>
#include <cmath>
#include <cstdint>
#include <map>
#include <optional>

using namespace lumenoid;
using namespace lumenoid::integration;

namespace
{
using Clock = std::chrono::steady_clock;

constexpr int kRounds = 5;
constexpr int kOpenAndDrawLimitMs = 10000; // what a user may wait for a window: the requirement
constexpr int kCloseLimitMs = 30000;       // generous: a window's fade and teardown on a loaded machine
constexpr int kHostStartLimitMs = 90000;   // a host loading the plug-in under AddressSanitizer and load
constexpr int kChangedPixels = 64;         // a picture that changed between two looks at it

struct ShortcutWindow
{
    const char* key; // for xdotool
    const char* title;
};

const ShortcutWindow kWindows[] = {
    { "alt+o", "Lumenoid \xc2\xb7 Aggregator" },
    { "alt+s", "Lumenoid \xc2\xb7 Spectrum" },
    { "alt+c", "Lumenoid \xc2\xb7 Cube" },
    { "alt+v", "Lumenoid \xc2\xb7 VECT" },
    { "alt+g", "Lumenoid \xc2\xb7 The Gate" },
};

bool waitUntil (int limitMs, const std::function<bool()>& condition)
{
    const auto end = Clock::now() + std::chrono::milliseconds (limitMs);
    for (;;)
    {
        if (condition())
            return true;
        if (Clock::now() >= end)
            return false;
        std::this_thread::sleep_for (std::chrono::milliseconds (20));
    }
}

int msSince (Clock::time_point start)
{
    return (int) std::chrono::duration_cast<std::chrono::milliseconds> (Clock::now() - start).count();
}

juce::File logFile (const juce::String& name)
{
    auto dir = juce::File (LUMENOID_BUILD_DIR).getChildFile ("screenshots");
    dir.createDirectory();
    return dir.getChildFile (name + "_" + juce::String ((int) getpid()) + ".log");
}

/** Runs xdotool with `args` to its end (bounded); false when it failed. */
bool xdotool (const std::vector<std::string>& args)
{
    std::vector<std::string> all { "/usr/bin/xdotool" };
    all.insert (all.end(), args.begin(), args.end());
    ChildProcess tool (all, {}, logFile ("xdotool"));
    return tool.wait (30000) == 0;
}

/** Looks at a host's windows on the test's own X connection. */
class WindowWatch
{
public:
    WindowWatch()
    {
        // Reading a window that went between two requests is this test's race, not the host's
        // error: only that code, only on this connection.
        if (x.display != nullptr)
            XESetWireToError (x.display, BadMatch, [] (Display*, XErrorEvent*, xError*) -> Bool { return False; });
    }

    bool isOpen() const { return x.display != nullptr; }

    Window waitForEditor (const std::function<bool()>& hostRuns)
    {
        Window editor = 0;
        waitUntil (kHostStartLimitMs, [&] {
            editor = x.findInnermostOfSize (LumenoidAudioProcessorEditor::kWidth, LumenoidAudioProcessorEditor::kHeight);
            return editor != 0 || ! hostRuns();
        });
        return editor;
    }

    /** The top-level window holding `w` (a child of the root). */
    Window topLevelOf (Window w)
    {
        for (;;)
        {
            Window rootWindow = 0, parent = 0, *children = nullptr;
            unsigned n = 0;
            if (XQueryTree (x.display, w, &rootWindow, &parent, &children, &n) == 0)
                return w;
            if (children != nullptr)
                XFree (children);
            if (parent == 0 || parent == rootWindow)
                return w;
            w = parent;
        }
    }

    /** The window titled `title` when it is on screen, else 0. */
    Window shown (const juce::String& title)
    {
        const auto w = x.findTitled (title);
        return w != 0 && x.isViewable (w) ? w : 0;
    }

    /** Where the window draws: its largest viewable child window (a GPU view's surface), else
        the middle of the window itself. */
    std::pair<Window, juce::Rectangle<int>> drawingArea (Window w)
    {
        Window best = 0;
        long bestArea = 0;
        juce::Rectangle<int> bestBounds;
        x.find (w, [&] (Window c) {
            XWindowAttributes a {};
            if (c != w && XGetWindowAttributes (x.display, c, &a) != 0 && a.map_state == IsViewable && (long) a.width * a.height > bestArea)
            {
                best = c;
                bestArea = (long) a.width * a.height;
                bestBounds = { 0, 0, a.width, a.height };
            }
            return false;
        });
        if (best != 0 && bestArea >= 100 * 100)
            return { best, bestBounds };
        XWindowAttributes a {};
        XGetWindowAttributes (x.display, w, &a);
        return { w, juce::Rectangle<int> (a.width, a.height).reduced (a.width / 4, a.height / 4) };
    }

    /** The area's pixels, empty when the window cannot be read now. */
    std::vector<std::uint32_t> grab (Window w, juce::Rectangle<int> area)
    {
        if (area.isEmpty() || ! x.isViewable (w))
            return {};
        XImage* image = XGetImage (x.display, w, area.getX(), area.getY(), (unsigned) area.getWidth(), (unsigned) area.getHeight(), AllPlanes, ZPixmap);
        if (image == nullptr)
            return {};
        std::vector<std::uint32_t> pixels;
        pixels.reserve ((size_t) area.getWidth() * (size_t) area.getHeight());
        for (int row = 0; row < area.getHeight(); ++row)
            for (int col = 0; col < area.getWidth(); ++col)
                pixels.push_back ((std::uint32_t) XGetPixel (image, col, row) & 0xffffffu);
        XDestroyImage (image);
        return pixels;
    }

    /** Raises the editor's top-level window (a layer window may cover it) and clicks into the
        editor's margin, as a user does before typing a shortcut. */
    bool focusEditor (Window editor)
    {
        const auto top = topLevelOf (editor);
        XRaiseWindow (x.display, top);
        XSync (x.display, False);
        if (! xdotool ({ "mousemove", "--window", std::to_string (editor), "6", "6", "click", "1" }))
            return false;
        // The click gives the host's window the keyboard; a key typed before the X server has
        // moved the focus there goes to whichever window had it. (Where a host keeps the focus
        // elsewhere the key is typed all the same, and the open it asks for is what is checked.)
        waitUntil (5000, [&] {
            Window focus = 0;
            int revert = 0;
            XGetInputFocus (x.display, &focus, &revert);
            return focus != 0 && focus != PointerRoot && topLevelOf (focus) == top;
        });
        return true;
    }

    XProbe x;
};

/** Opens and closes each window with its shortcut, kRounds times in a row, in the host whose
    editor is `editor`; fails the test for every open that did not show a drawing window within
    the limit, and goes on to the next window then. */
void openEachWindowFromTheKeyboard (WindowWatch& watch, Window editor, const std::function<bool()>& hostRuns, const juce::String& host,
                                    const std::function<juce::String()>& hostStatus = {})
{
    bool firstKey = true;
    for (const auto& window : kWindows)
    {
        const auto title = juce::String::fromUTF8 (window.title);
        for (int round = 1; round <= kRounds && hostRuns(); ++round)
        {
            SCOPED_TRACE ((host + ": " + title + " (" + window.key + "), round " + juce::String (round)).toStdString());
            ASSERT_EQ (watch.shown (title), 0u) << "the window is closed before its key";
            ASSERT_TRUE (watch.focusEditor (editor)) << "xdotool clicked into the editor";
            auto pressed = Clock::now();
            ASSERT_TRUE (xdotool ({ "key", "--clearmodifiers", window.key })) << "xdotool typed the key";

            Window shown = 0;
            bool opened = waitUntil (kOpenAndDrawLimitMs, [&] { return (shown = watch.shown (title)) != 0 || ! hostRuns(); }) && shown != 0;
            if (! opened && firstKey && hostRuns())
            {
                // The run's very first key can reach an embedded editor before the host has handed
                // it the keyboard (jalv.gtk3 passes focus into its plug-in socket a step later):
                // typed again, once, and said; every later key counts at once.
                std::printf ("%s: the first key (%s) opened nothing: clicked and typed again\n", host.toRawUTF8(), window.key);
                ASSERT_TRUE (watch.focusEditor (editor));
                pressed = Clock::now();
                ASSERT_TRUE (xdotool ({ "key", "--clearmodifiers", window.key }));
                opened = waitUntil (kOpenAndDrawLimitMs, [&] { return (shown = watch.shown (title)) != 0 || ! hostRuns(); }) && shown != 0;
            }
            firstKey = false;
            EXPECT_TRUE (opened) << "waited " << kOpenAndDrawLimitMs << " ms for the window to come on screen after the key";
            if (! opened)
                break;
            const int openedMs = msSince (pressed);

            // Draws: its picture changes while the music plays (every window animates with audio).
            const auto drawing = watch.drawingArea (shown);
            const auto surface = drawing.first;
            const auto area = drawing.second;
            auto first = watch.grab (surface, area);
            int changed = 0;
            const bool draws = waitUntil (juce::jmax (0, kOpenAndDrawLimitMs - msSince (pressed)), [&] {
                auto now = watch.grab (surface, area);
                if (first.empty() || now.size() != first.size())
                {
                    first = std::move (now);
                    return false;
                }
                changed = 0;
                for (size_t i = 0; i < now.size(); ++i)
                    changed += now[i] != first[i] ? 1 : 0;
                return changed >= kChangedPixels;
            });
            EXPECT_TRUE (draws) << "the window came on screen after " << openedMs << " ms; waited until " << kOpenAndDrawLimitMs
                                << " ms after the key for its picture to change (" << changed << " pixels changed)";
            std::printf ("%s: %s round %d: on screen after %d ms, drawing after %d ms%s\n", host.toRawUTF8(), window.key, round, openedMs,
                         msSince (pressed), hostStatus ? hostStatus().toRawUTF8() : "");
            std::fflush (stdout);

            ASSERT_TRUE (watch.focusEditor (editor)) << "xdotool clicked into the editor";
            ASSERT_TRUE (xdotool ({ "key", "--clearmodifiers", window.key })) << "xdotool typed the key";
            ASSERT_TRUE (waitUntil (kCloseLimitMs, [&] { return watch.shown (title) == 0; }))
                << "waited " << kCloseLimitMs << " ms for the window to close after its key again";
            if (! draws)
                break;
        }
    }
}

//==============================================================================
TEST (HostShortcutWindows, EachWindowOpensAndDrawsFiveTimesInTheTestHostWithTheVst3)
{
    ASSERT_TRUE (haveDisplay()) << "needs an X display (ctest runs this test on its own Xvfb)";
    const auto log = logFile ("shortcut_windows_vst3");
    ChildProcess host ({ LUMENOID_TESTHOST_PATH, "demo", "--plugin", LUMENOID_VST3_PATH, "--seconds", "1800" }, {}, log);
    ASSERT_GT (host.pid, 0);
    auto hostRuns = [&] { return host.poll() < 0; };

    WindowWatch watch;
    ASSERT_TRUE (watch.isOpen());
    const auto editor = watch.waitForEditor (hostRuns);
    ASSERT_NE (editor, 0u) << "waited " << kHostStartLimitMs << " ms for the plug-in's editor in the test host; its output:\n"
                           << log.loadFileAsString();

    openEachWindowFromTheKeyboard (watch, editor, hostRuns, "VST3 in the test host");

    ASSERT_TRUE (hostRuns()) << "the test host ended during the run (status " << host.poll() << "):\n"
                             << log.loadFileAsString();
    // The editor window's close button ends the demo, which then prints its tracks.
    lumenoid::testing::XTestDisplay().sendDeleteWindow (watch.topLevelOf (editor));
    EXPECT_EQ (host.wait (60000), 0) << "waited 60 s for the test host to end after its editor closed; status 3 means an X error "
                                        "reached its handler. Output:\n"
                                     << log.loadFileAsString();
}

//==============================================================================
/** A JACK client of the test's own: plays noise into the plug-in so that its windows have music
    to draw, or a 750 Hz tone at half scale whose right channel leads by `rightPhase` radians, and
    counts the xruns the server reports. */
class NoisePlayer
{
public:
    explicit NoisePlayer (const std::string& server, std::optional<double> rightPhase = std::nullopt) : tonePhase (rightPhase)
    {
        jack_status_t status {};
        client = jack_client_open ("shortcut_player", (jack_options_t) (JackNoStartServer | JackServerName), &status, server.c_str());
        if (client == nullptr)
            return;
        for (int ch = 0; ch < 2; ++ch)
            ports[ch] = jack_port_register (client, ch == 0 ? "out_1" : "out_2", JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput, 0);
        jack_set_process_callback (client, process, this);
        jack_set_xrun_callback (client, xrun, this);
        if (ports[0] == nullptr || ports[1] == nullptr || jack_activate (client) != 0)
        {
            jack_client_close (client);
            client = nullptr;
            return;
        }
        jack_transport_start (client); // the host plays: the Aggregator follows a running transport
    }

    ~NoisePlayer()
    {
        if (client != nullptr)
        {
            jack_deactivate (client);
            jack_client_close (client);
        }
    }

    bool isOpen() const { return client != nullptr; }
    /** Connects the outputs to the plug-in's inputs; false until they are (the plug-in's client
        takes connections once it is active). */
    bool connect (const std::string& plugin)
    {
        bool all = true;
        for (int ch = 0; ch < 2; ++ch)
        {
            const auto input = plugin + ":audio_in_" + std::to_string (ch + 1);
            if (jack_port_connected_to (ports[ch], input.c_str()) == 0)
                jack_connect (client, jack_port_name (ports[ch]), input.c_str());
            all = all && jack_port_connected_to (ports[ch], input.c_str()) != 0;
        }
        return all;
    }
    bool hasPort (const std::string& name) const { return jack_port_by_name (client, name.c_str()) != nullptr; }

    std::atomic<int> xruns { 0 };
    std::atomic<std::int64_t> cycles { 0 };

private:
    static int process (jack_nframes_t n, void* self)
    {
        auto& p = *static_cast<NoisePlayer*> (self);
        for (int ch = 0; ch < 2; ++ch)
        {
            auto* out = static_cast<float*> (jack_port_get_buffer (p.ports[ch], n));
            for (jack_nframes_t i = 0; i < n; ++i)
            {
                if (p.tonePhase)
                {
                    const double t = (double) (p.played + i) / 48000.0;
                    out[i] = (float) (0.5 * std::sin (2.0 * M_PI * 750.0 * t + (ch == 1 ? *p.tonePhase : 0.0)));
                    continue;
                }
                p.seed = p.seed * 1664525u + 1013904223u;
                out[i] = ((float) (p.seed >> 8) / (float) (1u << 24) * 2.0f - 1.0f) * 0.3f;
            }
        }
        p.played += n;
        p.cycles.fetch_add (1, std::memory_order_relaxed);
        return 0;
    }

    static int xrun (void* self)
    {
        static_cast<NoisePlayer*> (self)->xruns.fetch_add (1);
        return 0;
    }

    jack_client_t* client = nullptr;
    jack_port_t* ports[2] {};
    std::uint32_t seed = 12345u;
    std::optional<double> tonePhase;
    std::int64_t played = 0;
};

#if ! (defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__))
// (jalv cannot load a plug-in built with a sanitizer: these tests are in the plain build only.)

/** jalv.gtk3 with the built LV2 on a private JACK server (dummy backend, real-time, as a
    musician's JACK runs: an xrun then means the host's audio thread was held up), fed by the
    test's own player, with the plug-in's editor on screen. */
class JalvSession
{
public:
    /** Starts the server, the player and jalv as client `fx`, connects them and waits for the
        editor; fails the test (fatally) when any of them does not come up. */
    void start (const std::string& name, const std::string& fxName, std::optional<double> toneRightPhase = std::nullopt)
    {
        fx = fxName;
        const auto server = "lumenoid-" + name + "-" + std::to_string (getpid());
        jackLog = logFile (name + "_jackd");
        jackd = std::make_unique<ChildProcess> (
            std::vector<std::string> { "/usr/bin/jackd", "-n", server, "--realtime", "-d", "dummy", "-r", "48000", "-p", "512" },
            std::map<std::string, std::string> { { "JACK_NO_AUDIO_RESERVATION", "1" } }, jackLog);
        ASSERT_GT (jackd->pid, 0);
        jack_set_error_function ([] (const char*) {}); // each try before the server is up says so
        ASSERT_TRUE (waitUntil (60000, [&] {
                         std::this_thread::sleep_for (std::chrono::milliseconds (200));
                         player = std::make_unique<NoisePlayer> (server, toneRightPhase);
                         return player->isOpen() || jackd->poll() >= 0;
                     })
                     && player->isOpen())
            << "waited 60 s for the JACK server; it said:\n"
            << jackLog.loadFileAsString();

        const auto bundles = juce::File (LUMENOID_LV2_PATH).getParentDirectory().getFullPathName().toStdString();
        jalvLog = logFile (name + "_jalv");
        jalv = std::make_unique<ChildProcess> (
            std::vector<std::string> { "/usr/bin/jalv.gtk3", "-n", fx, "https://lumenoid.audio/plugins/lumenoid" },
            std::map<std::string, std::string> {
                { "JACK_DEFAULT_SERVER", server }, { "JACK_NO_START_SERVER", "1" }, { "LV2_PATH", bundles + ":/usr/lib/lv2" } },
            jalvLog);
        ASSERT_GT (jalv->pid, 0);
        ASSERT_TRUE (waitUntil (kHostStartLimitMs, [&] { return player->hasPort (fx + ":audio_in_2") || ! hostRuns(); }) && hostRuns())
            << "waited " << kHostStartLimitMs << " ms for jalv's ports; it said:\n"
            << jalvLog.loadFileAsString();
        ASSERT_TRUE (waitUntil (30000, [&] { return player->connect (fx) || ! hostRuns(); }) && hostRuns())
            << "waited 30 s to connect the player to jalv's inputs; jalv said:\n"
            << jalvLog.loadFileAsString();

        ASSERT_TRUE (watch.isOpen());
        editor = watch.waitForEditor ([this] { return hostRuns(); });
        ASSERT_NE (editor, 0u) << "waited " << kHostStartLimitMs << " ms for the plug-in's editor in jalv.gtk3; it said:\n"
                               << jalvLog.loadFileAsString();
    }

    bool hostRuns() { return jalv != nullptr && jalv->poll() < 0; }

    /** Ends the player, jalv and the server, in that order, and checks that each went. */
    void stop()
    {
        EXPECT_TRUE (hostRuns()) << "jalv ended during the run (status " << (jalv != nullptr ? jalv->poll() : -1) << "):\n"
                                 << jalvLog.loadFileAsString();
        player.reset();
        if (jalv != nullptr)
        {
            EXPECT_GE (jalv->terminate (30000), 0) << "jalv ends when asked";
        }
        if (jackd != nullptr)
        {
            EXPECT_GE (jackd->terminate (30000), 0) << "jackd ends when asked";
        }
    }

    std::string fx;
    juce::File jackLog, jalvLog;
    // Destroyed in reverse: the player, then jalv, then the server.
    std::unique_ptr<ChildProcess> jackd, jalv;
    std::unique_ptr<NoisePlayer> player;
    WindowWatch watch;
    Window editor = 0;
};

TEST (HostShortcutWindows, EachWindowOpensAndDrawsFiveTimesInJalvWithTheLv2AndJackKeepsRealTime)
{
    ASSERT_TRUE (haveDisplay()) << "needs an X display (ctest runs this test on its own Xvfb)";
    JalvSession session;
    ASSERT_NO_FATAL_FAILURE (session.start ("shortcut_windows", "lumenoid_shortcuts"));
    auto& player = session.player;

    const int xrunsBefore = player->xruns.load();
    const auto cyclesBefore = player->cycles.load();
    const auto start = Clock::now();
    openEachWindowFromTheKeyboard (
        session.watch, session.editor, [&] { return session.hostRuns(); }, "LV2 in jalv.gtk3",
        [&] { return ", " + juce::String (player->xruns.load() - xrunsBefore) + " xruns so far"; });
    const auto seconds = msSince (start) / 1000.0;

    const auto cycles = player->cycles.load() - cyclesBefore;
    EXPECT_GT ((double) cycles, seconds * 48000.0 / 512.0 * 0.5) << "JACK ran " << cycles << " cycles in " << seconds << " s";
    EXPECT_EQ (player->xruns.load() - xrunsBefore, 0) << "JACK reported xruns while the windows opened and closed; jackd said:\n"
                                                      << session.jackLog.loadFileAsString();
    std::printf ("jalv: %lld JACK cycles in %.1f s, %d xruns\n", (long long) cycles, seconds, player->xruns.load() - xrunsBefore);
    session.stop();
}

//==============================================================================
// The Vectorscope's readout at its default size (560 x 640): the value's and the badge's rows,
// 18 px each, across the meter's width.
constexpr int kVectReadoutRows[] = { 552, 600 };
constexpr int kVectReadoutLeft = 26, kVectReadoutRight = 534;

// Text over the dark readout: amber 0xffffb547 keeps green near 0.7 of red, red 0xffff5a55 near 0.35.
bool isVectAmberText (std::uint32_t rgb)
{
    const int r = (int) (rgb >> 16) & 0xff, g = (int) (rgb >> 8) & 0xff, b = (int) rgb & 0xff;
    return r > 110 && g > r * 0.55f && b < g * 0.6f;
}
bool isVectRedText (std::uint32_t rgb)
{
    const int r = (int) (rgb >> 16) & 0xff, g = (int) (rgb >> 8) & 0xff;
    return r > 110 && g < r * 0.45f;
}

/** A 750 Hz tone whose right channel leads by just over 90 degrees correlates at about -0.003:
    jalv, where rounding noise once turned that into a red "-0.00" and the phase warning, must show
    it as the value displayed, "+0.00" in amber, in every look over two seconds. */
TEST (JalvVectorscope, AToneJustPast90DegreesReadsAmberWithoutThePhaseWarning)
{
    ASSERT_TRUE (haveDisplay()) << "needs an X display (ctest runs this test on its own Xvfb)";
    JalvSession session;
    ASSERT_NO_FATAL_FAILURE (session.start ("vectorscope_jalv", "lumenoid_vect", M_PI / 2.0 + 0.003));
    auto& watch = session.watch;

    const auto title = juce::String::fromUTF8 ("Lumenoid \xc2\xb7 VECT");
    Window shown = 0;
    for (int attempt = 0; attempt < 2 && shown == 0 && session.hostRuns(); ++attempt)
    {
        if (attempt > 0) // jalv.gtk3 can hand the keyboard into its plug-in socket a step after the click
            std::printf ("jalv: the first Alt+V opened nothing: clicked and typed again\n");
        ASSERT_TRUE (watch.focusEditor (session.editor)) << "xdotool clicked into the editor";
        ASSERT_TRUE (xdotool ({ "key", "--clearmodifiers", "alt+v" })) << "xdotool typed the key";
        waitUntil (kOpenAndDrawLimitMs, [&] { return (shown = watch.shown (title)) != 0 || ! session.hostRuns(); });
    }
    ASSERT_NE (shown, 0u) << "the Vectorscope did not come on screen after Alt+V";

    const auto readout = [&] {
        std::pair<int, int> amberAndRed { 0, 0 };
        for (const int top : kVectReadoutRows)
            for (const auto rgb : watch.grab (shown, { kVectReadoutLeft, top, kVectReadoutRight - kVectReadoutLeft, 18 }))
            {
                amberAndRed.first += isVectAmberText (rgb) ? 1 : 0;
                amberAndRed.second += isVectRedText (rgb) ? 1 : 0;
            }
        return amberAndRed;
    };
    std::pair<int, int> seen;
    ASSERT_TRUE (waitUntil (kLoadedWaitMs, [&] { return (seen = readout()).first > 40; }))
        << "waited " << kLoadedWaitMs << " ms for the amber readout; last " << seen.first << " amber and " << seen.second << " red pixels";
    int looks = 0, clean = 0;
    for (; looks < 10; ++looks)
    {
        std::this_thread::sleep_for (std::chrono::milliseconds (200));
        seen = readout();
        clean += seen.first > 40 && seen.second == 0 ? 1 : 0;
        std::printf ("jalv: Vectorscope look %d: %d amber and %d red readout pixels\n", looks, seen.first, seen.second);
    }
    EXPECT_EQ (clean, looks) << "the readout in amber and nothing red in every look";
    std::printf ("jalv: %d xruns\n", session.player->xruns.load());
    session.stop();
}
#endif
} // namespace
