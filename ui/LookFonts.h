#pragma once

#include <juce_graphics/juce_graphics.h>

namespace lumenoid
{
/** The monospaced typeface of Look, as JUCE fonts. [message thread] */
struct LookFonts
{
    /** The typeface name, resolved once per process: Look::kMonoTypeface ("JetBrains Mono") when
        installed where JUCE looks for fonts (the <dir> entries of fonts.conf, or JUCE_FONT_PATH),
        else Look::kMonoFallbackTypeface ("DejaVu Sans Mono"), else JUCE's default monospaced
        typeface. JUCE draws nothing for a typeface it cannot find, so the name is checked against
        the installed families. */
    static const juce::String& monoTypefaceName();

    /** The mono typeface at this height in points, with JUCE style flags and extra kerning. */
    static juce::Font monoFont (float height, int styleFlags = juce::Font::plain, float extraKerning = 0.0f);
};
} // namespace lumenoid
