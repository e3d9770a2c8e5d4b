/*
 * Walks the text one sequence at a time: the lead byte sets the length and the smallest value
 * allowed, each following byte adds six bits, and the finished code point is range-checked.
 */
#include "layers/common/logic/Utf8Check.h"

namespace lumenoid
{
bool isWellFormedUtf8 (const char* text, std::size_t numBytes) noexcept
{
    if (text == nullptr)
        return false;
    const auto* b = reinterpret_cast<const unsigned char*> (text);
    std::size_t i = 0;
    // The bounds test comes first, so a sequence cut off by numBytes fails without a read past it.
    // A NUL inside a sequence fails the bit test.
    const auto continuation = [&] (std::size_t at) { return at < numBytes && (b[at] & 0xc0) == 0x80; };

    while (i < numBytes && b[i] != 0)
    {
        const unsigned lead = b[i];
        if (lead < 0x80)
        {
            ++i;
            continue;
        }
        int extra = 0;
        unsigned minimum = 0, codePoint = 0;
        if ((lead & 0xe0) == 0xc0)
        {
            extra = 1;
            minimum = 0x80;
            codePoint = lead & 0x1f;
        }
        else if ((lead & 0xf0) == 0xe0)
        {
            extra = 2;
            minimum = 0x800;
            codePoint = lead & 0x0f;
        }
        else if ((lead & 0xf8) == 0xf0)
        {
            extra = 3;
            minimum = 0x10000;
            codePoint = lead & 0x07;
        }
        else
        {
            return false; // a continuation byte without a lead, or a lead byte UTF-8 never uses
        }
        for (int k = 1; k <= extra; ++k)
        {
            if (! continuation (i + (std::size_t) k))
                return false;
            codePoint = (codePoint << 6) | (b[i + (std::size_t) k] & 0x3fu);
        }
        // The minimum catches overlong forms: C0 AF decodes to 0x2f, below 0x80, and is rejected.
        if (codePoint < minimum || codePoint > 0x10ffff || (codePoint >= 0xd800 && codePoint <= 0xdfff))
            return false;
        i += (std::size_t) extra + 1;
    }
    return true;
}
} // namespace lumenoid
