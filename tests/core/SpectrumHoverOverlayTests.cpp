// The Spectrum's hover readout as a component, without a display: what its strip and marker
// show for analysed sines, the hint, the pointer's comings and goings, and the title boxes of
// the frame that the strip leaves free.
#include "support/SpectrumViewTestSupport.h"
#include "tests/logic/SpectrumTestHub.h"

#include "layers/spectrum/view/SpectrumHoverOverlay.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

namespace lumenoid
{
namespace
{
using Texts = SpectrumHoverTexts;
using Strip = SpectrumHoverStripLayout;

constexpr std::uint32_t kTrackColour = 0xff4a7dff; // no green or amber in it
const auto kPlot = SpectrumHoverGeometry::forOverlay (840, 640);

juce::Rectangle<int> toRect (const PanelRect& r)
{
    return juce::Rectangle<float> (r.x, r.y, r.width, r.height).getSmallestIntegerContainer();
}

class SpectrumHoverOverlayTest : public ::testing::Test
{
protected:
    SpectrumHoverOverlayTest()
    {
        overlay.setSize (840, 640);
        overlay.snapshotSource = [this] { return frame->getHoverSnapshot(); };
    }

    /** One track playing a -6 dBFS sine, analysed for 40 frames. */
    void play (double hz, const char* name = "Track")
    {
        const int slot = hub.addTone ({ hz, -6 });
        hub.get().setColour (slot, kTrackColour, true);
        hub.get().setName (slot, name, true);
        test::runFrames (*frame, hub.get(), test::viewOf(), 40);
    }

    /** The pointer x over the loudest column of the first trace. */
    float peakX() const
    {
        const auto& row = frame->getHoverSnapshot().traces[0].levels;
        const auto peak = (int) (std::max_element (std::begin (row), std::end (row)) - std::begin (row));
        return SpectrumHoverGeometry::kPlotLeft + kPlot.plotWidth * (float) peak / 255.0f;
    }

    void hover (float x, float y = 300.0f)
    {
        overlay.mouseEnter (test::spectrumMouseAt (overlay, { x, y }));
        overlay.mouseMove (test::spectrumMouseAt (overlay, { x, y }));
    }

    juce::ScopedJuceInitialiser_GUI juce;
    test::SpectrumTestHub hub;
    std::unique_ptr<SpectrumFrame> frame = std::make_unique<SpectrumFrame>();
    SpectrumHoverOverlay overlay;
};

//==============================================================================
struct SineCase
{
    const char* name;
    double hz;
    std::uint32_t tune; // the colour of note and cents
    float dotY;         // in the overlay, 260 px left of the window's content; x is on the tone
    friend void PrintTo (const SineCase& c, std::ostream* os) { *os << c.name; }
};
// clang-format off
const SineCase sineCases[] = {
    // Pure tones read their own notes in tune wherever they fall between the FFT's bins; tones
    // tuned 8 cents sharp and 20 cents flat read amber and dimmed.
    { "Fs6",        1479.98,   Texts::kInTune,   122.2f },
    { "Gs5",         830.61,   Texts::kInTune,   120.4f },
    { "A2",          110.0,    Texts::kInTune,   124.6f },
    { "A4",          440.0,    Texts::kInTune,   125.25f },
    { "Gs5Sharp8",   834.4539, Texts::kNearTune, 0.0f },
    { "A2Flat20",    108.7359, Texts::kOffTune,  0.0f },
};
// clang-format on
class SpectrumHoverOverlaySines : public SpectrumHoverOverlayTest,
                                  public ::testing::WithParamInterface<SineCase>
{
};

TEST_P (SpectrumHoverOverlaySines, StripAndDotShowThePeak)
{
    const auto& c = GetParam();
    play (c.hz);
    hover (peakX());
    const auto image = test::paintedImage (overlay);

    const auto& pick = overlay.getLastPick();
    ASSERT_TRUE (pick.valid);
    // On the tone within 0.15 px (about 3 cents at this width).
    EXPECT_NEAR (pick.markerX, SpectrumHoverGeometry::kPlotLeft + kPlot.plotWidth * (float) std::log10 (c.hz / 20.0) / 3.0f, 0.15f);
    if (c.dotY > 0.0f)
    {
        EXPECT_NEAR (pick.markerY, c.dotY, 0.05f);
    }

    // The dot: 8 px across in the track colour, inside a fainter halo.
    const auto centre = image.getPixelAt ((int) pick.markerX, (int) pick.markerY);
    EXPECT_NEAR (centre.getRed(), 0x4a, 1);
    EXPECT_NEAR (centre.getGreen(), 0x7d, 1);
    EXPECT_NEAR (centre.getBlue(), 0xff, 1);
    EXPECT_EQ (centre.getAlpha(), 255);
    EXPECT_EQ (image.getPixelAt ((int) pick.markerX + 6, (int) pick.markerY).getAlpha(), 0x59);
    EXPECT_EQ (image.getPixelAt ((int) pick.markerX + 9, (int) pick.markerY).getAlpha(), 0);

    // Note and cents in green, amber, or dimmed ink (neither of the two).
    const juce::Rectangle<int> strip (0, 0, 840, 35);
    const int green = test::countInk (image, strip, Texts::kInTune, Texts::kStripBg);
    const int amber = test::countInk (image, strip, Texts::kNearTune, Texts::kStripBg);
    EXPECT_EQ (green > 0, c.tune == Texts::kInTune) << green;
    EXPECT_EQ (amber > 0, c.tune == Texts::kNearTune) << amber;
    EXPECT_GT (test::countInk (image, strip, Texts::kInk, Texts::kStripBg), 20);        // Hz and dB
    EXPECT_GT (test::countInk (image, strip, kTrackColour, Texts::kStripBg, 0.6f), 10); // the name
}
INSTANTIATE_TEST_SUITE_P (Table, SpectrumHoverOverlaySines, ::testing::ValuesIn (sineCases),
                          [] (const auto& info) { return std::string (info.param.name); });

//==============================================================================
TEST_F (SpectrumHoverOverlayTest, NeverTakesTheKeyboardFocus)
{
    EXPECT_FALSE (overlay.getWantsKeyboardFocus());
    EXPECT_FALSE (overlay.getMouseClickGrabsKeyboardFocus());
    EXPECT_FALSE (overlay.isOpaque());
}

TEST_F (SpectrumHoverOverlayTest, HintWithoutPointerSourceOrTraces)
{
    const juce::Rectangle<int> hintArea (12, 0, 240, 35);
    auto hintInk = [&] { return test::countInk (test::paintedImage (overlay), hintArea, 0xffd4f0e2, Texts::kStripBg, 0.25f); };

    EXPECT_GT (hintInk(), 20); // no pointer
    EXPECT_FALSE (overlay.getLastPick().valid);

    hover (400.0f); // over the plot, but no track plays
    EXPECT_GT (hintInk(), 20);
    EXPECT_FALSE (overlay.getLastPick().valid);

    overlay.snapshotSource = nullptr; // nor without a source
    EXPECT_GT (hintInk(), 20);
}

TEST_F (SpectrumHoverOverlayTest, LeavingStopsTheTimerAndBringsBackTheHint)
{
    play (1479.98);
    hover (peakX());
    EXPECT_TRUE (overlay.isRepainting());
    test::paintedImage (overlay);
    EXPECT_TRUE (overlay.getLastPick().valid);

    hover (peakX(), 40.0f); // over the strip: outside the plot
    test::paintedImage (overlay);
    EXPECT_FALSE (overlay.getLastPick().valid);

    hover (peakX());
    overlay.mouseExit (test::spectrumMouseAt (overlay, { 900.0f, 300.0f }));
    EXPECT_FALSE (overlay.isHovering());
    EXPECT_FALSE (overlay.isRepainting());
    const auto image = test::paintedImage (overlay);
    EXPECT_FALSE (overlay.getLastPick().valid);
    EXPECT_EQ (test::countInk (image, { 0, 36, 840, 604 }, kTrackColour, 0xff000000, 0.2f), 0); // no dot, no line
}

//==============================================================================
// The strip lies over the frame's title strip: its caption and, while frozen, its badge show
// through, and the readout keeps clear of them. In a narrow window the readout's values may run
// over the caption, which is covered only as far as they are drawn; the hint and the track's name
// never cover it. The frame shows no caption where it would run into the frozen badge.
struct StripCase
{
    const char* name;
    int width;
    bool frozen;
    bool captionShown;
    float rowLeft;
    int clearFrom; ///< hovering, the caption box is clear from this x on (its left edge: wholly clear)
    friend void PrintTo (const StripCase& c, std::ostream* os) { *os << c.name; }
};
// clang-format off
const StripCase stripCases[] = {
    { "Live840",    840, false, true,  12.0f,  608 },
    { "Frozen840",  840, true,  true,  236.0f, 608 },
    { "Live440",    440, false, true,  12.0f,  208 }, // a 700-pixel window
    { "Frozen640",  640, true,  true,  236.0f, 420 }, // a 900-pixel window
    { "Live380",    380, false, true,  12.0f,  200 }, // the 640-pixel minimum
    { "Frozen380",  380, true,  false, 236.0f, 0 },   // no caption beside the badge
};
// clang-format on
class SpectrumHoverStrip : public SpectrumHoverOverlayTest,
                           public ::testing::WithParamInterface<StripCase>
{
};

TEST_P (SpectrumHoverStrip, LeavesTheTitleBoxesFree)
{
    const auto& c = GetParam();
    overlay.setSize (c.width, 640);
    play (1479.98, "a track name long enough to run the whole width of the strip and further");
    overlay.setFrozen (c.frozen);
    const auto plot = SpectrumHoverGeometry::forOverlay ((float) c.width, 640.0f);

    const auto layout = Strip::forStrip ((float) c.width, c.frozen);
    EXPECT_EQ (layout.rowLeft, c.rowLeft);
    EXPECT_EQ (layout.caption.width > 0, c.captionShown);
    EXPECT_EQ (Strip::captionDrawn ((float) c.width, c.frozen), c.captionShown);

    for (const bool hovering : { false, true })
    {
        SCOPED_TRACE (hovering ? "hovering" : "hint");
        if (hovering)
            hover (SpectrumHoverGeometry::kPlotLeft + plot.plotWidth * (float) std::log10 (1479.98 / 20.0) / 3.0f);
        const auto image = test::paintedImage (overlay);
        EXPECT_EQ (overlay.getLastPick().valid, hovering);

        const auto badge = toRect (Strip::badgeBox());
        const auto caption = toRect (Strip::captionBox ((float) c.width));
        if (c.frozen)
        {
            EXPECT_EQ (test::countClear (image, badge), badge.getWidth() * badge.getHeight());
        }
        else
        {
            // Live, the badge's place is the strip's, up to where a narrow window's caption box begins.
            EXPECT_EQ (test::countClear (image, badge.withRight (std::min (badge.getRight(), caption.getX())), 254), 0);
        }
        if (c.captionShown)
        {
            const auto free = hovering ? caption.withLeft (std::max (caption.getX(), c.clearFrom)) : caption;
            EXPECT_EQ (test::countClear (image, free), free.getWidth() * free.getHeight()) << "the caption shows through";
        }
        else
        {
            EXPECT_EQ (test::countClear (image, caption.getIntersection (image.getBounds()).withTrimmedLeft (100), 254), 0)
                << "no caption to show: the strip is painted";
        }

        // Nothing of the readout left of its row or past its end; the rule runs the whole width.
        EXPECT_EQ (test::inkedColumns (image, { 0, 0, (int) layout.rowLeft, 35 }, Texts::kStripBg, 24), 0);
        EXPECT_EQ (test::inkedColumns (image, { (int) std::ceil (layout.rowRight), 0, c.width, 35 }, Texts::kStripBg, 24), 0);
        EXPECT_GT (test::inkedColumns (image, { (int) layout.rowLeft, 0, (int) layout.rowWidth(), 35 }, Texts::kStripBg, 24), 60);
        EXPECT_NE (image.getPixelAt (c.width / 2, 35).getAlpha(), 0);
    }
}

TEST (SpectrumHoverStripLayout, CaptionCoverRunsFromTheCaptionToJustPastTheTexts)
{
    const auto layout = Strip::forStrip (380.0f, false); // caption box at x 148
    EXPECT_EQ (layout.rowRight, 368.0f);
    EXPECT_EQ (layout.clearRight, 142.0f);
    EXPECT_EQ (layout.captionCover (100.0f).width, 0.0f) << "texts that end before the caption";
    EXPECT_EQ (layout.captionCover (142.0f).width, 0.0f);
    EXPECT_EQ (layout.captionCover (183.0f), (PanelRect { 148.0f, 12.0f, 41.0f, 12.0f }));
    EXPECT_EQ (layout.captionCover (500.0f), (PanelRect { 148.0f, 12.0f, 220.0f, 12.0f }));
    EXPECT_EQ (Strip::forStrip (380.0f, true).captionCover (300.0f).width, 0.0f) << "no caption while frozen at this width";
    EXPECT_FALSE (Strip::captionDrawn (467.0f, true));
    EXPECT_TRUE (Strip::captionDrawn (468.0f, true));
}

INSTANTIATE_TEST_SUITE_P (Table, SpectrumHoverStrip, ::testing::ValuesIn (stripCases),
                          [] (const auto& info) { return std::string (info.param.name); });

} // namespace
} // namespace lumenoid
