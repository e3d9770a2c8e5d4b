// The measurement strip as a component without a display: painted pixels of the PHASE meter and
// the copy button, its height answers, and what a release on each control reports.
#include "layers/aggregator/view/MeasurementReadoutStrip.h"

#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

namespace lumenoid
{
namespace
{
constexpr int W = 900;

juce::MouseEvent releaseAt (juce::Component& c, int x, int y)
{
    const juce::Point<float> at ((float) x, (float) y);
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), at, juce::ModifierKeys(), 0.0f, 0.0f, 0.0f,
                             0.0f, 0.0f, &c, &c, juce::Time(), at, juce::Time(), 1, false);
}

juce::Image paintStrip (MeasurementReadoutStrip& strip)
{
    juce::Image image (juce::Image::ARGB, strip.getWidth(), strip.getHeight(), true);
    juce::Graphics g (image);
    strip.paint (g);
    return image;
}

MeasurementReadoutModel phaseModel (float c)
{
    MeasurementReadoutModel m;
    m.kind = ReadoutKind::PhaseMeter;
    m.correlation = c;
    m.valueText = "x";
    return m;
}

AggregatorMeasurementPrefs prefsFor (MeasurementScenario s)
{
    AggregatorMeasurementPrefs p;
    p.scenario = s;
    return p;
}

//==============================================================================
struct MeterCase
{
    const char* name;
    float correlation;
    std::uint32_t band; // 0: no fill
    friend void PrintTo (const MeterCase& c, std::ostream* os) { *os << c.name; }
};

// clang-format off
const MeterCase meterCases[] = {
    { "AmberAtPointFour",     0.4f,  0xffffb547 },
    { "GreenAbovePointFour",  0.41f, 0xff6ee5a0 },
    { "RedAtMinusPointOne",  -0.1f,  0xffff5a55 },
    { "NoFillAtMinusOne",    -1.0f,  0 },
};
// clang-format on

class StripPhaseMeter : public ::testing::TestWithParam<MeterCase>
{};

TEST_P (StripPhaseMeter, BandFillAndNeedle)
{
    const auto& c = GetParam();
    MeasurementReadoutStrip strip;
    strip.setPrefs (prefsFor (MeasurementScenario::Phase));
    strip.setModel (phaseModel (c.correlation));
    strip.setSize (W, strip.preferredHeight());
    const auto image = paintStrip (strip);

    // V = 120, M = W - 136; the track runs from x 128, 68..82; fill F = round((c + 1) / 2 * M).
    const int M = W - 136;
    const int F = juce::roundToInt ((c.correlation + 1.0f) * 0.5f * (float) M);
    const int y = 75;
    if (c.band != 0)
    {
        // Well inside the fill, away from the centre tick, the scale labels and the needle.
        const int x = 128 + F / 4;
        EXPECT_EQ (image.getPixelAt (x, y).getARGB(), c.band) << "x " << x;
    }
    else
    {
        EXPECT_EQ (F, 0);
        EXPECT_EQ (image.getPixelAt (128 + M / 4, y).getARGB(), 0xff0a0f0eu); // bare track
    }
    // The needle, 2 pixels wide at V + 7 + F, opaque white from y 66 to 84.
    const int needle = 120 + 7 + F;
    EXPECT_EQ (image.getPixelAt (needle, 67).getARGB(), 0xffffffffu);
    EXPECT_EQ (image.getPixelAt (needle + 1, 83).getARGB(), 0xffffffffu);
}
INSTANTIATE_TEST_SUITE_P (Table, StripPhaseMeter, ::testing::ValuesIn (meterCases),
                          [] (const auto& info) { return std::string (info.param.name); });

//==============================================================================
class StripComponent : public ::testing::Test
{
protected:
    void SetUp() override
    {
        strip.setSize (W, 164);
        strip.onPrefsChanged = [this] (const AggregatorMeasurementPrefs& p) { prefsSeen.push_back (p); };
        strip.onRefreshRequest = [this] { ++refreshes; };
        strip.onFlipLane = [this] (int slot, bool inverted) { flips.push_back ({ slot, inverted ? 1 : 0 }); };
        strip.onClearMarks = [this] { ++clears; };
        strip.onSnapChanged = [this] (bool on) { snaps.push_back (on); };
        strip.onMarkSlot = [this] (int slot) { marks.push_back (slot); };
        strip.onHeightChanged = [this] { ++heightChanges; };
    }

    MeasurementReadoutModel alignResult()
    {
        MeasurementReadoutModel m;
        m.kind = ReadoutKind::AlignResult;
        m.valueText = "+5.00";
        m.dawAdvice = "advice";
        m.copyValue = "-5.00";
        m.hasMarks = true;
        return m;
    }

    MeasurementReadoutStrip strip;
    std::vector<AggregatorMeasurementPrefs> prefsSeen;
    std::vector<std::pair<int, int>> flips;
    std::vector<bool> snaps;
    std::vector<int> marks;
    int refreshes = 0, clears = 0, heightChanges = 0;
};

TEST_F (StripComponent, CopyButtonReadsCopiedInTheAccentGreen)
{
    // The strongest pixel of the button (outline and label, anti-aliased onto the background):
    // the accent green 0xff6ee5a0 after a copy, the dim ink before.
    auto strongest = [this] {
        const auto image = paintStrip (strip);
        juce::Colour best;
        for (int y = 128; y < 152; ++y)
            for (int x = W - 88; x < W - 16; ++x)
                if (image.getPixelAt (x, y).getBrightness() > best.getBrightness())
                    best = image.getPixelAt (x, y);
        return best;
    };
    strip.setPrefs (prefsFor (MeasurementScenario::Align));
    strip.setModel (alignResult());
    const auto before = strongest();
    EXPECT_LT (std::abs ((int) before.getGreen() - (int) before.getRed()), 40) << before.toDisplayString (true);

    ASSERT_FALSE (strip.isShowingCopied());
    strip.mouseUp (releaseAt (strip, W - 60, 140)); // the copy button W - 88, 128, 72, 24
    EXPECT_TRUE (strip.isShowingCopied());
    const auto after = strongest();
    const auto green = juce::Colour (0xff6ee5a0);
    EXPECT_NEAR (after.getHue(), green.getHue(), 0.02f) << after.toDisplayString (true);
    EXPECT_GT (after.getGreen(), 0xc0) << after.toDisplayString (true);
}

TEST_F (StripComponent, HeightChangesAreReportedOnce)
{
    strip.setPrefs (prefsFor (MeasurementScenario::Align));
    EXPECT_EQ (strip.preferredHeight(), 118);
    strip.setModel (alignResult());
    EXPECT_EQ (strip.preferredHeight(), 164);
    strip.setModel (alignResult());
    EXPECT_EQ (heightChanges, 1);

    MeasurementReadoutModel chips;
    chips.frozen = true;
    chips.lanesMode = false;
    chips.laneCount = 2;
    strip.setModel (chips);
    EXPECT_EQ (strip.preferredHeight(), 156);
    EXPECT_EQ (heightChanges, 2);
}

TEST_F (StripComponent, ReleasesReportThroughTheCallbacks)
{
    strip.setPrefs (prefsFor (MeasurementScenario::Align));
    EXPECT_TRUE (strip.isRefreshTimerRunning());

    // TUNE tab: the preference goes out, the fixed model shows at once, the timer stops.
    strip.mouseUp (releaseAt (strip, 12 + 72 * 2 + 10, 20));
    ASSERT_EQ (prefsSeen.size(), 1u);
    EXPECT_EQ (prefsSeen.back().scenario, MeasurementScenario::Tune);
    EXPECT_EQ (strip.getModel().title, "TUNE");
    EXPECT_FALSE (strip.isRefreshTimerRunning());
    EXPECT_EQ (refreshes, 0);

    // PHASE tab asks for a refresh at once; a release on polarity button B flips its lane.
    strip.mouseUp (releaseAt (strip, 12 + 72 * 3 + 10, 20));
    EXPECT_EQ (refreshes, 1);
    EXPECT_TRUE (strip.isRefreshTimerRunning());
    auto phase = phaseModel (0.0f);
    phase.flipA.slot = 3;
    phase.flipB.slot = 7;
    phase.flipB.inverted = true;
    strip.setModel (phase);
    strip.mouseUp (releaseAt (strip, W - 84 + 5, 20));
    ASSERT_EQ (flips.size(), 1u);
    EXPECT_EQ (flips[0], (std::pair<int, int> { 7, 0 }));
    strip.mouseUp (releaseAt (strip, W - 200, 20)); // no DAW chips in PHASE
    EXPECT_EQ (prefsSeen.size(), 2u);

    // Back in ALIGN: FL chip, snap toggle, clear and a lane chip.
    strip.setPrefs (prefsFor (MeasurementScenario::Align));
    strip.mouseUp (releaseAt (strip, W - 250 + 180 + 5, 20));
    EXPECT_EQ (prefsSeen.back().daw, MeasurementDaw::FL);
    strip.mouseUp (releaseAt (strip, W - 390 + 5, 20));
    ASSERT_EQ (snaps.size(), 1u);
    EXPECT_TRUE (snaps[0]);
    EXPECT_FALSE (strip.getPrefs().alignSnapLowEnd); // the controller's answer sets it

    MeasurementReadoutModel chips;
    chips.frozen = true;
    chips.lanesMode = false;
    chips.laneCount = 2;
    chips.lanes[0].slot = -1;
    chips.lanes[1].slot = 9;
    chips.hasMarks = true;
    strip.setModel (chips);
    strip.mouseUp (releaseAt (strip, 16 + 5, 70)); // a lane without a slot: nothing at all
    strip.mouseUp (releaseAt (strip, 16 + 82 + 5, 70));
    EXPECT_EQ (marks, std::vector<int> { 9 });
    strip.mouseUp (releaseAt (strip, W - 100 + 5, 90));
    EXPECT_EQ (clears, 1);
    strip.mouseUp (releaseAt (strip, 40, -5)); // a drag that ended above the strip
    EXPECT_EQ (clears, 1);
}
} // namespace
} // namespace lumenoid
