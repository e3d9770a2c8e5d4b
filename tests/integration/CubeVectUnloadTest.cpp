// The built plug-in is unloaded while its Cube and Vectorscope windows are open and running (the
// Cube's frame thread drawing, both timers ticking): the host closes the editor, removes the
// tracks and lets the binary go, as a DAW closing a project does.
#include "AggregatorKickBassProbe.h"
#include "IntegrationSupport.h"
#include "plugin/editor/LumenoidAudioProcessorEditor.h"
#include "testhost/PluginHubProbe.h"
#include "testhost/RenderThread.h"

#include <set>

using namespace lumenoid;
using namespace lumenoid::integration;

namespace
{
class CubeVectUnload : public ::testing::TestWithParam<TestHost::Format>
{
protected:
    void SetUp() override
    {
        if (! haveDisplay())
            FAIL() << "needs an X display (run under xvfb-run)";
    }
};

TEST_P (CubeVectUnload, UnloadingWithBothWindowsOpenIsSafe)
{
    for (int round = 0; round < 2; ++round)
    {
        SCOPED_TRACE ("round " + std::to_string (round));
        auto host = std::make_unique<TestHost>();
        juce::String error;
        ASSERT_TRUE (host->loadLumenoid (GetParam(), error, builtBundle (GetParam()))) << error;
        for (auto kind : { SignalGenerator::Kind::pad, SignalGenerator::Kind::sine })
            ASSERT_NE (host->addTrack (SignalGenerator (kind), error), nullptr) << error;
        ASSERT_TRUE (host->prepareAll (48000.0, 512, 2));
        ASSERT_TRUE (host->getTrack (0).openEditor());
        RenderThread audio (*host, 48000.0, 512);
        audio.startThread();

        KickBassX11 x;
        ASSERT_NE (x.display, nullptr);
        const int w = LumenoidAudioProcessorEditor::kWidth, h = LumenoidAudioProcessorEditor::kHeight;
        ASSERT_NE (x.openWindowFromTile (KickBassX11::vectTile, juce::String::fromUTF8 ("Lumenoid \xc2\xb7 VECT"), w, h), 0u);
        ASSERT_NE (x.openWindowFromTile (KickBassX11::cubeTile, juce::String::fromUTF8 ("Lumenoid \xc2\xb7 Cube"), w, h), 0u);
        // Both run: the Vectorscope ticks and the Cube's frame thread draws (bounded wait, as a
        // loaded machine may draw slowly).
        LumenoidLayerProbeState s {};
        EXPECT_TRUE (pumpUntil ([&] { return host->getProbe().readLayers (s) && s.vectTicks > 5 && s.cubeFramesDrawn > 5; }))
            << "waited " << kLoadedWaitMs << " ms for 6 Vectorscope ticks and 6 Cube frames";
        EXPECT_EQ (s.vectVisible, 1);
        EXPECT_EQ (s.cubeVisible, 1);
        EXPECT_GT (s.vectTicks, 5u);
        EXPECT_GT (s.cubeFramesDrawn, 5u);

        audio.stopThread (2000);
        host->getTrack (0).closeEditor();
        host.reset(); // the windows go with the last instance, then the binary
        pumpMessages (300);
    }
    SUCCEED();
}

/** The threads of this process named as the plug-in's timer and frame threads are (the LV2
    wrapper's message thread keeps the host's name: its own is longer than the kernel keeps). */
std::set<std::string> pluginNamedThreads()
{
    const auto named = threadsNamed ({ "JUCE Timer", "lumenoid-frame" });
    return { named.begin(), named.end() };
}

/** The LV2 binary goes with its last instance (JUCE's VST3 hosting keeps a module loaded). */
class Lv2Unload : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (! haveDisplay())
            FAIL() << "needs an X display (run under xvfb-run)";
    }
};

TEST_F (Lv2Unload, UnloadingEndsEveryThreadOfThePlugin)
{
    const auto format = TestHost::Format::lv2;
    {
        // This program's own timer thread runs from now on: it is no thread of the plug-in.
        struct Primer final : juce::Timer
        {
            void timerCallback() override {}
        } primer;
        primer.startTimer (1000);
        primer.stopTimer();
    }
    // (JUCE starts that thread from a message.)
    ASSERT_TRUE (pumpUntil ([] {
        for (const auto& t : pluginNamedThreads())
            if (t.find ("JUCE Timer") != std::string::npos)
                return true;
        return false;
    })) << "waited "
        << kLoadedWaitMs << " ms for this program's timer thread";
    const auto before = pluginNamedThreads();
    {
        auto host = std::make_unique<TestHost>();
        juce::String error;
        ASSERT_TRUE (host->loadLumenoid (format, error, builtBundle (format))) << error;
        ASSERT_NE (host->addTrack (SignalGenerator (SignalGenerator::Kind::sine), error), nullptr) << error;
        ASSERT_TRUE (host->prepareAll (48000.0, 512, 2));
        ASSERT_TRUE (host->getTrack (0).openEditor());
        KickBassX11 x;
        ASSERT_NE (x.display, nullptr);
        const int w = LumenoidAudioProcessorEditor::kWidth, h = LumenoidAudioProcessorEditor::kHeight;
        ASSERT_NE (x.openWindowFromTile (KickBassX11::cubeTile, juce::String::fromUTF8 ("Lumenoid \xc2\xb7 Cube"), w, h), 0u);
        LumenoidLayerProbeState s {};
        EXPECT_TRUE (pumpUntil ([&] { return host->getProbe().readLayers (s) && s.cubeFramesDrawn > 2; }))
            << "waited " << kLoadedWaitMs << " ms for 3 Cube frames";
        EXPECT_GT (pluginNamedThreads().size(), before.size()) << "the plug-in started no thread to watch";
        host->getTrack (0).closeEditor();
    } // the window goes with the last instance, then the binary

    const auto binary = PluginHubProbe::findBinaryInBundle (builtBundle (format)).getFullPathName().toStdString();
    EXPECT_TRUE (pumpUntil ([&] { return ! isMappedIntoThisProcess (binary); })) << "waited " << kLoadedWaitMs << " ms for " << binary << " to unload";

    std::set<std::string> left;
    EXPECT_TRUE (pumpUntil ([&] {
        left.clear();
        for (const auto& t : pluginNamedThreads())
            if (before.count (t) == 0)
                left.insert (t);
        return left.empty();
    })) << "waited "
        << kLoadedWaitMs << " ms for the plug-in's threads to end; left: " << ::testing::PrintToString (left);
}

INSTANTIATE_TEST_SUITE_P (Built, CubeVectUnload, ::testing::Values (TestHost::Format::vst3, TestHost::Format::lv2),
                          [] (const auto& info) { return std::string (formatName (info.param)); });
} // namespace
