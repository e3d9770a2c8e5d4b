// The editor's texts, scales, layouts and shortcut table as plain tables.
#include "plugin/editor/DidizaWidgets.h"
#include "plugin/editor/EditorShortcuts.h"
#include "plugin/editor/LumenoidAudioProcessorEditor.h"
#include "plugin/LumenoidDebugFlags.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace lumenoid;
using Editor = LumenoidAudioProcessorEditor;

namespace
{
// Either infinity stands for a reading that is not available; the table uses the negative one for
// a loudness not measured yet and the positive one to show that its sign makes no difference.
constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// One row of input and expected text. GoogleTest finds PrintTo through argument-dependent lookup,
// so a failing row is reported by its name instead of as a dump of raw bytes.
struct LoudnessCase
{
    const char* name;
    // The order follows the text: short-term lands after S, momentary after M. Swapping them would
    // still compile, since both are doubles.
    double shortTerm, momentary;
    const char* expected;
    friend void PrintTo (const LoudnessCase& c, std::ostream* os) { *os << c.name; }
};

// clang-format off
const LoudnessCase loudnessCases[] = {
    { "NoLoudnessYet",        -kInf,   -kInf,  "LUFS  S --   M --" },
    { "WholeNumbersGetOneDecimal", -14.0, -12.0, "LUFS  S -14.0   M -12.0" },
    { "RoundsToOneDecimal",   -23.46,  -9.04,  "LUFS  S -23.5   M -9.0" },
    { "ShortTermStillMissing", -kInf,  -18.26, "LUFS  S --   M -18.3" },
    { "NaNShowsDashes",       kNaN,    0.0,    "LUFS  S --   M 0.0" },
    { "PositiveWithoutPlus",  1.5,     kInf,   "LUFS  S 1.5   M --" },
};
// clang-format on

class EditorLoudnessLine : public ::testing::TestWithParam<LoudnessCase>
{};
} // namespace

// Each value is formatted on its own, so one can show dashes while the other shows a number. Both
// infinities and NaN give "--", but 0.0 is a real reading and prints as "0.0". Rounding goes to
// the nearest tenth: -23.46 becomes -23.5 and -9.04 becomes -9.0.
TEST_P (EditorLoudnessLine, ShowsOneDecimalOrDashes)
{
    const auto& c = GetParam();
    EXPECT_EQ (Editor::loudnessLine (c.shortTerm, c.momentary), juce::String (c.expected));
}

// The lambda turns the row's name into the test's suffix. GoogleTest accepts only letters, digits
// and underscores there and rejects duplicates, so a new row needs a unique name without spaces or
// dashes.
INSTANTIATE_TEST_SUITE_P (Table, EditorLoudnessLine, ::testing::ValuesIn (loudnessCases),
                          [] (const auto& info) { return std::string (info.param.name); });

// This starting text is not what loudnessLine gives for two missing values: that one puts three
// spaces before M, as the NoLoudnessYet row shows. The two strings must therefore not be merged.
TEST (EditorTexts, LineBeforeTheFirstTickHasTwoSpacesBeforeM)
{
    EXPECT_EQ (Editor::initialLoudnessLine(), "LUFS  S --  M --");
}

TEST (EditorTexts, InstanceCount)
{
    EXPECT_EQ (Editor::instanceCountText (3), "3 instances");
    EXPECT_EQ (Editor::instanceCountText (128), "128 instances");
}

//==============================================================================
namespace
{
struct MeterCase
{
    const char* name;
    // Linear gain, not decibels: 1.0 is full scale.
    float level;
    // Fraction of the bar's length, from 0 at the left edge to 1 at the right.
    float position;
    friend void PrintTo (const MeterCase& c, std::ostream* os) { *os << c.name; }
};

// clang-format off
const MeterCase meterCases[] = {
    { "FullScaleFillsTheBar",   1.0f,     1.0f },
    { "AboveFullScaleClamps",   4.0f,     1.0f },
    { "HalfIsAboutMinus6dB",    0.5f,     0.89965f },
    { "Minus20dB",              0.1f,     2.0f / 3.0f },
    { "Minus60dBIsTheLeftEdge", 0.001f,   0.0f },
    { "BelowTheFloorClamps",    0.0001f,  0.0f },
    { "OneMillionthIsSilence",  1.0e-6f,  0.0f },
    { "Zero",                   0.0f,     0.0f },
    { "Negative",               -0.5f,    0.0f },
    { "NaN",                    std::numeric_limits<float>::quiet_NaN(), 0.0f },
};
// clang-format on

class EditorMeterScale : public ::testing::TestWithParam<MeterCase>
{};
} // namespace

// The expected position is (dB + 60) / 60, held within 0 to 1. A level of 0.1 is -20 dB, so 40 /
// 60 gives 2/3; 0.5 is about -6.02 dB and gives 0.89965; 4.0 is about +12 dB and stops at 1. Zero,
// negative levels and NaN have no usable logarithm and must land on 0.
TEST_P (EditorMeterScale, IsLinearInDecibelsFromMinus60To0)
{
    // The tolerance covers the expected values written to five decimals and the float rounding of
    // the logarithm.
    EXPECT_NEAR (DidizaMeters::positionFor (GetParam().level), GetParam().position, 1.0e-4f);
}

INSTANTIATE_TEST_SUITE_P (Table, EditorMeterScale, ::testing::ValuesIn (meterCases),
                          [] (const auto& info) { return std::string (info.param.name); });

// The limit itself already counts as red, and the colour depends on the linear level, so 0.996 is
// still green.
TEST (EditorMeters, PeakTickTurnsRedFrom0997)
{
    EXPECT_EQ (DidizaMeters::peakTickColour (0.997f), juce::Colour (0xffff0000));
    EXPECT_EQ (DidizaMeters::peakTickColour (1.2f), juce::Colour (0xffff0000));
    EXPECT_EQ (DidizaMeters::peakTickColour (0.996f), juce::Colour (0xff6ee5a0));
}

// Each bar gets half the height and keeps 2 pixels free above and below. With 22 pixels a half is
// 11, which leaves 11 - 4 = 7 for the bar; the second one starts at 11 + 2 = 13.
TEST (EditorMeters, TwentyTwoPixelsGiveTwoBarsOfSeven)
{
    EXPECT_EQ (DidizaMeters::barBounds (0, 400.0f, 22.0f), (juce::Rectangle<float> (0, 2, 400, 7)));
    EXPECT_EQ (DidizaMeters::barBounds (1, 400.0f, 22.0f), (juce::Rectangle<float> (0, 13, 400, 7)));
    // A component too small for the margins must not yield negative sizes. Half of 3 is 1.5, so y
    // is 1.5 + 2 = 3.5, while the height of 1.5 - 4 and the width of -3 are both raised to 0.
    EXPECT_EQ (DidizaMeters::barBounds (1, -3.0f, 3.0f), (juce::Rectangle<float> (0, 3.5f, 0, 0)));
}

//==============================================================================
namespace
{
// Expected left edges and widths of the four tiles for one rail width, index by index.
struct TileCase
{
    const char* name;
    int width;
    std::array<int, 4> x;
    std::array<int, 4> w;
    friend void PrintTo (const TileCase& c, std::ostream* os) { *os << c.name; }
};

// clang-format off
const TileCase tileCases[] = {
    { "EditorRail400",           400, { 0, 102, 204, 306 }, { 92, 92, 92, 94 } },
    { "Rail250",                 250, { 0, 65, 130, 195 },  { 55, 55, 55, 55 } },
    { "Rail251GivesTheLastMore", 251, { 0, 65, 130, 195 },  { 55, 55, 55, 56 } },
    { "NarrowerThanTheGaps",     20,  { 0, 10, 20, 20 },    { 0, 0, 0, 0 } },
    { "Empty",                   0,   { 0, 0, 0, 0 },       { 0, 0, 0, 0 } },
};
// clang-format on

class EditorTileLayout : public ::testing::TestWithParam<TileCase>
{};
} // namespace

// Three gaps of 10 come off the width, the rest is divided by four and rounded down, and the last
// tile takes what remains. For 400 that is 370 / 4 = 92, with the last tile running from 306 to
// 400 and so 94 wide. At a width of 20 nothing is left for the tiles: widths become 0 and the last
// left edge, which would be 30, stops at 20.
TEST_P (EditorTileLayout, SplitsTheRail)
{
    const auto& c = GetParam();
    const auto tiles = ListenerLauncherRail::tileBoundsFor (c.width, 64);
    for (size_t i = 0; i < 4; ++i)
    {
        // All four tiles run through the same assertions, so without the trace a failure would not
        // tell which tile was wrong.
        SCOPED_TRACE ("tile " + std::to_string (i));
        EXPECT_EQ (tiles[i].getX(), c.x[i]);
        EXPECT_EQ (tiles[i].getWidth(), c.w[i]);
        EXPECT_EQ (tiles[i].getY(), 0);
        EXPECT_EQ (tiles[i].getHeight(), 64);
    }
}

INSTANTIATE_TEST_SUITE_P (Table, EditorTileLayout, ::testing::ValuesIn (tileCases),
                          [] (const auto& info) { return std::string (info.param.name); });

//==============================================================================
namespace
{
using Action = EditorShortcuts::Action;
using juce::ModifierKeys;

struct ShortcutCase
{
    const char* name;
    int keyCode;
    // Modifier flags combined with bitwise or; 0 means that none is held.
    int modifiers;
    Action expected;
    friend void PrintTo (const ShortcutCase& c, std::ostream* os) { *os << c.name; }
};

// Kept as an int so that it can be combined with other flags in the table and stored in the
// modifiers field.
constexpr int kAlt = ModifierKeys::altModifier;

// clang-format off
const ShortcutCase shortcutCases[] = {
    { "AltP",              'p', kAlt,                                   Action::TogglePerfOverlay },
    { "AltCapitalP",       'P', kAlt,                                   Action::TogglePerfOverlay },
    { "AltO",              'o', kAlt,                                   Action::ToggleAggregator },
    { "AltL",              'L', kAlt,                                   Action::ToggleAggregator },
    { "AltS",              's', kAlt,                                   Action::ToggleSpectrum },
    { "AltC",              'c', kAlt,                                   Action::ToggleCube },
    { "AltV",              'v', kAlt,                                   Action::ToggleVectorscope },
    { "AltG",              'g', kAlt,                                   Action::ToggleGate },
    { "PWithoutAlt",       'p', 0,                                      Action::None },
    { "ShiftAltP",         'p', kAlt | ModifierKeys::shiftModifier,     Action::None },
    { "CtrlAltP",          'p', kAlt | ModifierKeys::ctrlModifier,      Action::None },
    { "CommandAltP",       'p', kAlt | ModifierKeys::commandModifier,   Action::None },
    { "AltPWithMouseDown", 'p', kAlt | ModifierKeys::leftButtonModifier, Action::None },
    { "CtrlP",             'p', ModifierKeys::ctrlModifier,             Action::None },
    { "AltX",              'x', kAlt,                                   Action::None },
    { "AltReturn",         juce::KeyPress::returnKey, kAlt,             Action::None },
};
// clang-format on

class EditorShortcutTable : public ::testing::TestWithParam<ShortcutCase>
{};
} // namespace

// The modifiers must equal Alt exactly; an extra Shift, Ctrl, Command or even a held mouse button
// gives None. The letter's case is ignored, and O and L both toggle the aggregator. Outside macOS,
// JUCE defines the Command flag as the Ctrl flag, so those two rows test the same input there.
TEST_P (EditorShortcutTable, MatchesOnlyAltAlone)
{
    const auto& c = GetParam();
    EXPECT_EQ (EditorShortcuts::actionFor (juce::KeyPress (c.keyCode, ModifierKeys (c.modifiers), 0)), c.expected);
}

INSTANTIATE_TEST_SUITE_P (Table, EditorShortcutTable, ::testing::ValuesIn (shortcutCases),
                          [] (const auto& info) { return std::string (info.param.name); });

// A KeyPress holds its key code and its text character separately. The table passes 0 as text;
// here the text is some other character, and the key code alone must still select the action.
TEST (EditorShortcuts, TheTypedCharacterDoesNotMatter)
{
    // Alt with a letter may arrive with whatever text character the keyboard layout makes.
    EXPECT_EQ (EditorShortcuts::actionFor (juce::KeyPress ('p', ModifierKeys (kAlt), (juce::juce_wchar) 0x3c0)), Action::TogglePerfOverlay);
}

//==============================================================================
namespace
{
struct OverlayCase
{
    const char* name;
    // Changes a freshly built overlay before its lines are read; fields it leaves alone keep their
    // defaults.
    std::function<void (DidizaPerfOverlay&)> set;
    // UTF-8 bytes, because the separators and the key symbol lie outside ASCII.
    std::array<const char*, 4> lines;
    friend void PrintTo (const OverlayCase& c, std::ostream* os) { *os << c.name; }
};

// clang-format off
const OverlayCase overlayCases[] = {
    { "AtConstruction", [] (DidizaPerfOverlay&) {},
      { "PERF \xc2\xb7 slot -1 \xc2\xb7 timer 0.0 hz", "preset  xml ", "editor  showing no \xc2\xb7 inst 0 \xc2\xb7 agg off \xc2\xb7 spec off", "\xe2\x8c\xa5P hide" } },
    { "Running", [] (DidizaPerfOverlay& o) { o.slot = 12; o.timerHz = 1.0 / 0.033; o.presetId = "orb"; o.editorShowing = true; o.instanceCount = 3; o.aggregatorVisible = true; },
      { "PERF \xc2\xb7 slot 12 \xc2\xb7 timer 30.3 hz", "preset  xml orb", "editor  showing yes \xc2\xb7 inst 3 \xc2\xb7 agg on \xc2\xb7 spec off", "\xe2\x8c\xa5P hide" } },
    { "SlowTimer", [] (DidizaPerfOverlay& o) { o.timerHz = 10.0; o.spectrumVisible = true; },
      { "PERF \xc2\xb7 slot -1 \xc2\xb7 timer 10.0 hz", "preset  xml ", "editor  showing no \xc2\xb7 inst 0 \xc2\xb7 agg off \xc2\xb7 spec on", "\xe2\x8c\xa5P hide" } },
};
// clang-format on

class EditorPerfOverlayLines : public ::testing::TestWithParam<OverlayCase>
{};
} // namespace

// The first row sets nothing and so pins the defaults, such as slot -1 and a rate of 0.0. In the
// Running row 1 / 0.033 is 30.303, shown as 30.3.
TEST_P (EditorPerfOverlayLines, ReadAsDrawn)
{
    DidizaPerfOverlay overlay;
    GetParam().set (overlay);
    const auto lines = overlay.lines();
    // Stops the test on a wrong count, since the loop below indexes four lines.
    ASSERT_EQ (lines.size(), 4);
    for (int k = 0; k < 4; ++k)
        EXPECT_EQ (lines[k], juce::String::fromUTF8 (GetParam().lines[(size_t) k])) << "line " << k;
}

INSTANTIATE_TEST_SUITE_P (Table, EditorPerfOverlayLines, ::testing::ValuesIn (overlayCases),
                          [] (const auto& info) { return std::string (info.param.name); });

// The colour is chosen from the line's text alone: the word SKIP or a not-equal sign makes it
// amber, while an ordinary line gets a slightly transparent pale tone.
TEST (EditorPerfOverlay, WarningLinesAreAmber)
{
    EXPECT_EQ (DidizaPerfOverlay::lineColour ("preset  xml orb"), juce::Colour (0xd1d6e8dc));
    EXPECT_EQ (DidizaPerfOverlay::lineColour ("preset  xml SKIP"), juce::Colour (0xffffb547));
    EXPECT_EQ (DidizaPerfOverlay::lineColour (juce::String::fromUTF8 ("preset  xml a \xe2\x89\xa0 b")), juce::Colour (0xffffb547));
    DidizaPerfOverlay overlay;
    // Both start as true, so the false values checked below can only come from the call. The
    // overlay must let clicks through to what lies beneath it.
    bool self = true, children = true;
    overlay.getInterceptsMouseClicks (self, children);
    EXPECT_FALSE (self);
    EXPECT_FALSE (children);
}

// The first expectation divides by the float 0.1f widened to double, which is slightly more than
// 0.1, so a plain 10.0 would fail. Intervals of zero or close to it report 0.0 rather than an
// infinite or enormous rate.
TEST (EditorPerfOverlay, TimerRateFromTheClampedInterval)
{
    EXPECT_DOUBLE_EQ (Editor::timerHzFor (0.1f), 1.0 / (double) 0.1f); // any longer interval is clamped to 0.1 s
    EXPECT_EQ (juce::String (Editor::timerHzFor (0.033f), 1), "30.3");
    EXPECT_EQ (Editor::timerHzFor (1.0e-6f), 0.0);
    EXPECT_EQ (Editor::timerHzFor (0.0f), 0.0);
}

//==============================================================================
namespace
{
struct FlagCase
{
    const char* name;
    // A null pointer stands for a flag that is not set at all, as distinct from an empty string;
    // both must read as off.
    const char* value;
    bool on;
    friend void PrintTo (const FlagCase& c, std::ostream* os) { *os << c.name; }
};

// clang-format off
const FlagCase flagCases[] = {
    { "Unset", nullptr, false }, { "Empty", "", false }, { "One", "1", true }, { "True", "true", true },
    { "CapitalT", "T", true }, { "Yes", "yes", true }, { "CapitalY", "Y", true }, { "Zero", "0", false },
    { "False", "false", false }, { "No", "no", false }, { "LeadingSpace", " 1", false }, { "On", "on", false },
};
// clang-format on

class EditorPerfFlag : public ::testing::TestWithParam<FlagCase>
{};
} // namespace

// Only 1, t or y in either case at the very start turns the flag on. Nothing is trimmed, so " 1"
// is off because of its space, and "on" is off because it begins with o.
TEST_P (EditorPerfFlag, FirstCharacterDecides)
{
    EXPECT_EQ (LumenoidDebugFlags::isOnValue (GetParam().value), GetParam().on);
}

INSTANTIATE_TEST_SUITE_P (Table, EditorPerfFlag, ::testing::ValuesIn (flagCases),
                          [] (const auto& info) { return std::string (info.param.name); });
