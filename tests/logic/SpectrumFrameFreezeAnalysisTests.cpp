/*
 * Checks how SpectrumFrame analyses a frozen spectrum and what it shows of that analysis. Each
 * test starts from a settled three-tone frame and passes either the live or the frozen view to
 * compute. The first frozen call after a live one captures the spectrum and its metrics into slot
 * A; further frozen calls reuse that capture and analyse the tracks still shown. So the order of
 * the compute and setShown calls decides what each check sees.
 */
#include "SpectrumTestHub.h"

#include "layers/spectrum/logic/SpectrumFrame.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

namespace lumenoid
{
namespace
{
using test::SpectrumTestHub;
using test::viewOf;

const auto kLive = viewOf();
const auto kFrozen = viewOf (SpectrumEnergyMode::Live, true);

/** Three settled tracks, A3, C4 and E4, and a frame that has seen them. */
struct Triad
{
    SpectrumTestHub hub;
    std::unique_ptr<SpectrumFrame> frame = std::make_unique<SpectrumFrame>();
    int a3 = hub.addTone ({ 220.0, -6 });
    int c4 = hub.addTone ({ 261.63, -9 });
    int e4 = hub.addTone ({ 329.63, -12 });

    // The rows climb towards the level of their tone over several frames, so 40 live frames run
    // before a test freezes; a capture taken earlier would hold half-risen levels.
    Triad() { test::runFrames (*frame, hub.get(), kLive, 40); }
};

TEST (SpectrumFrameFreezeAnalysis, CaptureAnalysesAndShowsTheSlot)
{
    Triad t;
    EXPECT_FALSE (t.frame->getDisplayedMetrics().valid) << "nothing while live";
    EXPECT_FALSE (t.frame->hasFrozenA());

    t.frame->compute (t.hub.get(), kFrozen);
    const auto shown = t.frame->getDisplayedMetrics();
    const auto& captured = t.frame->getCapturedMetrics();
    ASSERT_TRUE (shown.valid);
    EXPECT_EQ (std::memcmp (&shown, &captured, sizeof (shown)), 0) << "all tracks shown: the same analysis";
    EXPECT_TRUE (t.frame->hasFrozenA());
    EXPECT_FALSE (t.frame->hasFrozenB()) << "no capture fills slot B";

    const auto& markers = t.frame->getDominantNotes();
    ASSERT_EQ ((int) markers.size(), shown.peakCount);
    for (int p = 0; p < shown.peakCount; ++p)
    {
        SCOPED_TRACE (p);
        EXPECT_EQ (markers[(size_t) p].frequencyHz, shown.peaks[p].hz);
        EXPECT_STREQ (markers[(size_t) p].note, shown.peaks[p].note);
        // A marker sits at the height of the loudest shown trace in its peak's column, read from
        // the live row.
        float loudest = 0;
        for (const auto& trace : t.frame->getRenderList())
            loudest = std::max (loudest, trace.levels[0][shown.peaks[p].column]);
        EXPECT_EQ (markers[(size_t) p].level, loudest);
    }
    EXPECT_STREQ (markers[0].note, "A3");
}

TEST (SpectrumFrameFreezeAnalysis, HidingTracksReanalysesWhatIsShown)
{
    Triad t;
    t.frame->compute (t.hub.get(), kFrozen);

    t.hub.setShown (t.a3, false);
    t.frame->compute (t.hub.get(), kFrozen);
    auto shown = t.frame->getDisplayedMetrics();
    ASSERT_TRUE (shown.valid);
    EXPECT_STREQ (shown.peaks[0].note, "C4");
    EXPECT_STREQ (shown.fundamentals[0].name, t.hub.get().getName (t.c4).c_str());
    EXPECT_STREQ (t.frame->getCapturedMetrics().peaks[0].note, "A3") << "the slot's own analysis stays";

    t.hub.setShown (t.c4, false);
    t.hub.setShown (t.e4, false);
    t.frame->compute (t.hub.get(), kFrozen);
    EXPECT_FALSE (t.frame->getDisplayedMetrics().valid) << "an empty frozen list shows no analysis";
    EXPECT_TRUE (t.frame->getDominantNotes().empty());
    EXPECT_TRUE (t.frame->hasFrozenA()) << "the slot still holds the spectrum";

    // A3 comes back from the capture, with no live frame in between, and as the one shown track it
    // gives a single fundamental.
    t.hub.setShown (t.a3, true);
    t.frame->compute (t.hub.get(), kFrozen);
    shown = t.frame->getDisplayedMetrics();
    ASSERT_TRUE (shown.valid);
    EXPECT_EQ (shown.fundamentalCount, 1);
    EXPECT_STREQ (shown.peaks[0].note, "A3");
}

TEST (SpectrumFrameFreezeAnalysis, ALiveFrameClearsTheDisplayedAnalysis)
{
    Triad t;
    t.frame->compute (t.hub.get(), kFrozen);
    ASSERT_FALSE (t.frame->getDominantNotes().empty());
    t.frame->compute (t.hub.get(), kLive);
    EXPECT_FALSE (t.frame->getDisplayedMetrics().valid);
    EXPECT_TRUE (t.frame->getDominantNotes().empty());
}

TEST (SpectrumFrameFreezeAnalysis, FreezingNothingLeavesSlotAEmpty)
{
    Triad t;
    t.frame->compute (t.hub.get(), kFrozen);
    // The live frame ends the first freeze, so the next frozen call is a new capture. Without it
    // slot A would keep the old spectrum and merely show nothing, as in the hiding test.
    t.frame->compute (t.hub.get(), kLive);
    for (const int slot : { t.a3, t.c4, t.e4 })
        t.hub.setShown (slot, false);
    t.frame->compute (t.hub.get(), kFrozen);
    EXPECT_FALSE (t.frame->hasFrozenA());
    EXPECT_FALSE (t.frame->getDisplayedMetrics().valid);
    EXPECT_TRUE (t.frame->getDominantNotes().empty());
    EXPECT_EQ (t.frame->getCapturedMetrics().fundamentalCount, 0);
}
} // namespace
} // namespace lumenoid
