// The built plug-in in the test host program on displays that cannot give the Aggregator its GPU
// window: one whose GL has no 3.2 core context (Mesa told to offer 3.1 only) and one without GLX
// at all, each a private X server of the test's own. The host is strict about X errors (any error that reaches its handler fails its run).
// A click on the AGG tile must leave the host running and reach no X error handler of the host;
// the window stays open saying it cannot draw, the next click closes it, and a later click tries again.
#include "ChildProcess.h"
#include "IntegrationSupport.h"
#include "plugin/editor/LumenoidAudioProcessorEditor.h"
#include "support/StrictXErrors.h"

#include "XProbe.h" // after JUCE: Xlib's macros

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <map>
#include <string>
#include <thread>
#include <vector>

using namespace lumenoid;
using namespace lumenoid::integration;

namespace
{
constexpr const char* kAggregatorTitle = "Lumenoid \xc2\xb7 Aggregator";
constexpr const char* kNoGpuLine = "Lumenoid: no GPU for this window";

/** A private X server, with or without the GLX extension: the host's windows and the pointer
    clicks stay apart from other tests running at the same time. Display numbers are tried from
    one derived from the process id; a number another server holds makes this one exit, and the
    next is tried. */
struct PrivateXvfb
{
    explicit PrivateXvfb (bool withGlx)
    {
        for (int attempt = 0; attempt < 20 && name.empty(); ++attempt)
        {
            const int number = 200 + (getpid() + attempt * 7) % 700;
            const auto candidate = ":" + std::to_string (number);
            if (access (("/tmp/.X" + std::to_string (number) + "-lock").c_str(), F_OK) == 0)
                continue; // another server has it (or had it)
            pid = fork();
            if (pid == 0)
            {
                const int devNull = ::open ("/dev/null", O_WRONLY);
                dup2 (devNull, 2);
                if (withGlx)
                    execlp ("Xvfb", "Xvfb", candidate.c_str(), "-screen", "0", "1280x1024x24", "-nolisten", "tcp", (char*) nullptr);
                else
                    execlp ("Xvfb", "Xvfb", candidate.c_str(), "-screen", "0", "1280x1024x24", "-extension", "GLX", "-nolisten", "tcp",
                            (char*) nullptr);
                _exit (127);
            }
            for (int i = 0; i < 150; ++i) // up to 3 s for the server to take connections
            {
                if (waitpid (pid, nullptr, WNOHANG) == pid)
                {
                    pid = -1; // that number was taken
                    break;
                }
                if (auto* d = XOpenDisplay (candidate.c_str()))
                {
                    if (waitpid (pid, nullptr, WNOHANG) == pid)
                    {
                        XCloseDisplay (d);
                        pid = -1; // the server that answered is not ours
                        break;
                    }
                    held = d; // kept open: the server resets whenever its last client leaves
                    name = candidate;
                    break;
                }
                std::this_thread::sleep_for (std::chrono::milliseconds (20));
            }
            if (name.empty() && pid > 0)
            {
                kill (pid, SIGTERM);
                waitpid (pid, nullptr, 0);
                pid = -1;
            }
        }
    }

    ~PrivateXvfb()
    {
        if (held != nullptr)
            XCloseDisplay (held);
        if (pid > 0)
        {
            kill (pid, SIGTERM);
            waitpid (pid, nullptr, 0);
        }
    }

    pid_t pid = -1;
    Display* held = nullptr;
    std::string name; // "" when it did not start
};

int countOf (const juce::String& text, const char* line)
{
    int n = 0;
    for (int at = text.indexOf (line); at >= 0; at = text.indexOf (at + 1, line))
        ++n;
    return n;
}

enum class NoGpu
{
    glNewerThan31Refused,
    noGlxOnTheServer
};

struct Case
{
    TestHost::Format format;
    NoGpu kind;
};

class AggregatorNoGpu : public ::testing::TestWithParam<Case>
{
protected:
    void SetUp() override
    {
        if (! haveDisplay())
            FAIL() << "needs an X display (run under xvfb-run)";
    }
};

TEST_P (AggregatorNoGpu, HostSurvivesTheWindowSaysItCannotDrawAndTheNextClickClosesIt)
{
    const auto [format, kind] = GetParam();

    PrivateXvfb server (kind != NoGpu::noGlxOnTheServer);
    ASSERT_FALSE (server.name.empty()) << "Xvfb did not start";
    const auto display = server.name;
    ASSERT_TRUE (lumenoid::testing::provideDesktopAtoms (display.c_str()));
    std::map<std::string, std::string> env { { "DISPLAY", display } };
    if (kind == NoGpu::glNewerThan31Refused)
        env["MESA_GL_VERSION_OVERRIDE"] = "3.1";

    const auto log = juce::File (LUMENOID_BUILD_DIR).getChildFile ("screenshots").getChildFile (juce::String ("no_gpu_") + formatName (format) + (kind == NoGpu::noGlxOnTheServer ? "_noglx" : "_gl31") + ".log");
    log.getParentDirectory().createDirectory();
    ChildProcess host ({ LUMENOID_TESTHOST_PATH, "demo", "--format", format == TestHost::Format::vst3 ? "vst3" : "lv2", "--seconds", "30" },
                       env, log);
    ASSERT_GT (host.pid, 0);

    XProbe x (display.c_str());
    ASSERT_NE (x.display, nullptr);
    Window editor = 0;
    for (int i = 0; i < 400 && editor == 0 && host.poll() < 0; ++i)
    {
        std::this_thread::sleep_for (std::chrono::milliseconds (25));
        editor = x.findInnermostOfSize (LumenoidAudioProcessorEditor::kWidth, LumenoidAudioProcessorEditor::kHeight);
    }
    ASSERT_NE (editor, 0u) << "the plug-in's editor in the test host; its output:\n"
                           << log.loadFileAsString();
    std::this_thread::sleep_for (std::chrono::milliseconds (300)); // the editor has painted and takes clicks

    // The host's top-level window: raised before each click, so the failed Aggregator window
    // (which stays open) never takes a click meant for the AGG tile. There is no window manager.
    Window hostTop = editor;
    for (;;)
    {
        Window rootOut = 0, parent = 0, *children = nullptr;
        unsigned count = 0;
        if (! XQueryTree (x.display, hostTop, &rootOut, &parent, &children, &count))
            break;
        if (children != nullptr)
            XFree (children);
        if (parent == 0 || parent == rootOut)
            break;
        hostTop = parent;
    }

    // Real pointer clicks (XTEST). One can be lost while the editor settles: a click is made
    // again only when the state it should have reached has not come within a generous limit.
    const auto agg = aggTileCentreInEditor();
    auto pause = [] { std::this_thread::sleep_for (std::chrono::milliseconds (60)); };
    const auto title = juce::String::fromUTF8 (kAggregatorTitle);
    auto clickTile = [&] {
        XRaiseWindow (x.display, hostTop);
        XSync (x.display, False);
        return x.pointerClick (editor, agg.x, agg.y, pause);
    };
    auto waitFor = [&] (const std::function<bool()>& reached, int limitMs) {
        for (int waited = 0; waited < limitMs && host.poll() < 0; waited += 25)
        {
            if (reached())
                return true;
            std::this_thread::sleep_for (std::chrono::milliseconds (25));
        }
        return reached();
    };
    auto failedWindow = [&] {
        const auto w = x.findTitled (title);
        return w != 0 && x.isViewable (w) ? w : Window (0);
    };
    int clicks = 0;
    for (int attempt = 1; attempt <= 2; ++attempt)
    {
        // A click opens the window; it cannot get its GL context, says so once on standard error
        // naming itself, and stays open on screen (its body says why).
        bool tried = false;
        for (int tries = 0; tries < 5 && ! tried && host.poll() < 0; ++tries)
        {
            ASSERT_TRUE (clickTile()) << "XTEST";
            ++clicks;
            tried = waitFor ([&] { return countOf (log.loadFileAsString(), kNoGpuLine) >= attempt; }, 15000);
        }
        ASSERT_TRUE (tried) << "toggle " << attempt << " tried to open the window and said it has no GPU (waited 15 s a click):\n"
                            << log.loadFileAsString();
        EXPECT_EQ (countOf (log.loadFileAsString(), (juce::String (kNoGpuLine) + " (" + title + ")").toRawUTF8()), attempt)
            << "the line names the window:\n"
            << log.loadFileAsString();
        ASSERT_TRUE (waitFor ([&] { return failedWindow() != 0; }, 20000))
            << "the Aggregator window is on screen after toggle " << attempt << " (waited 20 s)";
        std::this_thread::sleep_for (std::chrono::milliseconds (500)); // nothing takes it down on its own
        EXPECT_NE (failedWindow(), 0u) << "the failed Aggregator window stays open after toggle " << attempt;
        EXPECT_LT (host.poll(), 0) << "the host is still running after toggle " << attempt;

        // The next click closes the failed window, without trying again.
        bool closed = false;
        for (int tries = 0; tries < 5 && ! closed && host.poll() < 0; ++tries)
        {
            ASSERT_TRUE (clickTile()) << "XTEST";
            ++clicks;
            closed = waitFor ([&] { return x.findTitled (title) == 0; }, 15000);
        }
        EXPECT_TRUE (closed) << "the click after toggle " << attempt << " closed the failed window, leaving none (waited 15 s a click)";
        EXPECT_EQ (countOf (log.loadFileAsString(), kNoGpuLine), attempt) << "closing the failed window does not try again:\n"
                                                                          << log.loadFileAsString();
        EXPECT_LT (host.poll(), 0) << "the host is still running after closing the window of toggle " << attempt;
    }
    EXPECT_LE (countOf (log.loadFileAsString(), kNoGpuLine), clicks) << "one try per click, no more";

    EXPECT_EQ (host.wait (60000), 0) << "the host ends normally; exit status 3 means an X error reached its handler. Output:\n"
                                     << log.loadFileAsString();
    const auto output = log.loadFileAsString();
    EXPECT_FALSE (output.contains ("X error reached")) << output;
    EXPECT_TRUE (output.contains ("slot ")) << "the demo printed its tracks at the end:\n"
                                            << output;
}

std::string caseName (const ::testing::TestParamInfo<Case>& info)
{
    return std::string (formatName (info.param.format)) + (info.param.kind == NoGpu::noGlxOnTheServer ? "_NoGlx" : "_Gl31Only");
}

INSTANTIATE_TEST_SUITE_P (Built, AggregatorNoGpu,
                          ::testing::Values (Case { TestHost::Format::vst3, NoGpu::glNewerThan31Refused },
                                             Case { TestHost::Format::lv2, NoGpu::glNewerThan31Refused },
                                             Case { TestHost::Format::vst3, NoGpu::noGlxOnTheServer },
                                             Case { TestHost::Format::lv2, NoGpu::noGlxOnTheServer }),
                          caseName);
} // namespace
