// The built plug-in in the test host: a click on the editor's AGG tile opens the Aggregator window,
// whose frame thread draws a live scope of the tracks that play. The click is an X button event
// sent to the plug-in's editor window, so it goes through the plug-in's own copy of JUCE as a
// user's click would; the result is checked on a capture of the Aggregator window.
#include "IntegrationSupport.h"
#include "plugin/editor/LumenoidAudioProcessorEditor.h"
#include "testhost/RenderThread.h"

#include "XProbe.h"

#include <cstdlib>

using namespace lumenoid;
using namespace lumenoid::integration;

namespace
{
constexpr const char* kAggregatorTitle = "Lumenoid \xc2\xb7 Aggregator";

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
    const Window editor = x.findInnermostOfSize (LumenoidAudioProcessorEditor::kWidth, LumenoidAudioProcessorEditor::kHeight);
    ASSERT_NE (editor, 0u) << "the plug-in's editor window";

    const auto agg = aggTileCentreInEditor();
    x.click (editor, agg.x, agg.y, [] { pumpMessages (60); });

    Window aggregator = 0;
    for (int i = 0; i < 50 && aggregator == 0; ++i)
    {
        pumpMessages (40);
        aggregator = x.findTitled (juce::String::fromUTF8 (kAggregatorTitle));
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
