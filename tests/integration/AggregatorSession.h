#pragma once

#include "AggregatorKickBassProbe.h"
#include "IntegrationSupport.h"
#include "plugin/editor/LumenoidAudioProcessorEditor.h"
#include "support/XTestDisplay.h"

#include <algorithm>
#include <cstdio>
#include <initializer_list>

namespace lumenoid::integration
{
/** A session of the installed plug-in in the test host for the Aggregator's end-to-end tests: 4/4
    at 120 BPM and 48 kHz in blocks of 512, playing; one instance per track; the Aggregator window
    opened from track 0's editor at the screen's top-left corner and driven by real X input. */
class AggregatorSession : public ::testing::TestWithParam<TestHost::Format>
{
protected:
    static constexpr double kRate = 48000.0;
    static constexpr int kBlock = 512;
    static constexpr std::int64_t kSamplesPerBar = 96000;
    static constexpr unsigned long kReturnKeysym = 0xff0d; // XK_Return

    /** Fails without a display; loads the installed plug-in with one prepared track per generator. */
    void startSession (std::initializer_list<const SignalGenerator*> generators)
    {
        if (! haveDisplay())
            FAIL() << "needs an X display (run under xvfb-run)";

        juce::String error;
        ASSERT_TRUE (host.loadLumenoid (GetParam(), error, builtBundle (GetParam()))) << error;
        auto& transport = host.getTransport();
        transport.setTempo (120.0);
        transport.setTimeSignature (4, 4);
        transport.setPlaying (true);
        for (const auto* g : generators)
            ASSERT_NE (host.addTrack (*g, error), nullptr) << error;
        ASSERT_TRUE (host.prepareAll (kRate, kBlock, 2));
    }

    void TearDown() override
    {
        if (host.getNumTracks() > 0 && host.getTrack (0).isEditorOpen())
            host.getTrack (0).closeEditor();
    }

    /** Opens the Aggregator from the AGG tile of track 0's editor at the screen's top-left corner. */
    void openAggregator (int width, int height)
    {
        ASSERT_TRUE (host.getTrack (0).openEditor());
        pumpMessages (600);
        ASSERT_NE (x.display, nullptr);
        window = x.openAggregatorFromTile (LumenoidAudioProcessorEditor::kWidth, LumenoidAudioProcessorEditor::kHeight);
        ASSERT_NE (window, 0u) << "no Aggregator window after the AGG click";
        x.resize (window, width, height);
        x.server().raise (window);
        pumpMessages (600);
    }

    /** Renders until the transport stands on `target` (the last block a whole one ending there). */
    void parkAt (std::int64_t target)
    {
        auto& transport = host.getTransport();
        while (transport.getPositionSamples() < target - kBlock)
            host.renderBlock ((int) std::min<std::int64_t> (kBlock, target - kBlock - transport.getPositionSamples()));
        host.renderBlock (kBlock);
        pumpMessages (300);
    }

    /** The next bar line at least one bar ahead. */
    std::int64_t nextBarEnd() { return (host.getTransport().getPositionSamples() / kSamplesPerBar + 2) * kSamplesPerBar; }

    void click (int px, int py, int clicks = 1)
    {
        x.server().raise (window);
        ASSERT_TRUE (x.server().pointerClick (window, px, py, clicks, [] { pumpMessages (40); })) << "XTEST";
        pumpMessages (250);
    }

    void wheel (int px, int py, int notches, bool shift = false)
    {
        x.server().raise (window);
        ASSERT_TRUE (x.server().wheel (window, px, py, notches, shift, [] { pumpMessages (40); })) << "XTEST";
        pumpMessages (250);
    }

    /** Renames a sidebar row: a double click on its name at (px, py), the name typed, Return. Under
        a heavily loaded X server the first keys can come before the name's editor is up; then it
        is done again (and said so), three times at most. True once the hub reads the name. */
    bool renameRow (int px, int py, int slot, const juce::String& name)
    {
        for (int attempt = 0; attempt < 3; ++attempt)
        {
            if (attempt > 0)
                std::printf ("[ rename   ] the hub did not read \"%s\"; typing it again\n", name.toRawUTF8());
            click (px, py, 2);
            pumpMessages (200);
            if (! x.server().typeText (name, kReturnKeysym, [] { pumpMessages (40); }))
                return false;
            if (host.getProbe().waitForSlot (
                    slot, [&] (const auto& s) { return juce::String (s.name) == name; }, 3000))
                return true;
        }
        return false;
    }

    /** Captures the window into the screenshot folder as `<prefix>_<format>_<step>.png`. */
    juce::Image capture (const char* prefix, const char* step)
    {
        const auto file = lumenoid::testing::screenshotDirectory().getChildFile (juce::String (prefix) + "_" + formatName (GetParam())
                                                                                 + "_" + step + ".png");
        file.getParentDirectory().createDirectory();
        auto shot = x.capture (window, file);
        EXPECT_TRUE (shot.isValid()) << "the Aggregator window could not be captured uncovered (" << step << ")";
        return shot;
    }

    TestHost host;
    KickBassX11 x;
    unsigned long window = 0;
};
} // namespace lumenoid::integration
