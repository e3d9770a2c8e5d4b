/*
 * Paints a panel's header and body and runs its row of palette swatches. Layout helpers supply
 * plain rectangles, which are converted for JUCE where they are used. The row stores no index of
 * its own: the selection lives in the buttons' flags, which setSelected writes together and
 * getSelected searches.
 */
#include "layers/common/view/LayerPanelChrome.h"

#include "layers/common/logic/LayerPanelLayout.h"
#include "ui/LookFonts.h"

namespace lumenoid
{
namespace
{
juce::Rectangle<float> toChromeRect (const PanelRect& r) { return { r.x, r.y, r.width, r.height }; }
} // namespace

void paintLayerPanelHeader (juce::Graphics& g, int w, int h, const juce::String& title, std::uint32_t titleColour)
{
    const auto l = PanelHeaderLayout::forPanel (w, h);
    // Both gradient points have x 0, so the colour changes only downwards, from the top to the
    // bar's height.
    g.setGradientFill (juce::ColourGradient (juce::Colour (PanelHeaderLayout::kTopColour), 0.0f, 0.0f,
                                             juce::Colour (PanelHeaderLayout::kBottomColour), 0.0f, l.bar.height, false));
    g.fillRect (toChromeRect (l.bar));

    g.setColour (juce::Colour (PanelHeaderLayout::kDotColour));
    g.fillEllipse (toChromeRect (l.dot));

    if (l.title.width > 0)
    {
        g.setFont (LookFonts::monoFont (PanelHeaderLayout::kTitleFontHeight));
        g.setColour (juce::Colour (titleColour));
        g.drawText (title, toChromeRect (l.title), juce::Justification::centredLeft, true);
    }

    g.setColour (juce::Colour (PanelHeaderLayout::kBodyColour));
    g.fillRect (toChromeRect (l.body));
}

//==============================================================================
PaletteSwatchButton::PaletteSwatchButton (std::uint32_t swatchColour) : juce::Button ({}), colour (swatchColour) {}

void PaletteSwatchButton::setSelected (bool shouldBeSelected)
{
    selected = shouldBeSelected;
    repaint();
}

void PaletteSwatchButton::paintButton (juce::Graphics& g, bool, bool)
{
    const auto look = SwatchLook::forButton (getWidth(), getHeight(), colour, selected);
    g.setColour (juce::Colour (look.fillColour));
    g.fillRoundedRectangle (toChromeRect (look.fill), 4.0f);
    if (look.outlined)
    {
        g.setColour (juce::Colour (colour));
        g.drawRoundedRectangle (toChromeRect (look.outline), 5.0f, 1.5f);
    }
}

//==============================================================================
PaletteSwatchRow::PaletteSwatchRow (const std::array<std::uint32_t, kNumSwatches>& colours)
{
    for (int i = 0; i < kNumSwatches; ++i)
    {
        auto& b = buttons[(size_t) i];
        b = std::make_unique<PaletteSwatchButton> (colours[(size_t) i]);
        // The selection changes before onPick runs, so a callback that asks getSelected already
        // gets the new index. Clicking the swatch that is already selected calls onPick again.
        b->onClick = [this, i] {
            setSelected (i);
            if (onPick)
                onPick (i);
        };
        addAndMakeVisible (*b);
    }
    // Selecting from code does not call onPick; only a click does.
    setSelected (0);
}

void PaletteSwatchRow::setSelected (int index)
{
    // An index outside 0 to 4 matches no button, so it clears the selection and getSelected then
    // returns -1.
    for (int i = 0; i < kNumSwatches; ++i)
        buttons[(size_t) i]->setSelected (i == index);
}

int PaletteSwatchRow::getSelected() const noexcept
{
    for (int i = 0; i < kNumSwatches; ++i)
        if (buttons[(size_t) i]->isSelected())
            return i;
    return -1;
}

void PaletteSwatchRow::resized()
{
    for (int i = 0; i < kNumSwatches; ++i)
    {
        const auto r = swatchBounds (getWidth(), getHeight(), i);
        // The casts drop fractions, so a swatch at x 10.8 is placed at 10.
        buttons[(size_t) i]->setBounds ((int) r.x, (int) r.y, (int) r.width, (int) r.height);
    }
}
} // namespace lumenoid
