// The Aggregator's ALIGN and PHASE tools in the real window under X, fed by tracks that publish
// into the process-wide hub as processors would: a kick on every beat, the same kick 240 samples
// (5 ms) late and the kick inverted, 4/4 at 120 BPM and 48 kHz. Clicks are real X events sent to
// the window; the strip's model and the scope frame's pixels (the readout overlay included) are
// read back over time.
#include "AggregatorKickTracks.h"
#include "PlatformTestSupport.h"

#include "layers/aggregator/view/AggregatorWindowController.h"
#include "layers/aggregator/view/LayerAggregator.h"
#include "layers/aggregator/view/MeasurementReadoutStrip.h"
#include "layers/aggregator/view/ScopeReadoutOverlay.h"
#include "platform/GpuView.h"
#include "platform/LayerWindow.h"
#include "plugin/hub/LumenoidInstanceHub.h"
#include "support/XTestDisplay.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

namespace lumenoid
{
namespace
{
using namespace lumenoid::testing;

constexpr int kBlock = 480; // 200 blocks a bar
constexpr std::int64_t kSamplesPerBeat = 24000;
constexpr std::int64_t kSamplesPerBar = 4 * kSamplesPerBeat;
constexpr std::int64_t kLate = 240;
constexpr int kWindowW = 1100, kWindowH = 720;

using Track = KickTrack;
using Transport = KickTransport;

class AggregatorAlignPhase : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (! hasDisplay())
            FAIL() << "no X display";
        LayerAggregator::get().releaseWindow();
        LayerAggregator::setWindowState ({ 40, 40, kWindowW, kWindowH });
    }

    void TearDown() override
    {
        if (hasDisplay())
        {
            LayerAggregator::get().releaseWindow();
            LayerAggregator::setMeasurementPrefs ({});
        }
    }

    /** Opens the window and waits for its first frame; null (the test failed, saying why) when
        it did not open. */
    AggregatorWindowController* open()
    {
        auto& layer = LayerAggregator::get();
        layer.toggleVisibility();
        const auto opened = windowOpened (layer.controller.get());
        EXPECT_TRUE (opened);
        return opened ? layer.controller.get() : nullptr;
    }

    /** Opens the window in ALIGN on the pair `a`, `b` at one bar (mode 1 lanes, 0 overlay) while
        the transport plays, checks the live strip, then parks the transport on a bar line and
        freezes. Returns the song position (beats) of the frozen bar's second beat. */
    double openFrozenAlign (Transport& transport, int a, int b, bool snap, int mode)
    {
        AggregatorMeasurementPrefs prefs;
        prefs.scenario = MeasurementScenario::Align;
        prefs.alignSnapLowEnd = snap;
        prefs.compareA = a;
        prefs.compareB = b;
        LayerAggregator::setMeasurementPrefs (prefs);

        transport.play (200);
        auto* opened = open();
        if (opened == nullptr)
            return 0.0; // failed, saying why: the callers stop on HasFailure()
        auto& c = *opened;
        c.applyDisplayControls (mode, false, 1);
        EXPECT_TRUE (pumpUntil ([&] {
            transport.play (2);
            return c.getPublishedTimebase().hasTraces;
        },
                                3000));
        EXPECT_EQ (c.getStrip()->getModel().hint, "Freeze to place measurement marks");
        EXPECT_EQ (c.getStrip()->getHeight(), 118);

        transport.play ((int) ((kSamplesPerBar - transport.position % kSamplesPerBar) / kBlock));
        c.displaySettings.freeze = true;
        EXPECT_TRUE (pumpUntil ([&] { return c.getPublishedTimebase().frozen && c.getAlignSnapshot().traceCount == 2; }, 3000));
        return (double) transport.position / (double) kSamplesPerBeat - 3.0;
    }

    /** A real X click at (x, y) of the window's content. */
    void clickAt (AggregatorWindowController& c, int x, int y)
    {
        XTestDisplay xd;
        ASSERT_TRUE (xd.isOpen());
        xd.click ((XTestDisplay::Window) c.getWindow()->getNativeWindowId(), x, y, [] { pumpMessages (40); });
        pumpMessages (80);
    }

    /** The content point of a song position (in beats) on lane `lane` of a frozen lanes view. */
    static juce::Point<int> pointAt (AggregatorWindowController& c, double beat, int lane, int lanes)
    {
        const auto tb = c.getPublishedTimebase();
        const double start = tb.endBeat - tb.visibleBeats;
        const double x = tb.plotLeft + (beat - start) / tb.visibleBeats * tb.plotWidth;
        const double y = tb.plotTop + tb.plotHeight / lanes * (lane + 0.5);
        return { AggregatorWindowController::kSidebarWidth + (int) std::lround (x),
                 c.getStrip()->getHeight() + (int) std::lround (y) };
    }

    /** The strip's width in the window, and a point of it in content coordinates. */
    static juce::Point<int> stripPoint (AggregatorWindowController& c, int fromRight, int y)
    {
        return { AggregatorWindowController::kSidebarWidth + c.getStrip()->getWidth() - fromRight, y };
    }

    /** Reads the X CLIPBOARD selection through another X client while this process serves it. */
    static juce::String readClipboard()
    {
        juce::ChildProcess xclip;
        if (! xclip.start (juce::StringArray { "xclip", "-o", "-selection", "clipboard" }))
            return "<no xclip>";
        juce::String out;
        pumpUntil ([&] { return ! xclip.isRunning(); }, 5000);
        out = xclip.readAllProcessOutput();
        return out;
    }
};

TEST_F (AggregatorAlignPhase, SnappedMarksMeasureTheLateKickAndCopyTheCompensation)
{
    auto& hub = LumenoidInstanceHub::get();
    Track kick (hub, "Kick", kickAt), late (hub, "Late", [] (std::int64_t p) { return kickAt (p - kLate); });
    ASSERT_GE (kick.slot, 0);
    ASSERT_GE (late.slot, 0);
    Transport transport { { &kick, &late } };
    const double beat2 = openFrozenAlign (transport, kick.slot, late.slot, true, 1); // lanes
    ASSERT_FALSE (HasFailure());
    auto& c = *LayerAggregator::get().controller;

    // Zoomed to 1,588 samples across, around the bar's second beat.
    c.setView ((float) (96000.0 / 1588.0), 0.25 + 0.006);
    ASSERT_TRUE (pumpUntil ([&] { return c.getAlignSnapshot().visibleSamples == 1588; }, 3000))
        << c.getAlignSnapshot().visibleSamples;
    pumpMessages (200);

    // A click about 6 ms after each attack snaps onto the attack's low-end onset.
    const double sixMs = 288.0 / (double) kSamplesPerBeat;
    const auto atKick = pointAt (c, beat2 + sixMs, 0, 2);
    const auto atLate = pointAt (c, beat2 + (double) kLate / kSamplesPerBeat + sixMs, 1, 2);
    clickAt (c, atKick.x, atKick.y);
    clickAt (c, atLate.x, atLate.y);
    ASSERT_TRUE (pumpUntil ([&] { return c.getStrip()->getModel().kind == ReadoutKind::AlignResult; }, 10000));

    const auto& markers = c.getAlignMarkers();
    ASSERT_EQ (markers.size(), 2u);
    EXPECT_TRUE (markers.at (kick.slot).snapped);
    EXPECT_TRUE (markers.at (late.slot).snapped);
    const auto model = c.getStrip()->getModel();
    EXPECT_EQ (model.valueText, "+5.00");
    EXPECT_EQ (model.unitText, juce::String::fromUTF8 (u8"ms \u00b7 +240 smp"));
    EXPECT_EQ (model.copyValue, "-5.00");
    EXPECT_TRUE (pumpUntil ([&] { return c.getStrip()->getHeight() == 164; }, 2000)) << c.getStrip()->getHeight();

    // The gold bracket on the boundary between the two lanes, between the marks.
    std::vector<std::uint32_t> px;
    int w = 0, h = 0;
    int gold = 0;
    for (int attempt = 0; attempt < 5 && gold < 10; ++attempt)
    {
        ASSERT_TRUE (c.getGpuView()->readBackNextFrame (px, w, h, 3000));
        const auto tb = c.getPublishedTimebase();
        const int yb = (int) std::lround (tb.plotTop + tb.plotHeight / 2);
        gold = 0;
        for (int y = yb - 2; y <= yb + 2; ++y)
            for (int x = atKick.x - AggregatorWindowController::kSidebarWidth; x < atLate.x - AggregatorWindowController::kSidebarWidth; ++x)
                if (x >= 0 && x < w && y >= 0 && y < h && colourNear (px[(size_t) (y * w + x)], 0xffffe27a, 30))
                    ++gold;
        pumpMessages (50);
    }
    savePng (px, w, h, "aggregator_align_marks.png");
    EXPECT_GE (gold, 10) << "gold bracket pixels between the marks";

    // The amber "snapped" tag at the foot of each marked lane, right of its marker line.
    {
        const auto tb = c.getPublishedTimebase();
        const int laneH = (int) (tb.plotHeight / 2);
        for (int lane = 0; lane < 2; ++lane)
        {
            const float position = (float) alignFractionOf (c.getAlignSnapshot(), markers.at (lane == 0 ? kick.slot : late.slot).sample);
            const int x0 = (int) (tb.plotLeft + position * tb.plotWidth) + 9;
            const int y0 = (int) (tb.plotTop + (float) laneH * (float) (lane + 1)) - 18;
            int amber = 0;
            for (int y = y0; y < y0 + 12; ++y)
                for (int x = x0; x < x0 + 72; ++x)
                    if (x >= 0 && x < w && y >= 0 && y < h && colourNear (px[(size_t) (y * w + x)], 0xffffb547, 40))
                        ++amber;
            EXPECT_GE (amber, 8) << "snapped tag of lane " << lane;
        }
    }

    {
        XTestDisplay xd;
        const auto shot = xd.capture ((XTestDisplay::Window) c.getWindow()->getNativeWindowId(),
                                      screenshotDirectory().getChildFile ("aggregator_align_window.png"), [] { pumpMessages (100); });
        ASSERT_TRUE (shot.isValid());
        // The strip's value in the ink colour, left in its value column above the scope.
        int ink = 0;
        for (int y = 64; y < 108; ++y)
            for (int x = AggregatorWindowController::kSidebarWidth + 16; x < AggregatorWindowController::kSidebarWidth + 200; ++x)
                ink += colourNear (shot.getPixelAt (x, y).getARGB(), 0xffcdeede, 24) ? 1 : 0;
        EXPECT_GT (ink, 100) << "the offset's value text";
    }

    // The copy button: another X client reads the value while this process serves it.
    const auto copy = stripPoint (c, 52, 140);
    clickAt (c, copy.x, copy.y);
    EXPECT_TRUE (c.getStrip()->isShowingCopied());
    EXPECT_EQ (readClipboard(), "-5.00");

    // FL copies samples.
    const auto fl = stripPoint (c, 250 - 180 - 20, 22);
    clickAt (c, fl.x, fl.y);
    ASSERT_TRUE (pumpUntil ([&] { return c.getStrip()->getModel().copyValue == "-240"; }, 2000));
    clickAt (c, copy.x, copy.y);
    EXPECT_EQ (readClipboard(), "-240");

    // Clearing: the strip's button, a bars change and going live each remove marks and bracket.
    const auto clear = stripPoint (c, 56, 98);
    clickAt (c, clear.x, clear.y);
    EXPECT_TRUE (pumpUntil ([&] { return c.getAlignMarkers().empty() && c.getStrip()->getModel().kind == ReadoutKind::Hint; }, 2000));

    clickAt (c, atKick.x, atKick.y);
    ASSERT_TRUE (pumpUntil ([&] { return c.getAlignMarkers().size() == 1; }, 2000));
    const auto oneBarBeats = c.getPublishedTimebase().visibleBeats;
    c.applyDisplayControls (1, false, 2);
    EXPECT_TRUE (pumpUntil ([&] { return c.getAlignMarkers().empty(); }, 3000)) << "a bars change clears the marks";
    c.applyDisplayControls (1, false, 1);
    ASSERT_TRUE (waitFor ("a frame of the one-bar view again", [&] { return c.getPublishedTimebase().visibleBeats == oneBarBeats; }));
    pumpMessages (200);

    clickAt (c, atKick.x, atKick.y);
    ASSERT_TRUE (pumpUntil ([&] { return c.getAlignMarkers().size() == 1; }, 2000));
    c.displaySettings.freeze = false;
    EXPECT_TRUE (pumpUntil ([&] {
        transport.play (1);
        return c.getAlignMarkers().empty() && ! c.getPublishedTimebase().frozen;
    },
                            3000))
        << "going live clears the marks";
    EXPECT_FALSE (c.buildAlignDecor (0.5f).valid);
}

TEST_F (AggregatorAlignPhase, OverlayMarksOnEachAttackReadTheOffsetWithinTwoSamples)
{
    auto& hub = LumenoidInstanceHub::get();
    Track kick (hub, "Kick", kickAt), late (hub, "Late", [] (std::int64_t p) { return kickAt (p - kLate); });
    Transport transport { { &kick, &late } };
    const double beat2 = openFrozenAlign (transport, kick.slot, late.slot, false, 0); // overlay
    ASSERT_FALSE (HasFailure());
    auto& c = *LayerAggregator::get().controller;
    EXPECT_TRUE (pumpUntil ([&] { return c.getStrip()->getHeight() == 156; }, 2000)) << "lane chips: " << c.getStrip()->getHeight();

    // About 0.6 samples a pixel around the second beat; a click on each trace's attack.
    c.setView (196.0f, 0.25 + 0.0013);
    ASSERT_TRUE (pumpUntil ([&] { return c.getAlignSnapshot().visibleSamples < 500; }, 3000));
    pumpMessages (300);
    const auto tb = c.getPublishedTimebase();
    EXPECT_LT (tb.visibleSamples / tb.plotWidth, 0.65f);
    const auto atKick = pointAt (c, beat2, 0, 1);
    const auto atLate = pointAt (c, beat2 + (double) kLate / kSamplesPerBeat, 0, 1);
    clickAt (c, atKick.x, atKick.y);
    clickAt (c, atLate.x, atLate.y);
    ASSERT_TRUE (pumpUntil ([&] { return c.getStrip()->getModel().kind == ReadoutKind::AlignResult; }, 10000))
        << c.getStrip()->getModel().hint;
    EXPECT_TRUE (pumpUntil ([&] { return c.getStrip()->getHeight() == 164; }, 2000));

    const auto& markers = c.getAlignMarkers();
    ASSERT_EQ (markers.size(), 2u);
    EXPECT_FALSE (markers.at (kick.slot).snapped);
    const auto snapshot = c.getAlignSnapshot();
    const auto pick = computeManualAlignPick (snapshot, markers);
    EXPECT_EQ (pick.earlierSlot, kick.slot);
    EXPECT_EQ (pick.laterSlot, late.slot);
    EXPECT_NEAR (pick.offsetSamples, 240, 2);
    std::printf ("[ overlay  ] %d samples across %.0f points: marks %d samples apart\n", tb.visibleSamples,
                 (double) tb.plotWidth, pick.offsetSamples);
    const auto model = c.getStrip()->getModel();
    EXPECT_EQ (model.unitText, juce::String::fromUTF8 (u8"ms \u00b7 +") + juce::String (pick.offsetSamples) + " smp");
    EXPECT_EQ (model.valueText, "+" + juce::String (pick.offsetMs, 2));
}

TEST_F (AggregatorAlignPhase, PhaseReadsTheInvertedKickAsCancellingAndTheFlipAsReinforcing)
{
    auto& hub = LumenoidInstanceHub::get();
    Track kick (hub, "Kick", kickAt), inv (hub, "Inv", [] (std::int64_t p) { return -kickAt (p); });
    Transport transport { { &kick, &inv } };

    AggregatorMeasurementPrefs prefs;
    prefs.scenario = MeasurementScenario::Phase;
    LayerAggregator::setMeasurementPrefs (prefs);
    transport.play (200);
    auto* opened = open();
    ASSERT_NE (opened, nullptr);
    auto& c = *opened;
    c.applyDisplayControls (0, false, 1); // overlay

    // Probed over time: after two seconds of playing the smoothed value has settled.
    auto playFor = [&] (int ms) {
        const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) ms;
        while (juce::Time::getMillisecondCounter() < end)
        {
            transport.play (1);
            pumpMessages (10);
        }
    };
    playFor (2000);
    auto model = c.getStrip()->getModel();
    ASSERT_EQ (model.kind, ReadoutKind::PhaseMeter);
    EXPECT_EQ (model.valueText, "-1.00");
    EXPECT_EQ (model.valueColour, 0xffff5a55u);
    EXPECT_EQ (model.verdict, juce::String::fromUTF8 (u8"out of phase \u2014 low-end cancelling"));
    EXPECT_EQ (model.flipB.slot, inv.slot);
    int stable = 0;
    for (int i = 0; i < 5; ++i, playFor (100))
        stable += c.getStrip()->getModel().valueText == "-1.00" ? 1 : 0;
    EXPECT_EQ (stable, 5) << "the reading stays";

    // Inv's polarity button flips the slot: now the two reinforce.
    const auto flipB = stripPoint (c, 84 - 36, 22);
    clickAt (c, flipB.x, flipB.y);
    EXPECT_TRUE (hub.slots[(size_t) inv.slot].polarityInverted.load());
    playFor (2000);
    model = c.getStrip()->getModel();
    EXPECT_EQ (model.valueText, "+1.00");
    EXPECT_EQ (model.valueColour, 0xff6ee5a0u);
    EXPECT_TRUE (model.flipB.inverted);
    hub.slots[(size_t) inv.slot].polarityInverted.store (false);
}

TEST_F (AggregatorAlignPhase, ReleaseWithMarkerBodiesPendingAndACopyBeforeItsReset)
{
    // The window goes while mouse bodies and clears it posted are still queued, and while a copy's
    // "copied" reset is scheduled: none of them may touch what is gone (AddressSanitizer's run).
    auto& hub = LumenoidInstanceHub::get();
    Track kick (hub, "Kick", kickAt), late (hub, "Late", [] (std::int64_t p) { return kickAt (p - kLate); });
    Transport transport { { &kick, &late } };
    AggregatorMeasurementPrefs prefs;
    prefs.compareA = kick.slot;
    prefs.compareB = late.slot;
    LayerAggregator::setMeasurementPrefs (prefs);
    transport.play (200);

    for (int round = 0; round < 3; ++round)
    {
        auto* opened = open();
        ASSERT_NE (opened, nullptr);
        auto& c = *opened;
        c.displaySettings.freeze = true;
        ASSERT_TRUE (pumpUntil ([&] { return c.getPublishedTimebase().frozen && c.getAlignSnapshot().traceCount == 2; }, 3000));
        pumpMessages (300); // the clears that freezing and the sidebar's restored settings request have run
        const auto tb = c.getPublishedTimebase();
        auto* mouse = c.getMouseView();
        mouse->onDown (tb.plotLeft + tb.plotWidth * 0.3f, tb.plotTop + 10.0f);
        mouse->onDown (tb.plotLeft + tb.plotWidth * 0.6f, tb.plotBottom - 10.0f);
        ASSERT_TRUE (pumpUntil ([&] { return c.getStrip()->getModel().kind == ReadoutKind::AlignResult; }, 10000))
            << "round " << round << ", " << c.getAlignMarkers().size() << " marks: " << c.getStrip()->getModel().hint;

        // A copy, then marker bodies and a frame-requested clear queued behind it.
        auto* strip = c.getStrip();
        const juce::Point<float> copyAt ((float) strip->getWidth() - 52.0f, 140.0f);
        strip->mouseUp (juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), copyAt, juce::ModifierKeys(), 0.0f,
                                          0.0f, 0.0f, 0.0f, 0.0f, strip, strip, juce::Time(), copyAt, juce::Time(), 1, false));
        EXPECT_TRUE (strip->isShowingCopied());
        mouse->onDown (tb.plotLeft + tb.plotWidth * 0.5f, tb.plotTop + 10.0f);
        mouse->onDrag (tb.plotLeft + tb.plotWidth * 0.55f, tb.plotTop + 10.0f);
        mouse->onUp (tb.plotLeft + tb.plotWidth * 0.55f, tb.plotTop + 10.0f);
        c.displaySettings.freeze = false;
        c.applyDisplayControls (1, false, 1 + round);
        pumpMessages (5);

        LayerAggregator::get().releaseWindow();
        pumpMessages (round == 2 ? 1500 : 100); // past the copy's reset at least once
    }
}
} // namespace
} // namespace lumenoid
