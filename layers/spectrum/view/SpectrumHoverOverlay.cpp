#include "layers/spectrum/view/SpectrumHoverOverlay.h"

#include "ui/LookFonts.h"

#include <algorithm>
#include <cmath>

namespace lumenoid
{
namespace
{
using Texts = SpectrumHoverTexts;

juce::Rectangle<float> toHoverRect (const PanelRect& r)
{
    return { r.x, r.y, r.width, r.height };
}

juce::Font stripFont()
{
    return LookFonts::monoFont (9.5f);
}

juce::Colour trackColour (const SpectrumHoverPick& pick)
{
    // Each channel is the fraction times 255, truncated.
    auto byte = [] (float f) { return (juce::uint8) juce::jlimit (0, 255, (int) (f * 255.0f)); };
    return juce::Colour (byte (pick.red), byte (pick.green), byte (pick.blue));
}
} // namespace

SpectrumHoverOverlay::SpectrumHoverOverlay() : snapshot (std::make_unique<SpectrumHoverSnapshot>())
{
    setOpaque (false);
    setInterceptsMouseClicks (true, false);
    setWantsKeyboardFocus (false);
    setMouseClickGrabsKeyboardFocus (false);
}

SpectrumHoverOverlay::~SpectrumHoverOverlay()
{
    snapshotSource = nullptr;
    stopTimer();
}

void SpectrumHoverOverlay::setFrozen (bool shouldShowBadge)
{
    if (frozen == shouldShowBadge)
        return;
    frozen = shouldShowBadge;
    repaint();
}

//==============================================================================
void SpectrumHoverOverlay::hoverAt (juce::Point<float> p)
{
    mousePosition = p;
    hovering = true;
    if (! isTimerRunning())
        startTimer (kRepaintMs);
    repaint();
}

void SpectrumHoverOverlay::mouseMove (const juce::MouseEvent& e) { hoverAt (e.position); }
void SpectrumHoverOverlay::mouseEnter (const juce::MouseEvent& e) { hoverAt (e.position); }

void SpectrumHoverOverlay::mouseExit (const juce::MouseEvent&)
{
    hovering = false;
    stopTimer();
    repaint();
}

void SpectrumHoverOverlay::timerCallback()
{
    if (hovering)
        repaint();
    else
        stopTimer();
}

//==============================================================================
void SpectrumHoverOverlay::paint (juce::Graphics& g)
{
    const auto plot = SpectrumHoverGeometry::forOverlay ((float) getWidth(), (float) getHeight());
    if (snapshotSource)
        *snapshot = snapshotSource();
    else
        snapshot->count = 0;

    lastPick = {};
    if (! hovering || ! plot.contains (mousePosition.x, mousePosition.y))
    {
        paintReadoutStrip (g, lastPick, false);
        return;
    }

    lastPick = SpectrumHoverPick::pick (*snapshot, plot, mousePosition.x, mousePosition.y);
    paintReadoutStrip (g, lastPick, true);
    if (lastPick.valid)
        paintMarker (g, plot, lastPick);
}

void SpectrumHoverOverlay::paintReadoutStrip (juce::Graphics& g, const SpectrumHoverPick& pick, bool inPlot)
{
    const auto w = (float) getWidth();
    const auto layout = SpectrumHoverStripLayout::forStrip (w, frozen);
    const float h = SpectrumHoverStripLayout::kStripHeight;

    // The strip, except where the frame's badge and caption show through.
    juce::RectangleList<float> strip (toHoverRect (layout.strip));
    strip.subtract (toHoverRect (layout.badge));
    strip.subtract (toHoverRect (layout.caption));
    g.setColour (juce::Colour (Texts::kStripBg));
    g.fillRectList (strip);
    g.setColour (juce::Colour (Texts::kStripRule));
    g.fillRect (0.0f, h - 1.0f, w, 1.0f);

    const auto font = stripFont();
    g.setFont (font);

    if (! (inPlot && pick.valid))
    {
        g.setColour (juce::Colour (Texts::kInkMute));
        g.drawText (juce::String::fromUTF8 (Texts::hint()), juce::Rectangle<float> (layout.rowLeft, 0.0f, layout.rowWidth(), h),
                    juce::Justification::centredLeft, true);
        return;
    }

    const auto texts = Texts::forPick (pick);
    const juce::String sepA = juce::String::fromUTF8 ("  \xc2\xb7  "), sepB = juce::String::fromUTF8 (" \xc2\xb7 ");
    const juce::Colour ink (Texts::kInk), dim (Texts::kInkDim), tune (texts.tuneColour);
    const std::pair<juce::String, juce::Colour> row[] = {
        { juce::String::fromUTF8 (texts.hz.c_str()), ink },
        { sepA, dim },
        { juce::String::fromUTF8 (texts.db.c_str()), ink },
        { sepA, dim },
        { juce::String::fromUTF8 (texts.note.c_str()), tune },
        { sepB, dim },
        { juce::String::fromUTF8 (texts.cents.c_str()), tune },
    };

    float x = layout.rowLeft;
    for (const auto& [text, colour] : row)
    {
        const float left = std::floor (x);
        if (left >= layout.rowRight)
            break;
        g.setColour (colour);
        g.drawText (text, juce::Rectangle<float> (left, 0.0f, layout.rowRight - left, h), juce::Justification::centredLeft, true);
        x += font.getStringWidthFloat (text);
    }

    // The track's name takes what is left of the row, at its right end.
    const float nameLeft = std::ceil (x) + SpectrumHoverStripLayout::kInset;
    if (nameLeft < layout.rowRight)
    {
        g.setColour (trackColour (pick).withAlpha ((juce::uint8) 0xeb));
        g.drawText (juce::String::fromUTF8 (pick.track), juce::Rectangle<float> (nameLeft, 0.0f, layout.rowRight - nameLeft, h),
                    juce::Justification::centredRight, true);
    }
}

void SpectrumHoverOverlay::paintMarker (juce::Graphics& g, const SpectrumHoverGeometry& plot, const SpectrumHoverPick& pick)
{
    const float bottom = plot.plotBottom();
    juce::Path dots;
    for (float y = SpectrumHoverGeometry::kPlotTop; y < bottom; y += 5.0f)
    {
        dots.startNewSubPath (pick.markerX, y);
        dots.lineTo (pick.markerX, std::min (y + 2.0f, bottom));
    }
    g.setColour (juce::Colour (Texts::kInk).withAlpha ((juce::uint8) 0x4c));
    g.strokePath (dots, juce::PathStrokeType (1.0f));

    const auto colour = trackColour (pick);
    g.setColour (colour.withAlpha ((juce::uint8) 0x59));
    g.fillEllipse (pick.markerX - 7.0f, pick.markerY - 7.0f, 14.0f, 14.0f);
    g.setColour (colour);
    g.fillEllipse (pick.markerX - 4.0f, pick.markerY - 4.0f, 8.0f, 8.0f);
}
} // namespace lumenoid
