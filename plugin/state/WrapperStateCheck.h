#pragma once

#include <cstddef>
#include <cstdint>

namespace lumenoid
{
/** Checks a saved state in the form the format wrappers (JUCE's VST3 and LV2 client code) hand
    to their own readers, before they read it.

    The wrappers trust the length fields they find: the VST3 wrapper subtracts the private-data
    size of the block's trailer from the block's size unchecked (a damaged field wraps round and
    sends JUCE's ValueTree reader far past the block), and its ValueTree reader reserves and
    loops by the counts it reads; the LV2 wrapper allocates the size written before the Base64
    text, a negative one included. These checks follow the wrappers' own reads and accept only
    blocks the wrappers read within their bounds, as JUCE writes them.

    Pure logic: no JUCE, no allocation, any thread; linear in the block. */
class WrapperStateCheck
{
public:
    /** The text the VST3 wrapper ends its block with, after the private-data size. */
    static constexpr const char* kVst3TrailerMagic = "JUCEPrivateData";

    /** Deepest nesting of the trailer's private data that is read (JUCE writes 1). */
    static constexpr int kMaxPrivateDataDepth = 16;

    /** True when the VST3 wrapper may read this block: either it has no private-data trailer
        (it is then the instance's own block, whose reader checks it), or the trailer's size field
        fits the block (leaving room for the 8-byte marker before the private data) and the private
        data is one ValueTree in JUCE's binary form that the reader walks inside it: every string
        terminated, every count non-negative and no larger than the bytes left, no compressed
        number longer than 4 bytes, nesting at most kMaxPrivateDataDepth. */
    static bool isIntactVst3Block (const void* data, std::size_t size) noexcept;

    /** True when the LV2 wrapper may decode this state text: up to the first NUL (or size), the
        decimal byte count (at most 2^31 - 1), a '.', then exactly the number of characters of
        JUCE's Base64 alphabet that count encodes, as MemoryBlock::toBase64Encoding writes it. */
    static bool isIntactLv2Text (const char* text, std::size_t size) noexcept;
};
} // namespace lumenoid
