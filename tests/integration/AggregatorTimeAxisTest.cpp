// The Aggregator's time axis in the test host, with the built plug-in, probed on screenshots as the
// kick and bass test does (lanes, one bar, 120 BPM 4/4 at 48 kHz, a 1900-pixel window where one
// pixel is about 59 samples):
//   - long blocks: with 8192- and 10000-sample blocks the last block ends on a bar line and the
//     kicks still sit on the beat lines (the snapshot shows only the block's first 4096 samples);
//   - parallel tracks: every track renders on its own thread and one of them a block ahead of or
//     behind the others when the frames read. Two tracks with the same kick are drawn on top of each
//     other and the bass 240 samples after them, live and, after the host stops, frozen.
// The beat lines are found on the screenshot near where they belong: the time base is the lowest
// hub slot's, which may be the track that runs ahead.
#include "AggregatorKickBassProbe.h"
#include "IntegrationSupport.h"
#include "plugin/editor/LumenoidAudioProcessorEditor.h"
#include "support/XTestDisplay.h"
#include "testhost/RenderThread.h"
#include "testhost/TrackThreads.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <optional>
#include <vector>

using namespace lumenoid;
using namespace lumenoid::integration;

namespace
{
constexpr double kTimeAxisRate = 48000.0;
constexpr std::int64_t kTimeAxisSamplesPerBeat = 24000;
constexpr std::int64_t kTimeAxisSamplesPerBar = 4 * kTimeAxisSamplesPerBeat;
constexpr std::int64_t kTimeAxisBassDelay = 240;
constexpr int kTimeAxisWindowWidth = 1900, kTimeAxisWindowHeight = 1000;
/** How far from its place a beat line is looked for: a block of 512 samples is 8.6 pixels. */
constexpr int kLineSearch = 12;

/** The grid line's column nearest to `expected` at the top of the first lane; -1000 when none. */
int findBeatLine (const juce::Image& shot, const PlotGeometry& g, int expected)
{
    for (int d = 0; d <= kLineSearch; ++d)
        for (int x : { expected - d, expected + d })
            if (isGridPixel (shot.getPixelAt (x, g.laneTop (0) + 4)))
                return x;
    return -1000;
}

struct Lane
{
    int slot = -1;
    juce::uint32 colour = 0;
};

/** The window of the Aggregator opened from the first track's editor, resized and in lanes. */
struct AggregatorOnScreen
{
    KickBassX11 x;
    unsigned long window = 0;

    bool open (TestHost& host)
    {
        if (! host.getTrack (0).openEditor())
            return false;
        pumpMessages (800);
        window = x.openAggregatorFromTile (LumenoidAudioProcessorEditor::kWidth, LumenoidAudioProcessorEditor::kHeight);
        if (window == 0)
            return false;
        x.resize (window, kTimeAxisWindowWidth, kTimeAxisWindowHeight);
        pumpMessages (600);
        return true;
    }

    juce::Image capture (const juce::String& name)
    {
        const auto file = lumenoid::testing::screenshotDirectory().getChildFile ("aggregator_time_axis_" + name + ".png");
        file.getParentDirectory().createDirectory();
        auto shot = x.capture (window, file);
        if (shot.getWidth() != kTimeAxisWindowWidth)
        {
            // The resize did not reach the window yet (a loaded display): once more, then capture.
            x.resize (window, kTimeAxisWindowWidth, kTimeAxisWindowHeight);
            pumpMessages (600);
            shot = x.capture (window, file);
        }
        return shot;
    }
};

/** Captures the window until its picture has settled on what the host last rendered: the window
    at its wide size, the scope drawn, `status` true of the picture, and beat lines 1 to 3 found
    near their places at the same columns in two pictures in a row (the frame thread draws a
    moment after the host renders, seconds later on a loaded machine, and the host no longer
    renders). Fails the test, saying what it waited for, after kLoadedWaitMs; returns the last
    picture either way. */
juce::Image captureSettled (AggregatorOnScreen& screen, const juce::String& name, int lanes, const char* what,
                            const std::function<bool (const juce::Image&)>& status)
{
    auto linesOf = [&] (const juce::Image& shot) {
        std::vector<int> lines;
        if (! shot.isValid() || shot.getWidth() != kTimeAxisWindowWidth || KickBassX11::isBlack (shot) || ! status (shot))
            return lines;
        const auto g = ScopePlot::forFrozen (1).geometry (shot, lanes);
        for (int beat = 1; beat < 4; ++beat)
            lines.push_back (findBeatLine (shot, g, g.beatLineColumn (beat / 4.0)));
        return lines;
    };
    auto found = [] (const std::vector<int>& lines) {
        return ! lines.empty() && std::find (lines.begin(), lines.end(), -1000) == lines.end();
    };
    juce::Image shot;
    std::vector<int> previous, lines;
    const auto deadline = juce::Time::getMillisecondCounter() + (juce::uint32) kLoadedWaitMs;
    while (juce::Time::getMillisecondCounter() < deadline)
    {
        shot = screen.capture (name);
        lines = linesOf (shot);
        if (found (lines) && lines == previous)
            return shot;
        previous = lines;
        pumpMessages (150);
    }
    juce::String seen;
    for (int line : lines)
        seen << " " << line;
    ADD_FAILURE() << what << ": waited " << kLoadedWaitMs << " ms for a picture of the wide window whose beat lines 1 to 3 "
                  << "stand near their places, the same in two pictures in a row; the last showed lines at" << seen
                  << (lines.empty() ? " (none looked for: the window's size, a black scope or the header's status)" : "");
    return shot;
}

/** Probes one screenshot: for beats 1 to 3 of the one-bar plot, every kick lane's onset within
    2 pixels of the beat line and the kick lanes within 1 pixel of each other; the bass lane's
    onset 240 samples after the kick. Lanes are drawn in slot order. */
void probeBeats (const juce::Image& shot, const std::vector<Lane>& kicks, const Lane& bass, int lanes, const char* what)
{
    ASSERT_TRUE (shot.isValid()) << "the Aggregator window could not be captured uncovered";
    ASSERT_FALSE (KickBassX11::isBlack (shot)) << "the scope is black";
    const auto g = ScopePlot::forFrozen (1).geometry (shot, lanes);
    ASSERT_GT (g.width, 1500) << "the window took the wide size";
    const double offsetPx = (double) kTimeAxisBassDelay / (double) kTimeAxisSamplesPerBar * g.width;
    auto laneOf = [] (const Lane& l, const std::vector<Lane>& all, const Lane& b) {
        int lane = 0;
        for (const auto& k : all)
            lane += k.slot < l.slot ? 1 : 0;
        return lane + (b.slot < l.slot ? 1 : 0);
    };
    for (int beat = 1; beat < 4; ++beat)
    {
        const int line = findBeatLine (shot, g, g.beatLineColumn (beat / 4.0));
        ASSERT_NE (line, -1000) << what << ": beat line " << beat;
        std::vector<int> onsets;
        for (const auto& k : kicks)
            onsets.push_back (onsetColumn (shot, g, laneOf (k, kicks, bass), k.colour, line));
        const int bassOnset = onsetColumn (shot, g, laneOf (bass, kicks, bass), bass.colour, line);
        std::printf ("[ %-8s ] beat %d: line %d, kicks %d and %d, bass %d (%+d; expected %+.2f)\n", what, beat, line,
                     onsets.front(), onsets.back(), bassOnset, bassOnset - onsets[0], offsetPx);
        for (int onset : onsets)
            EXPECT_LE (std::abs (onset - line), 2) << what << ": a kick on beat " << beat;
        EXPECT_LE (std::abs (onsets.front() - onsets.back()), 1) << what << ": the two kicks on beat " << beat;
        EXPECT_NEAR (bassOnset - onsets[0], offsetPx, 1.5) << what << ": the bass 240 samples after beat " << beat;
    }
}

/** Finds the kick and bass slots: after the first 128 samples the bass (240 samples late) is silent. */
bool findSlots (TestHost& host, std::vector<Lane>& kicks, Lane& bass)
{
    for (int s = 0; s < 128; ++s)
    {
        LumenoidHubProbeSlot info {};
        if (! host.getProbe().readSlot (s, info))
            continue;
        if (info.peakL > 0.01f)
            kicks.push_back ({ s, info.colour });
        else
            bass = { s, info.colour };
    }
    return bass.slot >= 0 && ! kicks.empty();
}

//==============================================================================
/** Loads the built plug-in with `kickTracks` kick tracks and one bass track (in that order),
    prepared for `block`-sample blocks, and finds their hub slots. */
class AggregatorTimeAxis
{
protected:
    TestHost host;
    std::vector<Lane> kicks;
    Lane bassLane;

    void setUpTracks (TestHost::Format format, int kickTracks, int block)
    {
        if (! haveDisplay())
            FAIL() << "needs an X display (run under xvfb-run)";
        juce::String error;
        ASSERT_TRUE (host.loadLumenoid (format, error, builtTestVariantBundle (format))) << error;
        auto& transport = host.getTransport();
        transport.setTempo (120.0);
        transport.setPlaying (true);
        SignalGenerator kick (SignalGenerator::Kind::kick), bass (SignalGenerator::Kind::bass);
        bass.setDelaySamples (kTimeAxisBassDelay);
        for (int i = 0; i < kickTracks; ++i)
            ASSERT_NE (host.addTrack (kick, error), nullptr) << error;
        ASSERT_NE (host.addTrack (bass, error), nullptr) << error;
        ASSERT_TRUE (host.prepareAll (kTimeAxisRate, block, 2));
        ASSERT_TRUE (host.getProbe().setAggregatorDisplay (1, 0, 1)) << "the test variant's Aggregator display control";

        host.renderBlock (128);
        ASSERT_TRUE (findSlots (host, kicks, bassLane));
        ASSERT_EQ ((int) kicks.size(), kickTracks);
        while (transport.getPositionSamples() < 2 * kTimeAxisSamplesPerBar)
            host.renderBlock (block);
    }

    bool ready() const { return ! ::testing::Test::HasFatalFailure() && ! ::testing::Test::IsSkipped(); }
};

//==============================================================================
struct LongBlockCase
{
    TestHost::Format format;
    int block;
    friend void PrintTo (const LongBlockCase& c, std::ostream* os) { *os << formatName (c.format) << " " << c.block; }
};

class AggregatorLongBlocks : public ::testing::TestWithParam<LongBlockCase>, protected AggregatorTimeAxis
{
};

TEST_P (AggregatorLongBlocks, KicksStayOnTheBeatLines)
{
    const auto c = GetParam();
    setUpTracks (c.format, 1, c.block);
    if (! ready())
        return;
    auto& transport = host.getTransport();
    AggregatorOnScreen screen;
    {
        RenderThread audio (host, kTimeAxisRate, c.block);
        audio.startThread();
        ASSERT_TRUE (screen.open (host)) << "the Aggregator window from the AGG tile";
        ASSERT_TRUE (host.getProbe().setAggregatorDisplay (1, 0, 1));
        pumpMessages (500);
        audio.stopThread (2000);
    }

    // The last block is a whole long block that ends on a bar line.
    const auto barEnd = (transport.getPositionSamples() / kTimeAxisSamplesPerBar + 2) * kTimeAxisSamplesPerBar;
    while (transport.getPositionSamples() < barEnd - c.block)
        host.renderBlock ((int) std::min<std::int64_t> (c.block, barEnd - c.block - transport.getPositionSamples()));
    host.renderBlock (c.block);

    const auto shot = captureSettled (screen, juce::String (formatName (c.format)) + "_block" + juce::String (c.block), 2, "long",
                                      [] (const juce::Image&) { return true; });
    probeBeats (shot, kicks, bassLane, 2, "long");
    host.getTrack (0).closeEditor();
}

INSTANTIATE_TEST_SUITE_P (Built, AggregatorLongBlocks,
                          ::testing::Values (LongBlockCase { TestHost::Format::vst3, 8192 }, LongBlockCase { TestHost::Format::vst3, 10000 },
                                             LongBlockCase { TestHost::Format::lv2, 8192 }, LongBlockCase { TestHost::Format::lv2, 10000 }),
                          [] (const auto& info) { return std::string (formatName (info.param.format)) + "_" + std::to_string (info.param.block); });

//==============================================================================
struct ParallelCase
{
    TestHost::Format format;
    int leadTrack;  ///< 0, 1: the kicks; 2: the bass
    int leadBlocks; ///< negative: behind
    friend void PrintTo (const ParallelCase& c, std::ostream* os)
    {
        *os << formatName (c.format) << " track " << c.leadTrack << " " << c.leadBlocks << " block(s) ahead";
    }
};

class AggregatorParallelTracks : public ::testing::TestWithParam<ParallelCase>, protected AggregatorTimeAxis
{
};

TEST_P (AggregatorParallelTracks, TheSameKickCoincidesLiveAndFrozen)
{
    const auto c = GetParam();
    constexpr int kBlock = 512;
    setUpTracks (c.format, 2, kBlock);
    if (! ready())
        return;
    TrackThreads tracks (host, kBlock, c.leadTrack, c.leadBlocks);
    tracks.start();
    AggregatorOnScreen screen;
    ASSERT_TRUE (screen.open (host)) << "the Aggregator window from the AGG tile";
    ASSERT_TRUE (host.getProbe().setAggregatorDisplay (1, 0, 1));
    pumpMessages (500);

    // Each track on its thread to a bar end, the leading one a block further (or short of it);
    // the frames go on reading while they render and after.
    const auto barEnd = (tracks.getPosition (c.leadTrack == 0 ? 1 : 0) / kTimeAxisSamplesPerBar + 2) * kTimeAxisSamplesPerBar;
    ASSERT_TRUE (tracks.runTo (barEnd));
    const auto name = juce::String (formatName (c.format)) + "_track" + juce::String (c.leadTrack) + "_" + juce::String (c.leadBlocks);
    probeBeats (captureSettled (screen, name + "_live", 3, "live", [] (const juce::Image&) { return true; }), kicks, bassLane, 3, "live");

    // The host stops; every track renders a stopped block, and the scope freezes: the header's
    // green "live" goes.
    tracks.setPlaying (false, 1);
    ASSERT_TRUE (host.getProbe().setAggregatorDisplay (1, 0, 1));
    const auto frozen = captureSettled (screen, name + "_frozen", 3, "frozen",
                                        [] (const juce::Image& shot) { return countHeaderLivePixels (shot) == 0; });
    probeBeats (frozen, kicks, bassLane, 3, "frozen");
    tracks.stop();
    host.getTrack (0).closeEditor();
}

INSTANTIATE_TEST_SUITE_P (Built, AggregatorParallelTracks,
                          ::testing::Values (ParallelCase { TestHost::Format::vst3, 1, 1 }, ParallelCase { TestHost::Format::vst3, 1, -1 },
                                             ParallelCase { TestHost::Format::vst3, 2, 1 }, ParallelCase { TestHost::Format::lv2, 0, 1 },
                                             ParallelCase { TestHost::Format::lv2, 2, -1 }),
                          [] (const auto& info) {
    return std::string (formatName (info.param.format)) + "_track" + std::to_string (info.param.leadTrack)
           + (info.param.leadBlocks < 0 ? "_behind" : "_ahead");
});
//==============================================================================
TEST (TestHostParallelDemo, EveryTrackOnItsOwnThreadWithOneAheadOrBehind)
{
    // The test host's demo with one thread per track, headless: every track is heard in the hub.
    for (const char* lead : { "2", "-1" })
    {
        SCOPED_TRACE (juce::String ("--lead-blocks ") + lead);
        juce::ChildProcess child;
        ASSERT_TRUE (child.start (juce::StringArray { "/usr/bin/env", "-u", "DISPLAY", LUMENOID_TESTHOST_PATH, "demo", "--plugin",
                                                      LUMENOID_VST3_PATH, "--seconds", "1", "--lead-blocks", lead }));
        const auto out = child.readAllProcessOutput();
        ASSERT_TRUE (child.waitForProcessToFinish (120000));
        EXPECT_EQ (child.getExitCode(), 0u) << out;
        juce::StringArray lines;
        lines.addLines (out.trim());
        lines.removeEmptyStrings();
        ASSERT_EQ (lines.size(), 4) << out;
        for (const auto& line : lines)
            EXPECT_TRUE (line.startsWith ("slot ") && ! line.contains ("integrated -inf")) << line;
    }
}
} // namespace
