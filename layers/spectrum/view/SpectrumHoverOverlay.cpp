/*
 * Pointer events here only store a position and ask for a repaint; paint() does the work. It takes
 * a fresh snapshot, picks a peak from it and hands that one pick to the strip and then to the
 * marker, so the text and the dot cannot disagree. The first hover event starts a timer that keeps
 * repainting, which lets the readout follow a changing spectrum under a resting pointer; leaving
 * the component stops it. The pick stays in lastPick until the next paint replaces it.
 */
#include "layers/spectrum/view/SpectrumHoverOverlay.h"

#include "ui/LookFonts.h"

#include <algorithm>
#include <vector>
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

// Clamping comes after the conversion to int, so 0.5 gives 127 and an out-of-range 1.5 gives 382,
// then 255. Without the clamp the cast to 8 bits would wrap.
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
    // Calls that repeat the current state cost no repaint. The strip's layout depends on this
    // flag, so a real change has to redraw.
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
    // Starting a running JUCE timer resets its countdown, so moves arriving faster than the
    // interval would keep putting the tick off.
    if (! isTimerRunning())
        startTimer (kRepaintMs);
    repaint();
}

void SpectrumHoverOverlay::mouseMove (const juce::MouseEvent& e) { hoverAt (e.position); }
void SpectrumHoverOverlay::mouseEnter (const juce::MouseEvent& e) { hoverAt (e.position); }

// The stored position is left as it was; clearing the flag is what makes paint() fall back to the
// hint. The last repaint has to be asked for here, because the stopped timer will not bring one.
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

    // Reset ahead of the early return, so that getLastPick() does not go on reporting a peak that
    // is no longer drawn.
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

// The texts are measured and collected before anything is drawn, because how far the background
// covers the caption depends on where they end. The background then goes down first and the texts
// on top.
void SpectrumHoverOverlay::paintReadoutStrip (juce::Graphics& g, const SpectrumHoverPick& pick, bool inPlot)
{
    const auto w = (float) getWidth();
    const auto layout = SpectrumHoverStripLayout::forStrip (w, frozen);
    const float h = SpectrumHoverStripLayout::kStripHeight;
    const auto font = stripFont();

    // What the strip writes, and where: the hint, or the readout's values and the track's name.
    struct Piece
    {
        juce::String text;
        juce::Colour colour;
        juce::Rectangle<float> box;
        juce::Justification justification;
    };
    std::vector<Piece> pieces;
    float textRight = layout.rowLeft; // where the drawn texts end

    // The hint also stands in when the pointer is inside the plot but no peak was found.
    if (! (inPlot && pick.valid))
    {
        const auto hint = juce::String::fromUTF8 (Texts::hint());
        const float right = layout.clearRight;
        pieces.push_back ({ hint, juce::Colour (Texts::kInkMute), { layout.rowLeft, 0.0f, right - layout.rowLeft, h }, juce::Justification::centredLeft });
        // A hint wider than its box is shortened when drawn, so its end is capped at the box's
        // right edge.
        textRight = std::min (layout.rowLeft + font.getStringWidthFloat (hint), right);
    }
    else
    {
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
        // x keeps its fraction and only the drawn position is rounded down, so rounding does not
        // add up along the row. From 10, a text 20.6 wide puts the next one at 30, while the sum
        // goes on from 30.6.
        float x = layout.rowLeft;
        for (const auto& [text, colour] : row)
        {
            const float left = std::floor (x);
            if (left >= layout.rowRight)
                break;
            // Each box runs on to the row's end instead of stopping at its text's measured width,
            // so a rounding difference cannot turn a fitting text into an ellipsis.
            pieces.push_back ({ text, colour, { left, 0.0f, layout.rowRight - left, h }, juce::Justification::centredLeft });
            x += font.getStringWidthFloat (text);
            textRight = std::min (x, layout.rowRight);
        }

        // The track's name takes what is left of the row, at its right end, clear of the caption.
        const float nameLeft = std::ceil (x) + SpectrumHoverStripLayout::kInset;
        // With no room left the name is dropped, and the values keep their place.
        if (nameLeft < layout.clearRight)
            pieces.push_back ({ juce::String::fromUTF8 (pick.track), trackColour (pick).withAlpha ((juce::uint8) 0xeb), { nameLeft, 0.0f, layout.clearRight - nameLeft, h }, juce::Justification::centredRight });
    }

    // The strip, except where the frame's badge and caption show through; the caption is covered
    // only as far as the readout's values run over it.
    juce::RectangleList<float> strip (toHoverRect (layout.strip));
    // The order matters: the cover is added back after both subtractions, since subtracting the
    // caption later would cut it out again.
    strip.subtract (toHoverRect (layout.badge));
    strip.subtract (toHoverRect (layout.caption));
    const auto cover = layout.captionCover (textRight);
    if (cover.width > 0.0f)
        strip.add (toHoverRect (cover));
    g.setColour (juce::Colour (Texts::kStripBg));
    g.fillRectList (strip);
    g.setColour (juce::Colour (Texts::kStripRule));
    g.fillRect (0.0f, h - 1.0f, w, 1.0f);

    g.setFont (font);
    for (const auto& piece : pieces)
    {
        g.setColour (piece.colour);
        g.drawText (piece.text, piece.box, piece.justification, true);
    }
}

void SpectrumHoverOverlay::paintMarker (juce::Graphics& g, const SpectrumHoverGeometry& plot, const SpectrumHoverPick& pick)
{
    const float bottom = plot.plotBottom();
    juce::Path dots;
    // Dashes are 2 pixels long and start every 5 pixels. The last one is cut at the plot's bottom:
    // one starting 1 pixel above it is 1 pixel long.
    for (float y = SpectrumHoverGeometry::kPlotTop; y < bottom; y += 5.0f)
    {
        dots.startNewSubPath (pick.markerX, y);
        dots.lineTo (pick.markerX, std::min (y + 2.0f, bottom));
    }
    g.setColour (juce::Colour (Texts::kInk).withAlpha ((juce::uint8) 0x4c));
    g.strokePath (dots, juce::PathStrokeType (1.0f));

    const auto colour = trackColour (pick);
    // The halo has radius 7 and about a third of full opacity (0x59 is 89 of 255). The solid dot
    // of radius 4 is drawn over it, and both are offset by their radius to centre on the peak.
    g.setColour (colour.withAlpha ((juce::uint8) 0x59));
    g.fillEllipse (pick.markerX - 7.0f, pick.markerY - 7.0f, 14.0f, 14.0f);
    g.setColour (colour);
    g.fillEllipse (pick.markerX - 4.0f, pick.markerY - 4.0f, 8.0f, 8.0f);
}
} // namespace lumenoid
