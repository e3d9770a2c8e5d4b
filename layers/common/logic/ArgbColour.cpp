/*
 * Computes ARGB colours with integer arithmetic on packed 32-bit values, and parses colour text
 * into the same form. Blending goes through premultiplied bytes, while overlaying weighs the plain
 * channels by alpha. Shifts and truncations are part of the result: replacing them with more exact
 * rounding would break the byte-for-byte match with juce::Colour.
 */
#include "layers/common/logic/ArgbColour.h"

#include <juce_core/juce_core.h>

#include <cmath>

namespace lumenoid
{
namespace argb
{
std::uint8_t alphaByte (float fraction) noexcept
{
    if (! (fraction > 0.0f)) // NaN counts as transparent
        return 0;
    if (fraction >= 1.0f)
        return 255;
    return (std::uint8_t) juce::roundToInt (fraction * 255.0f);
}

std::uint32_t withAlpha (std::uint32_t colour, float fraction) noexcept
{
    return withAlphaByte (colour, alphaByte (fraction));
}

namespace
{
std::uint32_t premultiplied (std::uint32_t c) noexcept
{
    const std::uint32_t a = alphaOf (c);
    if (a == 0xff)
        return c;
    if (a == 0)
        return 0;
    // Dividing by 256 loses a little: 255 at alpha 128 becomes 127, and unpremultiplied brings
    // that back as 253.
    const auto mul = [a] (std::uint32_t v) { return (v * a + 0x7f) >> 8; };
    return (a << 24) | (mul (redOf (c)) << 16) | (mul (greenOf (c)) << 8) | mul (blueOf (c));
}

std::uint32_t unpremultiplied (std::uint32_t c) noexcept
{
    const std::uint32_t a = alphaOf (c);
    if (a == 0xff || a == 0)
        return c;
    // JUCE's table: 0x10000 * 255 / alpha, applied with a 16-bit shift.
    const std::uint32_t inv = (0x10000u * 255u) / a;
    // A channel larger than its alpha would come out above 255 and spill into the neighbouring
    // channel, hence the limit. The product fits 32 bits even at alpha 1.
    const auto div = [inv] (std::uint32_t v) { return std::min<std::uint32_t> (255u, (v * inv) >> 16); };
    return (a << 24) | (div (redOf (c)) << 16) | (div (greenOf (c)) << 8) | div (blueOf (c));
}
} // namespace

std::uint32_t interpolated (std::uint32_t from, std::uint32_t to, float proportion) noexcept
{
    // Both ends return the input itself, which avoids the loss of a premultiply round trip. The
    // upper one is also needed because the largest amount, 255, is only 255/256 of the way.
    if (! (proportion > 0.0f))
        return from;
    if (proportion >= 1.0f)
        return to;

    const auto amount = (std::uint32_t) juce::roundToInt (proportion * 255.0f);
    const auto d = premultiplied (from), s = premultiplied (to);
    // Two channels at a time in 16-bit lanes, wrapping as unsigned arithmetic does.
    auto even = d & 0x00ff00ffu;
    // A falling channel makes the difference wrap, and the mask then removes what spills out of
    // each lane. Opaque black to opaque white at 0.5 has amount 128 and gives 0xff7f7f7f.
    even += (((s & 0x00ff00ffu) - even) * amount) >> 8;
    even &= 0x00ff00ffu;
    auto odd = (d >> 8) & 0x00ff00ffu;
    odd += ((((s >> 8) & 0x00ff00ffu) - odd) * amount) >> 8;
    odd &= 0x00ff00ffu;
    return unpremultiplied ((odd << 8) | even);
}

std::uint32_t overlaid (std::uint32_t dest, std::uint32_t src) noexcept
{
    const int destAlpha = alphaOf (dest);
    if (destAlpha <= 0)
        return src;
    const int invA = 0xff - (int) alphaOf (src);
    const int resA = 0xff - (((0xff - destAlpha) * invA) >> 8);
    if (resA <= 0)
        return dest;
    // This is the weight left to dest. For 0x80ffffff over opaque black, invA and da are 127 and
    // resA is 255, so each channel is 255 - 127 = 128, giving 0xff808080.
    const int da = (invA * destAlpha) / resA;
    const auto mix = [da] (int d, int s) { return (std::uint32_t) (std::uint8_t) (s + (((d - s) * da) >> 8)); };
    return ((std::uint32_t) resA << 24) | (mix (redOf (dest), redOf (src)) << 16)
           | (mix (greenOf (dest), greenOf (src)) << 8) | mix (blueOf (dest), blueOf (src));
}
} // namespace argb

namespace
{
/** A fraction as a byte: limited to 0..255, single precision, halves to even. */
std::uint32_t tokenByte (double fraction) noexcept
{
    if (! (fraction > 0.0))
        return 0;
    if (fraction >= 1.0)
        return 255;
    return (std::uint32_t) std::nearbyint ((float) fraction * 255.0f);
}
} // namespace

std::uint32_t colourFromToken (const juce::String& token, std::uint32_t fallback)
{
    const auto t = token.trim();
    if (t.startsWithChar ('#'))
        return (std::uint32_t) t.getHexValue32();

    if (! t.startsWithIgnoreCase ("rgba(") || ! t.endsWithChar (')'))
        return fallback;

    const auto open = t.indexOfChar ('('), close = t.lastIndexOfChar (')');
    juce::StringArray parts;
    parts.addTokens (t.substring (open + 1, close), ",", {});
    if (parts.size() < 4)
        return fallback;

    const auto number = [&parts] (int i) {
        const auto part = parts[i].trimStart();
        // readDoubleValue advances the pointer it is given, so it needs a named copy, and part
        // must outlive it.
        auto p = part.getCharPointer();
        return juce::CharacterFunctions::readDoubleValue (p);
    };
    // Colour parts are scaled down from 0..255 first, while alpha is already a fraction:
    // "rgba(10,20,30,0.5)" gives 0x800a141e.
    const auto r = tokenByte (number (0) / 255.0), g = tokenByte (number (1) / 255.0), b = tokenByte (number (2) / 255.0);
    const auto a = tokenByte (number (3));
    return (a << 24) | (r << 16) | (g << 8) | b;
}
} // namespace lumenoid
