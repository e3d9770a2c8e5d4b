// The nesting scan that runs before the XML parser.
#include "plugin/state/StateXmlGuard.h"

#include <gtest/gtest.h>

#include <string>

using lumenoid::StateXmlGuard;

namespace
{
// Checks the two scans of StateXmlGuard, nesting depth and UTF-8 form, and the verdict
// isSafeToParse gives on text that fails one of them. Each scan has a table of named cases that a
// parameterised test walks through, one test per row. The single tests cover what a row can't
// express: stopping early on very deep text, keeping within the given size, and text that passes
// the depth scan but has broken UTF-8. A depth of -1 means that the scan refuses the text, which
// is different from text that is merely too deep.
struct DepthCase
{
    // Becomes the last part of the test's name, so it must be unique within its table and made of
    // characters GoogleTest accepts there, such as letters and digits.
    const char* name;
    // A std::string and not a plain pointer, because NulEndsTheText holds a zero byte in the
    // middle and needs its explicit length: 4 bytes up to and including the zero, then 9 * 3,
    // which is 31.
    std::string text;
    int depth; // -1: refused
    // GoogleTest finds this overload by argument lookup and prints the row's name, where it would
    // otherwise dump the struct's bytes.
    friend void PrintTo (const DepthCase& c, std::ostream* os) { *os << c.name; }
};

// Builds balanced tags, so the depth equals the argument: nested (2) gives "<a><a></a></a>". Zero
// levels give an empty string, which the scan refuses.
std::string nested (int levels)
{
    std::string s;
    for (int i = 0; i < levels; ++i)
        s += "<a>";
    for (int i = 0; i < levels; ++i)
        s += "</a>";
    return s;
}

// clang-format off
const DepthCase depthCases[] = {
    { "EmptyRoot",                 "<R/>",                                                   1 },
    { "DeclarationAndChildren",    "<?xml version=\"1.0\" encoding=\"UTF-8\"?> <R a=\"1\"><C x='2'/><D/></R>", 2 },
    { "TextAndEntities",           "<R>a &amp; b &#60; &#x3C; &lt;&gt;&quot;&apos;<C/></R>",  2 },
    { "QuotedMarkupIsText",        "<R a=\"<b><c><d>\" b='\"'><C/></R>",                      2 },
    { "CloseTagNameIgnored",       "<R><a><b></x></y></R>",                                    3 },
    { "TrailingTextAfterRoot",     "<R/>anything <<< here",                                   1 },
    { "EightLevels",               nested (8),                                                8 },
    { "NineLevelsStopsCounting",   nested (9),                                                9 },
    { "NulEndsTheText",            std::string ("<R>\0<a><a><a><a><a><a><a><a><a>", 31),      -1 },
    { "Empty",                     "",                                                        -1 },
    { "TextBeforeRoot",            "hello<R/>",                                               -1 },
    { "GapAfterAngle",             "< R/>",                                                   -1 },
    { "DocumentType",              "<!DOCTYPE R><R/>",                                        -1 },
    { "Comment",                   "<R><!-- c --></R>",                                       -1 },
    { "CData",                     "<R><![CDATA[x]]></R>",                                    -1 },
    { "InstructionInside",         "<R><?pi x?></R>",                                         -1 },
    { "UnknownEntity",             "<R>&e;</R>",                                              -1 },
    { "NumericEntityWithoutDigit", "<R a=\"&#x\"/>",                                          -1 },
    { "NumericEntityTooLong",      "<R>&#123456789;</R>",                                     -1 },
    { "UnquotedValue",             "<R a=1/>",                                                -1 },
    { "AttributeWithoutValue",     "<R a/>",                                                  -1 },
    { "StrayCharacterInTag",       "<R \"x\"/>",                                              -1 },
    { "SlashWithoutAngle",         "<R / >",                                                  -1 },
    { "UnterminatedQuote",         "<R a=\"x/>",                                              -1 },
    { "RootNeverCloses",           "<R><a/>",                                                 -1 },
    { "CloseTagWithoutAngle",      "<R></R",                                                  -1 },
    { "NonAsciiName",              "<R\xc3\xa9/>",                                            -1 },
};
// clang-format on

class StateXmlGuardDepth : public ::testing::TestWithParam<DepthCase>
{};
} // namespace

// The depth is the largest number of elements open at once, with the root counted as 1. In
// CloseTagNameIgnored, R, a and b are open together, which makes 3, and the three closing tags
// count down whatever they are named. Markup inside quotes adds nothing, so QuotedMarkupIsText
// stays at 2.
TEST_P (StateXmlGuardDepth, MeasuresWhatTheParserWouldNest)
{
    const auto& c = GetParam();
    // Passes the full size, so bytes behind an embedded zero are within reach and the scan itself
    // has to stop at the zero.
    EXPECT_EQ (StateXmlGuard::measureDepth (c.text.data(), c.text.size()), c.depth);
}

INSTANTIATE_TEST_SUITE_P (Table, StateXmlGuardDepth, ::testing::ValuesIn (depthCases),
                          [] (const auto& info) { return std::string (info.param.name); });

// None of the 300000 tags is closed, so a scan that ran to the end would answer -1, as for
// RootNeverCloses. A result above kMaxDepth therefore shows that it returned as soon as the limit
// was passed.
TEST (StateXmlGuard, RefusesDeepTextAtOnceWithoutReadingItAll)
{
    std::string text;
    for (int i = 0; i < 300000; ++i)
        text += "<a>";
    EXPECT_GT (StateXmlGuard::measureDepth (text.data(), text.size()), StateXmlGuard::kMaxDepth);
    EXPECT_FALSE (StateXmlGuard::isSafeToParse (text.data(), text.size()));
}

TEST (StateXmlGuard, ReadsOnlyTheGivenBytes)
{
    // The root is complete after four bytes. Reading past a limit of 2 would find "/>" and turn
    // the expected -1 into 1.
    const std::string text = "<R/><<<<";
    EXPECT_EQ (StateXmlGuard::measureDepth (text.data(), 2), -1); // "<R" alone never ends
    EXPECT_EQ (StateXmlGuard::measureDepth (text.data(), 4), 1);
    // A null pointer is refused even when the size claims four bytes.
    EXPECT_EQ (StateXmlGuard::measureDepth (nullptr, 4), -1);
}

namespace
{
// One row of the UTF-8 table. The verdict covers the text up to the first zero byte: in StopsAtNul
// a stray 0xff follows the zero and the text still counts as well formed.
struct Utf8Case
{
    const char* name;
    std::string text;
    bool wellFormed;
    friend void PrintTo (const Utf8Case& c, std::ostream* os) { *os << c.name; }
};

// clang-format off
const Utf8Case utf8Cases[] = {
    { "Ascii",                    "<R a=\"x\"/>",            true },
    { "TwoThreeAndFourBytes",     "\xc3\xa9\xe2\x80\x94\xf0\x9f\x8e\xb5", true },
    { "StopsAtNul",               std::string ("ok\0\xff", 4), true },
    { "StrayContinuation",        "a\x80" "b",                  false },
    { "LeadWithoutContinuation",  "</\xf0" "a>",                false },
    { "CutAtTheEnd",              "abc\xe2\x80",              false },
    { "OverlongNul",              "a\xc0\x80",                false },
    { "OverlongSlash",            "\xe0\x80\xaf",             false },
    { "Surrogate",                "\xed\xa0\x80",             false },
    { "AboveUnicode",             "\xf4\x90\x80\x80",         false },
    { "FiveByteLead",             "\xf8\x88\x80\x80\x80",     false },
};
// clang-format on

class StateXmlGuardUtf8 : public ::testing::TestWithParam<Utf8Case>
{};
} // namespace

// Correct lead and continuation bytes are not enough, as the value they encode must be allowed
// too. AboveUnicode has the right shape for four bytes but encodes 0x110000, one past the last
// code point 0x10FFFF.
TEST_P (StateXmlGuardUtf8, AcceptsOnlyWellFormedText)
{
    const auto& c = GetParam();
    EXPECT_EQ (StateXmlGuard::isWellFormedUtf8 (c.text.data(), c.text.size()), c.wellFormed);
}

INSTANTIATE_TEST_SUITE_P (Table, StateXmlGuardUtf8, ::testing::ValuesIn (utf8Cases),
                          [] (const auto& info) { return std::string (info.param.name); });

TEST (StateXmlGuard, TextWithBrokenUtf8IsNotParsed)
{
    // The literal is split because a hex escape takes every hex digit that follows, so "\xe2b"
    // would be read as one escape that is too large for a char.
    const std::string text = "<R><a></\xe2"
                             "b></R>";
    // The bad byte sits in a closing tag, whose name the depth scan ignores, so this scan alone
    // accepts the text.
    EXPECT_EQ (StateXmlGuard::measureDepth (text.data(), text.size()), 2);
    // 0xe2 announces a three-byte character, and a decoder that relied on it could swallow the
    // "b>" behind it and see other markup than the depth scan did. The UTF-8 check has to refuse
    // such text.
    EXPECT_FALSE (StateXmlGuard::isSafeToParse (text.data(), text.size()));
}
