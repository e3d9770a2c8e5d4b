#pragma once

#include "ui/Look.h"

#include <cstdint>
#include <string>

namespace lumenoid
{
/** The colour the chrome gives an unreadable accent text: the accent green. */
constexpr std::uint32_t kGateFallbackAccent = Look::kGreen;

/** Reads a preset's accent text as opaque ARGB for the chrome. A text of exactly seven characters
    that begins with "#" gives red, green and blue from characters 2-3, 4-5 and 6-7, each read as a
    base-16 integer that may start with blanks and a sign and stops at the first character that is
    not a hexadecimal digit. The result is 0xff000000 | red << 16 | (green << 8 & 0xffff) |
    (blue & 0xff) in 32-bit two's complement, so a negative red ("#-f0000") sets high bits as it
    would on signed integers, without a signed shift. A reading without a digit, another length
    or no "#" gives kGateFallbackAccent. Pure logic, any thread. */
std::uint32_t hexToColour (const std::string& text) noexcept;
} // namespace lumenoid
