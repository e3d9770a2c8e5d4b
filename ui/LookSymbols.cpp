/*
 * Draws one line of text in two typefaces. Text without symbols goes straight to Graphics; other
 * text is cut into runs of symbols and non-symbols, each appended with its own font to one
 * attributed string. That string is then laid out, justified and clipped as a whole.
 */
#include "ui/LookSymbols.h"

#include "ui/Look.h"

namespace lumenoid
{
bool LookSymbols::isSymbol (juce::juce_wchar c) noexcept
{
    return c == 0x2744 || c == 0x25c9; // snowflake, fisheye
}

juce::Font LookSymbols::font (float height, int styleFlags)
{
    static const juce::String name = [] {
        if (juce::Font::findAllTypefaceNames().contains (Look::kMonoFallbackTypeface))
            return juce::String (Look::kMonoFallbackTypeface);
        return juce::Font::getDefaultMonospacedFontName();
    }();
    return juce::Font (name, height, styleFlags);
}

void LookSymbols::drawText (juce::Graphics& g, const juce::String& text, juce::Rectangle<float> area,
                            juce::Justification justification, const juce::Font& textFont, juce::Colour colour)
{
    bool hasSymbol = false;
    for (auto p = text.getCharPointer(); ! p.isEmpty() && ! hasSymbol;)
        hasSymbol = isSymbol (p.getAndAdvance());

    if (! hasSymbol)
    {
        g.setColour (colour);
        g.setFont (textFont);
        g.drawText (text, area, justification, true);
        return;
    }

    auto symbolFont = font (textFont.getHeight(), textFont.getStyleFlags());
    symbolFont.setExtraKerningFactor (textFont.getExtraKerningFactor());
    juce::AttributedString s;
    s.setJustification (juce::Justification::topLeft);
    s.setWordWrap (juce::AttributedString::none);
    juce::String run;
    bool runIsSymbol = false;
    auto flush = [&] {
        if (run.isNotEmpty())
            s.append (run, runIsSymbol ? symbolFont : textFont, colour);
        run.clear();
    };
    for (auto p = text.getCharPointer(); ! p.isEmpty();)
    {
        const auto c = p.getAndAdvance();
        // A change of kind ends the run: "a❄b" flushes "a", then "❄", and the flush after the loop
        // adds "b". A leading symbol flushes an empty run, which is skipped.
        if (isSymbol (c) != runIsSymbol)
        {
            flush();
            runIsSymbol = ! runIsSymbol;
        }
        run += juce::String::charToString (c);
    }
    flush();

    juce::TextLayout layout;
    // The huge width keeps the area from limiting the line; recalculateSize then fits the layout
    // to its text, the size the justification below needs.
    layout.createLayout (s, 1.0e6f);
    layout.recalculateSize();
    // One line: place it in the area by the justification, as drawText would.
    const auto box = justification.appliedToRectangle (juce::Rectangle<float> (layout.getWidth(), layout.getHeight()), area);
    juce::Graphics::ScopedSaveState save (g);
    // Text wider than the area is cut at its edge, without an ellipsis.
    g.reduceClipRegion (area.getSmallestIntegerContainer());
    layout.draw (g, box);
}
} // namespace lumenoid
