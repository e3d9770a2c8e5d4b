#pragma once

#include "AggregatorKickBassProbe.h"
#include "IntegrationSupport.h"
#include "plugin/editor/LumenoidAudioProcessorEditor.h"
#include "support/XTestDisplay.h"
#include "testhost/RenderThread.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace lumenoid::integration
{
/** True when `c` lies within `tolerance` of `argb` in each of red, green and blue. */
inline bool isNearColour (juce::Colour c, std::uint32_t argb, int tolerance)
{
    const juce::Colour want (argb);
    return std::abs (c.getRed() - want.getRed()) <= tolerance && std::abs (c.getGreen() - want.getGreen()) <= tolerance
           && std::abs (c.getBlue() - want.getBlue()) <= tolerance;
}

/** Pixels of `area` near the colour `argb`. */
inline int countNearColour (const juce::Image& shot, juce::Rectangle<int> area, std::uint32_t argb, int tolerance)
{
    int n = 0;
    area = area.getIntersection (shot.getBounds());
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            n += isNearColour (shot.getPixelAt (x, y), argb, tolerance) ? 1 : 0;
    return n;
}

/** The plot of the scope below a strip of `stripHeight` in a capture of the window at its test
    size (the 260-point sidebar on the left; the plot inset 12, 46, 12 and 10 from the scope area). */
inline PlotGeometry plotBelowStrip (int stripHeight, int lanes, int windowWidth = 1100, int windowHeight = 720)
{
    PlotGeometry g;
    g.left = 260 + 12;
    g.top = stripHeight + 46;
    g.width = windowWidth - 260 - 24;
    g.height = windowHeight - stripHeight - 56;
    g.lanes = lanes;
    return g;
}

/** The topmost and bottommost rows of colour `argb` in column x of lane `lane`; nullopt without any. */
inline std::optional<std::pair<int, int>> traceRowsOf (const juce::Image& shot, const PlotGeometry& g, int lane, std::uint32_t argb, int x)
{
    std::optional<std::pair<int, int>> rows;
    for (int y = g.traceTop (lane); y <= g.traceBottom (lane); ++y)
        if (isNearColour (shot.getPixelAt (x, y), argb, 24))
        {
            if (! rows)
                rows = std::pair { y, y };
            rows->second = y;
        }
    return rows;
}

/** Where a kick leaves the quiet tail of the previous one, scanning right from `from`: the first
    column whose topmost pixel stands `rise` pixels above the tail's top row, as the columns
    `from - 40 .. from - 10` show it (the tail of a kick half a second old changes by well under a
    pixel a column there, while a new kick rises several). -1 when none does within `span`. */
inline int kickAttackColumn (const juce::Image& shot, const PlotGeometry& g, int lane, std::uint32_t argb, int from, int span, int rise = 3)
{
    int tail = -1;
    for (int x = from - 40; x < from - 10; ++x)
        if (const auto rows = traceRowsOf (shot, g, lane, argb, x))
            tail = std::max (tail, rows->first);
    if (tail < 0)
        return -1;
    for (int x = from - 10; x < from + span && x < g.left + g.width; ++x)
        if (const auto rows = traceRowsOf (shot, g, lane, argb, x); rows && rows->first <= tail - rise)
            return x;
    return -1;
}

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

    /** `<prefix>_<format>_<step>.png` in the screenshot folder (which is made). */
    juce::File shotFile (const char* prefix, const char* step)
    {
        const auto file = lumenoid::testing::screenshotDirectory().getChildFile (juce::String (prefix) + "_" + formatName (GetParam())
                                                                                 + "_" + step + ".png");
        file.getParentDirectory().createDirectory();
        return file;
    }

    /** Captures the window into the screenshot folder as `<prefix>_<format>_<step>.png`. */
    juce::Image capture (const char* prefix, const char* step)
    {
        auto shot = x.capture (window, shotFile (prefix, step));
        EXPECT_TRUE (shot.isValid()) << "the Aggregator window could not be captured uncovered (" << step << ")";
        return shot;
    }

    /** As capture(), once the window shows a new picture that stands still (see
        KickBassX11::captureStill): for a transport that is parked or stopped, after a change that
        alters the scope. The picture before is the last one this took. */
    juce::Image captureStill (const char* prefix, const char* step)
    {
        juce::Image shot;
        EXPECT_TRUE (x.captureStill (window, shotFile (prefix, step), shot, shown)) << step;
        shown = shot;
        return shot;
    }

    TestHost host;
    KickBassX11 x;
    unsigned long window = 0;
    /** The picture captureStill() took last. */
    juce::Image shown;
};

/** A session whose tests read the measurement strip: the tracks' hub slots in the order their
    instances were made, a render thread that plays the host in real time, and the strip probe. */
class AggregatorStripSession : public AggregatorSession
{
protected:
    void TearDown() override
    {
        stopAudio();
        AggregatorSession::TearDown();
    }

    /** Finds the `count` active hub slots, in the order their instances were made (their default
        names are "Track N"), with their colours and names. False when there are not `count`. */
    bool mapSlots (int count)
    {
        std::vector<std::pair<int, int>> made; // serial, slot
        for (int s = 0; s < 128; ++s)
        {
            LumenoidHubProbeSlot info {};
            if (! host.getProbe().readSlot (s, info))
                continue;
            made.emplace_back (juce::String (info.name).fromLastOccurrenceOf (" ", false, false).getIntValue(), s);
            colourOf[(size_t) s] = info.colour;
            nameOf[(size_t) s] = juce::String::fromUTF8 (info.name);
        }
        if ((int) made.size() != count)
            return false;
        std::sort (made.begin(), made.end());
        slots.clear();
        for (const auto& m : made)
            slots.push_back (m.second);
        return true;
    }

    int slotOf (int track) const { return slots[(size_t) track]; }
    std::uint32_t colourOfTrack (int track) const { return colourOf[(size_t) slotOf (track)]; }
    juce::String nameOfTrack (int track) const { return nameOf[(size_t) slotOf (track)]; }

    /** The sidebar row of a track: rows come in slot order. */
    int rowOf (int track) const
    {
        int row = 0;
        for (int s : slots)
            row += s < slotOf (track) ? 1 : 0;
        return row;
    }

    void startAudio()
    {
        audio = std::make_unique<RenderThread> (host, kRate, kBlock);
        audio->startThread();
    }

    void stopAudio()
    {
        if (audio != nullptr)
            audio->stopThread (2000);
        audio.reset();
    }

    bool waitForStrip (const std::function<bool (const LumenoidStripProbeState&)>& condition, int timeoutMs = kLoadedWaitMs)
    {
        return host.getProbe().waitForStrip (condition, timeoutMs, [] { pumpMessages (20); });
    }

    LumenoidStripProbeState strip()
    {
        LumenoidStripProbeState s {};
        host.getProbe().readStrip (s);
        return s;
    }

    /** Captures until `ready` holds for the picture (the frame thread draws what the message thread
        set a moment later, later still on a loaded machine), at most eight times; the last capture. */
    juce::Image captureUntil (const char* prefix, const char* step, const std::function<bool (const juce::Image&)>& ready)
    {
        juce::Image shot;
        for (int attempt = 0; attempt < 8; ++attempt)
        {
            shot = capture (prefix, step);
            if (shot.isValid() && ready (shot))
                break;
        }
        return shot;
    }

    std::vector<int> slots;
    std::array<std::uint32_t, 128> colourOf {};
    std::array<juce::String, 128> nameOf {};
    std::unique_ptr<RenderThread> audio;
};
} // namespace lumenoid::integration
