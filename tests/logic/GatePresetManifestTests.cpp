// Gate preset files: from JSON text to (valid, fields), the checks made before JUCE's parser
// sees a text, the palette choice and fill-in, and the chrome's accent reader.
#include "layers/gate/logic/GateHexColour.h"
#include "layers/gate/logic/GatePresetReader.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace lumenoid
{
namespace
{
// The text is handed over in memory, so this file need not exist. Its path becomes sourcePath, and
// its folder is the base for thumbnails: "shots/t.png" gives /presets/p/shots/t.png, while names
// starting with "../", "/" or "~/" give an empty thumbnail.
const juce::File kPresetFile ("/presets/p/p.params.json");

// Holds the common keys but neither an engine nor bindings, so on its own it is refused for key
// "bindings". extra is pasted in unescaped and must be empty or start with a comma. Rows that
// alter or omit one of the common keys spell out the whole text instead.
std::string doc (const std::string& extra)
{
    return R"({"schemaVersion":1,"id":"p","name":"P","author":"A","version":"1.0.0","idleBehavior":"ambient")" + extra + "}";
}
// The flux rows pin how odd numbers end up. symmetry drops its fraction and stays within 0 to 12,
// so 6.8 gives 6, -3 gives 0 and 1e20 gives 12; even an infinite 1e999 goes to the upper end. rot
// and turbulence differ: a value that is infinite or too large for a float reads as 0, whereas a
// plain 1.5 is cut to 1.
std::string flux (const std::string& extra) { return doc (R"(,"engine":"flux")" + extra); }
// The lines rows keep count within 4 to 40 and lineWidth within 0.4 to 4. A number written as text
// is treated differently by the two: count takes "4294967300" as a number and gives 40, while
// lineWidth takes "2" as 0, which the lower bound then raises to 0.4. An infinite lineWidth ends
// at 0.4 in the same way.
std::string lines (const std::string& extra) { return doc (R"(,"engine":"lines")" + extra); }
// The document's own object is the first level, so depth - 1 arrays follow: nested (16) has 15 of
// them and is the deepest text accepted. depth must be at least 2; with 1 the key would have no
// value, and with 0 the unsigned count would wrap.
std::string nested (int depth) { return flux (R"(,"x":)" + std::string ((size_t) depth - 1, '[') + std::string ((size_t) depth - 1, ']')); }

using Check = std::function<void (const GatePresetManifest&)>;
// For rows where the verdict alone matters. A valid row needs a callable here, because calling an
// empty std::function throws.
const Check nothing = [] (const GatePresetManifest&) {};

// rgb must point to three floats. The tolerance of a few units in the last place absorbs the
// rounding of quotients such as 106 / 255. Components are divided by 255 but not cut to 1: a
// palette entry of 510 is expected as 2, and an entry with fewer than three numbers as black.
void expectRgb (const float* rgb, float r, float g, float b)
{
    EXPECT_FLOAT_EQ (rgb[0], r);
    EXPECT_FLOAT_EQ (rgb[1], g);
    EXPECT_FLOAT_EQ (rgb[2], b);
}

// One row of the reading table. Several rows use numbers just above 2^32 to catch a cut to 32
// bits: 4294967297 would become schema version 1, 4294967300 a count of 4, and 4294967302 a
// symmetry of 6. The expected results, a refusal, 40 and 12, hold only when the full value is
// judged.
struct Case
{
    const char* name;
    // Brackets and digits inside strings are left out of the limits on depth and number length,
    // and that includes single-quoted strings, where a double quote does not end the string. The
    // row with brackets in tags also has an escaped quote, which must not end its string either.
    std::string json;
    // A wrong value in a required key refuses the file, but an optional one is repaired or
    // dropped: tags lose their non-text entries, and "showInGate":"false" is text, not a boolean,
    // so the preset stays visible. The engine name is compared by case, so "Flux" is no known
    // engine and the file then needs bindings.
    bool valid;
    // Compared in full, and only when valid is false; valid rows leave it empty. The length rule
    // allows 18 integer digits and refuses 19, and allows nine exponent digits and refuses ten.
    // Leading zeros of the exponent do not count, so 5e-000000000001 passes and gives 0.5.
    const char* reason; // for invalid files
    // Runs on the filled manifest, and only for rows marked valid.
    Check check;
    friend void PrintTo (const Case& c, std::ostream* os) { *os << c.name; }
};

// clang-format off
const Case cases[] = {
    { "TopLevelArray",         R"([{"schemaVersion":1}])", false, "not a JSON object", nothing },
    { "NotJson",               R"({"schemaVersion":1,)",   false, "not JSON", nothing },
    { "SchemaVersion2",        R"({"schemaVersion":2,"id":"p","name":"P","author":"A","version":"1.0.0","idleBehavior":"ambient","engine":"flux"})", false, "key \"schemaVersion\"", nothing },
    { "SchemaVersionMissing",  R"({"id":"p","name":"P","author":"A","version":"1.0.0","idleBehavior":"ambient","engine":"flux"})", false, "key \"schemaVersion\"", nothing },
    { "SchemaVersion1Point9",  R"({"schemaVersion":1.9,"id":"p","name":"P","author":"A","version":"1.0.0","idleBehavior":"ambient","engine":"flux"})", true, "", nothing },
    { "SchemaVersionWrapsTo1", R"({"schemaVersion":4294967297,"id":"p","name":"P","author":"A","version":"1.0.0","idleBehavior":"ambient","engine":"flux"})", false, "key \"schemaVersion\"", nothing },
    { "SchemaVersionText1",    R"({"schemaVersion":"1abc","id":"p","name":"P","author":"A","version":"1.0.0","idleBehavior":"ambient","engine":"flux"})", true, "", nothing },
    { "IdNumber",              R"({"schemaVersion":1,"id":3,"name":"P","author":"A","version":"1.0.0","idleBehavior":"ambient","engine":"flux"})", false, "key \"id\"", nothing },
    { "IdEmptyIsValid",        R"({"schemaVersion":1,"id":"","name":"P","author":"A","version":"1.0.0","idleBehavior":"ambient","engine":"flux"})", true, "", [] (auto& m) { EXPECT_EQ (m.id, ""); } },
    { "NameMissing",           R"({"schemaVersion":1,"id":"p","author":"A","version":"1.0.0","idleBehavior":"ambient","engine":"flux"})", false, "key \"name\"", nothing },
    { "Version0102",           R"({"schemaVersion":1,"id":"p","name":"P","author":"A","version":"01.002.3","idleBehavior":"ambient","engine":"flux"})", true, "", [] (auto& m) { EXPECT_EQ (m.version, "01.002.3"); } },
    { "VersionTwoGroups",      R"({"schemaVersion":1,"id":"p","name":"P","author":"A","version":"1.2","idleBehavior":"ambient","engine":"flux"})", false, "key \"version\"", nothing },
    { "VersionFourGroups",     R"({"schemaVersion":1,"id":"p","name":"P","author":"A","version":"1.2.3.4","idleBehavior":"ambient","engine":"flux"})", false, "key \"version\"", nothing },
    { "VersionEmptyGroup",     R"({"schemaVersion":1,"id":"p","name":"P","author":"A","version":"1..3","idleBehavior":"ambient","engine":"flux"})", false, "key \"version\"", nothing },
    { "VersionLetter",         R"({"schemaVersion":1,"id":"p","name":"P","author":"A","version":"1.2.x","idleBehavior":"ambient","engine":"flux"})", false, "key \"version\"", nothing },
    { "VersionTrailingDot",    R"({"schemaVersion":1,"id":"p","name":"P","author":"A","version":"1.2.3.","idleBehavior":"ambient","engine":"flux"})", false, "key \"version\"", nothing },
    { "VersionEmpty",          R"({"schemaVersion":1,"id":"p","name":"P","author":"A","version":"","idleBehavior":"ambient","engine":"flux"})", false, "key \"version\"", nothing },
    { "IdleCapital",           R"({"schemaVersion":1,"id":"p","name":"P","author":"A","version":"1.0.0","idleBehavior":"Dormant","engine":"flux"})", false, "key \"idleBehavior\"", nothing },
    { "IdleMissing",           R"({"schemaVersion":1,"id":"p","name":"P","author":"A","version":"1.0.0","engine":"flux"})", false, "key \"idleBehavior\"", nothing },
    { "IdleFrozen",            R"({"schemaVersion":1,"id":"p","name":"P","author":"A","version":"1.0.0","idleBehavior":"frozen","engine":"flux"})", true, "", [] (auto& m) { EXPECT_EQ (m.idleBehavior, GateIdleBehavior::Frozen); } },
    { "TagsSkipNonStrings",    flux (R"(,"tags":["a",3,"b"])"), true, "", [] (auto& m) { EXPECT_EQ (m.tags, (std::vector<std::string> { "a", "b" })); } },
    { "ThumbnailDotDot",       flux (R"(,"thumbnail":"../t.png")"), true, "", [] (auto& m) { EXPECT_EQ (m.thumbnail, ""); } },
    { "ThumbnailAbsolute",     flux (R"(,"thumbnail":"/t.png")"), true, "", [] (auto& m) { EXPECT_EQ (m.thumbnail, ""); } },
    { "ThumbnailHome",         flux (R"(,"thumbnail":"~/t.png")"), true, "", [] (auto& m) { EXPECT_EQ (m.thumbnail, ""); } },
    { "ThumbnailSubfolder",    flux (R"(,"thumbnail":"shots/t.png")"), true, "", [] (auto& m) { EXPECT_EQ (m.thumbnail, "/presets/p/shots/t.png"); } },
    { "ShowInGateString",      flux (R"(,"showInGate":"false")"), true, "", [] (auto& m) { EXPECT_TRUE (m.showInGate); } },
    { "ShowInGateFalse",       flux (R"(,"showInGate":false)"), true, "", [] (auto& m) { EXPECT_FALSE (m.showInGate); } },
    { "EngineCapitalNeedsBindings", doc (R"(,"engine":"Flux")"), false, "key \"bindings\"", nothing },
    { "FluxNoAccentBlackInk",  flux (""), true, "", [] (auto& m) { EXPECT_TRUE (m.isFlux); expectRgb (m.fluxInk, 0, 0, 0); EXPECT_EQ (m.sourcePath, "/presets/p/p.params.json"); } },
    { "FluxAccentInk",         flux (R"(,"accent":"#ff6ad5")"), true, "", [] (auto& m) { expectRgb (m.fluxInk, 1, 106 / 255.0f, 213 / 255.0f); } },
    { "FluxBgAndFlow",         flux (R"(,"bg":"#030207","flow":"convect")"), true, "", [] (auto& m) { expectRgb (m.fluxBg, 3 / 255.0f, 2 / 255.0f, 7 / 255.0f); EXPECT_EQ (m.flow, 2); } },
    { "SymmetryNegative",      flux (R"(,"symmetry":-3)"), true, "", [] (auto& m) { EXPECT_EQ (m.symmetry, 0); } },
    { "Symmetry20",            flux (R"(,"symmetry":20)"), true, "", [] (auto& m) { EXPECT_EQ (m.symmetry, 12); } },
    { "Symmetry6Point8",       flux (R"(,"symmetry":6.8)"), true, "", [] (auto& m) { EXPECT_EQ (m.symmetry, 6); } },
    { "Symmetry1e20Saturates", flux (R"(,"symmetry":1e20)"), true, "", [] (auto& m) { EXPECT_EQ (m.symmetry, 12); } },
    { "Symmetry1e999Saturates",flux (R"(,"symmetry":1e999)"), true, "", [] (auto& m) { EXPECT_EQ (m.symmetry, 12); } },
    { "SymmetryMinus1e999",    flux (R"(,"symmetry":-1e999)"), true, "", [] (auto& m) { EXPECT_EQ (m.symmetry, 0); } },
    { "SymmetryInt64",         flux (R"(,"symmetry":4294967302)"), true, "", [] (auto& m) { EXPECT_EQ (m.symmetry, 12); } },
    { "RotClamps",             flux (R"(,"rot":1.5,"zoomBass":-0.2,"hueDrift":"0.5","centerDrift":0.25)"), true, "", [] (auto& m) { EXPECT_EQ (m.rot, 1); EXPECT_EQ (m.zoomBass, 0); EXPECT_EQ (m.hueDrift, 0); EXPECT_EQ (m.centerDrift, 0.25f); } },
    { "RotInfinityReads0",     flux (R"(,"rot":1e999,"turbulence":-1e999)"), true, "", [] (auto& m) { EXPECT_EQ (m.rot, 0); EXPECT_EQ (m.turbulence, 0); } },
    { "RotBeyondFloatReads0",  flux (R"(,"rot":1e300)"), true, "", [] (auto& m) { EXPECT_EQ (m.rot, 0); } },
    { "PaletteFiveOfSeven",    flux (R"(,"palette":[[255,0,0],[0,255,0],[0,0,255],[255,255,255],[51,51,51],[9,9,9],[9,9,9]])"), true, "",
                               [] (auto& m) { expectRgb (m.fluxPalette[0], 1, 0, 0); expectRgb (m.fluxPalette[4], 0.2f, 0.2f, 0.2f); } },
    { "PaletteShortElement",   flux (R"(,"palette":[[1,2],[510,0,0]])"), true, "", [] (auto& m) { expectRgb (m.fluxPalette[0], 0, 0, 0); expectRgb (m.fluxPalette[1], 2, 0, 0); } },
    { "LinesMinimal",          lines (""), true, "", [] (auto& m) {
                                   // With no keys beyond the engine, each expected value in this
                                   // row is a default.
                                   EXPECT_TRUE (m.isLines); EXPECT_EQ (m.lineStyle, "ribbon"); expectRgb (m.lineInk, 244 / 255.0f, 244 / 255.0f, 242 / 255.0f);
                                   EXPECT_EQ (m.lineCount, 18); EXPECT_FLOAT_EQ (m.lineWidth, 1.15f); EXPECT_FLOAT_EQ (m.lineTrail, 0.32f);
                                   // The background default is the literal 0.0392 and not 10 /
                                   // 255, which is about 0.039216 and would fail this comparison.
                                   // The tint is white both by default and when a file asks for
                                   // white, so lineHasTint is what tells the two apart.
                                   expectRgb (m.lineBg, 0.0392f, 0.0392f, 0.0392f); expectRgb (m.lineTint, 1, 1, 1); EXPECT_FALSE (m.lineHasTint); } },
    { "LinesCount2",           lines (R"(,"count":2)"), true, "", [] (auto& m) { EXPECT_EQ (m.lineCount, 4); } },
    { "LinesCount100",         lines (R"(,"count":100)"), true, "", [] (auto& m) { EXPECT_EQ (m.lineCount, 40); } },
    { "LinesCountWrapsTo4",    lines (R"(,"count":4294967300)"), true, "", [] (auto& m) { EXPECT_EQ (m.lineCount, 40); } },
    { "LinesCountTextWraps",   lines (R"(,"count":"4294967300")"), true, "", [] (auto& m) { EXPECT_EQ (m.lineCount, 40); } },
    { "LinesCount18Digits",    lines (R"(,"count":123456789012345678)"), true, "", [] (auto& m) { EXPECT_EQ (m.lineCount, 40); } },
    { "LinesWidthClamps",      lines (R"(,"lineWidth":10,"trail":1.5)"), true, "", [] (auto& m) { EXPECT_EQ (m.lineWidth, 4); EXPECT_EQ (m.lineTrail, 1); } },
    { "LinesWidthSmall",       lines (R"(,"lineWidth":0.1)"), true, "", [] (auto& m) { EXPECT_FLOAT_EQ (m.lineWidth, 0.4f); } },
    { "LinesWidthText",        lines (R"(,"lineWidth":"2")"), true, "", [] (auto& m) { EXPECT_FLOAT_EQ (m.lineWidth, 0.4f); } },
    { "LinesWidthInfinity",    lines (R"(,"lineWidth":1e999)"), true, "", [] (auto& m) { EXPECT_FLOAT_EQ (m.lineWidth, 0.4f); } },
    { "LinesInkNumber",        lines (R"(,"ink":5,"bg":7,"tint":"#ff0000")"), true, "", [] (auto& m) {
                                   // Numbers are not accepted as colours, so ink and bg keep their
                                   // defaults, although a numeric style is turned into the text
                                   // "3". For colours given as text, the next row shows that
                                   // digits count from the right: "#12345678" keeps 345678, and
                                   // "FF" alone is pure blue.
                                   expectRgb (m.lineInk, 244 / 255.0f, 244 / 255.0f, 242 / 255.0f); expectRgb (m.lineBg, 0.0392f, 0.0392f, 0.0392f);
                                   // The valid tint is still taken although its two neighbours
                                   // were ignored.
                                   expectRgb (m.lineTint, 1, 0, 0); EXPECT_TRUE (m.lineHasTint); } },
    { "LinesColourDigits",     lines (R"(,"ink":"#12345678","bg":"FF")"), true, "", [] (auto& m) { expectRgb (m.lineInk, 0x34 / 255.0f, 0x56 / 255.0f, 0x78 / 255.0f); expectRgb (m.lineBg, 0, 0, 1); } },
    { "LinesStyleNumber",      lines (R"(,"style":3)"), true, "", [] (auto& m) { EXPECT_EQ (m.lineStyle, "3"); } },
    { "BindingsMissing",       doc (""), false, "key \"bindings\"", nothing },
    { "BindingsEmpty",         doc (R"(,"bindings":{})"), false, "key \"bindings\"", nothing },
    { "BindingsOnlyNumber",    doc (R"(,"bindings":{"a":3})"), false, "key \"bindings\"", nothing },
    { "BindingsOneEmpty",      doc (R"(,"bindings":{"a":{}})"), true, "", [] (auto& m) {
                                   // An empty object is enough to count as a binding, whereas the
                                   // rows above show that an empty bindings object, or one that
                                   // holds just a number, gets the file refused. The size is
                                   // asserted first because the next statements index the list.
                                   ASSERT_EQ (m.bindings.size(), 1u); EXPECT_EQ (m.bindings[0].first, "a"); const auto& b = m.bindings[0].second;
                                   // A binding with no keys shows the defaults: no source, a range
                                   // of 0 to 1, a response of 60 ms, a threshold of 0 and the rule
                                   // "smoothed".
                                   EXPECT_EQ (b.source, ""); EXPECT_EQ (b.min, 0); EXPECT_EQ (b.max, 1); EXPECT_EQ (b.responseTauE_ms, 60); EXPECT_EQ (b.threshold, 0); EXPECT_EQ (b.rule, "smoothed"); } },
    { "BindingsInOrder",       doc (R"(,"bindings":{"z":{"source":"bass","rule":"","max":2},"n":1,"a":{"rule":"peak"}})"), true, "", [] (auto& m) {
                                   // Bindings keep the order of the file, z before a, and are not
                                   // sorted. The number under "n" is passed over and leaves no
                                   // gap, so "a" is found at index 1.
                                   ASSERT_EQ (m.bindings.size(), 2u); EXPECT_EQ (m.bindings[0].first, "z"); EXPECT_EQ (m.bindings[0].second.source, "bass");
                                   // An empty rule counts as absent and becomes "smoothed".
                                   EXPECT_EQ (m.bindings[0].second.rule, "smoothed"); EXPECT_EQ (m.bindings[0].second.max, 2); EXPECT_EQ (m.bindings[1].second.rule, "peak"); } },
    { "DefaultsAndParameters", flux (R"(,"defaults":{"palette":"day","speed":2,"big":1e999,"x":true},"parameters":{"palette":{"default":"night"}})"), true, "", [] (auto& m) {
                                   // Texts and numbers go to separate maps. The default inside
                                   // parameters replaces the one from defaults, so "day" gives way
                                   // to "night". An infinite number is kept as an entry with the
                                   // value 0.
                                   EXPECT_EQ (m.stringDefaults.at ("palette"), "night"); EXPECT_EQ (m.numberDefaults.at ("speed"), 2); EXPECT_EQ (m.numberDefaults.at ("big"), 0);
                                   // A boolean is not taken for the number 1: the key is absent
                                   // from this map, not stored as 0.
                                   EXPECT_EQ (m.numberDefaults.count ("x"), 0u); } },
    { "DuplicateKeyLastWins",  R"({"schemaVersion":1,"id":"a","name":"P","author":"A","version":"1.0.0","idleBehavior":"ambient","engine":"flux","id":"b"})", true, "",
                               [] (auto& m) { EXPECT_EQ (m.id, "b"); } },
    { "Depth16",               nested (16), true, "", nothing },
    { "Depth17",               nested (17), false, "too deep", nothing },
    { "SingleQuotedBrackets",  flux (R"(,"k":'[[[[[[[[[[[[[[[[[[[[ " [[')"), true, "", nothing },
    { "BracketsInStringsOnly", flux (R"(,"tags":["[[[[[[[[[[[[[[[[[[[[{{{{{\"[[[[","]]]]"])"), true, "", [] (auto& m) { EXPECT_EQ (m.tags.size(), 2u); } },
    { "Integer19Digits",       lines (R"(,"count":1234567890123456789)"), false, "number literal too long", nothing },
    { "Integer19DigitsFraction", lines (R"(,"trail":1234567890123456789.5)"), false, "number literal too long", nothing },
    { "Exponent10Digits",      lines (R"(,"trail":1e1234567890)"), false, "number literal too long", nothing },
    { "Exponent9Digits",       lines (R"(,"trail":1e-123456789)"), true, "", [] (auto& m) { EXPECT_EQ (m.lineTrail, 0); } },
    { "ExponentLeadingZeros",  lines (R"(,"trail":5e-000000000001)"), true, "", [] (auto& m) { EXPECT_FLOAT_EQ (m.lineTrail, 0.5f); } },
    { "LongDigitsInString",    flux (R"(,"tags":["12345678901234567890123"])"), true, "", nothing },
    { "BadUtf8",               flux (",\"accent\":\"\xc3\x28\""), false, "not UTF-8", nothing },
    { "OverlongUtf8",          flux (",\"accent\":\"\xc0\xaf\""), false, "not UTF-8", nothing },
    { "Utf8Accepted",          flux (",\"tags\":[\"caf\xc3\xa9\"]"), true, "", [] (auto& m) { EXPECT_EQ (m.tags.at (0), "caf\xc3\xa9"); } },
};
// clang-format on

class GatePresetTextCases : public ::testing::TestWithParam<Case>
{
};

// Each row starts from a fresh manifest, so nothing carries over from one text to the next.
TEST_P (GatePresetTextCases, ReadsAsExpected)
{
    const auto& c = GetParam();
    GatePresetManifest m;
    // The length is passed along with the pointer, and the bytes go in unconverted, so the rows
    // with broken UTF-8 reach the reader as written.
    const auto result = GatePresetReader::readText (c.json.data(), c.json.size(), kPresetFile, m);
    EXPECT_EQ (result.ok, c.valid) << result.reason;
    // The branch follows the table and not the result. A text that is wrongly refused therefore
    // still runs its check on whatever the manifest holds, and may report further failures after
    // the first.
    if (c.valid)
        c.check (m);
    else
        EXPECT_EQ (result.reason, c.reason);
}
INSTANTIATE_TEST_SUITE_P (Table, GatePresetTextCases, ::testing::ValuesIn (cases),
                          [] (const auto& info) { return std::string (info.param.name); });

//==============================================================================
struct PaletteCase
{
    const char* name;
    // Added to a flux document through flux, so it is empty or starts with a comma.
    std::string extra;
    std::map<std::string, std::string> colors;
    friend void PrintTo (const PaletteCase& c, std::ostream* os) { *os << c.name; }
};
// clang-format off
const PaletteCase paletteCases[] = {
    { "FirstInByteOrder",      R"(,"palettes":{"night":{"a":"#000001"},"day":{"a":"#000002"}})",                                 { { "a", "#000002" } } },
    { "NamedByDefaults",       R"(,"defaults":{"palette":"night"},"palettes":{"night":{"a":"#000001"},"day":{"a":"#000002"}})",  { { "a", "#000001" } } },
    { "UnknownNameFirstWins",  R"(,"defaults":{"palette":"dusk"},"palettes":{"night":{"a":"#000001"},"day":{"a":"#000002"}})",   { { "a", "#000002" } } },
    { "ParametersOverride",    R"(,"defaults":{"palette":"day"},"parameters":{"palette":{"default":"night"}},"palettes":{"night":{"a":"1"},"day":{"a":"2"}})", { { "a", "1" } } },
    { "MidAndHotFill",         R"(,"palettes":{"p":{"mid":"#111111","hot":"#222222"}})", { { "mid", "#111111" }, { "hot", "#222222" }, { "line", "#111111" }, { "node", "#222222" } } },
    { "MidBeatsDot",           R"(,"palettes":{"p":{"dot":"#333333","mid":"#111111"}})", { { "dot", "#333333" }, { "mid", "#111111" }, { "line", "#111111" } } },
    { "HiBeatsHotWarnToRim",   R"(,"palettes":{"p":{"hi":"1","hot":"2","warn":"3","line":"4"}})", { { "hi", "1" }, { "hot", "2" }, { "warn", "3" }, { "line", "4" }, { "node", "1" }, { "rim", "3" } } },
    { "ColorsStopPalettes",    R"(,"colors":{"mid":"#111111","n":5},"palettes":{"p":{"a":"#000001"}})", { { "mid", "#111111" } } },
    { "PaletteWithoutStrings", R"(,"palettes":{"p":{"a":1},"q":{"b":"x"}})", { { "b", "x" } } },
    { "NoPalettes",            "", {} },
};
// clang-format on

class GatePresetPaletteCases : public ::testing::TestWithParam<PaletteCase>
{
};

// No palette is applied by hand: readText picks one itself. It takes the palette named by the
// defaults if there is one, otherwise the first in byte order, so "day" goes before "night"
// whatever the order in the file. A palette without any text value is passed over, which is why
// "q" is used when "p" holds just a number.
TEST_P (GatePresetPaletteCases, GivesColours)
{
    const auto& c = GetParam();
    // Kept in a named variable because readText receives a bare pointer into it.
    const auto text = flux (c.extra);
    GatePresetManifest m;
    // Asserted, since the colours of a refused file would say nothing about the choice.
    ASSERT_TRUE (GatePresetReader::readText (text.data(), text.size(), kPresetFile, m).ok);
    EXPECT_EQ (m.colors, c.colors);
}
INSTANTIATE_TEST_SUITE_P (Table, GatePresetPaletteCases, ::testing::ValuesIn (paletteCases),
                          [] (const auto& info) { return std::string (info.param.name); });

// The fields are set directly, without a file, to test applyPalette alone.
TEST (GatePresetPalette, ApplyingAnUnknownIdChangesNothing)
{
    GatePresetManifest m;
    m.colors["a"] = "1";
    m.palettes["p"]["b"] = "2";
    m.applyPalette ("q");
    EXPECT_EQ (m.colors, (std::map<std::string, std::string> { { "a", "1" } }));
    // A known id replaces the colours and does not merge with them: "a" disappears and just "b" is
    // left.
    m.applyPalette ("p");
    EXPECT_EQ (m.colors, (std::map<std::string, std::string> { { "b", "2" } }));
}

//==============================================================================
struct HexCase
{
    const char* name;
    // Some rows split the literal after a byte such as \xa9, because a hex escape would otherwise
    // swallow the digits that follow. The row with "#0", one two-byte character and "0000" expects
    // black although it is eight bytes long: the length that matters is seven characters.
    const char* text;
    // Laid out as alpha, red, green, blue, with alpha at ff. Each pair of characters is read as a
    // signed number that stops at the first non-digit, so "1g" gives 1 and both " f" and "+f" give
    // 15. For green and blue just the low eight bits stay: "-f" is -15, which becomes f1. A pair
    // without any digit, such as "gg" or "- ", gives the fallback for the whole text.
    std::uint32_t expected;
    friend void PrintTo (const HexCase& c, std::ostream* os) { *os << c.name; }
};
// clang-format off
const HexCase hexCases[] = {
    { "Lower",              "#ff6ad5",   0xffff6ad5 },
    { "Upper",              "#D24DFF",   0xffd24dff },
    { "Black",              "#000000",   0xff000000 },
    { "NoHash",             "ff6ad5",    kGateFallbackAccent },
    { "Short",              "#fff",      kGateFallbackAccent },
    { "EightDigits",        "#ff6ad5ff", kGateFallbackAccent },
    { "Empty",              "",          kGateFallbackAccent },
    { "NoDigitInPair",      "#gg0000",   kGateFallbackAccent },
    { "StopsAtNonDigit",    "#1g2h3k",   0xff010203 },
    { "LeadingBlank",       "# f0f0f",   0xff0f0f0f },
    { "PlusSign",           "#+f0000",   0xff0f0000 },
    // -15 << 16 on 32-bit two's complement sets every bit above bit 16.
    { "NegativeRed",        "#-f0000",   0xfff10000 },
    { "NegativeGreenMasked","#00-f00",   0xff00f100 },
    { "NegativeBlueMasked", "#0000-1",   0xff0000ff },
    { "SignWithoutDigit",   "#- 0000",   kGateFallbackAccent },
    { "NonAsciiFirstOfPair",    "#\xc3\xa9" "00000", kGateFallbackAccent },
    { "NonAsciiStopsReading","#0\xc3\xa9" "0000", 0xff000000 },
};
// clang-format on

class GateHexColourCases : public ::testing::TestWithParam<HexCase>
{
};

// This reader is stricter about length than the one for preset colours: "#fff" and "#ff6ad5ff"
// both end in the fallback, as does a text without the leading hash.
TEST_P (GateHexColourCases, GivesArgb)
{
    EXPECT_EQ (hexToColour (GetParam().text), GetParam().expected);
}
INSTANTIATE_TEST_SUITE_P (Table, GateHexColourCases, ::testing::ValuesIn (hexCases),
                          [] (const auto& info) { return std::string (info.param.name); });
} // namespace
} // namespace lumenoid
