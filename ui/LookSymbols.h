#pragma once

#include <juce_graphics/juce_graphics.h>

namespace lumenoid
{
/** The few symbols the texts use that the mono typeface lacks ("❄" and "◉"): JUCE 7 does not
    fall back glyph by glyph, so they are drawn in Look::kMonoFallbackTypeface ("DejaVu Sans
    Mono"), which has them, and the rest of a text in the mono typeface. [message thread] */
struct LookSymbols
{
    /** True for a character drawn in the symbol typeface. */
    static bool isSymbol (juce::juce_wchar c) noexcept;

    /** The symbol typeface at this height (JUCE's default monospaced one when not installed). */
    static juce::Font font (float height, int styleFlags = juce::Font::plain);

    /** Draws `text` on one line in `area` with `font`, its symbols in the symbol typeface of the
        same height and style. Without symbols this is Graphics::drawText with an ellipsis. */
    static void drawText (juce::Graphics&, const juce::String& text, juce::Rectangle<float> area,
                          juce::Justification, const juce::Font& font, juce::Colour);
};
} // namespace lumenoid
