// Blocks that must change nothing and crash nothing. The deep rows run on a thread with a small
// stack, as a host's saving thread may have: the parser recursion they would cause is refused
// before parsing.
#include "tests/core/StateObserved.h"

#include "plugin/state/LumenoidStateCodec.h"

#include <gtest/gtest.h>

#include <functional>

using namespace lumenoid;
using namespace lumenoid::test;

namespace
{
// Joins n copies of s, and zero copies give an empty string. n must not be negative, because the
// cast in the reserve call would turn it into a huge size.
std::string repeat (const std::string& s, int n)
{
    std::string out;
    // The longest use asks for 333000 copies of three bytes, 999000 in all. With the root tag, the
    // header and the closing zero byte that block has 999024 bytes, so it stays just under one
    // million.
    out.reserve (s.size() * (size_t) n);
    for (int i = 0; i < n; ++i)
        out += s;
    return out;
}

// Unlike rawBlock, this writes the length as given and adds no zero byte after the text, so the
// header can disagree with what follows it. An empty rest leaves a block of exactly eight bytes.
juce::MemoryBlock headerThen (std::uint32_t magic, std::uint32_t length, const std::string& rest)
{
    juce::MemoryBlock block;
    {
        // The inner scope ends the stream before the block is returned, since its destructor trims
        // the block to the bytes written.
        juce::MemoryOutputStream out (block, false);
        out.writeInt ((int) magic);
        // The cast keeps the bit pattern: 0x80000000 goes out as the bytes 00 00 00 80, lowest
        // first.
        out.writeInt ((int) length);
        out.write (rest.data(), rest.size());
    }
    return block;
}

// These values differ from the ones setDistinctiveState sets (preset "aurora", window 40, 50, 600,
// 500), so a row built on this text shows up as a change if it is taken by mistake.
const std::string kValid = R"(<LumenoidState><ListenerArt presetId="changed" trackName="Changed"/><AggregatorWindow x="1" y="1" w="900" h="900"/></LumenoidState>)";

// The block is built by a function when the test runs, not when the table is initialised, so the
// megabyte-sized rows do not all sit in memory together.
struct MalformedCase
{
    const char* name;
    std::function<juce::MemoryBlock()> make;
    // Replaces the data pointer with null but keeps the size of the block from make, so the call
    // sees null together with a length above zero.
    bool nullPointer = false;
    // GoogleTest finds this by the argument's type and prints the row's name instead of the raw
    // bytes of the struct.
    friend void PrintTo (const MalformedCase& c, std::ostream* os) { *os << c.name; }
};

// clang-format off
const MalformedCase malformedCases[] = {
    { "NullPointer",              [] { return rawBlock (kValid); }, true },
    { "EmptyBlock",               [] { return juce::MemoryBlock(); } },
    { "EightBytes",               [] { return headerThen (0x21324356, 1, ""); } },
    { "OverOneMillionBytes",      [] { return rawBlock (kValid + std::string (1000000, ' ')); } },
    { "OtherMagicNumber",         [] { auto b = rawBlock (kValid); b[0] = 0x57; return b; } },
    { "LengthZero",               [] { return headerThen (0x21324356, 0, kValid); } },
    { "LengthTwoToThe31",         [] { return headerThen (0x21324356, 0x80000000u, kValid); } },
    { "LengthAllOnes",            [] { return headerThen (0x21324356, 0xffffffffu, kValid); } },
    { "TextStartsWithNul",        [] { return headerThen (0x21324356, 10, std::string (1, '\0') + kValid); } },
    { "NotXml",                   [] { return rawBlock ("hello, host"); } },
    { "OtherRootName",            [] { return rawBlock (R"(<LumenoidStates><ListenerArt presetId="changed"/></LumenoidStates>)"); } },
    { "RootNeverCloses",          [] { return rawBlock (R"(<LumenoidState><ListenerArt presetId="changed"/>)"); } },
    { "TruncatedInAttribute",     [] { return rawBlock (R"(<LumenoidState><ListenerArt presetId="chan)"); } },
    { "NestedNineDeep",           [] { return rawBlock ("<LumenoidState>" + repeat ("<a>", 8) + repeat ("</a>", 8) + "<ListenerArt presetId=\"changed\"/></LumenoidState>"); } },
    { "NestedTenThousandDeep",    [] { return rawBlock ("<LumenoidState>" + repeat ("<a>", 10000) + repeat ("</a>", 10000) + "</LumenoidState>"); } },
    { "NestedToTheSizeLimit",     [] { return rawBlock ("<LumenoidState>" + repeat ("<a>", 333000)); } },
    { "DeepBehindSelfClosedTags", [] { return rawBlock ("<LumenoidState>" + repeat ("<a x='/>'>", 20000)); } },
    { "DeepBehindCloseInQuotes",  [] { return rawBlock ("<LumenoidState>" + repeat ("<a x=\"</a>\">", 20000)); } },
    { "SelfReferringEntity",      [] { return rawBlock (R"(<?xml version="1.0"?><!DOCTYPE s [<!ENTITY e "<b>&e;</b>">]><LumenoidState>&e;</LumenoidState>)"); } },
    { "DocumentType",             [] { return rawBlock (R"(<!DOCTYPE LumenoidState><LumenoidState><ListenerArt presetId="changed"/></LumenoidState>)"); } },
    { "CommentInside",            [] { return rawBlock (R"(<LumenoidState><!-- x --><ListenerArt presetId="changed"/></LumenoidState>)"); } },
    { "EntityEatingAQuote",       [] { return rawBlock ("<LumenoidState><ListenerArt presetId=\"&#x\"/>" + repeat ("<a>", 20000) + "\"/></LumenoidState>"); } },
    { "CutUtf8AtBlockEnd",        [] { auto b = headerThen (0x21324356, 4, "<L\xf0"); return b; } },
    { "BrokenUtf8InCloseTag",     [] { return rawBlock ("<LumenoidState><ListenerArt presetId=\"changed\"/><a></a\xf0></LumenoidState>"); } },
    { "OverlongNulCutsTheText",   [] { return rawBlock ("<LumenoidState><ListenerArt presetId=\"changed\"/>\xc0\x80</LumenoidState>"); } },
};
// clang-format on

class StateMalformedBlock : public StateFixture,
                            public ::testing::WithParamInterface<MalformedCase>
{
};

/** Runs the call on a thread with a 512 KB stack (a host's saving thread may have no more). */
void onSmallStack (std::function<void()> fn)
{
    // juce::Thread accepts a stack size in its constructor, which std::thread has no way to ask
    // for.
    class Runner : public juce::Thread
    {
    public:
        explicit Runner (std::function<void()> f) : juce::Thread ("small stack", 512 * 1024), fn (std::move (f)) {}
        void run() override { fn(); }
        std::function<void()> fn;
    };
    Runner runner (std::move (fn));
    runner.startThread();
    // Waits by dispatching messages in slices of 5 ms, so work posted to the message thread can
    // still run meanwhile. The function returns only after the thread has ended, which keeps
    // everything fn captured by reference alive for long enough.
    while (runner.isThreadRunning())
        juce::MessageManager::getInstance()->runDispatchLoopUntil (5);
}
} // namespace

// Checks each block from two sides: a restore through the processor leaves the observed state as
// it was, and the codec itself refuses the block instead of taking it without effect.
TEST_P (StateMalformedBlock, ChangesNothing)
{
    auto& p = holders.holding (4);
    setDistinctiveState (p);
    // Taken after the distinctive values are set, so falling back to defaults would count as a
    // change too.
    const auto before = StateObserved::of (p);

    const auto block = GetParam().make();
    const void* data = GetParam().nullPointer ? nullptr : block.getData();
    // The restore runs off the message thread, where accepted Aggregator values would only be left
    // pending. StateObserved::of applies pending values before it reads, so they would still be
    // noticed below.
    onSmallStack ([&] { p.setStateInformation (data, (int) block.getSize()); });

    EXPECT_EQ (StateObserved::of (p), before);
    EXPECT_FALSE (LumenoidStateCodec::read (data, (int) block.getSize()).has_value());
}

// The row names become part of the test names, so they must be unique and made of letters, digits
// or underscores.
INSTANTIATE_TEST_SUITE_P (Table, StateMalformedBlock, ::testing::ValuesIn (malformedCases),
                          [] (const auto& info) { return std::string (info.param.name); });

TEST (StateMalformedBlockControl, TheValidTextOfTheTableDoesChangeState)
{
    // Guards the table: the same text with a sound header is taken.
    const auto block = rawBlock (kValid);
    // If kValid itself were unreadable, the rows derived from it would pass whatever was wrong
    // with their header or size.
    const auto r = LumenoidStateCodec::read (block.getData(), (int) block.getSize());
    ASSERT_TRUE (r.has_value());
    EXPECT_EQ (r->presetId.value_or (""), "changed");
}
