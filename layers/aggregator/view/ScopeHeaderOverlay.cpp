/*
 * Draws a title and a status on one row over the top of the scope, and a small legend chip on a
 * row beneath. Each paint pulls its values from the owner's getHeaderTexts callback, and without
 * one nothing is drawn. The status column is measured before the title is drawn, because its left
 * edge decides how wide the title may be.
 */
#include "layers/aggregator/view/ScopeHeaderOverlay.h"

#include "ui/Look.h"
#include "ui/LookFonts.h"

#include <algorithm>
#include <cmath>

namespace lumenoid
{
ScopeHeaderOverlay::ScopeHeaderOverlay()
{
    setOpaque (false);
    setInterceptsMouseClicks (false, false);
}

juce::Font ScopeHeaderOverlay::headerFont()
{
    return LookFonts::monoFont (11.0f, juce::Font::plain, 0.16f);
}

void ScopeHeaderOverlay::paint (juce::Graphics& g)
{
    // These defaults stand for whatever the callback leaves untouched, so an unset value draws
    // nothing.
    juce::String title, status;
    bool showSumChip = false;
    if (! getHeaderTexts)
        return;
    getHeaderTexts (title, status, showSumChip);

    const auto font = headerFont();
    g.setFont (font);
    const int right = getWidth() - 16;

    // The status column takes its text width plus 14, but at least 176 pixels, and never starts
    // left of 16. At width 600 with a 100-pixel status, right is 584 and statusX 408, so the title
    // box ends at 402, 6 pixels short of it.
    int statusX = 16;
    if (status.isNotEmpty())
        statusX = std::max (16, right - std::max (font.getStringWidth (status) + 14, 176));

    if (title.isNotEmpty())
    {
        g.setColour (juce::Colour (kTitleColour));
        g.drawText (title, juce::Rectangle<int> (16, 14, std::max (0, statusX - 22), 20), juce::Justification::centredLeft, true);
    }

    if (status.isNotEmpty())
    {
        const juce::Rectangle<int> area (statusX, 14, right - statusX + 2, 20);
        // "live" is looked for first, so it wins when both words occur.
        int found = status.indexOfIgnoreCase ("live");
        juce::String word = "live";
        if (found < 0)
        {
            found = status.indexOfIgnoreCase ("frozen");
            word = "frozen";
        }

        if (found < 0)
        {
            g.setColour (juce::Colour (kStatusColour));
            g.drawText (status, area, juce::Justification::centredRight, false);
        }
        else
        {
            juce::AttributedString text;
            text.setJustification (juce::Justification::centredRight);
            text.append (status, font, juce::Colour (kStatusColour));
            if (word == "live")
                text.setColour (juce::Range<int> (found, found + word.length()), juce::Colour (kLiveColour));
            juce::TextLayout layout;
            layout.createLayout (text, (float) area.getWidth());
            layout.draw (g, area.toFloat());
        }
    }

    if (showSumChip)
    {
        const juce::String chip = juce::String::fromUTF8 ("sum \xc2\xb7 phase-aware");
        const int chipW = (int) std::ceil (font.getStringWidthFloat (chip)) + 2;
        const float textX = (float) (right - chipW);
        // The four boxes share one centre, 13 pixels left of the text and at y 41, each 2.5 pixels
        // smaller per side than the one before. They must be painted largest first, so the
        // translucent ones build up around the opaque core.
        const struct
        {
            float dx, y, w, h;
            juce::uint32 argb;
        } swatch[] = {
            { -25.5f, 31.5f, 25.0f, 19.0f, 0x4ceafff3 },
            { -23.0f, 34.0f, 20.0f, 14.0f, 0x33eafff3 },
            { -20.5f, 36.5f, 15.0f, 9.0f, 0x1aeafff3 },
            { -18.0f, 39.0f, 10.0f, 4.0f, kSumCoreColour },
        };
        for (const auto& r : swatch)
        {
            g.setColour (juce::Colour (r.argb));
            g.fillRect (textX + r.dx, r.y, r.w, r.h);
        }
        g.setColour (juce::Colour (kChipTextColour));
        g.drawText (chip, juce::Rectangle<int> ((int) textX, 36, chipW, 20), juce::Justification::centredRight, false);
    }
}
} // namespace lumenoid
