// Editors of the built plug-in open in host windows under X; the host then unloads the plug-in
// while they are open (closing each editor first, as a DAW does) without crashing.
#include "IntegrationSupport.h"
#include "testhost/RenderThread.h"

using namespace lumenoid;
using namespace lumenoid::integration;

namespace
{
class EditorUnload : public ::testing::TestWithParam<TestHost::Format>
{
protected:
    void SetUp() override
    {
        if (! haveDisplay())
            FAIL() << "needs an X display (run under xvfb-run)";
    }
};

TEST_P (EditorUnload, RemovingATrackAndThenTheHostWithEditorsOpenIsSafe)
{
    auto host = std::make_unique<TestHost>();
    juce::String error;
    ASSERT_TRUE (host->loadLumenoid (GetParam(), error, builtBundle (GetParam()))) << error;
    for (auto kind : { SignalGenerator::Kind::kick, SignalGenerator::Kind::pad, SignalGenerator::Kind::hats })
        ASSERT_NE (host->addTrack (SignalGenerator (kind), error), nullptr) << error;
    ASSERT_TRUE (host->prepareAll (48000.0, 512, 2));

    for (int i = 0; i < host->getNumTracks(); ++i)
        ASSERT_TRUE (host->getTrack (i).openEditor (i * 40));

    {
        RenderThread audio (*host, 48000.0, 512);
        audio.startThread();
        pumpMessages (700);

        host->removeTrack (1); // editor open, audio running
        pumpMessages (300);
        EXPECT_TRUE (host->getTrack (0).isEditorOpen());
        EXPECT_GT (audio.getBlocksRendered(), 0);
        audio.stopThread (2000);
    }

    // Closing by the window's close button deletes that editor only.
    auto& first = host->getTrack (0);
    first.getEditorWindow()->onClose = [&first] { first.closeEditor(); };
    first.getEditorWindow()->closeButtonPressed();
    EXPECT_FALSE (first.isEditorOpen());
    EXPECT_TRUE (host->getTrack (1).isEditorOpen());

    host.reset(); // the last editor is still open
    pumpMessages (200);
    SUCCEED();
}

TEST_P (EditorUnload, AnEditorCanBeOpenedAgainAfterTheLastInstanceWentAway)
{
    for (int round = 0; round < 2; ++round)
    {
        SCOPED_TRACE ("round " + std::to_string (round));
        TestHost host;
        juce::String error;
        ASSERT_TRUE (host.loadLumenoid (GetParam(), error, builtBundle (GetParam()))) << error;
        auto* track = host.addTrack (SignalGenerator (SignalGenerator::Kind::bass), error);
        ASSERT_NE (track, nullptr) << error;
        ASSERT_TRUE (track->prepare (48000.0, 512, 2));
        ASSERT_TRUE (track->openEditor());
        for (int b = 0; b < 20; ++b)
        {
            track->renderNextBlock ((std::int64_t) b * 512, 512);
            pumpMessages (10);
        }
    }
}

INSTANTIATE_TEST_SUITE_P (Built, EditorUnload, ::testing::Values (TestHost::Format::vst3, TestHost::Format::lv2),
                          [] (const auto& info) { return std::string (formatName (info.param)); });
} // namespace
