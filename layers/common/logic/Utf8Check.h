#pragma once

#include <cstddef>

namespace lumenoid
{
/** True when the bytes up to the first NUL (or numBytes) are well-formed UTF-8: no stray
    continuation bytes, no cut or overlong sequences, no surrogates, nothing above U+10FFFF.
    False for a null text.

    Outside text (saved state, preset files) is checked with it before JUCE's XML and JSON
    parsers see it: they step over multi-byte characters by their lead byte alone in places,
    so a lead byte without its continuation bytes can carry them past the end of the text.

    Pure logic: no JUCE, no allocation, any thread. Runs in time linear in the text. */
bool isWellFormedUtf8 (const char* text, std::size_t numBytes) noexcept;
} // namespace lumenoid
