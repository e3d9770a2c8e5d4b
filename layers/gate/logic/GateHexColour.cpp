#include "layers/gate/logic/GateHexColour.h"

#include <cstddef>

namespace lumenoid
{
namespace
{
int hexValue (char32_t c) noexcept
{
    if (c >= '0' && c <= '9')
        return (int) (c - '0');
    if (c >= 'a' && c <= 'f')
        return (int) (c - 'a') + 10;
    if (c >= 'A' && c <= 'F')
        return (int) (c - 'A') + 10;
    return -1;
}

bool isBlank (char32_t c) noexcept { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

/** Reads a two-character field as strtol does in base 16; false when it holds no digit. */
bool readPair (char32_t a, char32_t b, std::int32_t& out) noexcept
{
    const char32_t field[2] = { a, b };
    int i = 0;
    while (i < 2 && isBlank (field[i]))
        ++i;
    bool negative = false;
    if (i < 2 && (field[i] == '-' || field[i] == '+'))
        negative = field[i++] == '-';
    std::int32_t value = 0;
    int digits = 0;
    for (; i < 2 && hexValue (field[i]) >= 0; ++i, ++digits)
        value = value * 16 + hexValue (field[i]);
    out = negative ? -value : value;
    return digits > 0;
}

/** Decodes up to `capacity` code points of a UTF-8 text into `out` and returns how many the
    text holds (a byte that does not decode stands for itself). */
std::size_t codePoints (const std::string& text, char32_t* out, std::size_t capacity) noexcept
{
    std::size_t count = 0;
    for (std::size_t i = 0; i < text.size(); ++count)
    {
        const auto lead = (unsigned char) text[i];
        const int extra = lead >= 0xf0 ? 3 : lead >= 0xe0 ? 2
                                         : lead >= 0xc0   ? 1
                                                          : 0;
        char32_t c = extra == 0 ? lead : (char32_t) (lead & (0x3f >> extra));
        std::size_t k = 1;
        for (; k <= (std::size_t) extra && i + k < text.size() && ((unsigned char) text[i + k] & 0xc0) == 0x80; ++k)
            c = (c << 6) | ((unsigned char) text[i + k] & 0x3fu);
        if (k != (std::size_t) extra + 1)
        {
            c = lead;
            k = 1;
        }
        if (count < capacity)
            out[count] = c;
        i += k;
    }
    return count;
}
} // namespace

std::uint32_t hexToColour (const std::string& text) noexcept
{
    // Seven code points take 7 to 28 bytes.
    if (text.size() < 7 || text.size() > 28 || text[0] != '#')
        return kGateFallbackAccent;
    char32_t c[7];
    if (codePoints (text, c, 7) != 7)
        return kGateFallbackAccent;
    std::int32_t r = 0, g = 0, b = 0;
    if (! readPair (c[1], c[2], r) || ! readPair (c[3], c[4], g) || ! readPair (c[5], c[6], b))
        return kGateFallbackAccent;
    // Shifts on the unsigned bit pattern give the same bits as two's complement arithmetic.
    return 0xff000000u | ((std::uint32_t) r << 16) | (((std::uint32_t) g << 8) & 0xffffu) | ((std::uint32_t) b & 0xffu);
}
} // namespace lumenoid
