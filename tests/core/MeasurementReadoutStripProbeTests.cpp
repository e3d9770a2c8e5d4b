// The strip probe's copy of what the measurement strip shows: it follows the strip's model,
// preferences and "copied" state, cuts long texts on a character boundary, and reads empty once
// the strip is gone.
#include "layers/aggregator/view/MeasurementReadoutStrip.h"
#include "layers/aggregator/view/MeasurementReadoutStripProbe.h"

#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <cstring>
#include <memory>

namespace lumenoid
{
namespace
{
LumenoidStripProbeState readProbe (int& result)
{
    LumenoidStripProbeState s;
    std::memset (&s, 0x5a, sizeof (s));
    result = MeasurementReadoutStripProbe::get().read (s);
    return s;
}

TEST (MeasurementReadoutStripProbe, FollowsTheStripAndEmptiesWhenItGoes)
{
    int result = -1;
    auto strip = std::make_unique<MeasurementReadoutStrip>();
    strip->setSize (900, 118);
    AggregatorMeasurementPrefs prefs;
    prefs.scenario = MeasurementScenario::Align;
    prefs.daw = MeasurementDaw::FL;
    prefs.alignSnapLowEnd = true;
    strip->setPrefs (prefs);

    MeasurementReadoutModel m;
    m.title = "ALIGN";
    m.kind = ReadoutKind::AlignResult;
    m.valueText = "+5.00";
    m.unitText = juce::String::fromUTF8 (u8"ms \u00b7 +240 smp");
    m.copyValue = "-240";
    m.valueColour = 0xffffb547;
    m.hasMarks = true;
    m.frozen = true;
    m.laneCount = 2;
    m.lanes[0] = { 4, "Kick", 0xffaa88ff, true };
    m.lanes[1] = { 9, "Late", 0xff55ccee, true };
    // 254 ASCII bytes, then a 3-byte dash that the 255 bytes the verdict holds would split.
    m.verdict = juce::String::repeatedString ("x", 254) + juce::String::fromUTF8 (u8"\u2014") + "tail";
    strip->setModel (m);

    auto s = readProbe (result);
    ASSERT_EQ (result, 1);
    EXPECT_EQ (s.hasStrip, 1);
    EXPECT_EQ (s.scenario, 1);
    EXPECT_EQ (s.daw, 3);
    EXPECT_EQ (s.snapLowEnd, 1);
    EXPECT_EQ (s.kind, 1);
    EXPECT_EQ (s.preferredHeight, 164);
    EXPECT_STREQ (s.valueText, "+5.00");
    EXPECT_EQ (juce::String::fromUTF8 (s.unitText), m.unitText);
    EXPECT_STREQ (s.copyValue, "-240");
    EXPECT_EQ (s.valueColour, 0xffffb547u);
    EXPECT_EQ (s.laneCount, 2);
    EXPECT_EQ (s.lanes[1].slot, 9);
    EXPECT_STREQ (s.lanes[1].name, "Late");
    EXPECT_EQ (s.lanes[1].hasMarker, 1);
    EXPECT_EQ (std::strlen (s.verdict), 254u) << "the dash that does not fit is dropped whole";
    EXPECT_EQ (s.copied, 0);

    // The copy button (W - 88, 128, 72, 24) answers without a display too.
    const juce::Point<float> at (900.0f - 60.0f, 140.0f);
    strip->mouseUp (juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), at, juce::ModifierKeys(), 0.0f, 0.0f,
                                      0.0f, 0.0f, 0.0f, strip.get(), strip.get(), juce::Time(), at, juce::Time(), 1, false));
    EXPECT_EQ (readProbe (result).copied, 1);

    strip.reset();
    s = readProbe (result);
    EXPECT_EQ (result, 0);
    EXPECT_EQ (s.hasStrip, 0);
    EXPECT_EQ (s.valueText[0], 0) << "nothing of the last strip is left";
    EXPECT_EQ (s.kind, 0);
}
} // namespace
} // namespace lumenoid
