/*
 * Builds the diagnostic text from the public fields and paints it on a translucent rounded panel.
 * paint() calls lines() afresh each time, so a changed field shows only after the next repaint.
 * lineColour() picks the ink from the finished text of a line, not from the fields behind it.
 */
#include "plugin/editor/DidizaPerfOverlay.h"

#include "plugin/editor/DidizaWidgets.h"
#include "ui/Look.h"

namespace lumenoid
{
namespace
{
constexpr float kOverlayCorner = 6.0f;
constexpr float kFontHeight = 9.0f;
constexpr float kKerning = 0.06f;
constexpr int kTextX = 8, kLineHeight = 11;
constexpr double kFirstLineY = 7.0, kLineStep = 11.5;

const juce::Colour kPanel (0xe0040806);
const juce::Colour kOverlayOutline (Look::withAlpha (Look::kGreen, 0x59));
const juce::Colour kInk (Look::withAlpha (Look::kMist, 0xd1));
const juce::Colour kWarning (Look::kAmber);

const juce::String& separator()
{
    static const juce::String s = juce::String::fromUTF8 (" \xc2\xb7 "); // " · "
    return s;
}

juce::String onOff (bool on) { return on ? "on" : "off"; }
} // namespace

DidizaPerfOverlay::DidizaPerfOverlay()
{
    setInterceptsMouseClicks (false, false);
}

juce::StringArray DidizaPerfOverlay::lines() const
{
    const auto& s = separator();
    return {
        "PERF" + s + "slot " + juce::String (slot) + s + "timer " + juce::String (timerHz, 1) + " hz",
        "preset  xml " + presetId,
        "editor  showing " + juce::String (editorShowing ? "yes" : "no") + s + "inst " + juce::String (instanceCount) + s
            + "agg " + onOff (aggregatorVisible) + s + "spec " + onOff (spectrumVisible),
        juce::String::fromUTF8 ("\xe2\x8c\xa5") + "P hide", // "⌥P hide"
    };
}

juce::Colour DidizaPerfOverlay::lineColour (const juce::String& line)
{
    static const juce::String notEqual = juce::String::fromUTF8 ("\xe2\x89\xa0"); // "≠"
    return line.contains (notEqual) || line.contains ("SKIP") ? kWarning : kInk;
}

void DidizaPerfOverlay::paint (juce::Graphics& g)
{
    const auto w = (float) getWidth();
    const auto h = (float) getHeight();
    g.setColour (kPanel);
    g.fillRoundedRectangle (getLocalBounds().toFloat(), kOverlayCorner);
    g.setColour (kOverlayOutline);
    // Inset by half a pixel so that the 1-pixel stroke, which is centred on its path, falls wholly
    // inside the component. The max calls keep the size from going negative in a component under 1
    // pixel.
    g.drawRoundedRectangle ({ 0.5f, 0.5f, std::max (w - 1.0f, 0.0f), std::max (h - 1.0f, 0.0f) }, kOverlayCorner, 1.0f);

    g.setFont (DidizaWidgets::monoFont (kFontHeight, juce::Font::plain, kKerning));
    const auto all = lines();
    for (int k = 0; k < all.size(); ++k)
    {
        g.setColour (lineColour (all[k]));
        // The 11.5 step is truncated for each line on its own, so the four lines start at y 7, 18,
        // 30 and 41 and the rounding does not add up.
        const int y = (int) (kFirstLineY + kLineStep * k);
        g.drawText (all[k], juce::Rectangle<int> (kTextX, y, (int) (w - 16.0f), kLineHeight), juce::Justification::centredLeft, false);
    }
}
} // namespace lumenoid
