// Defaults and range rules of a restore, one row per rule someone could get wrong.
#include "tests/core/StateObserved.h"

#include "plugin/state/LumenoidStateCodec.h"

#include <gtest/gtest.h>

#include <functional>

using namespace lumenoid;
using namespace lumenoid::test;

namespace
{
// One row of the table: the XML to restore and what must hold afterwards. The rows separate two
// treatments of bad numbers. Positions and display indices are clamped, so x="-50000" gives -32767
// and lastDisplayIdx="40" gives 31. Sizes and compare slots fall back to a default instead, so an
// Aggregator width of 159 gives 1100 while 160 is kept, and compareA="128" gives -1.
struct RuleCase
{
    const char* name;
    // An element that is absent leaves its state alone, but an attribute absent from a present
    // element takes its default: a GateWindow without y gives -1, not the 22 set beforehand.
    std::string children; // inside <LumenoidState>
    // Gets the state from before the restore too, for rows where a value must stay as it was. It
    // returns void because the ASSERT macros used in some rows leave the function with a plain
    // return.
    std::function<void (const StateObserved& seen, const StateObserved& before)> check;
    friend void PrintTo (const RuleCase& c, std::ostream* os) { *os << c.name; }
};

using Seen = const StateObserved&;

// clang-format off
const RuleCase ruleCases[] = {
    { "GateWindowOutOfRange", R"(<GateWindow x="-50000" w="100" h="9000" lastDisplayIdx="40"/>)",
      [] (Seen s, Seen) { EXPECT_EQ (s.gate.x, -32767); EXPECT_EQ (s.gate.y, -1); EXPECT_EQ (s.gate.w, 1280); EXPECT_EQ (s.gate.h, 720); EXPECT_EQ (s.gate.lastDisplayIdx, 31); EXPECT_FALSE (s.gate.isFullscreen); } },
    { "GateWindowLettersReadAsZero", R"(<GateWindow x="abc" w="wide" isFullscreen="true"/>)",
      [] (Seen s, Seen) { EXPECT_EQ (s.gate.x, 0); EXPECT_EQ (s.gate.w, 1280); EXPECT_FALSE (s.gate.isFullscreen); } },
    { "GateWindowSignedNumbers", R"(<GateWindow x=" +12px" y="-7" isFullscreen="2" lastDisplayIdx="-3"/>)",
      [] (Seen s, Seen) { EXPECT_EQ (s.gate.x, 12); EXPECT_EQ (s.gate.y, -7); EXPECT_TRUE (s.gate.isFullscreen); EXPECT_EQ (s.gate.lastDisplayIdx, 0); } },
    { "LayerWindowKeepsFirst64", [] { std::string a; for (int i = 0; i < 70; ++i) a += " a" + std::to_string (i) + "=\"" + std::to_string (i) + "\""; return "<LayerWindow" + a + "/>"; }(),
      [] (Seen s, Seen) { const auto e = juce::parseXML (s.layerWindowText); ASSERT_NE (e, nullptr); EXPECT_EQ (e->getNumAttributes(), 64); EXPECT_EQ (e->getAttributeName (63), "a63"); } },
    { "LayerWindowCutsNamesAndValues", "<LayerWindow " + std::string (70, 'n') + "=\"" + std::string (300, 'v') + "\"/>",
      [] (Seen s, Seen) { const auto e = juce::parseXML (s.layerWindowText); ASSERT_NE (e, nullptr); EXPECT_EQ (e->getAttributeName (0).length(), 64); EXPECT_EQ (e->getAttributeValue (0).length(), 256); } },
    { "EmptyLayerWindowClearsIt", "<LayerWindow/>",
      [] (Seen s, Seen) { EXPECT_EQ (s.layerWindowText, "<LayerWindow/>"); } },
    { "ListenerArtWithoutPresetIdGivesOrb", "<ListenerArt/>",
      [] (Seen s, Seen) { EXPECT_EQ (s.presetId, "orb"); } },
    { "EmptyPresetIdKeepsTheCurrentOne", R"(<ListenerArt presetId=""/>)",
      [] (Seen s, Seen b) { EXPECT_EQ (s.presetId, b.presetId); } },
    { "PresetIdCutTo64", "<ListenerArt presetId=\"" + std::string (80, 'p') + "\"/>",
      [] (Seen s, Seen) { EXPECT_EQ (s.presetId.length(), 64); } },
    { "TrackNameWithoutFlagIsOverridden", R"(<ListenerArt trackName="Bass"/>)",
      [] (Seen s, Seen b) { EXPECT_EQ (s.name, "Bass"); EXPECT_TRUE (s.nameOverridden); EXPECT_EQ (s.colour, b.colour); } },
    { "TrackNameFlagZero", R"(<ListenerArt trackName="Bass" trackNameOverridden="0"/>)",
      [] (Seen s, Seen) { EXPECT_EQ (s.name, "Bass"); EXPECT_FALSE (s.nameOverridden); } },
    { "LongTrackNameStoresAtMost63Bytes", "<ListenerArt trackName=\"" + std::string (100, 'k') + "\"/>",
      [] (Seen s, Seen) { EXPECT_EQ (s.name, std::string (63, 'k')); } },
    { "EmptyTrackNameIgnored", R"(<ListenerArt trackName="" trackColour=""/>)",
      [] (Seen s, Seen b) { EXPECT_EQ (s.name, b.name); EXPECT_EQ (s.nameOverridden, b.nameOverridden); EXPECT_EQ (s.colour, b.colour); } },
    { "SixDigitColourHasAlphaZero", R"(<ListenerArt trackColour="5ed4ff"/>)",
      [] (Seen s, Seen) { EXPECT_EQ (s.colour, 0x005ed4ffu); EXPECT_TRUE (s.colourOverridden); } },
    { "ColourWithoutHexDigitIsZero", R"(<ListenerArt trackColour="zz" trackColourOverridden="0"/>)",
      [] (Seen s, Seen) { EXPECT_EQ (s.colour, 0u); EXPECT_FALSE (s.colourOverridden); } },
    { "BlockWithoutTrackLeavesTheSlot", R"(<ListenerArt presetId="neon"/>)",
      [] (Seen s, Seen b) { EXPECT_EQ (s.name, b.name); EXPECT_EQ (s.colour, b.colour); EXPECT_EQ (s.presetId, "neon"); } },
    { "ScenarioInCapitals", R"(<AggregatorMeasurement scenario="TUNE"/>)",
      [] (Seen s, Seen) { EXPECT_EQ (s.prefs.scenario, MeasurementScenario::Tune); EXPECT_EQ (s.prefs.daw, MeasurementDaw::Ableton); } },
    { "UnknownScenarioAndDaw", R"(<AggregatorMeasurement scenario="loud" daw="cubase"/>)",
      [] (Seen s, Seen) { EXPECT_EQ (s.prefs.scenario, MeasurementScenario::Align); EXPECT_EQ (s.prefs.daw, MeasurementDaw::Ableton); } },
    { "MissingMeasurementAttributesTakeDefaults", R"(<AggregatorMeasurement/>)",
      [] (Seen s, Seen) { EXPECT_EQ (s.prefs, AggregatorMeasurementPrefs {}); } },
    { "SnapBooleanRule", R"(<AggregatorMeasurement alignSnapLowEnd="  yes" daw="FL"/>)",
      [] (Seen s, Seen) { EXPECT_TRUE (s.prefs.alignSnapLowEnd); EXPECT_EQ (s.prefs.daw, MeasurementDaw::FL); } },
    { "CompareSlotsOutOfRange", R"(<AggregatorMeasurement compareA="128" compareB="-5" alignMarkSlot="abc"/>)",
      [] (Seen s, Seen) { EXPECT_EQ (s.prefs.compareA, -1); EXPECT_EQ (s.prefs.compareB, -1); EXPECT_EQ (s.prefs.alignMarkSlot, 0); } },
    { "AggregatorWindowRules", R"(<AggregatorWindow x="99999" y="-99999" w="159" h="8193"/>)",
      [] (Seen s, Seen) { EXPECT_EQ (s.window, (AggregatorWindowState { 32767, -32767, 1100, 720 })); } },
    { "AggregatorWindowLimitsKept", R"(<AggregatorWindow w="160" h="120"/>)",
      [] (Seen s, Seen) { EXPECT_EQ (s.window, (AggregatorWindowState { -1, -1, 160, 120 })); } },
    { "MissingElementsLeaveEverything", "",
      [] (Seen s, Seen b) { EXPECT_EQ (s, b); } },
    { "OnlyTheFirstChildOfANameCounts", R"(<listenerart presetId="first"/><ListenerArt presetId="second"/>)",
      [] (Seen s, Seen) { EXPECT_EQ (s.presetId, "first"); } },
};
// clang-format on

class StateRestoreRule : public StateFixture,
                         public ::testing::WithParamInterface<RuleCase>
{
};
} // namespace

// Restores one row's XML over the distinctive state and hands both snapshots to the row's check.
// Fields that a check does not mention are not verified, so a row proves its own rule and nothing
// beyond it.
TEST_P (StateRestoreRule, Applies)
{
    auto& p = holders.holding (6);
    setDistinctiveState (p);
    // Has to come before the restore, since rows such as MissingElementsLeaveEverything compare
    // the whole state with it.
    const auto before = StateObserved::of (p);

    // An empty children string still gives a well-formed root element, so that row tests a block
    // that is accepted but has nothing to apply.
    const auto block = rawBlock ("<LumenoidState version=\"7\">" + GetParam().children + "</LumenoidState>");
    p.setStateInformation (block.getData(), (int) block.getSize());

    // The snapshot is built here, after the restore, and it applies any pending Aggregator values
    // before the check sees them.
    GetParam().check (StateObserved::of (p), before);
}

// GoogleTest appends the row's name to the test name, so a single rule can be picked with a
// filter.
INSTANTIATE_TEST_SUITE_P (Table, StateRestoreRule, ::testing::ValuesIn (ruleCases),
                          [] (const auto& info) { return std::string (info.param.name); });

// Asks the codec directly, without a processor, because only the acceptance of the root element
// matters here.
TEST (StateRestoreRules, RootNameIsMatchedIgnoringCaseAndVersionIsIgnored)
{
    for (const char* text : { "<lumenoidstate><ListenerArt presetId=\"a\"/></lumenoidstate>",
                              "<LumenoidState version=\"banana\"><ListenerArt presetId=\"a\"/></LumenoidState>" })
    {
        const auto block = rawBlock (text);
        const auto r = LumenoidStateCodec::read (block.getData(), (int) block.getSize());
        // The text is added to the message because both variants share this line. The assertion
        // also guards the access to r below.
        ASSERT_TRUE (r.has_value()) << text;
        EXPECT_EQ (r->presetId.value_or (""), "a");
    }
}

// A length that overshoots the block is no reason to refuse it, unlike the lengths 0x80000000 and
// 0xffffffff in the malformed table, which are negative when read as a signed int.
TEST (StateRestoreRules, LengthFieldLargerThanTheBlockReadsWhatIsThere)
{
    auto block = rawBlock ("<LumenoidState><ListenerArt presetId=\"there\"/></LumenoidState>");
    // Bytes 4 to 7 hold the length, lowest byte first. The text has 62 bytes, so the field goes
    // from 0x3e to 0xffff, which is 65535, while the whole block is only 71 bytes long.
    block[4] = (char) 0xff; // a length far beyond the block's end
    block[5] = (char) 0xff;
    const auto r = LumenoidStateCodec::read (block.getData(), (int) block.getSize());
    ASSERT_TRUE (r.has_value());
    // Finding the value shows that the text was read up to the real end of the block.
    EXPECT_EQ (r->presetId.value_or (""), "there");
}

// The empty element carries meaning: reading it clears the stored attributes, while a missing
// element leaves them as they are. If the writer dropped it, restoring a cleared layer window
// would keep the old attributes.
TEST (StateRestoreRules, AnEmptyLayerWindowIsWrittenBackEmpty)
{
    LumenoidStateCodec::Values v;
    v.layerWindow = juce::XmlElement ("LayerWindow");
    EXPECT_TRUE (LumenoidStateCodec::toText (v).contains ("<LayerWindow/>"));
}

// Enumeration values without a name are written as the same defaults that reading gives for
// unknown text, so the saved block always holds names the reader knows.
TEST (StateRestoreRules, OutOfRangeEnumerationsWriteAlignAndAbleton)
{
    LumenoidStateCodec::Values v;
    v.measurementPrefs.scenario = (MeasurementScenario) 9;
    v.measurementPrefs.daw = (MeasurementDaw) 200;
    const auto text = LumenoidStateCodec::toText (v);
    // Both attributes are matched in one string, so this also fixes their order and the single
    // space between them.
    EXPECT_TRUE (text.contains ("scenario=\"align\" daw=\"ableton\""));
}

// Writes and reads back the characters that XML has to escape, together with a character outside
// ASCII.
TEST (StateRestoreRules, NamesAndColoursRoundTripEscapedAndUtf8)
{
    LumenoidStateCodec::Values v;
    v.hasSlot = true;
    // The last two escapes are the two UTF-8 bytes of a single character, so a conversion that
    // worked byte by byte would show as a different name.
    v.trackName = "Kick & \"Snare\" <\xc3\xa9>";
    // Alpha is zero and the leading digits are zeros, so neither a forced opaque alpha nor a
    // shortened number would pass.
    v.trackColour = 0x0000000a;
    v.presetId = "it's";
    juce::MemoryBlock block;
    LumenoidStateCodec::write (v, block);
    const auto r = LumenoidStateCodec::read (block.getData(), (int) block.getSize());
    ASSERT_TRUE (r.has_value());
    EXPECT_EQ (r->trackName.value_or (""), v.trackName);
    // The fallback 1 differs from the expected colour, so a missing attribute fails instead of
    // passing by accident.
    EXPECT_EQ (r->trackColour.value_or (1), 0x0000000au);
    EXPECT_EQ (r->presetId.value_or (""), "it's");
    // The colour is padded to eight hex digits. The round trip above would not notice a shorter
    // form, since "a" reads as the same number.
    EXPECT_TRUE (LumenoidStateCodec::toText (v).contains ("trackColour=\"0000000a\""));
}
