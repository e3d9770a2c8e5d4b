#pragma once

#include <cstdint>

namespace juce
{
class String;
}

namespace lumenoid
{
//==============================================================================
/** 32-bit ARGB colour arithmetic for the Cube and the Vectorscope, byte for byte what
    juce::Colour gives, so draw lists built without the graphics module match what JUCE paints.
    Pure functions; any thread. */
namespace argb
{
constexpr std::uint8_t alphaOf (std::uint32_t c) noexcept { return (std::uint8_t) (c >> 24); }
constexpr std::uint8_t redOf (std::uint32_t c) noexcept { return (std::uint8_t) (c >> 16); }
constexpr std::uint8_t greenOf (std::uint32_t c) noexcept { return (std::uint8_t) (c >> 8); }
constexpr std::uint8_t blueOf (std::uint32_t c) noexcept { return (std::uint8_t) c; }

/** An opacity fraction as an alpha byte: 0 at or below 0, 255 at or above 1, else the fraction
    times 255 rounded to the nearest integer (juce::Colour::withAlpha). */
std::uint8_t alphaByte (float fraction) noexcept;

/** The colour with its alpha byte replaced by alphaByte (fraction). */
std::uint32_t withAlpha (std::uint32_t colour, float fraction) noexcept;

/** The colour with its alpha byte replaced. */
constexpr std::uint32_t withAlphaByte (std::uint32_t colour, std::uint8_t alpha) noexcept
{
    return (colour & 0x00ffffffu) | ((std::uint32_t) alpha << 24);
}

/** `from` moved toward `to` by the proportion (limited to 0..1), tweened on premultiplied bytes
    in steps of 1/256 (juce::Colour::interpolatedWith). */
std::uint32_t interpolated (std::uint32_t from, std::uint32_t to, float proportion) noexcept;

/** `src` laid over `dest` (juce::Colour::overlaidWith). */
std::uint32_t overlaid (std::uint32_t dest, std::uint32_t src) noexcept;
} // namespace argb

//==============================================================================
/** Reads a palette colour text. Leading and trailing white space is ignored.
    - "#" and hexadecimal digits: one AARRGGBB value (non-digits skipped, the last eight digits
      count), so six digits give a transparent colour.
    - "rgba(r,g,b,a)", any case: red, green and blue 0..255 and alpha 0..1, read as JUCE reads a
      double (a part that is no number reads 0; parts after the fourth ignored); each fraction
      becomes a byte limited to 0..255, rounded halves to even (0.30 gives 0x4c).
    Anything else, or fewer than four parts, gives the fallback. */
std::uint32_t colourFromToken (const juce::String& token, std::uint32_t fallback);
} // namespace lumenoid
