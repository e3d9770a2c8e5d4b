// The built binaries as a host meets them, through the formats' own interfaces: a block longer
// than the prepared one comes back bit for bit, and a damaged saved state changes nothing.
#include "FormatEntryHost.h"
#include "plugin/state/LumenoidStateCodec.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>

using lumenoid::formatentry::binaryInBundle;
using lumenoid::formatentry::FormatInstance;
using Format = FormatInstance::Format;

namespace
{
std::string builtBinary (Format format)
{
    return binaryInBundle (format, format == Format::vst3 ? LUMENOID_VST3_PATH : LUMENOID_LV2_PATH);
}

const char* nameOf (Format format)
{
    return format == Format::vst3 ? "VST3" : "LV2";
}

//==============================================================================
struct BlockCase
{
    const char* name;
    Format format;
    int multiple; ///< of the prepared block size
    friend void PrintTo (const BlockCase& c, std::ostream* os) { *os << c.name; }
};

constexpr int kPreparedBlock = 512;

// clang-format off
const BlockCase blockCases[] = {
    { "Vst3TwiceThePrepared",      Format::vst3, 2 },
    { "Vst3EightTimesThePrepared", Format::vst3, 8 },
    { "Lv2TwiceThePrepared",       Format::lv2,  2 },
    { "Lv2EightTimesThePrepared",  Format::lv2,  8 },
};
// clang-format on

/** Noise with the values a scan can trip on spread through it: NaN, infinities, subnormals,
    full scale. */
void fillHostile (std::vector<float>& channel, std::mt19937& random)
{
    std::uniform_real_distribution<float> noise (-1.0f, 1.0f);
    const float special[] = { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                              -std::numeric_limits<float>::infinity(), std::numeric_limits<float>::denorm_min(), 1.0f, -1.0f };
    for (std::size_t i = 0; i < channel.size(); ++i)
        channel[i] = i % 97 == 13 ? special[(i / 97) % std::size (special)] : noise (random);
}

class OversizedBlockCases : public ::testing::TestWithParam<BlockCase>
{
};

TEST_P (OversizedBlockCases, EverySampleComesBackUnchanged)
{
    const auto& c = GetParam();
    FormatInstance instance (c.format, builtBinary (c.format));
    ASSERT_TRUE (instance.error().empty()) << instance.error();
    ASSERT_TRUE (instance.prepare (48000.0, kPreparedBlock)) << instance.error();

    std::mt19937 random (1234);
    const int oversized = c.multiple * kPreparedBlock;
    // Prepared-size blocks around the long ones, and a long one that is not a multiple of it.
    for (const int n : { kPreparedBlock, oversized, oversized, kPreparedBlock, oversized + 77, 1 })
    {
        std::vector<float> in[2] { std::vector<float> ((std::size_t) n), std::vector<float> ((std::size_t) n) };
        std::vector<float> out[2] { std::vector<float> ((std::size_t) n, 0.5f), std::vector<float> ((std::size_t) n, 0.5f) };
        fillHostile (in[0], random);
        fillHostile (in[1], random);
        const float* ins[] = { in[0].data(), in[1].data() };
        float* outs[] = { out[0].data(), out[1].data() };
        ASSERT_TRUE (instance.process (ins, outs, n)) << instance.error();
        for (int ch = 0; ch < 2; ++ch)
            EXPECT_EQ (std::memcmp (in[ch].data(), out[ch].data(), (std::size_t) n * sizeof (float)), 0)
                << nameOf (c.format) << ": block of " << n << " samples, channel " << ch << " differs from its input";
    }
}

INSTANTIATE_TEST_SUITE_P (FormatEntry, OversizedBlockCases, ::testing::ValuesIn (blockCases), [] (const auto& info) { return std::string (info.param.name); });

//==============================================================================
/** The instance's own part of a block with its Gate window moved, so that a restore shows. */
std::vector<char> movedGateWindowBlock()
{
    lumenoid::LumenoidStateCodec::Values values;
    values.gateWindow.x = 123;
    values.gateWindow.y = 45;
    juce::MemoryBlock block;
    lumenoid::LumenoidStateCodec::write (values, block);
    return { static_cast<const char*> (block.getData()), static_cast<const char*> (block.getData()) + block.getSize() };
}

/** JUCE's Base64 form of bytes ("<size>.<text>"), as the LV2 wrapper stores a state. */
std::vector<char> lv2Text (const std::vector<char>& bytes)
{
    const auto text = juce::MemoryBlock (bytes.data(), bytes.size()).toBase64Encoding();
    return { text.toRawUTF8(), text.toRawUTF8() + text.getNumBytesAsUTF8() + 1 };
}

/** `saved` with its own part replaced by `part`, the VST3 wrapper's trailer kept. */
std::vector<char> withOwnPart (const std::vector<char>& saved, const std::vector<char>& part)
{
    const std::size_t magic = std::strlen ("JUCEPrivateData"), field = 8;
    std::uint64_t privateSize = 0;
    std::memcpy (&privateSize, saved.data() + saved.size() - magic - field, field);
    const auto trailer = (std::size_t) privateSize + magic + 2 * field;
    auto block = part;
    block.insert (block.end(), saved.end() - (std::ptrdiff_t) trailer, saved.end());
    return block;
}

struct DamageCase
{
    const char* name;
    Format format;
    /** The damaged block made from the state the instance saved. */
    std::vector<char> (*damage) (const std::vector<char>& saved);
    /** The format's status says so; otherwise the instance's own reader refuses the block. */
    bool reportedRefused;
    friend void PrintTo (const DamageCase& c, std::ostream* os) { *os << c.name; }
};

std::vector<char> flipHighBitOfTrailerSize (const std::vector<char>& saved)
{
    auto damaged = saved;
    damaged[damaged.size() - std::strlen ("JUCEPrivateData") - 1] ^= 0x40;
    return damaged;
}

std::vector<char> flipLowBitOfTrailerSize (const std::vector<char>& saved)
{
    auto damaged = saved;
    damaged[damaged.size() - std::strlen ("JUCEPrivateData") - 8] ^= 0x10;
    return damaged;
}

std::vector<char> negativeLv2Size (const std::vector<char>&)
{
    const char text[] = "-5.AAAA";
    return { text, text + sizeof (text) };
}

std::vector<char> hugeLv2Size (const std::vector<char>&)
{
    const char text[] = "2000000000.AAAA";
    return { text, text + sizeof (text) };
}

// clang-format off
const DamageCase damageCases[] = {
    { "Vst3TrailerSizeHighBitFlipped", Format::vst3, flipHighBitOfTrailerSize, true },
    { "Vst3TrailerSizeLowBitFlipped",  Format::vst3, flipLowBitOfTrailerSize,  false },
    { "Lv2NegativeSize",               Format::lv2,  negativeLv2Size,          true },
    { "Lv2SizeBeyondItsText",          Format::lv2,  hugeLv2Size,              true },
};
// clang-format on

class DamagedStateCases : public ::testing::TestWithParam<DamageCase>
{
};

TEST_P (DamagedStateCases, IsRefusedAndChangesNothing)
{
    const auto& c = GetParam();
    FormatInstance instance (c.format, builtBinary (c.format));
    ASSERT_TRUE (instance.error().empty()) << instance.error();

    std::vector<char> defaults;
    ASSERT_TRUE (instance.save (defaults));
    const auto moved = c.format == Format::vst3 ? withOwnPart (defaults, movedGateWindowBlock()) : lv2Text (movedGateWindowBlock());
    ASSERT_EQ (instance.restore (moved.data(), moved.size()), 0);
    std::vector<char> restored;
    ASSERT_TRUE (instance.save (restored));
    ASSERT_NE (restored, defaults) << "the moved Gate window did not restore, so the test shows nothing";

    const auto damaged = c.damage (restored);
    const auto status = instance.restore (damaged.data(), damaged.size());
    if (c.reportedRefused)
    {
        EXPECT_NE (status, 0) << "the damaged block was reported restored";
    }
    std::vector<char> after;
    ASSERT_TRUE (instance.save (after));
    EXPECT_EQ (after, restored) << "the damaged block changed the instance's state";

    // The instance still takes a good block afterwards.
    ASSERT_EQ (instance.restore (defaults.data(), defaults.size()), 0);
    ASSERT_TRUE (instance.save (after));
    EXPECT_EQ (after, defaults);
}

INSTANTIATE_TEST_SUITE_P (FormatEntry, DamagedStateCases, ::testing::ValuesIn (damageCases), [] (const auto& info) { return std::string (info.param.name); });
} // namespace
