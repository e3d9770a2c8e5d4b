/*
 * Checks how a measurement input is turned into the texts, colour and flags of a readout, together
 * with three string helpers for names and byte-limited text. Small builders make a complete input,
 * the rows of a table edit one aspect of it, and a parameterised test passes the result to
 * buildScenarioReadout and compares it field by field. Single tests cover what the table has no
 * column for, such as copied lanes, polarity buttons and the note about marks outside the view.
 * The name helpers have tables of their own, and a further test confirms that the engine applies
 * them. Each test builds its own input, so the order of the tests does not matter.
 */
#include "layers/aggregator/logic/ScenarioReadoutEngine.h"

#include "TextCodePoints.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace lumenoid
{
namespace
{
using test::codePoints;
using test::fromCodePoints;
// Expected colours of the value text. kInk is also the default in EngineCase, so a row that names
// no colour still asserts this one.
constexpr std::uint32_t kInk = 0xffcdeede, kGreen = 0xff6ee5a0, kAmber = 0xffffb547, kRed = 0xffff5a55;

// Expected both when a frozen scope has no traces and when it has no markers, so these two states
// cannot be told apart by their hint.
const char32_t* const kClick = U"Click each waveform to set your measure points \u2014 one mark per lane, then read the delta.";
const char32_t* const kAlignTitle = U"ALIGN \u00b7 MANUAL MARKERS";
const char32_t* const kPhaseTitle = U"PHASE \u00b7 CORRELATION";
// Shared by every DAW row: the verdict gives the distance without a sign and does not mention the
// DAW, so only the advice line may differ between those rows.
const char32_t* const kBassVerdict =
    U"Your Bass mark is 5.00 ms after your Kick mark. Nudge it back, then check PHASE to confirm the low-end reinforces.";

/** A frozen ALIGN measurement with traces: Kick marked earlier, Bass 5.00 ms (240 samples) later. */
ScenarioReadoutInput kickThenBass (MeasurementDaw daw)
{
    // The fields set here are the full set for a finished measurement. Rows that test an earlier
    // state take one of them away again, so adding a precondition to the engine means adding it
    // here too.
    ScenarioReadoutInput in;
    in.scenario = MeasurementScenario::Align;
    in.daw = daw;
    in.frozen = true;
    in.tracesReady = true;
    // Status 2 leads to an offset result. The table overrides it with 0 for no marker, 1 for one
    // marker, 3 for marks that line up and 9 for a value the engine does not know.
    in.pick.status = 2;
    // 240 samples in 5 ms corresponds to 48 kHz. The two offsets are independent inputs, so an
    // edit that changes the sign or size of one has to change the other as well.
    in.pick.offsetSamples = 240;
    in.pick.offsetMs = 5.0;
    in.earlierName = "Kick";
    in.laterName = "Bass";
    in.laneCount = 2;
    // The slots 3 and 5 differ from the lane indexes 0 and 1, so code that confuses a slot with an
    // index fails the slot comparison.
    in.lanes[0] = { 3, "Kick", 0xff112233, true };
    in.lanes[1] = { 5, "Bass", 0xff445566, true };
    return in;
}

// Builds a PHASE input that reaches the meter. The first name has blanks around it and the second
// is longer than ten characters, so both go through the shortening, and only B is inverted, so
// that swapped sides show up.
ScenarioReadoutInput phaseWith (float c)
{
    ScenarioReadoutInput in;
    in.scenario = MeasurementScenario::Phase;
    in.tracesReady = true;
    in.correlation = c;
    in.compareSlotA = 3;
    in.compareSlotB = 5;
    in.compareNameA = "  Kick In ";
    in.compareNameB = "SubBassLongName";
    in.invertedB = true;
    return in;
}

//==============================================================================
struct EngineCase
{
    const char* name;
    // A function rather than a finished input, so the input is built when the test runs and each
    // test gets a fresh one.
    std::function<ScenarioReadoutInput()> input;
    ReadoutKind kind;
    const char32_t* title;
    // The defaults from here on describe a bare hint. A row that stops early still asserts that
    // the remaining texts are empty, the colour is kInk and no marks are reported.
    const char32_t* hint = U"";
    const char32_t* valueText = U"";
    const char32_t* unitText = U"";
    const char32_t* verdict = U"";
    const char32_t* dawAdvice = U"";
    // The number alone, without unit or name: "-5.00" where the DAW takes milliseconds, "-240" for
    // FL, which takes samples.
    const char32_t* copyValue = U"";
    std::uint32_t valueColour = kInk;
    // The rows expect true only for a frozen ALIGN input with traces in which a lane within
    // laneCount carries a marker. With laneCount 0 the marker flags in the array do not count.
    bool hasMarks = false;
    // GoogleTest finds this through argument-dependent lookup and prints the case name on failure.
    // Without it the report would show the raw bytes of the struct.
    friend void PrintTo (const EngineCase& c, std::ostream* os) { *os << c.name; }
};

// Takes an int so that a value outside the named scenarios, such as 7, can be passed. The
// measurement is marked frozen, ready and complete, which shows that the TIMING and TUNE hints
// appear regardless of that state.
ScenarioReadoutInput scenarioOnly (int scenario)
{
    ScenarioReadoutInput in;
    in.scenario = (MeasurementScenario) scenario;
    in.daw = MeasurementDaw::FL; // no state but the ALIGN offset depends on it
    in.frozen = true;
    in.tracesReady = true;
    in.pick.status = 2;
    return in;
}

// Wraps an edit into an input function for the table. A fresh Ableton measurement is built on each
// call before the edit runs, so a change made by one row cannot reach another.
template <typename Edit>
std::function<ScenarioReadoutInput()> kickBassWith (Edit edit)
{
    // The edit is captured by copy because the lambda passed in is a temporary of the table's
    // initialiser, gone long before the test calls the returned function.
    return [edit] {
        auto in = kickThenBass (MeasurementDaw::Ableton);
        edit (in);
        return in;
    };
}

// The wording is fixed: the PHASE rows compare lanes named "Kick In" and "SubBassLongName", yet
// the hint still speaks of Kick + Bass.
const char32_t* const kPhaseHint = U"Kick + Bass overlaid. Flip \u2205 polarity and watch the bar \u2014 green means more punch, no thin low-end.";
// The three verdicts go with green, amber and red. Both limits belong to the lower band: 0.53 is
// green but 0.4 is already amber, and -0.004 is amber but -0.1 is already red.
const char32_t* const kInPhase = U"mostly in phase \u2014 low-end reinforcing";
const char32_t* const kPartial = U"partial \u2014 some cancellation";
const char32_t* const kOutOfPhase = U"out of phase \u2014 low-end cancelling";

// clang-format off
const EngineCase engineCases[] = {
    { "Timing", [] { return scenarioOnly (0); }, ReadoutKind::Hint, U"TIMING",
      U"Hover the scope\u2014 cursor readout shows t, bar\u00b7beat, sample, and grid offset." },
    { "Tune", [] { return scenarioOnly (2); }, ReadoutKind::Hint, U"TUNE",
      U"Solo one track, then FREEZE on a sustained note to read pitch." },
    { "ScenarioAbove3IsBareAlign", [] { return scenarioOnly (7); }, ReadoutKind::Hint, U"ALIGN" },
    { "PhaseWithoutTraces", [] { auto in = phaseWith (0.9f); in.tracesReady = false; return in; }, ReadoutKind::Hint, kPhaseTitle,
      U"Need two visible lanes (kick + bass). Switch to OVERLAY, then check correlation." },
    { "PhaseWithOneLane", [] { auto in = phaseWith (0.9f); in.compareSlotB = -1; return in; }, ReadoutKind::Hint, kPhaseTitle,
      U"Need two visible lanes (kick + bass). Switch to OVERLAY, then check correlation." },
    { "PhaseGreenAbove04", [] { return phaseWith (0.53f); }, ReadoutKind::PhaseMeter, kPhaseTitle, kPhaseHint, U"+0.53", U"", kInPhase, U"", U"", kGreen },
    { "PhaseAt04IsAmber",  [] { return phaseWith (0.4f); },  ReadoutKind::PhaseMeter, kPhaseTitle, kPhaseHint, U"+0.40", U"", kPartial, U"", U"", kAmber },
    { "PhaseZeroHasNoSign", [] { return phaseWith (0.0f); }, ReadoutKind::PhaseMeter, kPhaseTitle, kPhaseHint, U"0.00", U"", kPartial, U"", U"", kAmber },
    { "PhaseTinyNegativeKeepsMinus", [] { return phaseWith (-0.004f); }, ReadoutKind::PhaseMeter, kPhaseTitle, kPhaseHint, U"-0.00", U"", kPartial, U"", U"", kAmber },
    { "PhaseAtMinus01IsRed", [] { return phaseWith (-0.1f); }, ReadoutKind::PhaseMeter, kPhaseTitle, kPhaseHint, U"-0.10", U"", kOutOfPhase, U"", U"", kRed },
    { "PhaseInvertedCopy", [] { return phaseWith (-1.0f); }, ReadoutKind::PhaseMeter, kPhaseTitle, kPhaseHint, U"-1.00", U"", kOutOfPhase, U"", U"", kRed },
    { "PhaseIdentical",    [] { return phaseWith (1.0f); },  ReadoutKind::PhaseMeter, kPhaseTitle, kPhaseHint, U"+1.00", U"", kInPhase, U"", U"", kGreen },
    { "AlignLiveAsksToFreeze", kickBassWith ([] (auto& in) { in.frozen = false; }), ReadoutKind::Hint, kAlignTitle,
      U"Freeze to place measurement marks" },
    { "AlignFrozenWithoutTraces", kickBassWith ([] (auto& in) { in.tracesReady = false; }), ReadoutKind::Hint, kAlignTitle, kClick },
    { "AlignNoMarker", kickBassWith ([] (auto& in) { in.pick.status = 0; in.lanes[0].hasMarker = in.lanes[1].hasMarker = false; }),
      ReadoutKind::Hint, kAlignTitle, kClick },
    { "AlignOneMarkerNamesTheMissingLane",
      kickBassWith ([] (auto& in) { in.pick.status = 1; in.lanes[1].hasMarker = false; in.missingLaneName = "Bass"; }),
      ReadoutKind::Hint, kAlignTitle, U"Bass marker not set \u2014 click that waveform where you want to measure.",
      U"", U"", U"", U"", U"", kInk, true },
    { "AlignOneMarkerBeyondTheLanes",
      kickBassWith ([] (auto& in) { in.pick.status = 1; in.lanes[0].hasMarker = in.lanes[1].hasMarker = false; }),
      ReadoutKind::Hint, kAlignTitle, U"One marker set \u2014 click a second lane to complete the measurement." },
    { "AlignMarkerFlagsWithoutLanes",
      kickBassWith ([] (auto& in) { in.pick.status = 1; in.laneCount = 0; }),
      ReadoutKind::Hint, kAlignTitle, U"One marker set \u2014 click a second lane to complete the measurement." },
    { "AlignUnknownStatus", kickBassWith ([] (auto& in) { in.pick.status = 9; }), ReadoutKind::Hint, kAlignTitle,
      U"", U"", U"", U"", U"", U"", kInk, true },
    { "AlignLinedUp", kickBassWith ([] (auto& in) { in.pick.status = 3; in.pick.offsetMs = 0; in.pick.offsetSamples = 0; }),
      ReadoutKind::AlignResult, kAlignTitle, U"", U"< 0.1 ms", U"",
      U"your marks line up \u2713 \u2014 now check PHASE \u2192", U"", U"", kGreen, true },
    { "Ableton", [] { return kickThenBass (MeasurementDaw::Ableton); }, ReadoutKind::AlignResult, kAlignTitle, U"",
      U"+5.00", U"ms \u00b7 +240 smp", kBassVerdict, U"or compensate in Ableton: Track Delay on Bass -5.00 ms", U"-5.00", kInk, true },
    { "Logic", [] { return kickThenBass (MeasurementDaw::Logic); }, ReadoutKind::AlignResult, kAlignTitle, U"",
      U"+5.00", U"ms \u00b7 +240 smp", kBassVerdict, U"or compensate in Logic: Bass\u2014 Track Header \u2014 Delay -5.00 ms", U"-5.00", kInk, true },
    { "Bitwig", [] { return kickThenBass (MeasurementDaw::Bitwig); }, ReadoutKind::AlignResult, kAlignTitle, U"",
      U"+5.00", U"ms \u00b7 +240 smp", kBassVerdict, U"or compensate in Bitwig: Bass \u2014 track delay -5.00 ms", U"-5.00", kInk, true },
    { "FLQuotesSamples", [] { return kickThenBass (MeasurementDaw::FL); }, ReadoutKind::AlignResult, kAlignTitle, U"",
      U"+5.00", U"ms \u00b7 +240 smp", kBassVerdict, U"or compensate in FL: Mixer \u2014 Bass \u2014 time shift -240 smp", U"-240", kInk, true },
    { "Daw200ReadsAsAbleton", [] { return kickThenBass ((MeasurementDaw) 200); }, ReadoutKind::AlignResult, kAlignTitle, U"",
      U"+5.00", U"ms \u00b7 +240 smp", kBassVerdict, U"or compensate in Ableton: Track Delay on Bass -5.00 ms", U"-5.00", kInk, true },
    { "UnnamedLanesAreRefAndCmp", kickBassWith ([] (auto& in) { in.earlierName = {}; in.laterName = {}; }),
      ReadoutKind::AlignResult, kAlignTitle, U"", U"+5.00", U"ms \u00b7 +240 smp",
      U"Your cmp mark is 5.00 ms after your ref mark. Nudge it back, then check PHASE to confirm the low-end reinforces.",
      U"or compensate in Ableton: Track Delay on cmp -5.00 ms", U"-5.00", kInk, true },
    { "LongLaterNameIsShortenedInTheAdviceOnly",
      kickBassWith ([] (auto& in) { in.laterName = " Sub bass (DI) "; in.daw = MeasurementDaw::FL; }),
      ReadoutKind::AlignResult, kAlignTitle, U"", U"+5.00", U"ms \u00b7 +240 smp",
      U"Your  Sub bass (DI)  mark is 5.00 ms after your Kick mark. Nudge it back, then check PHASE to confirm the low-end reinforces.",
      U"or compensate in FL: Mixer \u2014 Sub \u2014 time shift -240 smp", U"-240", kInk, true },
    { "NegativeOffsetMovesTheEarlierLane",
      kickBassWith ([] (auto& in) { in.pick.offsetMs = -5.0; in.pick.offsetSamples = -240; }),
      ReadoutKind::AlignResult, kAlignTitle, U"", U"-5.00", U"ms \u00b7 -240 smp",
      U"Your Kick mark is 5.00 ms after your Bass mark. Nudge it back, then check PHASE to confirm the low-end reinforces.",
      U"or compensate in Ableton: Track Delay on Kick -5.00 ms", U"-5.00", kInk, true },
};
// clang-format on

class ScenarioReadout : public ::testing::TestWithParam<EngineCase>
{};

// Runs one row through the engine and checks the texts, kind, colour and mark flag together, so a
// row also fails when a text appears that it did not ask for.
TEST_P (ScenarioReadout, BuildsTheState)
{
    const auto& c = GetParam();
    const auto in = c.input();
    const auto m = buildScenarioReadout (in);
    // Statuses 2 and 3 both give an AlignResult. The unknown status 9 falls back to a Hint whose
    // text is empty.
    EXPECT_EQ (m.kind, c.kind);
    EXPECT_EQ (codePoints (m.title), c.title);
    // With one marker set, the row that fills missingLaneName gets that name in the hint, while
    // the rows that leave it empty get the general request to click a second lane.
    EXPECT_EQ (codePoints (m.hint), c.hint);
    // Positive values carry a plus sign and exact zero carries none. The sign is taken before
    // rounding: -0.004 still reads "-0.00". Marks that line up show "< 0.1 ms" in place of a
    // number.
    EXPECT_EQ (codePoints (m.valueText), c.valueText);
    EXPECT_EQ (codePoints (m.unitText), c.unitText);
    // A negative offset swaps the names instead of printing a minus: -5.00 reads as the Kick mark
    // being 5.00 ms after the Bass mark. Names appear here in full and untrimmed, so " Sub bass
    // (DI) " keeps its outer blanks, while empty names become ref and cmp.
    EXPECT_EQ (codePoints (m.verdict), c.verdict);
    // The advice shifts the lane that comes later back in time, so its number is negative for both
    // signs of the offset: +5.00 moves Bass by -5.00 ms and -5.00 moves Kick by -5.00 ms. Names
    // are shortened here, so " Sub bass (DI) " becomes "Sub". DAW value 200 reads as Ableton.
    EXPECT_EQ (codePoints (m.dawAdvice), c.dawAdvice);
    // Must match the number in the advice, including the choice between milliseconds and samples.
    // It is empty whenever there is no advice.
    EXPECT_EQ (codePoints (m.copyValue), c.copyValue);
    EXPECT_EQ (m.valueColour, c.valueColour);
    EXPECT_EQ (m.hasMarks, c.hasMarks);
    // Completed by the caller, never by the engine.
    EXPECT_TRUE (m.lanesMode);
    EXPECT_EQ (m.alignMarkSlot, -1);
}
// The case name becomes the suffix of the test name. GoogleTest requires these to be unique within
// the table and made of letters, digits and underscores, so a new row needs a name that fits.
INSTANTIATE_TEST_SUITE_P (Table, ScenarioReadout, ::testing::ValuesIn (engineCases),
                          [] (const auto& info) { return std::string (info.param.name); });

//==============================================================================
TEST (ScenarioReadoutPhase, MeterCarriesTheCompareLanes)
{
    auto in = phaseWith (-0.25f);
    // Set to true so that the check on m.frozen below proves the engine drops the flag instead of
    // passing on a value that was false anyway.
    in.frozen = true;
    const auto m = buildScenarioReadout (in);
    EXPECT_FALSE (m.frozen); // the meter reads live and frozen scopes alike
    EXPECT_FLOAT_EQ (m.correlation, -0.25f);
    // "  Kick In " is trimmed and cut after its first word, which gives "Kick". "SubBassLongName"
    // contains no space and is cut to its first ten characters, "SubBassLon".
    EXPECT_EQ (m.flipA.slot, 3);
    EXPECT_EQ (m.flipA.name, "Kick");
    EXPECT_FALSE (m.flipA.inverted);
    EXPECT_EQ (m.flipB.slot, 5);
    EXPECT_EQ (m.flipB.name, "SubBassLon");
    EXPECT_TRUE (m.flipB.inverted);
    EXPECT_EQ (m.laneCount, 0);
    EXPECT_FALSE (m.hasMarks);
}

// Uses the same input twice and takes away only the traces in between, so the lost lanes can have
// no other cause. The markers and the finished pick are still present in the second call.
TEST (ScenarioReadoutAlign, LanesAreCopiedOnlyWhenMeasuring)
{
    auto in = kickThenBass (MeasurementDaw::Ableton);
    auto m = buildScenarioReadout (in);
    EXPECT_EQ (m.laneCount, 2);
    EXPECT_EQ (m.lanes[1].slot, 5);
    EXPECT_EQ (m.lanes[1].name, "Bass");
    EXPECT_EQ (m.lanes[1].colour, 0xff445566u);
    // ALIGN passes the frozen flag on, unlike the phase meter, which reports false even for a
    // frozen scope.
    EXPECT_TRUE (m.frozen);

    in.tracesReady = false;
    m = buildScenarioReadout (in);
    EXPECT_EQ (m.laneCount, 0);
    // A slot of -1 marks an unused lane entry, so a reader of the array can recognise one even
    // without looking at laneCount.
    EXPECT_EQ (m.lanes[0].slot, -1);
    EXPECT_FALSE (m.hasMarks);
}

TEST (ScenarioReadoutAlign, OnlyTheOffsetDependsOnTheDaw)
{
    for (auto scenario : { 0, 2, 3 })
    {
        // b is copied from a before either DAW is set, so the two inputs differ in that single
        // field. Logic and FL are a telling pair because their ALIGN advice differs in wording and
        // in unit.
        auto a = scenarioOnly (scenario), b = a;
        a.daw = MeasurementDaw::Logic;
        b.daw = MeasurementDaw::FL;
        EXPECT_EQ (buildScenarioReadout (a).hint, buildScenarioReadout (b).hint);
        EXPECT_EQ (buildScenarioReadout (a).dawAdvice, buildScenarioReadout (b).dawAdvice);
    }
}

//==============================================================================
struct NameCase
{
    const char* name;
    // Held as code points, so the lengths in the table count characters and not UTF-8 bytes.
    const char32_t* in;
    const char32_t* expected;
    friend void PrintTo (const NameCase& c, std::ostream* os) { *os << c.name; }
};

// clang-format off
const NameCase nameCases[] = {
    { "Empty",                     U"",                        U"Track" },
    { "AllBlank",                  U" \t  ",                   U"Track" },
    { "DefaultName",               U"Track 12",                U"Track" },
    { "BlanksAroundTwoWords",      U"  Kick In  ",             U"Kick" },
    { "LongFirstWordStaysWhole",   U"Superlongkickname drum",  U"Superlongkickname" },
    { "NoSpaceCutToTen",           U"SubBassLongName",         U"SubBassLon" },
    { "NoSpaceTenStays",           U"0123456789",              U"0123456789" },
    { "NonAsciiCountsOnce",        U"\u00c9l\u00e9ctrique\u00e9\u00e9\u00e9", U"\u00c9l\u00e9ctrique" },
    { "FourByteCharsCountOnce",    U"\U0001f941\U0001f941\U0001f941\U0001f941\U0001f941\U0001f941\U0001f941\U0001f941\U0001f941\U0001f941\U0001f941",
                                   U"\U0001f941\U0001f941\U0001f941\U0001f941\U0001f941\U0001f941\U0001f941\U0001f941\U0001f941\U0001f941" },
    { "TabIsNotAWordBreak",        U"Kick\tIn",                U"Kick\tIn" },
};
// clang-format on

class ShortTrackName : public ::testing::TestWithParam<NameCase>
{};

// Outer blanks, tabs included, are removed first. If a space remains, the first word is kept whole
// however long it is; otherwise the name is cut to ten code points. A blank name gives "Track",
// and "Track 12" gives "Track" as well, which is why keepNamesApart exists. Inside a name a tab
// does not end a word.
TEST_P (ShortTrackName, FirstWordOrFirstTen)
{
    EXPECT_EQ (codePoints (shortTrackName (fromCodePoints (GetParam().in))), GetParam().expected);
}
INSTANTIATE_TEST_SUITE_P (Table, ShortTrackName, ::testing::ValuesIn (nameCases),
                          [] (const auto& info) { return std::string (info.param.name); });

//==============================================================================
struct PrefixCase
{
    const char* name;
    const char32_t* in;
    // The limit counts UTF-8 bytes, while the input and expected texts are code points, so the
    // number of characters kept depends on how wide they are.
    size_t maxBytes;
    const char32_t* expected;
    friend void PrintTo (const PrefixCase& c, std::ostream* os) { *os << c.name; }
};

// clang-format off
const PrefixCase prefixCases[] = {
    { "AsciiCutAt31",            U"abcdefghijklmnopqrstuvwxyz0123456789", 31, U"abcdefghijklmnopqrstuvwxyz01234" },
    { "ShortStaysWhole",         U"Kick",                                31, U"Kick" },
    { "ElevenFourByteCharsKeep7", U"\U0001f941\U0001f941\U0001f941\U0001f941\U0001f941\U0001f941\U0001f941\U0001f941\U0001f941\U0001f941\U0001f941", 31,
                                 U"\U0001f941\U0001f941\U0001f941\U0001f941\U0001f941\U0001f941\U0001f941" },
    { "TwoByteCharAcrossTheCut", U"aaaaaaaaaaaaaaaaaaaaaaaaaaaaaa\u00e9", 31, U"aaaaaaaaaaaaaaaaaaaaaaaaaaaaaa" },
    { "TwoByteCharEndsAtTheCut", U"aaaaaaaaaaaaaaaaaaaaaaaaaaaaa\u00e9",  31, U"aaaaaaaaaaaaaaaaaaaaaaaaaaaaa\u00e9" },
    { "ThreeByteCharsKeep10",    U"\u2014\u2014\u2014\u2014\u2014\u2014\u2014\u2014\u2014\u2014\u2014", 31, U"\u2014\u2014\u2014\u2014\u2014\u2014\u2014\u2014\u2014\u2014" },
};
// clang-format on

class Utf8Prefix : public ::testing::TestWithParam<PrefixCase>
{};

// A character that does not fit completely is dropped. With 31 bytes, seven four-byte characters
// take 28 and an eighth would need 32; ten three-byte characters take 30 and an eleventh would
// need 33. A two-byte character after 29 letters ends exactly at 31 and stays, but after 30
// letters it goes.
TEST_P (Utf8Prefix, NeverSplitsACharacter)
{
    const auto& c = GetParam();
    const auto cut = utf8Prefix (fromCodePoints (c.in), c.maxBytes);
    EXPECT_LE (cut.size(), c.maxBytes);
    // The size check above only catches a prefix that is too long. Decoding it and comparing the
    // text also catches one that is cut too short or ends in half a character.
    EXPECT_EQ (codePoints (juce::String::fromUTF8 (cut.data(), (int) cut.size())), c.expected);
}
INSTANTIATE_TEST_SUITE_P (Table, Utf8Prefix, ::testing::ValuesIn (prefixCases),
                          [] (const auto& info) { return std::string (info.param.name); });
} // namespace
} // namespace lumenoid

namespace lumenoid
{
namespace
{
//==============================================================================
struct ApartCase
{
    const char* name;
    const char* a;
    const char* b;
    // What is expected on screen for a and b after shortening and, if needed, after going back to
    // the full names.
    const char* shownA;
    const char* shownB;
    friend void PrintTo (const ApartCase& c, std::ostream* os) { *os << c.name; }
};

// clang-format off
const ApartCase apartCases[] = {
    { "DefaultNamesKeepTheirNumbers", "Track 1",      "Track 2",     "Track 1",      "Track 2" },
    { "DistinctFirstWordsStayShort",  "Kick In",      "Bass DI",     "Kick",         "Bass" },
    { "SameNameStaysShort",           "Track 1",      "Track 1",     "Track",        "Track" },
    { "FullNamesAreTrimmed",          "  Track 1 ",   "Track 2",     "Track 1",      "Track 2" },
    { "EmptyBesideTrackReadsTrack",   "",             "Track 2",     "Track",        "Track 2" },
    { "LongNamesCutAlikeKeepWhole",   "SubBassLongA", "SubBassLongB","SubBassLongA", "SubBassLongB" },
};
// clang-format on

class NamesApart : public ::testing::TestWithParam<ApartCase>
{};

// Short names stay if they differ, or if the full names are equal and nothing could tell them
// apart. Otherwise the trimmed full names are used: "Track 1" and "Track 2" both shorten to
// "Track" and therefore keep their numbers. An empty name has no full form to return to and keeps
// "Track" beside "Track 2".
TEST_P (NamesApart, ShortUnlessTheyWouldReadTheSame)
{
    const auto& c = GetParam();
    // The helper receives the full names and the short ones, so the caller does the shortening
    // first and the helper only chooses between the two forms.
    const auto [a, b] = keepNamesApart (c.a, c.b, shortTrackName (c.a), shortTrackName (c.b));
    EXPECT_EQ (a, juce::String (c.shownA));
    EXPECT_EQ (b, juce::String (c.shownB));
}
INSTANTIATE_TEST_SUITE_P (Table, NamesApart, ::testing::ValuesIn (apartCases),
                          [] (const auto& info) { return std::string (info.param.name); });

// Confirms that both users of short names, the polarity buttons and the DAW advice, go through the
// step that keeps them apart. Without it both buttons would read "Track" and the advice would not
// say which track to move.
TEST (ScenarioReadoutNames, DefaultTrackNamesStayApartOnButtonsAndInTheAdvice)
{
    auto phase = phaseWith (0.5f);
    phase.compareNameA = "Track 1";
    phase.compareNameB = "Track 2";
    const auto p = buildScenarioReadout (phase);
    EXPECT_EQ (p.flipA.name, "Track 1");
    EXPECT_EQ (p.flipB.name, "Track 2");

    auto align = kickThenBass (MeasurementDaw::Ableton);
    align.earlierName = "Track 1";
    align.laterName = "Track 2";
    const auto a = buildScenarioReadout (align);
    EXPECT_EQ (a.dawAdvice, "or compensate in Ableton: Track Delay on Track 2 -5.00 ms");
    align.daw = MeasurementDaw::FL;
    // Compared as code points because this advice contains dashes outside ASCII. The Ableton text
    // above is plain ASCII and can be compared with a literal directly.
    EXPECT_EQ (codePoints (buildScenarioReadout (align).dawAdvice), U"or compensate in FL: Mixer \u2014 Track 2 \u2014 time shift -240 smp");
}

TEST (ScenarioReadoutPhase, SilenceShowsNoNumberAndNoVerdict)
{
    auto in = phaseWith (0.0f);
    // The same correlation of 0 without this flag gives "0.00" in amber with the partial verdict,
    // as the table row for zero shows. The flag has to win over the number.
    in.correlationSilent = true;
    const auto m = buildScenarioReadout (in);
    EXPECT_EQ (m.kind, ReadoutKind::PhaseMeter);
    EXPECT_TRUE (m.correlationSilent);
    EXPECT_EQ (codePoints (m.valueText), U"\u2014");
    EXPECT_EQ (m.valueColour, kInk);
    EXPECT_TRUE (m.verdict.isEmpty());
    EXPECT_EQ (m.flipA.slot, 3); // the polarity buttons stay usable
    EXPECT_EQ (m.flipB.name, "SubBassLon");
}

TEST (ScenarioReadoutAlign, SaysWhenAMarkLiesOutsideTheView)
{
    auto in = kickThenBass (MeasurementDaw::Ableton);
    EXPECT_TRUE (buildScenarioReadout (in).markNote.isEmpty());
    // The number of marks out of view selects the wording: none gives no note, 1 the singular and
    // 2 the plural. It does not change the measured value.
    in.pick.marksOutsideView = 1;
    auto m = buildScenarioReadout (in);
    EXPECT_EQ (codePoints (m.markNote), U"a mark lies outside the view \u00b7 still measured");
    EXPECT_EQ (m.valueText, "+5.00"); // still measured
    in.pick.marksOutsideView = 2;
    EXPECT_EQ (codePoints (buildScenarioReadout (in).markNote), U"both marks lie outside the view \u00b7 still measured");
    // With status 1 there is no offset to show and the readout is a hint, yet the note has to
    // appear there too.
    in.pick.status = 1;
    in.pick.marksOutsideView = 1;
    EXPECT_FALSE (buildScenarioReadout (in).markNote.isEmpty()) << "a single mark off the view too";
}
} // namespace
} // namespace lumenoid
