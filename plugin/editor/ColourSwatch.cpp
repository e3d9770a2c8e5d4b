/*
 * Shows one hub slot's colour and lets the user replace it. Each paint reads the colour from the
 * hub, so no copy here can go stale. A press opens the picker on that colour, and the picker's
 * changes come back through storeColour, which writes the hub first, then repaints and calls
 * onChange.
 */
#include "plugin/editor/ColourSwatch.h"

#include "plugin/hub/HubReader.h"

namespace lumenoid
{
namespace
{
constexpr float kSwatchCorner = 3.0f;
const juce::Colour kSwatchOutline (0x40ffffff);
} // namespace

ColourSwatch::ColourSwatch (LumenoidInstanceHub& h, int s) : hub (&h), slot (s)
{
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
}

ColourSwatch::~ColourSwatch()
{
    picker.close();
}

juce::Colour ColourSwatch::slotColour() const
{
    return juce::Colour (HubReader (*hub).colourOf (slot)); // 0, transparent, without a slot
}

void ColourSwatch::paint (juce::Graphics& g)
{
    const auto area = getLocalBounds().toFloat().reduced (1.0f);
    const auto r = area.withSize (std::max (area.getWidth(), 0.0f), std::max (area.getHeight(), 0.0f));
    g.setColour (slotColour());
    g.fillRoundedRectangle (r, kSwatchCorner);
    g.setColour (kSwatchOutline);
    g.drawRoundedRectangle (r, kSwatchCorner, 1.0f);
}

void ColourSwatch::mouseDown (const juce::MouseEvent&)
{
    picker.open (slotColour(), getScreenBounds());
}

void ColourSwatch::storeColour (juce::Colour colour)
{
    // Forces full opacity: 0x00123456 is stored as 0xff123456.
    if (LumenoidInstanceHub::isValidIndex (slot))
        hub->setColour (slot, colour.getARGB() | 0xff000000u, true);
    repaint();
    if (onChange)
        onChange();
}
} // namespace lumenoid
