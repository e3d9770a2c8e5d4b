/*
 * Tracks hover and press from raw mouse events and draws the plate from those two flags. mouseDown
 * arms a press, leaving the button disarms it, and mouseUp calls onClick only if the press is
 * still armed and the pointer is inside. The handlers request a repaint when they change a flag;
 * paint only reads them.
 */
#include "layers/common/view/LumenoidGateButton.h"

#include "ui/Look.h"
#include "ui/LookFonts.h"

LumenoidGateButton::LumenoidGateButton (bool isWide) : wide (isWide)
{
    setOpaque (false);
    setInterceptsMouseClicks (true, false);
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
}

void LumenoidGateButton::mouseEnter (const juce::MouseEvent&)
{
    hovered = true;
    repaint();
}

void LumenoidGateButton::mouseExit (const juce::MouseEvent&)
{
    hovered = false;
    pressed = false;
    repaint();
}

void LumenoidGateButton::mouseDown (const juce::MouseEvent&)
{
    pressed = true;
    repaint();
}

void LumenoidGateButton::mouseUp (const juce::MouseEvent& e)
{
    // The flag is saved and cleared first, so isPressed() is already false when onClick runs.
    const bool wasPressed = pressed;
    pressed = false;
    repaint();

    const auto p = e.getPosition();
    // The far edges are excluded: at width 200, x 199 clicks and 200 does not.
    if (wasPressed && p.x >= 0 && p.y >= 0 && p.x < getWidth() && p.y < getHeight() && onClick)
        onClick();
}

void LumenoidGateButton::mouseDrag (const juce::MouseEvent& e)
{
    // While a button is held JUCE sends drags to the pressed component instead of mouseExit:
    // leaving the button cancels the press for good, as mouseExit would; the hover follows.
    const bool inside = getLocalBounds().contains (e.getPosition());
    // An unchanged hover normally needs no work. The exception is a press still armed while the
    // pointer is outside and hover is already false: that must go on, so that the press is
    // cancelled below.
    if (inside == hovered && (inside || ! pressed))
        return;
    hovered = inside;
    if (! inside)
        pressed = false;
    repaint();
}

void LumenoidGateButton::paint (juce::Graphics& g)
{
    using lumenoid::LookFonts;
    const auto w = (float) getWidth(), h = (float) getHeight();

    if (hovered)
    {
        g.setColour (juce::Colour (lumenoid::Look::withAlpha (lumenoid::Look::kGreen, 0x1a)));
        g.fillRoundedRectangle (-1.5f, -1.5f, w + 3.0f, h + 3.0f, 7.5f);
    }
    g.setColour (juce::Colour (0x99080c0c));
    g.fillRoundedRectangle (0.0f, 0.0f, w, h, 6.0f);
    g.setColour (juce::Colour (hovered ? 0x38b4dcc8u : 0x14b4dcc8u));
    // The half-pixel inset keeps the 1-pixel outline wholly inside the bounds.
    g.drawRoundedRectangle (0.5f, 0.5f, w - 1.0f, h - 1.0f, 6.0f, 1.0f);
    if (pressed)
    {
        // The press tint lies over the plate but under the icon and text, which are drawn later.
        g.setColour (juce::Colour (lumenoid::Look::withAlpha (lumenoid::Look::kGreen, 0x1a)));
        g.fillRoundedRectangle (0.0f, 0.0f, w, h, 6.0f);
    }

    // Icon: a ring and a dot, with a glow disc while hovered.
    const juce::Point<float> c (16.0f, h / 2.0f);
    if (hovered)
    {
        g.setColour (juce::Colour (lumenoid::Look::withAlpha (lumenoid::Look::kGreen, 0x38)));
        g.fillEllipse (c.x - 10.5f, c.y - 10.5f, 21.0f, 21.0f);
    }
    g.setColour (juce::Colour (hovered ? lumenoid::Look::kGreen : lumenoid::Look::withAlpha (lumenoid::Look::kGreen, 0xa6)));
    g.drawEllipse (c.x - 6.0f, c.y - 6.0f, 12.0f, 12.0f, 1.5f);
    g.fillEllipse (c.x - 3.6f, c.y - 3.6f, 7.2f, 7.2f);

    g.setFont (LookFonts::monoFont (11.0f, juce::Font::plain, 0.22f));
    g.setColour (juce::Colour (hovered ? lumenoid::Look::kGreen : lumenoid::Look::withAlpha (lumenoid::Look::kMist, 0xe0)));
    // The text box ends at w - 34, two pixels before the key hint's box begins at w - 32.
    g.drawText ("OPEN THE GATE", juce::Rectangle<float> (30.0f, 0.0f, w - 64.0f, h), juce::Justification::centredLeft, false);

    g.setFont (LookFonts::monoFont (9.0f));
    g.setColour (juce::Colour (hovered ? lumenoid::Look::withAlpha (lumenoid::Look::kMist, 0x8c) : lumenoid::Look::withAlpha (lumenoid::Look::kMist, 0x61)));
    g.drawText (juce::String::fromUTF8 ("\xe2\x8c\xa5G"), juce::Rectangle<int> ((int) (w - 32.0f), 0, 28, (int) h),
                juce::Justification::centredRight, false);
}
