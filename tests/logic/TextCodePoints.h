#pragma once

#include <juce_core/juce_core.h>

#include <string>

namespace lumenoid::test
{
/** The text as code points, so expectations written as UTF-32 literals check every character. */
inline std::u32string codePoints (const juce::String& s)
{
    std::u32string out;
    for (auto p = s.getCharPointer(); ! p.isEmpty();)
        out.push_back ((char32_t) p.getAndAdvance());
    return out;
}

/** A string made of the given code points (NUL-terminated). */
inline juce::String fromCodePoints (const char32_t* s)
{
    juce::String out;
    for (; *s != 0; ++s)
        out << juce::String::charToString ((juce::juce_wchar) *s);
    return out;
}
} // namespace lumenoid::test
