// Palette colours: the colour texts, the derived palette values and the ARGB arithmetic the
// Cube and Vectorscope draw lists use instead of juce::Colour.
#include "layers/common/logic/ArgbColour.h"
#include "layers/cube/logic/CubePalette.h"
#include "layers/vectorscope/logic/VectPalette.h"

#include <juce_graphics/juce_graphics.h>

#include <gtest/gtest.h>

#include <string>

namespace lumenoid
{
namespace
{
// Differs from the other expected colours in the table, so a result equal to it shows that the
// text was refused.
constexpr std::uint32_t kFallback = 0x12345678;

struct TokenCase
{
    const char* name;
    const char* token;
    // Packed as 0xAARRGGBB.
    std::uint32_t expected;
    friend void PrintTo (const TokenCase& c, std::ostream* os) { *os << c.name; }
};
// clang-format off
const TokenCase tokenCases[] = {
    { "SpacesAroundAndInside",  "  rgba(110, 229, 160, 0.28)  ", 0x476ee5a0 },
    { "UpperCaseName",          "RGBA(1,2,3,1)",                 0xff010203 },
    { "ThreePartsFallBack",     "rgba(1,2,3)",                   kFallback },
    { "OutOfRangeIsLimited",    "rgba(300,-5,0,2)",              0xffff0000 },
    { "EightHexDigits",         "#ff102030",                     0xff102030 },
    { "SixHexDigitsTransparent","#102030",                       0x00102030 },
    { "AWordFallsBack",         "blue",                          kFallback },
    { "HalfGoesToEven",         "rgba(0,0,0,0.30)",              0x4c000000 },
    { "TenthRoundsToEvenUp",    "rgba(0,0,0,0.1)",               0x1a000000 },
    { "HalfAlphaIs128",         "rgba(0,0,0,0.5)",               0x80000000 },
    { "NoClosingBracket",       "rgba(1,2,3,1",                  kFallback },
    { "EmptyPartsCount",        "rgba(1,,3,1)",                  0xff010003 },
    { "ExtraPartsIgnored",      "rgba(1,2,3,1,9)",               0xff010203 },
    { "NotANumberReadsZero",    "rgba(x,2,3,1)",                 0xff000203 },
    { "Empty",                  "",                              kFallback },
};
// clang-format on
class ColourToken : public ::testing::TestWithParam<TokenCase>
{};

// The alpha is scaled to 255 and halves go to the even byte: 0.30 gives 76.5 and becomes 76
// (0x4c), 0.1 gives 25.5 and becomes 26 (0x1a), 0.5 gives 127.5 and becomes 128. Six hex digits
// are read as a plain number, so the alpha stays 0. Too few parts or a missing bracket refuse the
// whole text, while an empty or non-numeric part only reads as 0.
TEST_P (ColourToken, ReadsTheText)
{
    const auto& c = GetParam();
    EXPECT_EQ (colourFromToken (juce::CharPointer_UTF8 (c.token), kFallback), c.expected);
}
INSTANTIATE_TEST_SUITE_P (Table, ColourToken, ::testing::ValuesIn (tokenCases), [] (const auto& info) { return std::string (info.param.name); });

// Edge and grid of a palette share their colour channels and differ in alpha only, for example
// 0x47 against 0x1a; the label has a colour of its own.
TEST (CubePaletteCatalog, DerivedColoursOfTheFivePalettes)
{
    const std::uint32_t edge[] = { 0x476ee5a0, 0x475ed4ff, 0x47ff8a3c, 0x4ca98cff, 0x4cff4d8d };
    const std::uint32_t grid[] = { 0x1a6ee5a0, 0x1a5ed4ff, 0x1aff8a3c, 0x1fa98cff, 0x1fff4d8d };
    const std::uint32_t label[] = { 0x80cdeede, 0x80d2ebff, 0x80ffe0c2, 0x80e6e0ff, 0x80ffe0ec };
    const char* names[] = { "phosphor", "ice", "ember", "violet", "magma" };
    for (int i = 0; i < 5; ++i)
    {
        SCOPED_TRACE (names[i]);
        const auto& p = CubePaletteCatalog::all()[(size_t) i];
        EXPECT_EQ (p.name, names[i]);
        EXPECT_EQ (p.edge, edge[i]);
        EXPECT_EQ (p.grid, grid[i]);
        EXPECT_EQ (p.label, label[i]);
    }
    // An index outside the catalog is limited to its ends, so -3 gives the first palette and 9 the
    // last.
    EXPECT_EQ (CubePaletteCatalog::at (-3).name, "phosphor");
    EXPECT_EQ (CubePaletteCatalog::at (9).name, "magma");
}

TEST (VectPaletteCatalog, GridAndAxisFromTheirTexts)
{
    // 0.16, 0.18, 0.34 and 0.36 of 255: 40.8, 45.9, 86.7, 91.8.
    const std::uint32_t grid[] = { 0x296ee5a0, 0x295ed4ff, 0x29ff8a3c, 0x2ea98cff, 0x2eff4d8d };
    // The first three palettes take 0.34 and the last two 0.36, which round to 87 (0x57) and 92
    // (0x5c). The grid's 0.16 and 0.18 give 41 (0x29) and 46 (0x2e) in the same way.
    const std::uint32_t axis[] = { 0x576ee5a0, 0x575ed4ff, 0x57ff8a3c, 0x5ca98cff, 0x5cff4d8d };
    for (int i = 0; i < 5; ++i)
    {
        SCOPED_TRACE (i);
        EXPECT_EQ (VectPaletteCatalog::all()[(size_t) i].grid, grid[i]);
        EXPECT_EQ (VectPaletteCatalog::all()[(size_t) i].axis, axis[i]);
    }
    EXPECT_EQ (VectPaletteCatalog::all()[2].antiPhase, 0xffff3b6bu);
}

// Uses juce::Colour as the reference and asks for equal bytes, so a rounding difference of a
// single step in one channel fails.
TEST (ArgbColour, MatchesJuceColourByteForByte)
{
    const std::uint32_t colours[] = { 0xff0c3b2b, 0xff46e6a0, 0xffe6fff2, 0xff04080a, 0x59321e63, 0x80cdeede, 0x00000000, 0x476ee5a0, 0xff000000, 0xffffffff };
    // Goes past both ends, to test limiting, and close to them, where rounding matters most.
    const float proportions[] = { -0.5f, 0.0f, 0.002f, 0.3f, 0.5f, 0.55f, 0.999f, 1.0f, 2.0f };
    for (auto a : colours)
    {
        for (auto b : colours)
        {
            SCOPED_TRACE (juce::String::toHexString ((int) a) + " " + juce::String::toHexString ((int) b));
            EXPECT_EQ (argb::overlaid (a, b), juce::Colour (a).overlaidWith (juce::Colour (b)).getARGB());
            // Interpolation is compared with JUCE for pairs of opaque colours only. Overlaying and
            // setting the alpha are compared for translucent colours too.
            const bool opaque = (a >> 24) == 0xff && (b >> 24) == 0xff;
            for (auto p : proportions)
            {
                if (opaque)
                {
                    EXPECT_EQ (argb::interpolated (a, b, p), juce::Colour (a).interpolatedWith (juce::Colour (b), p).getARGB()) << p;
                }
            }
        }
        // Outside the inner colour loop because the result depends on one colour only.
        for (auto p : proportions)
            EXPECT_EQ (argb::withAlpha (a, p), juce::Colour (a).withAlpha (p).getARGB()) << p;
    }
}
} // namespace
} // namespace lumenoid
