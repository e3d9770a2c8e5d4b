// The Aggregator's readings where a musician meets them: the real window under X, fed by tracks
// that publish into the process-wide hub as processors would (a kick on every beat, the same kick
// 240 samples (5 ms) late, the kick inverted; 4/4 at 120 BPM and 48 kHz), zoomed and panned with
// real wheel events. ALIGN marks keep their reading at every zoom, a zoomed live scope always shows
// the kick on its beat line, PHASE says nothing over silence, the strip header fits every width
// and default track names stay apart.
#include "AggregatorKickTracks.h"
#include "PlatformTestSupport.h"

#include "layers/aggregator/logic/MeasurementStripLayout.h"
#include "layers/aggregator/view/AggregatorWindowController.h"
#include "layers/aggregator/view/LayerAggregator.h"
#include "layers/aggregator/view/MeasurementReadoutStrip.h"
#include "platform/GpuView.h"
#include "platform/LayerWindow.h"
#include "plugin/hub/LumenoidInstanceHub.h"
#include "support/XTestDisplay.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <random>

namespace lumenoid
{
namespace
{
using namespace lumenoid::testing;

constexpr int kReadingsBlock = kKickBlock;
constexpr std::int64_t kReadingsBeat = kKickSamplesPerBeat;
constexpr std::int64_t kReadingsBar = 4 * kReadingsBeat;
constexpr std::int64_t kReadingsLate = 240;
constexpr std::uint32_t kKickColour = 0xffff8040; // orange: apart from the green grid
constexpr std::uint32_t kInk = 0xffcdeede, kRed = 0xffff5a55, kPanel = 0xff04080a;

using ReadingsTrack = KickTrack;

/** The shared transport, and playing in real time while the message loop runs. */
struct ReadingsTransport : KickTransport
{
    /** Plays in real time while pumping messages for `ms`. */
    void playFor (int ms)
    {
        const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) ms;
        while (juce::Time::getMillisecondCounter() < end)
        {
            playInRealTime();
            pumpMessages (5);
        }
    }
};

class AggregatorReadings : public ::testing::Test
{
public:
    void SetUp() override
    {
        if (! hasDisplay())
            FAIL() << "no X display";
        LayerAggregator::get().releaseWindow();
        LayerAggregator::setWindowState ({ 40, 40, 1100, 720 });
    }

    void TearDown() override
    {
        if (hasDisplay())
        {
            LayerAggregator::get().releaseWindow();
            LayerAggregator::setMeasurementPrefs ({});
        }
    }

    /** Opens the window with these preferences; null (and the test fails) when it did not open. */
    AggregatorWindowController* open (const AggregatorMeasurementPrefs& prefs)
    {
        LayerAggregator::setMeasurementPrefs (prefs);
        auto& layer = LayerAggregator::get();
        layer.toggleVisibility();
        const bool opened = layer.controller != nullptr && layer.controller->isOpen();
        EXPECT_TRUE (opened) << "the Aggregator window did not open";
        return opened ? layer.controller.get() : nullptr;
    }

    static XTestDisplay::Window windowOf (AggregatorWindowController& c)
    {
        return (XTestDisplay::Window) c.getWindow()->getNativeWindowId();
    }

    /** Turns the real wheel at a point of the window's content (Shift: pan). */
    static void wheelAt (AggregatorWindowController& c, juce::Point<int> p, int notches, bool shift = false)
    {
        XTestDisplay xd;
        ASSERT_TRUE (xd.isOpen());
        ASSERT_TRUE (xd.wheel (windowOf (c), p.x, p.y, notches, shift, [] { pumpMessages (30); }));
        // Off the scope: the hover cursor would cover the beat line under the pointer.
        ASSERT_TRUE (xd.pointerMove (windowOf (c), 100, 300, [] { pumpMessages (30); }));
        pumpMessages (150);
    }

    static void clickAt (AggregatorWindowController& c, juce::Point<int> p)
    {
        XTestDisplay xd;
        ASSERT_TRUE (xd.isOpen());
        xd.click (windowOf (c), p.x, p.y, [] { pumpMessages (40); });
        pumpMessages (80);
    }

    /** The content point of a song position (beats) on lane `lane` of `lanes`. */
    static juce::Point<int> pointAt (AggregatorWindowController& c, double beat, int lane, int lanes)
    {
        const auto tb = c.getPublishedTimebase();
        const double x = tb.plotLeft + (beat - (tb.endBeat - tb.visibleBeats)) / tb.visibleBeats * tb.plotWidth;
        const double y = tb.plotTop + tb.plotHeight / lanes * (lane + 0.5);
        return { AggregatorWindowController::kSidebarWidth + (int) std::lround (x), c.getStrip()->getHeight() + (int) std::lround (y) };
    }

    /** In overlay, the content point on trace `trace` as drawn at a song position (beats): a
        click there is meant for that trace. */
    static juce::Point<int> pointOnTrace (AggregatorWindowController& c, double beat, int trace)
    {
        const auto tb = c.getPublishedTimebase();
        const auto s = c.getAlignSnapshot();
        const double f = (beat - (tb.endBeat - tb.visibleBeats)) / tb.visibleBeats;
        const auto& peaks = s.peaks[(size_t) trace];
        const float v = peaks.empty() ? 0.0f : peaks[(size_t) std::clamp ((int) std::lround (f * 2047.0), 0, (int) peaks.size() - 1)];
        const double y = tb.plotTop + tb.plotHeight * (0.5 - 0.45 * s.gains[(size_t) trace] * v);
        return { AggregatorWindowController::kSidebarWidth + (int) std::lround (tb.plotLeft + f * tb.plotWidth),
                 c.getStrip()->getHeight() + (int) std::lround (y) };
    }

    /** Waits until the published view shows `samples` across the plot, give or take 1 %. */
    static bool viewShows (AggregatorWindowController& c, double samples)
    {
        return pumpUntil ([&] { return std::abs (c.getAlignSnapshot().visibleSamples - samples) <= samples * 0.01 + 1.0; }, 5000);
    }
};

// One X11 wheel notch multiplies the zoom by exp(3 * 50 / 256).
double samplesAtNotches (int notches)
{
    return (double) kReadingsBar / std::pow (std::exp (3.0 * 50.0 / 256.0), notches);
}

//==============================================================================
/** Freezes ALIGN on Kick and Late (one bar, transport parked on a bar line) in `mode` (1 lanes,
    0 overlay); returns the song position of the frozen bar's second beat. */
double freezeAlign (AggregatorWindowController& c, ReadingsTransport& transport, int mode)
{
    c.applyDisplayControls (mode, false, 1);
    EXPECT_TRUE (pumpUntil ([&] {
        transport.play (2);
        return c.getPublishedTimebase().hasTraces;
    },
                            5000));
    transport.play ((int) ((kReadingsBar - transport.position % kReadingsBar) / kReadingsBlock));
    c.displaySettings.freeze = true;
    EXPECT_TRUE (pumpUntil ([&] { return c.getPublishedTimebase().frozen && c.getAlignSnapshot().traceCount == 2; }, 5000));
    pumpMessages (300); // the clears that freezing requests have run
    return (double) transport.position / (double) kReadingsBeat - 3.0;
}

/** The song position (beats) half-way between the two marks. */
double betweenTheMarks (AggregatorWindowController& c)
{
    double sum = 0.0;
    for (const auto& [slot, m] : c.getAlignMarkers())
        sum += m.sample;
    return sum / 2.0 / (double) kReadingsBeat;
}

/** Wheels from `from` notches to each of `steps` in turn with the pointer between the marks,
    and checks the strip reads `expected` there with both marks in view, drawn 240 samples apart. */
void expectTheSameReadingAtEveryZoom (AggregatorWindowController& c, int mode, int from, std::initializer_list<int> steps,
                                      const juce::String& expected)
{
    const int lanes = mode == 1 ? 2 : 1;
    for (const int notches : steps)
    {
        AggregatorReadings::wheelAt (c, AggregatorReadings::pointAt (c, betweenTheMarks (c), 0, lanes), notches - from);
        from = notches;
        ASSERT_TRUE (AggregatorReadings::viewShows (c, samplesAtNotches (notches)))
            << notches << " notches: " << c.getAlignSnapshot().visibleSamples;
        ASSERT_TRUE (pumpUntil ([&] { return c.getStrip()->getModel().valueText == expected; }, 3000))
            << notches << " notches: " << c.getStrip()->getModel().valueText;
        EXPECT_TRUE (c.getStrip()->getModel().markNote.isEmpty()) << notches << " notches";
        const auto decor = c.buildAlignDecor (0.5f);
        ASSERT_EQ (decor.markers.size(), 2u);
        const double apart = (double) (decor.markers[1].position - decor.markers[0].position) * (c.getAlignSnapshot().visibleSamples - 1);
        EXPECT_NEAR (std::abs (apart), 240.0, 3.0) << notches << " notches";
        std::printf ("[ align    ] %d notches: %s, marks drawn %.1f samples apart\n", notches,
                     c.getStrip()->getModel().valueText.toRawUTF8(), std::abs (apart));
    }
}

TEST_F (AggregatorReadings, AlignMarksKeepTheirReadingAtEveryZoomAndPanInLanesAndOverlay)
{
    // Lanes and overlay snapped onto the onsets, and overlay with plain clicks on the attacks.
    for (const auto& [mode, snap] : { std::pair { 1, true }, std::pair { 0, true }, std::pair { 0, false } })
    {
        const auto pass = juce::String (mode == 1 ? "lanes" : "overlay") + (snap ? ", snapped" : ", unsnapped");
        SCOPED_TRACE (pass);
        auto& hub = LumenoidInstanceHub::get();
        ReadingsTrack kick (hub, "Kick", kickAt), late (hub, "Late", [] (std::int64_t p) { return kickAt (p - kReadingsLate); });
        ReadingsTransport transport;
        transport.tracks = { &kick, &late };
        AggregatorMeasurementPrefs prefs;
        prefs.scenario = MeasurementScenario::Align;
        prefs.alignSnapLowEnd = snap;
        prefs.compareA = kick.slot;
        prefs.compareB = late.slot;
        transport.play (200);
        auto* opened = open (prefs);
        ASSERT_NE (opened, nullptr);
        auto& c = *opened;
        const double beat2 = freezeAlign (c, transport, mode);
        ASSERT_FALSE (HasFailure());

        // Lanes: seven notches in (under a sample a column), a click 6 ms after each attack snaps
        // onto its low-end onset. Overlay: nine notches in, a click on each attack.
        const int lanes = mode == 1 ? 2 : 1;
        const int placedAt = snap ? 7 : 9;
        const double click = snap ? 288.0 / (double) kReadingsBeat : 0.0;
        AggregatorReadings::wheelAt (c, pointAt (c, beat2 + click, 0, lanes), placedAt);
        ASSERT_TRUE (viewShows (c, samplesAtNotches (placedAt))) << c.getAlignSnapshot().visibleSamples;
        pumpMessages (200);
        const double lateBeat = beat2 + (double) kReadingsLate / kReadingsBeat;
        clickAt (c, mode == 1 ? pointAt (c, beat2 + click, 0, lanes) : pointOnTrace (c, beat2 + click, 0));
        clickAt (c, mode == 1 ? pointAt (c, lateBeat + click, 1, lanes) : pointOnTrace (c, lateBeat + click, 1));
        ASSERT_TRUE (pumpUntil ([&] { return c.getStrip()->getModel().kind == ReadoutKind::AlignResult; }, 10000))
            << c.getStrip()->getModel().hint;
        const auto placed = c.getStrip()->getModel().valueText;
        std::printf ("[ align    ] %s: marks read %s at %d notches\n", pass.toRawUTF8(), placed.toRawUTF8(), placedAt);
        if (snap)
        {
            EXPECT_EQ (placed, "+5.00");
            EXPECT_TRUE (c.getAlignMarkers().at (kick.slot).snapped);
            EXPECT_TRUE (c.getAlignMarkers().at (late.slot).snapped);
        }
        else
        {
            EXPECT_NEAR (computeManualAlignPick (c.getAlignSnapshot(), c.getAlignMarkers()).offsetSamples, 240, 2);
        }

        expectTheSameReadingAtEveryZoom (c, mode, placedAt, { 9, 4, 1, 4 }, placed);
        ASSERT_FALSE (HasFailure());

        // Panned at four notches until a mark leaves the view: still measured, and the strip
        // says so on the title row.
        for (int i = 0; i < 12 && c.getStrip()->getModel().markNote.isEmpty(); ++i)
            wheelAt (c, pointAt (c, betweenTheMarks (c), 0, lanes), -1, true);
        ASSERT_TRUE (pumpUntil ([&] { return c.getStrip()->getModel().markNote.isNotEmpty(); }, 3000)) << "panned away";
        EXPECT_EQ (c.getStrip()->getModel().valueText, placed);
        {
            XTestDisplay xd;
            const auto shot = xd.capture (windowOf (c), screenshotDirectory().getChildFile ("aggregator_mark_outside_" + pass.replace (", ", "_") + ".png"),
                                          [] { pumpMessages (100); });
            ASSERT_TRUE (shot.isValid());
            int amber = 0;
            for (int y = 44; y < 60; ++y)
                for (int x = shot.getWidth() - 320; x < shot.getWidth() - 16; ++x)
                    amber += colourNear (shot.getPixelAt (x, y).getARGB(), 0xffffb547, 60) ? 1 : 0;
            EXPECT_GT (amber, 20) << "the amber note on the title row";
        }
        LayerAggregator::get().releaseWindow();
    }
}

//==============================================================================
/** The first column in [from, to] where a core pixel of the kick's trace (its own colour, not the
    fainter glow around it) lies `minPixels` or more from the one lane's centre row; -1000 if none. */
int firstTraceColumn (const std::vector<std::uint32_t>& px, int w, int h, const ScopeTimebaseView& tb, int from, int to, int minPixels)
{
    const int centre = (int) std::lround (tb.plotTop + tb.plotHeight * 0.5f);
    for (int x = std::max (from, 0); x <= std::min (to, w - 1); ++x)
        for (int y = (int) tb.plotTop; y < (int) tb.plotBottom && y < h; ++y)
            if (std::abs (y - centre) >= minPixels && colourNear (px[(size_t) (y * w + x)], kKickColour, 40))
                return x;
    return -1000;
}

/** Where the kick's stroke first crosses the row `rise` pixels above the lane's centre, between
    columns from and to: the middle of the first run of its core pixels on that row (a stroke is
    two or three pixels wide, so its left edge lies left of the sample it draws); -1000 if none. */
double strokeCrossing (const std::vector<std::uint32_t>& px, int w, const ScopeTimebaseView& tb, int from, int to, int rise)
{
    const int y = (int) std::lround (tb.plotTop + tb.plotHeight * 0.5f) - rise;
    int first = -1, last = -1;
    for (int x = std::max (from, 0); x <= std::min (to, w - 1); ++x)
    {
        const bool core = colourNear (px[(size_t) (y * w + x)], kKickColour, 40);
        if (core && first < 0)
            first = x;
        if (core)
            last = x;
        if (! core && first >= 0)
            break;
    }
    return first < 0 ? -1000.0 : (first + last) * 0.5;
}

TEST_F (AggregatorReadings, AZoomedLiveScopeAlwaysShowsTheKickOnItsBeatLine)
{
    auto& hub = LumenoidInstanceHub::get();
    ReadingsTrack kick (hub, "Kick", kickAt);
    hub.setColour (kick.slot, kKickColour, true);
    ReadingsTransport transport;
    transport.tracks = { &kick };
    AggregatorMeasurementPrefs prefs;
    prefs.scenario = MeasurementScenario::Timing; // every shown slot
    transport.play (200);
    auto* opened = open (prefs);
    ASSERT_NE (opened, nullptr);
    auto& c = *opened;
    c.applyDisplayControls (1, false, 1); // lanes, one bar
    transport.startRealTime();
    ASSERT_TRUE (pumpUntil ([&] {
        transport.playInRealTime();
        return c.getPublishedTimebase().hasTraces;
    },
                            5000));

    std::mt19937 random (22);
    constexpr int kRise = 3; // pixels above the lane's centre where the onset is measured
    int zoomedIn = 0;
    for (const int notches : { 3, 9 })
    {
        SCOPED_TRACE (std::to_string (notches) + " notches");
        const auto tb0 = c.getPublishedTimebase();
        const juce::Point<int> centre (AggregatorWindowController::kSidebarWidth + (int) std::lround (tb0.plotLeft + tb0.plotWidth * 0.5f),
                                       c.getStrip()->getHeight() + (int) std::lround (tb0.plotTop + tb0.plotHeight * 0.5f));
        wheelAt (c, centre, notches - zoomedIn);
        zoomedIn = notches;
        ASSERT_TRUE (pumpUntil ([&] {
            transport.playInRealTime();
            return std::abs (c.getPublishedTimebase().visibleSamples - samplesAtNotches (notches)) < 2.0 + samplesAtNotches (notches) * 0.01;
        },
                                5000))
            << c.getPublishedTimebase().visibleSamples;

        // Sixteen pictures at moments spread over about four seconds of playing.
        int good = 0;
        for (int shot = 0; shot < 16; ++shot)
        {
            transport.playFor (100 + (int) (random() % 300));
            std::vector<std::uint32_t> px;
            int w = 0, h = 0;
            ASSERT_TRUE (c.getGpuView()->readBackNextFrame (px, w, h, 5000));
            const auto tb = c.getPublishedTimebase();
            // The beat line in the middle of the slice (beat 2 of every bar) and the kick leaving
            // the lane's centre row there.
            const double beat = std::round (tb.endBeat - tb.visibleBeats * 0.5);
            const int line = (int) std::lround (tb.plotLeft + (beat - (tb.endBeat - tb.visibleBeats)) / tb.visibleBeats * tb.plotWidth);
            // Where a kick starting on the line crosses that row: as many pixels right of the line
            // as it takes samples to rise 3 pixels (a few hundredths of a pixel at three notches,
            // about one at nine).
            double rise = 0.0;
            for (double k = 0.0; k < 200.0; k += 0.01)
            {
                const double t = k / 48000.0;
                const double v = 0.9 * std::sin (2.0 * M_PI * (50.0 * t + 100.0 * (1.0 - std::exp (-30.0 * t)) / 30.0)) * std::exp (-12.0 * t);
                if (v * 0.45 * tb.plotHeight >= kRise)
                {
                    rise = k;
                    break;
                }
            }
            // In whole pixel columns, as a picture shows them.
            const double crossing = (double) std::lround (line + rise / ((double) tb.visibleSamples / tb.plotWidth));
            const double onset = std::floor (strokeCrossing (px, w, tb, line - 40, line + 40, kRise));
            int gridAtLine = 0;
            for (int x = line - 1; x <= line + 1; ++x)
            {
                const auto g = px[(size_t) ((int) (tb.plotTop + 4) * w + x)];
                gridAtLine += (((g >> 8) & 0xff) >= 45 && ((g >> 8) & 0xff) > ((g >> 16) & 0xff) + 20) ? 1 : 0;
            }
            const bool flat = firstTraceColumn (px, w, h, tb, (int) tb.plotLeft, (int) tb.plotRight, 20) < 0;
            if (shot == 0 || std::abs (onset - crossing) > 1.0 || flat || gridAtLine == 0)
                savePng (px, w, h, "aggregator_live_zoom_" + juce::String (notches) + "_" + juce::String (shot) + ".png");
            EXPECT_FALSE (flat) << "picture " << shot << ": flat lane while the music plays";
            EXPECT_GT (gridAtLine, 0) << "picture " << shot << ": no beat line at x " << line;
            EXPECT_LE (std::abs (onset - crossing), 1.0) << "picture " << shot << ": the kick crosses at " << onset
                                                         << ", a kick on the beat line at " << line << " would at " << crossing;
            good += ! flat && std::abs (onset - crossing) <= 1.0 ? 1 : 0;
        }
        std::printf ("[ live %d ] %d of 16 pictures with the kick on its beat line\n", notches, good);
    }
}

//==============================================================================
TEST_F (AggregatorReadings, PhaseSaysNothingOverSilenceAndReadsTheInvertedKickAtEveryZoom)
{
    auto& hub = LumenoidInstanceHub::get();
    bool sounding = false, inverted = true;
    ReadingsTrack kick (hub, "Kick", [&] (std::int64_t p) { return sounding ? kickAt (p) : 0.0f; });
    ReadingsTrack other (hub, "Inv", [&] (std::int64_t p) { return sounding ? (inverted ? -1.0f : 1.0f) * kickAt (p) : 0.0f; });
    ReadingsTransport transport;
    transport.tracks = { &kick, &other };
    AggregatorMeasurementPrefs prefs;
    prefs.scenario = MeasurementScenario::Phase;
    transport.play (200);
    auto* opened = open (prefs);
    ASSERT_NE (opened, nullptr);
    auto& c = *opened;
    c.applyDisplayControls (0, false, 1); // overlay
    transport.startRealTime();

    // Two silent tracks: no number and no verdict, once the meter compares them (the first frames
    // come late on a loaded machine).
    ASSERT_TRUE (waitFor (
        "the PHASE meter to compare the two playing silent tracks", [&] {
            transport.playInRealTime();
            const auto& model = c.getStrip()->getModel();
            return model.kind == ReadoutKind::PhaseMeter && model.flipA.slot >= 0 && model.flipB.slot >= 0;
        },
        kWindowWaitMs))
        << "the strip shows kind " << (int) c.getStrip()->getModel().kind;
    auto m = c.getStrip()->getModel();
    ASSERT_EQ (m.kind, ReadoutKind::PhaseMeter);
    EXPECT_TRUE (m.correlationSilent);
    EXPECT_EQ (m.valueText, juce::String::fromUTF8 (u8"\u2014"));
    EXPECT_EQ (m.valueColour, kInk);
    EXPECT_TRUE (m.verdict.isEmpty());
    {
        // The strip reaches the screen with the next frame that composites it: pictures until the
        // dash is drawn.
        XTestDisplay xd;
        juce::Image shot;
        int ink = 0, red = 0, amber = 0;
        const bool drawn = waitFor (
            "a picture of the strip with the dash drawn", [&] {
                shot = xd.capture (windowOf (c), screenshotDirectory().getChildFile ("aggregator_phase_silence.png"), [&] {
                    transport.playInRealTime();
                    pumpMessages (20);
                });
                ink = red = amber = 0;
                if (! shot.isValid())
                    return false;
                for (int y = 64; y < 120; ++y)
                    for (int x = AggregatorWindowController::kSidebarWidth + 16; x < shot.getWidth() - 16; ++x)
                    {
                        const auto p = shot.getPixelAt (x, y).getARGB();
                        ink += colourNear (p, kInk, 24) ? 1 : 0;
                        red += colourNear (p, kRed, 30) ? 1 : 0;
                        amber += colourNear (p, 0xffffb547, 30) ? 1 : 0;
                    }
                return ink > 20;
            },
            kWindowWaitMs);
        ASSERT_TRUE (shot.isValid());
        EXPECT_TRUE (drawn);
        EXPECT_GT (ink, 20) << "the dash in the ink colour";
        EXPECT_EQ (red + amber, 0) << "no verdict colour over silence";
    }

    // The kick against its inverted copy: -1.00 red at one, three and nine notches.
    sounding = true;
    const auto tb0 = c.getPublishedTimebase();
    const juce::Point<int> centre (AggregatorWindowController::kSidebarWidth + (int) std::lround (tb0.plotLeft + tb0.plotWidth * 0.5f),
                                   c.getStrip()->getHeight() + (int) std::lround (tb0.plotTop + tb0.plotHeight * 0.5f));
    int zoomedIn = 0;
    for (const int notches : { 0, 3, 9 })
    {
        wheelAt (c, centre, notches - zoomedIn);
        zoomedIn = notches;
        // The view takes the zoom, then the smoothed reading settles on the cancelling kick.
        if (notches > 0)
        {
            ASSERT_TRUE (waitFor (
                "the view to show " + std::to_string (notches) + " notches of zoom", [&] {
                    transport.playInRealTime();
                    return std::abs (c.getPublishedTimebase().visibleSamples - samplesAtNotches (notches)) < 2.0 + samplesAtNotches (notches) * 0.01;
                },
                kWindowWaitMs))
                << "it shows " << c.getPublishedTimebase().visibleSamples << " samples";
        }
        ASSERT_TRUE (waitFor (
            "-1.00 red at " + std::to_string (notches) + " notches", [&] {
                transport.playInRealTime();
                const auto& model = c.getStrip()->getModel();
                return model.valueText == "-1.00" && model.valueColour == kRed;
            },
            kWindowWaitMs))
            << "it reads " << c.getStrip()->getModel().valueText;
        int readings = 0, cancelling = 0;
        for (int i = 0; i < 20; ++i)
        {
            transport.playFor (100);
            m = c.getStrip()->getModel();
            ++readings;
            cancelling += m.valueText == "-1.00" && m.valueColour == kRed ? 1 : 0;
        }
        std::printf ("[ phase %d ] %d of %d readings -1.00 red\n", notches, cancelling, readings);
        EXPECT_EQ (cancelling, readings) << notches << " notches: last " << m.valueText;
    }

    // Silence again, then the copy comes back in phase: its first reading is in phase, not a
    // step from the stale -1.
    sounding = false;
    ASSERT_TRUE (pumpUntil ([&] {
        transport.playInRealTime();
        return c.getStrip()->getModel().correlationSilent;
    },
                            30000))
        << "the reading went silent over silence (waited 30 s while the transport played); last " << c.getStrip()->getModel().valueText;
    inverted = false;
    sounding = true;
    ASSERT_TRUE (pumpUntil ([&] {
        transport.playInRealTime();
        return ! c.getStrip()->getModel().correlationSilent;
    },
                            30000))
        << "the copy in phase gave a reading again (waited 30 s while the transport played)";
    m = c.getStrip()->getModel();
    EXPECT_EQ (m.valueText, "+1.00");
    EXPECT_EQ (m.flipA.name, "Kick");
}

//==============================================================================
/** True when the strip's header rows of two pictures of the window are the same pixels. */
bool sameHeader (const juce::Image& a, const juce::Image& b, int stripX, int headerHeight)
{
    if (a.getWidth() != b.getWidth() || a.getHeight() != b.getHeight())
        return false;
    for (int y = 0; y < std::min (headerHeight, a.getHeight()); ++y)
        for (int x = stripX; x < a.getWidth(); ++x)
            if (a.getPixelAt (x, y) != b.getPixelAt (x, y))
                return false;
    return true;
}

TEST_F (AggregatorReadings, TheStripHeaderFitsEveryWindowWidth)
{
    auto& hub = LumenoidInstanceHub::get();
    ReadingsTrack a (hub, "Track 1", kickAt), b (hub, "Track 2", [] (std::int64_t p) { return -kickAt (p); });
    ReadingsTransport transport;
    transport.tracks = { &a, &b };
    transport.play (200);
    AggregatorMeasurementPrefs prefs;
    prefs.scenario = MeasurementScenario::Align;
    auto* opened = open (prefs);
    ASSERT_NE (opened, nullptr);
    auto& c = *opened;
    auto* window = c.getWindow();
    ASSERT_NE (window, nullptr);

    for (const int width : { 520, 840, 946 })
        for (const auto scenario : { MeasurementScenario::Align, MeasurementScenario::Phase, MeasurementScenario::Timing })
        {
            const auto name = juce::String (width) + "_" + measurementScenarioName (scenario);
            SCOPED_TRACE (name);
            prefs.scenario = scenario;
            LayerAggregator::setMeasurementPrefs (prefs);
            const auto r = window->getContentRect();
            window->setContentRect ({ r.x, r.y, width, 320 + (width > 520 ? 200 : 0) });
            const int stripW = width - AggregatorWindowController::kSidebarWidth;
            const auto header = MeasurementStripLayout::header (stripW, scenario);
            auto* strip = c.getStrip();
            // Laid out at the new width, and showing the scenario's model: PHASE draws its polarity
            // buttons only once a frame has published the pair it compares (the first frames
            // come late on a loaded machine).
            auto showsModel = [&] {
                const auto& m = strip->getModel();
                return strip->getPrefs().scenario == scenario
                       && (scenario != MeasurementScenario::Phase
                           || (m.kind == ReadoutKind::PhaseMeter && m.flipA.slot >= 0 && m.flipB.slot >= 0));
            };
            ASSERT_TRUE (waitFor ("the strip laid out " + std::to_string (stripW) + " px wide and showing its scenario's model", [&] {
                transport.play (1);
                return strip->getWidth() == stripW && strip->getHeight() == strip->preferredHeightFor (stripW) && showsModel();
            })) << strip->getBounds().toString()
                << ", model kind " << (int) strip->getModel().kind;

            // Component bounds: the strip above the scope area, nothing shared.
            EXPECT_EQ (strip->getBounds(), juce::Rectangle<int> (AggregatorWindowController::kSidebarWidth, 0, stripW, strip->getHeight()));
            EXPECT_EQ (c.getScopeArea()->getY(), strip->getHeight());
            EXPECT_GE (strip->getHeight(), header.height + 74);

            // Pixels: each tab's label is drawn, and right of the last tab on the first row lies
            // only the panel or the hint, never a control's outline over the tab.
            const int x0 = AggregatorWindowController::kSidebarWidth;
            // On two rows, the control that moved to the second row: its outline's top edge.
            const auto& box = scenario == MeasurementScenario::Align   ? header.snap
                              : scenario == MeasurementScenario::Phase ? header.flips[0]
                                                                       : header.dawChips[0];
            auto outlineOf = [&] (const juce::Image& sh) {
                int outline = 0;
                for (int x = box.x; x < box.x + box.w; ++x)
                    outline += colourNear (sh.getPixelAt (x0 + x, box.y).getARGB(), kPanel, 4) ? 0 : 1;
                return outline;
            };
            XTestDisplay xd;
            juce::Image shot, previous;
            for (int attempt = 0; attempt < 100; ++attempt)
            {
                pumpMessages (100);
                shot = xd.capture (windowOf (c), screenshotDirectory().getChildFile ("aggregator_strip_" + name + ".png"), [] { pumpMessages (50); });
                // Drawn at the new size (the header band at the strip's right end) and for the new
                // tab and model (the strip reaches the screen with the next frame that composites
                // it): the strip's header reads the same in two pictures in a row, with the control
                // of the second row drawn.
                const bool sized = shot.isValid() && shot.getWidth() == width && colourNear (shot.getPixelAt (width - 2, 2).getARGB(), kPanel, 6);
                if (sized && previous.isValid() && sameHeader (shot, previous, x0, header.height)
                    && (! header.twoRows || outlineOf (shot) > box.w / 2))
                    break;
                previous = sized ? shot.createCopy() : juce::Image();
            }
            ASSERT_TRUE (shot.isValid());
            for (int i = 0; i < 4; ++i)
            {
                const auto& t = header.tabLabels[(size_t) i];
                int lit = 0;
                for (int y = t.y; y < t.y + t.h; ++y)
                    for (int x = t.x; x < t.x + t.w; ++x)
                        lit += shot.getPixelAt (x0 + x, y).getBrightness() > 0.35f ? 1 : 0;
                EXPECT_GT (lit, 12) << "tab " << i;
            }
            const int tabsEnd = header.tabs[3].x + header.tabs[3].w;
            for (int y = 8; y < 36; ++y)
                for (int x = tabsEnd + 1; x < std::min (tabsEnd + 8, stripW); ++x)
                    ASSERT_TRUE (colourNear (shot.getPixelAt (x0 + x, y).getARGB(), kPanel, 6))
                        << "something drawn right against the last tab at " << x << ", " << y;
            if (header.twoRows)
            {
                // The second row holds the controls: their outlines lie below the first.
                EXPECT_GE (box.y, 44);
                EXPECT_GT (outlineOf (shot), box.w / 2) << "the control's top edge";
            }
            std::printf ("[ strip %4d %-6s ] header %d rows, strip %d high\n", width, measurementScenarioName (scenario).toRawUTF8(),
                         header.twoRows ? 2 : 1, strip->getHeight());
        }

    // Default track names keep their numbers on the PHASE buttons.
    prefs.scenario = MeasurementScenario::Phase;
    LayerAggregator::setMeasurementPrefs (prefs);
    ASSERT_TRUE (pumpUntil ([&] {
        transport.play (1);
        return c.getStrip()->getModel().kind == ReadoutKind::PhaseMeter;
    },
                            5000));
    EXPECT_EQ (c.getStrip()->getModel().flipA.name, "Track 1");
    EXPECT_EQ (c.getStrip()->getModel().flipB.name, "Track 2");
}
} // namespace
} // namespace lumenoid
