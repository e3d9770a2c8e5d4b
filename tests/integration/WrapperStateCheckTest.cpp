// The check in front of the format wrappers: which blocks the wrappers may read.
#include "plugin/state/WrapperStateCheck.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

using lumenoid::WrapperStateCheck;

namespace
{
using Bytes = std::vector<unsigned char>;

// The left side is taken by value, so chains such as text ("T") + Bytes { 0 } build a new block
// and leave shared pieces like bypassTree unchanged.
Bytes operator+ (Bytes a, const Bytes& b)
{
    a.insert (a.end(), b.begin(), b.end());
    return a;
}

// The terminating zero is part of a string inside a tree. Plain text and the closing magic go
// without it, as does the case that tests a type with no end.
Bytes text (const std::string& s, bool withNul = true)
{
    Bytes b (s.begin(), s.end());
    if (withNul)
        b.push_back (0);
    return b;
}

// Least significant byte first, whatever the machine's own order: 258 becomes 2, 1 and six zeros.
Bytes le64 (std::uint64_t v)
{
    Bytes b;
    for (int i = 0; i < 8; ++i)
        b.push_back ((unsigned char) (v >> (8 * i)));
    return b;
}

/** [own part][8-byte marker][private data][its size, or `sizeField`][magic], as the wrapper writes. */
Bytes vst3Block (const Bytes& privateData, std::uint64_t sizeField = ~0ull)
{
    // The default of all one bits stands for "use the real size", so that one value can't be
    // tested as a wrong size. The marker is eight zero bytes here.
    return text ("own part", false) + le64 (0) + privateData + le64 (sizeField == ~0ull ? privateData.size() : sizeField)
           + text ("JUCEPrivateData", false);
}

// What JUCE writes: the tree "JUCEPrivateData" with one property, Bypass = false, no children.
// (A compressed number is its byte count, then its bytes.)
const Bytes bypassTree = text ("JUCEPrivateData") + Bytes { 1, 1 } + text ("Bypass") + Bytes { 1, 1, 3 } + Bytes { 0 };

struct Vst3Case
{
    // Becomes the test's name suffix, so it must be unique within its table and use only letters,
    // digits and underscores.
    const char* name;
    Bytes block;
    bool intact;
    // GoogleTest finds this function by its name and prints the case name instead of dumping the
    // bytes.
    friend void PrintTo (const Vst3Case& c, std::ostream* os) { *os << c.name; }
};

// clang-format off
const Vst3Case vst3Cases[] = {
    { "AsJuceWritesIt",               vst3Block (bypassTree),                                                     true },
    { "NoTrailerIsTheInstancesOwn",   text ("any bytes at all"),                                                  true },
    { "EmptyPrivateData",             vst3Block ({}),                                                             true },
    { "SizeFieldBitFlippedHigh",      vst3Block (bypassTree, bypassTree.size() | (1ull << 62)),                   false },
    { "SizeFieldOneTooMany",          text ("", false) + le64 (0) + bypassTree + le64 (bypassTree.size() + 1) + text ("JUCEPrivateData", false), false },
    { "SizeFieldReachesIntoOwnPart",  vst3Block (bypassTree, bypassTree.size() + 8),                              true },
    { "TypeWithoutNul",               vst3Block (text ("JUCEPrivateData", false)),                                false },
    { "PropertyCountBeyondBytes",     vst3Block (text ("T") + Bytes { 4, 0xff, 0xff, 0xff, 0x7f }),               false },
    { "ChildCountBeyondBytes",        vst3Block (text ("T") + Bytes { 0 } + Bytes { 4, 0xff, 0xff, 0xff, 0x7f }), false },
    { "NegativeChildCount",           vst3Block (text ("T") + Bytes { 0 } + Bytes { 0x81, 1 }),                   false },
    { "CompressedIntLongerThan4",     vst3Block (text ("T") + Bytes { 5, 1, 0, 0, 0, 0 }),                        false },
    { "ValueLongerThanBlock",         vst3Block (text ("T") + Bytes { 1 } + text ("p") + Bytes { 4, 0xff, 0xff, 0, 0, 8 } + Bytes { 0 }), false },
    { "ArrayCountBeyondBytes",        vst3Block (text ("T") + Bytes { 1 } + text ("p") + Bytes { 1, 2, 7, 4, 0xff, 0xff, 0xff, 0x7f } + Bytes { 0 }), false },
    { "InvalidChildEndsTheTree",      vst3Block (text ("T") + Bytes { 0 } + Bytes { 1, 2 } + Bytes { 0, 0 }),     true },
    { "ChildCountBeyondBytesThoughAnInvalidChildWouldEndIt", vst3Block (text ("T") + Bytes { 0 } + Bytes { 1, 3 } + Bytes { 0 }), false },
};
// clang-format on

class Vst3BlockCases : public ::testing::TestWithParam<Vst3Case>
{
};

// The size cases turn on the 31 bytes of marker, size field and magic (8 + 8 + 15). bypassTree has
// 29 bytes. Adding 8 claims 37, and 37 + 31 = 68 is exactly the block's length, so it passes.
// Without the own part the block has 60 bytes, and a claim of 30 needs 61, so it is refused.
TEST_P (Vst3BlockCases, IntactOnlyWhereTheWrapperReadsInsideIt)
{
    const auto& c = GetParam();
    EXPECT_EQ (WrapperStateCheck::isIntactVst3Block (c.block.data(), c.block.size()), c.intact);
}

INSTANTIATE_TEST_SUITE_P (WrapperStateCheck, Vst3BlockCases, ::testing::ValuesIn (vst3Cases), [] (const auto& info) { return std::string (info.param.name); });

TEST (WrapperStateCheck, TreesNestedDeeperThanTheLimitAreRefused)
{
    // Each level one child, written in the order the reader walks it.
    auto nested = [] (int depth) {
        // Each level is a type, no properties and a child count: one child, or none at the last
        // level. Depth 2 gives T, 0, 0, 1, 1 and then T, 0, 0, 0, where the second byte of each
        // level ends the name. The child's bytes follow its parent's count directly, so appending
        // in a loop is enough.
        Bytes tree;
        for (int i = 0; i < depth; ++i)
            tree = tree + text ("T") + Bytes { 0 } + (i + 1 < depth ? Bytes { 1, 1 } : Bytes { 0 });
        return vst3Block (tree);
    };
    // The root counts as the first level. Testing the limit and one more pins the exact boundary,
    // and both follow the constant if it changes.
    const auto atLimit = nested (WrapperStateCheck::kMaxPrivateDataDepth);
    const auto beyond = nested (WrapperStateCheck::kMaxPrivateDataDepth + 1);
    EXPECT_TRUE (WrapperStateCheck::isIntactVst3Block (atLimit.data(), atLimit.size()));
    EXPECT_FALSE (WrapperStateCheck::isIntactVst3Block (beyond.data(), beyond.size()));
}

//==============================================================================
struct Lv2Case
{
    const char* name;
    // Holds its length separately from its content, so a case can carry a zero byte in the middle.
    // EndsAtNul gives the length 11 explicitly for this reason: 6 characters, the zero and 4 more.
    std::string text;
    bool intact;
    friend void PrintTo (const Lv2Case& c, std::ostream* os) { *os << c.name; }
};

// clang-format off
const Lv2Case lv2Cases[] = {
    { "AsJuceWritesIt",          "3.ABCD",                  true },
    { "EmptyBlock",              "0.",                      true },
    { "NegativeSize",            "-5.AAAA",                 false },
    { "SizeBeyondItsText",       "2000000000.AAAA",         false },
    { "SizeAbove2To31",          "99999999999.AAAA",        false },
    { "TextCutShort",            "3.ABC",                   false },
    { "TextTooLong",             "3.ABCDE",                 false },
    { "CharacterOutsideAlphabet", "3.AB/D",                 false },
    { "NoDot",                   "3ABCD",                   false },
    { "NoSize",                  ".ABCD",                   false },
    { "EndsAtNul",               std::string ("3.ABCD\0junk", 11), true },
};
// clang-format on

class Lv2TextCases : public ::testing::TestWithParam<Lv2Case>
{
};

// The number before the dot is the size in bytes, and each character after it carries 6 bits.
// Three bytes are 24 bits and need exactly 4 characters, so "3.ABC" is too short and "3.ABCDE" too
// long.
TEST_P (Lv2TextCases, IntactOnlyAsJuceWritesIt)
{
    const auto& c = GetParam();
    // The full length is passed, including what follows a zero byte, so the check itself has to
    // stop at the zero.
    EXPECT_EQ (WrapperStateCheck::isIntactLv2Text (c.text.data(), c.text.size()), c.intact);
}

// Both tables have a case called AsJuceWritesIt; the names don't clash because the fixtures
// differ.
INSTANTIATE_TEST_SUITE_P (WrapperStateCheck, Lv2TextCases, ::testing::ValuesIn (lv2Cases), [] (const auto& info) { return std::string (info.param.name); });
} // namespace
