/*
 * Checks saved state by reading through it without building anything from it. The VST3 check
 * locates the trailer from the end of the block, bounds its size field and gives just the private
 * data to ValueTreeWalk, whose methods share one read position and give up at the first read that
 * would not fit. The LV2 check compares the written byte count with the number of characters that
 * follow, then tests those characters.
 */
#include "plugin/state/WrapperStateCheck.h"

#include <cstring>

namespace lumenoid
{
namespace
{
/** Walks JUCE's binary ValueTree form (ValueTree::readFromStream, var::readFromStream) the way
    JUCE reads it, failing wherever JUCE would read past the end or loop or reserve by a count
    the bytes cannot hold. */
class ValueTreeWalk
{
public:
    ValueTreeWalk (const std::uint8_t* d, std::size_t n) noexcept : data (d), size (n) {}

    // Reads one level in stream order: type name, property count, name and value pairs, child
    // count, children. Each child is walked one level deeper, so the depth test ends the
    // recursion.
    bool tree (int depth) noexcept
    {
        std::size_t typeLength = 0;
        if (depth > WrapperStateCheck::kMaxPrivateDataDepth || ! string (typeLength))
            return false;
        if (typeLength == 0)
            return true; // JUCE reads an invalid tree here and stops reading this level
        int numProperties = 0;
        if (! count (numProperties))
            return false;
        for (int i = 0; i < numProperties; ++i)
        {
            std::size_t nameLength = 0;
            if (! string (nameLength))
                return false;
            if (nameLength > 0 && ! value (depth + 1)) // JUCE skips the value of an empty name
                return false;
        }
        int numChildren = 0;
        if (! count (numChildren))
            return false;
        for (int i = 0; i < numChildren; ++i)
        {
            const auto childStart = pos;
            if (! tree (depth + 1))
                return false;
            // The look back is in bounds because tree() has just read at least one byte there. The
            // remaining counted children are left unread.
            if (data[childStart] == 0) // an invalid child ends the parent
                return true;
        }
        return true;
    }

    bool atMost (std::size_t n) const noexcept { return pos <= n; }

private:
    enum Marker
    {
        intMarker = 1,
        int64Marker = 6,
        doubleMarker = 4,
        arrayMarker = 7
    };

    // numBytes includes the marker, and 0 means a value without one. Only the default case goes by
    // numBytes; the others consume what their marker dictates.
    bool value (int depth) noexcept
    {
        int numBytes = 0;
        if (! compressedInt (numBytes) || numBytes < 0)
            return false;
        if (numBytes == 0)
            return true;
        if ((std::size_t) numBytes > left())
            return false;
        const auto marker = data[pos++];
        switch (marker)
        {
            case intMarker:
                return skip (4);
            case int64Marker:
            case doubleMarker:
                return skip (8);
            case arrayMarker:
            {
                // Only arrays recurse, so only they are tested: in a tree at depth 16 an int
                // property passes at depth 17, but an array is refused.
                if (depth > WrapperStateCheck::kMaxPrivateDataDepth)
                    return false;
                int numElements = 0;
                if (! count (numElements))
                    return false;
                for (int i = 0; i < numElements; ++i)
                    if (! value (depth + 1))
                        return false;
                return true;
            }
            default:
                // Booleans, strings, binary and unknown markers: the rest of numBytes.
                return skip ((std::size_t) numBytes - 1);
        }
    }

    bool string (std::size_t& length) noexcept
    {
        const auto* end = static_cast<const std::uint8_t*> (std::memchr (data + pos, 0, left()));
        if (end == nullptr)
            return false;
        length = (std::size_t) (end - (data + pos));
        pos += length + 1;
        return true;
    }

    /** A count that JUCE loops or reserves by: each item takes at least one byte. */
    bool count (int& n) noexcept { return compressedInt (n) && n >= 0 && (std::size_t) n <= left(); }

    // The first byte holds the number of bytes that follow in its low seven bits and the sign in
    // its top bit: 02 2C 01 is 300, 81 05 is -5. Four bytes can also make n negative without that
    // bit, so callers test the result.
    bool compressedInt (int& n) noexcept
    {
        if (left() < 1)
            return false;
        const auto sizeByte = data[pos++];
        const int numBytes = sizeByte & 0x7f;
        if (numBytes > 4 || (std::size_t) numBytes > left())
            return false;
        std::uint32_t v = 0;
        for (int i = 0; i < numBytes; ++i)
            v |= (std::uint32_t) data[pos + (std::size_t) i] << (8 * i);
        pos += (std::size_t) numBytes;
        n = (int) v;
        if ((sizeByte & 0x80) != 0)
            n = (int) (0u - v);
        return true;
    }

    bool skip (std::size_t n) noexcept
    {
        // Comparing with left() instead of adding to pos keeps a huge n from wrapping, and pos
        // never passes size, which left() relies on.
        if (n > left())
            return false;
        pos += n;
        return true;
    }

    std::size_t left() const noexcept { return size - pos; }

    const std::uint8_t* data;
    std::size_t size;
    std::size_t pos = 0;
};
} // namespace

bool WrapperStateCheck::isIntactVst3Block (const void* data, std::size_t size) noexcept
{
    const auto magicLength = std::strlen (kVst3TrailerMagic);
    constexpr std::size_t fieldBytes = 8;
    if (data == nullptr || size < magicLength + fieldBytes)
        return true; // no trailer: the wrapper hands the block to the instance as it is
    const auto* bytes = static_cast<const std::uint8_t*> (data);
    if (std::memcmp (bytes + size - magicLength, kVst3TrailerMagic, magicLength) != 0)
        return true;

    std::uint64_t privateSize = 0;
    for (std::size_t i = 0; i < fieldBytes; ++i)
        privateSize |= (std::uint64_t) bytes[size - magicLength - fieldBytes + i] << (8 * i);

    // [instance's block][8-byte marker][private data][8-byte size][magic]
    const auto room = size - magicLength - fieldBytes;
    // Subtracting from room avoids a sum that could wrap. In a block of 100 bytes the magic and
    // size field take 15 + 8, so room is 77 and privateSize may be at most 69; with 10, the walk
    // starts at byte 67.
    if (room < fieldBytes || privateSize > room - fieldBytes)
        return false;
    if (privateSize == 0)
        return true;
    ValueTreeWalk walk (bytes + room - privateSize, (std::size_t) privateSize);
    return walk.tree (1);
}

bool WrapperStateCheck::isIntactLv2Text (const char* text, std::size_t size) noexcept
{
    if (text == nullptr)
        return false;
    const auto* nul = static_cast<const char*> (std::memchr (text, 0, size));
    const std::size_t length = nul != nullptr ? (std::size_t) (nul - text) : size;

    constexpr std::uint64_t maxBytes = 0x7fffffff;
    std::uint64_t numBytes = 0;
    std::size_t i = 0;
    for (; i < length && text[i] >= '0' && text[i] <= '9'; ++i)
    {
        numBytes = numBytes * 10 + (std::uint64_t) (text[i] - '0');
        // Tested after each digit, so numBytes cannot overflow however many digits follow.
        if (numBytes > maxBytes)
            return false;
    }
    if (i == 0 || i >= length || text[i] != '.')
        return false;
    ++i;

    // Rounds the bits up to whole 6-bit characters, with no padding: 1 byte needs 2 characters, 3
    // need 4 and 4 need 6. A count of 0 accepts "0." alone.
    const std::uint64_t numChars = (numBytes * 8 + 5) / 6;
    if (length - i != numChars)
        return false;
    static constexpr const char* alphabet = ".ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+";
    for (; i < length; ++i)
        if (text[i] == 0 || std::strchr (alphabet, text[i]) == nullptr)
            return false;
    return true;
}
} // namespace lumenoid
