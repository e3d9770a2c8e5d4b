// The built plug-in in the test host: a click on the editor's AGG tile opens the Aggregator window,
// whose frame thread draws a live scope of the tracks that play; the window goes when the last
// instance goes and not before. The click is an X button event sent to the plug-in's editor
// window, so it goes through the plug-in's own copy of JUCE as a user's click would; the scope is
// checked on an in-process capture of the Aggregator window taken while nothing covers it.
#include "AggregatorKickBassProbe.h"
#include "IntegrationSupport.h"
#include "plugin/editor/LumenoidAudioProcessorEditor.h"
#include "support/XTestDisplay.h"
#include "testhost/PluginHubProbe.h"
#include "ui/Look.h"
#include "testhost/RenderThread.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>

using namespace lumenoid;
using namespace lumenoid::integration;

namespace
{
const juce::String kAggregatorWindowTitle = juce::String::fromUTF8 ("Lumenoid \xc2\xb7 Aggregator");

/** The scope area of a capture: right of the 260-point sidebar, below the 118-point strip band;
    the plot inside it is inset by 12, 46, 12 and 10 points. */
juce::Rectangle<int> plotOf (const juce::Image& shot)
{
    return { 260 + 12, 118 + 46, shot.getWidth() - 260 - 24, shot.getHeight() - 118 - 56 };
}

/** Bright pixels in the plot (every third row and column): traces and grid lines. */
int litPlotPixels (const juce::Image& shot)
{
    const auto plot = plotOf (shot);
    int lit = 0;
    for (int y = plot.getY(); y < plot.getBottom(); y += 3)
        for (int px = plot.getX(); px < plot.getRight(); px += 3)
        {
            const auto c = shot.getPixelAt (px, y);
            lit += (c.getRed() + c.getGreen() + c.getBlue() > 3 * 0x30) ? 1 : 0;
        }
    return lit;
}

class AggregatorWindowPlugin : public ::testing::TestWithParam<TestHost::Format>
{
protected:
    void SetUp() override
    {
        if (! haveDisplay())
            FAIL() << "needs an X display (run under xvfb-run)";
        ASSERT_NE (x.display, nullptr);
    }

    /** Loads the built plug-in with a kick and a bass track, prepared, the first one's editor open. */
    void loadTwoTracks (TestHost& host)
    {
        juce::String error;
        ASSERT_TRUE (host.loadLumenoid (GetParam(), error, builtBundle (GetParam()))) << error;
        for (auto kind : { SignalGenerator::Kind::kick, SignalGenerator::Kind::bass })
            ASSERT_NE (host.addTrack (SignalGenerator (kind), error), nullptr) << error;
        ASSERT_TRUE (host.prepareAll (48000.0, 512, 2));
        ASSERT_TRUE (host.getTrack (0).openEditor());
    }

    /** Clicks the AGG tile of the plug-in's editor window and waits for the Aggregator window;
        0 when none showed. */
    KickBassX11::Window clickAggTile()
    {
        return x.openAggregatorFromTile (LumenoidAudioProcessorEditor::kWidth, LumenoidAudioProcessorEditor::kHeight);
    }

    KickBassX11 x;
};

TEST_P (AggregatorWindowPlugin, AggTileOpensALiveScopeOfThePlayingTracks)
{
    TestHost host;
    loadTwoTracks (host);
    RenderThread audio (host, 48000.0, 512);
    audio.startThread();

    const auto aggregator = clickAggTile();
    ASSERT_NE (aggregator, 0u) << "no window titled \"Lumenoid · Aggregator\" after the AGG click";

    // Frames run and the tracks reach the hub: the traces come.
    const auto file = lumenoid::testing::screenshotDirectory().getChildFile (juce::String ("aggregator_in_") + formatName (GetParam()) + ".png");
    juce::Image shot;
    pumpUntil ([&] {
        shot = x.capture (aggregator, file);
        return shot.isValid() && litPlotPixels (shot) > 200;
    });
    ASSERT_TRUE (shot.isValid()) << "the Aggregator window could not be captured uncovered";

    EXPECT_FALSE (lumenoid::testing::isAllBlack (shot, plotOf (shot))) << "the scope is black";
    EXPECT_GT (litPlotPixels (shot), 200) << "waited " << kLoadedWaitMs << " ms for traces of the playing tracks";

    audio.stopThread (2000);
    host.getTrack (0).closeEditor();
}

TEST_P (AggregatorWindowPlugin, TheWindowStaysWhileAnInstanceIsLeftAndGoesWithTheLast)
{
    // LV2: JUCE's wrapper shuts the plug-in's JUCE down with its last instance, and the windows
    // go through the shutdown hook; VST3: through the last instance's message. Either way the
    // window leaves the server.
    TestHost host;
    loadTwoTracks (host);
    const auto aggregator = clickAggTile();
    ASSERT_NE (aggregator, 0u) << "no window titled \"Lumenoid · Aggregator\" after the AGG click";
    ASSERT_TRUE (x.server().isViewable (aggregator));

    host.getTrack (0).closeEditor();
    host.removeTrack (1);
    pumpMessages (400);
    EXPECT_TRUE (x.server().isViewable (aggregator)) << "one instance is left: the Aggregator window stays";
    EXPECT_EQ (host.getProbe().activeCount(), 1);

    host.removeTrack (0);
    EXPECT_TRUE (pumpUntil ([&] { return ! x.server().exists (aggregator); }))
        << "waited " << kLoadedWaitMs << " ms for the last instance to take the Aggregator window off the server";
}

/** Sends this process's standard error to a file while it lives. */
struct StandardErrorToFile
{
    explicit StandardErrorToFile (const juce::File& f) : file (f)
    {
        std::fflush (stderr);
        file.deleteFile();
        saved = dup (2);
        const int fd = open (file.getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        dup2 (fd, 2);
        close (fd);
    }
    ~StandardErrorToFile()
    {
        std::fflush (stderr);
        dup2 (saved, 2);
        close (saved);
    }
    int count (const char* line) const
    {
        std::fflush (stderr);
        const auto text = file.loadFileAsString();
        int n = 0;
        for (int at = text.indexOf (line); at >= 0; at = text.indexOf (at + 1, line))
            ++n;
        return n;
    }
    juce::File file;
    int saved = -1;
};

TEST_P (AggregatorWindowPlugin, ShadersThatDoNotCompileLeaveTheClearColourAndTheHostAlone)
{
    // The test build's control makes every shader compile fail, as a GL that rejects them would.
    TestHost host;
    juce::String error;
    const auto bundle = builtTestVariantBundle (GetParam());
    ASSERT_TRUE (host.loadLumenoid (GetParam(), error, bundle)) << error;
    ASSERT_NE (host.addTrack (SignalGenerator (SignalGenerator::Kind::kick), error), nullptr) << error;
    ASSERT_TRUE (host.prepareAll (48000.0, 512, 2));
    ASSERT_TRUE (host.getTrack (0).openEditor());

    void* binary = dlopen (PluginHubProbe::findBinaryInBundle (bundle).getFullPathName().toRawUTF8(), RTLD_NOW | RTLD_NOLOAD);
    ASSERT_NE (binary, nullptr);
    using BreakShadersFn = int (*) (int);
    const auto breakShaders = reinterpret_cast<BreakShadersFn> (dlsym (binary, "lumenoidBreakShaders"));
    ASSERT_NE (breakShaders, nullptr) << "the test build exports its shader control";

    RenderThread audio (host, 48000.0, 512);
    audio.startThread();
    pumpMessages (800);

    constexpr const char* kCompileLine = "Lumenoid: a shader program did not compile";
    const auto shots = lumenoid::testing::screenshotDirectory();
    {
        StandardErrorToFile errors (shots.getChildFile (juce::String ("broken_shaders_") + formatName (GetParam()) + ".log"));
        breakShaders (1);
        const auto aggregator = clickAggTile();
        ASSERT_NE (aggregator, 0u) << "the window opens although its shaders do not compile";
        // The frame thread compiles after the window shows, as late as a loaded machine makes it.
        EXPECT_TRUE (pumpUntil ([&] { return errors.count (kCompileLine) >= 1; }, kLoadedWaitMs))
            << "the compile log went to standard error";
        pumpMessages (1500); // the window's other programs fail in the same set-up, right after
        const auto shot = x.capture (aggregator, shots.getChildFile (juce::String ("broken_shaders_") + formatName (GetParam()) + ".png"));
        ASSERT_TRUE (shot.isValid());
        EXPECT_EQ (litPlotPixels (shot), 0) << "only the clear colour where the scope would draw";
        const auto plot = plotOf (shot);
        EXPECT_EQ (shot.getPixelAt (plot.getCentreX(), plot.getCentreY()).getARGB() | 0xff000000u, Look::kBackground | 0xff000000u)
            << "the window's clear colour";
        const int logged = errors.count (kCompileLine);
        pumpMessages (500); // many more frames
        EXPECT_EQ (errors.count (kCompileLine), logged) << "the log is written once, not every frame";
        EXPECT_TRUE (x.server().isViewable (aggregator)) << "the host and the window are still there";

        x.clickAggTile (x.innermostWindowOfSize (LumenoidAudioProcessorEditor::kWidth, LumenoidAudioProcessorEditor::kHeight));
        EXPECT_TRUE (pumpUntil ([&] { return ! x.server().isViewable (aggregator); }))
            << "waited " << kLoadedWaitMs << " ms for a second click to close the window";
        breakShaders (0);
    }

    audio.stopThread (2000);
    host.getTrack (0).closeEditor();
}

INSTANTIATE_TEST_SUITE_P (Built, AggregatorWindowPlugin, ::testing::Values (TestHost::Format::vst3, TestHost::Format::lv2),
                          [] (const auto& info) { return std::string (formatName (info.param)); });
} // namespace
