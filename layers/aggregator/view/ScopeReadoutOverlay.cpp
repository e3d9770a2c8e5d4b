/*
 * Turns pointer input over the scope into a hover state and view changes, and paints the result.
 * JUCE events and the native calls both end in setHover, clearHover, applyWheel or magnify, so the
 * two paths share one hover point and the same zoom and pan callbacks. While the pointer hovers, a
 * timer keeps repainting, and paint asks for the timebase again each time.
 * AggregatorScopeMouseView holds no view logic: it hands raw events to its owner's callbacks after
 * settling the wheel's direction and axis.
 */
#include "layers/aggregator/view/ScopeReadoutOverlay.h"

#include "ui/Look.h"

#include <cmath>

namespace lumenoid
{
ScopeReadoutOverlay::ScopeReadoutOverlay()
{
    setOpaque (false);
    setInterceptsMouseClicks (true, false);
    setWantsKeyboardFocus (false);
    setMouseClickGrabsKeyboardFocus (false);
    setRepaintsOnMouseActivity (true);
}

// Releases the owner's callbacks, with whatever they captured, and stops the timer while the
// object is still whole.
ScopeReadoutOverlay::~ScopeReadoutOverlay()
{
    getTimebase = nullptr;
    onZoom = nullptr;
    onPan = nullptr;
    onResetView = nullptr;
    getAlignDecor = nullptr;
    stopTimer();
}

void ScopeReadoutOverlay::setHover (juce::Point<float> p)
{
    hovering = true;
    hoverPoint = p;
    // startTimer on a running timer resets its countdown, so moves arriving faster than 33 ms
    // would keep putting the tick off. The tick refreshes the readout about 30 times a second even
    // when the pointer rests.
    if (! isTimerRunning())
        startTimer (33);
    repaint();
}

void ScopeReadoutOverlay::clearHover()
{
    // Only the flag is cleared: hoverPoint keeps its last position, so callers of getHoverPoint
    // must check isHovering first.
    hovering = false;
    stopTimer();
    repaint();
}

void ScopeReadoutOverlay::timerCallback()
{
    if (hovering)
        repaint();
    else
        stopTimer();
}

void ScopeReadoutOverlay::setHoverPoint (juce::Point<float> p, bool b)
{
    if (b)
        setHover (p);
    else
        clearHover();
}

void ScopeReadoutOverlay::mouseMove (const juce::MouseEvent& e) { setHover (e.position); }
void ScopeReadoutOverlay::mouseEnter (const juce::MouseEvent& e) { setHover (e.position); }
void ScopeReadoutOverlay::mouseExit (const juce::MouseEvent&) { clearHover(); }

void ScopeReadoutOverlay::mouseDoubleClick (const juce::MouseEvent&)
{
    if (onResetView)
        onResetView();
    repaint();
}

// ScopeWheelAction decides between zoom and pan. Only a zoom uses the anchor, and a wheel step
// whose callback is not installed changes nothing and causes no repaint.
void ScopeReadoutOverlay::applyWheel (double dx, double dy, double anchor)
{
    const auto action = ScopeWheelAction::fromDeltas (dx, dy);
    if (action.kind == ScopeWheelAction::Kind::Zoom && onZoom)
    {
        onZoom (action.zoomFactor, anchor);
        repaint();
    }
    else if (action.kind == ScopeWheelAction::Kind::Pan && onPan)
    {
        onPan (action.panDelta);
        repaint();
    }
}

void ScopeReadoutOverlay::mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel)
{
    double dx = wheel.deltaX, dy = wheel.deltaY;
    // Undoes a reversed scrolling setting, so the same physical wheel movement has the same effect
    // for every user.
    if (wheel.isReversed)
    {
        dx = -dx;
        dy = -dy;
    }
    // X11 has no horizontal wheel in JUCE 7: Shift turns the vertical wheel into a pan.
    if (e.mods.isShiftDown() && dx == 0.0)
        std::swap (dx, dy);
    // The plot is taken as the width less 24. Under 4 pixels of it, a position would mean little,
    // so the zoom is centred at 0.5.
    const double anchor = plotWidthForAnchor() < 4.0f ? 0.5 : scopeZoomAnchor (e.position.x, (float) getWidth());
    applyWheel (dx, dy, anchor);
}

void ScopeReadoutOverlay::magnify (float x, float scale)
{
    // Written as a negated comparison so that a NaN scale is rejected along with zero and negative
    // ones.
    if (! (scale > 0.0f) || ! onZoom || plotWidthForAnchor() < 4.0f)
        return;
    onZoom (scale, scopeZoomAnchor (x, (float) getWidth()));
    repaint();
}

void ScopeReadoutOverlay::mouseMagnify (const juce::MouseEvent& e, float scale)
{
    magnify (e.position.x, scale);
}

void ScopeReadoutOverlay::nativeMoved (float x, float y, bool inside)
{
    if (inside)
        setHover ({ x, y });
    else
        clearHover();
}

void ScopeReadoutOverlay::nativeWheel (float x, float y, float dx, float dy)
{
    // The wheel position also becomes the hover point, so the readout follows even if no move came
    // first. The deltas go on unchanged, because AggregatorScopeMouseView has already handled
    // reversal and Shift; doing it again here would undo that.
    setHover ({ x, y });
    const double anchor = plotWidthForAnchor() > 4.0f ? scopeZoomAnchor (x, (float) getWidth()) : 0.5;
    applyWheel (dx, dy, anchor);
}

void ScopeReadoutOverlay::nativeMagnify (float x, float y, float scale)
{
    setHover ({ x, y });
    magnify (x, scale);
}

juce::MouseCursor ScopeReadoutOverlay::currentCursor() const
{
    return showAlignDecor ? juce::MouseCursor (juce::MouseCursor::CrosshairCursor) : juce::MouseCursor();
}

void ScopeReadoutOverlay::paint (juce::Graphics& g)
{
    if (! getTimebase || ! (hovering || showAlignDecor))
        return;
    const auto tb = getTimebase();
    float left, top, right, bottom;
    ScopeHoverReadout::plotRect (tb, (float) getWidth(), (float) getHeight(), left, top, right, bottom);
    if (right - left < 4.0f || bottom - top < 4.0f)
        return;

    // showAlignDecor is a plain field with no setter to react to a change, so the cursor is
    // brought up to date while painting.
    setMouseCursor (currentCursor());

    // The alignment marks are drawn first so that the hover lines and the readout box stay on top
    // of them.
    if (showAlignDecor && getAlignDecor)
        paintAlignDecor (g, tb, left, top, right, bottom);

    if (! showTimingReadout || ! hovering)
        return;
    const auto r = ScopeHoverReadout::build (tb, hoverPoint.x, hoverPoint.y, (float) getWidth(), (float) getHeight());
    if (! r.visible)
        return;

    if (bottom > top)
    {
        // The cast picks the byte overload of withAlpha; the other one takes a float opacity from
        // 0 to 1.
        g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 0x73));
        g.fillRect ((float) r.cursorX, top, 1.0f, bottom - top);
    }
    if (r.horizontalLine && right > left)
    {
        g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 0x38));
        g.fillRect (left, (float) r.cursorY, right - left, 1.0f);
    }

    const juce::Rectangle<float> box (r.boxX, r.boxY, r.boxW, r.boxH);
    g.setColour (juce::Colour (Look::withAlpha (Look::kBackground, 0xd1)));
    g.fillRoundedRectangle (box, 4.0f);
    g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 0x24));
    g.drawRoundedRectangle (box, 4.0f, 1.0f);
    g.setFont (juce::Font (11.0f));
    for (size_t i = 0; i < r.lines.size(); ++i)
    {
        g.setColour (i == 0 ? juce::Colour (Look::kGreen) : juce::Colours::white.withAlpha ((juce::uint8) 0xe0));
        // Rows are 15 pixels apart, starting 6 below the top of the box, so the third line (i = 2)
        // sits at boxY + 36. The strings are UTF-8 and must be converted as such.
        g.drawText (juce::String::fromUTF8 (r.lines[i].c_str()),
                    juce::Rectangle<float> (r.boxX + 8.0f, r.boxY + 6.0f + 15.0f * (float) i, 168.0f, 15.0f),
                    juce::Justification::centredLeft, false);
    }
}

// Calls getAlignDecor without testing it, so the caller must have checked that it is set.
void ScopeReadoutOverlay::paintAlignDecor (juce::Graphics& g, const ScopeTimebaseView& tb, float left, float top,
                                           float right, float bottom)
{
    const float pw = right - left;
    // With the plot from 10 to 210 and the pointer at x 60, the fraction is 0.25. Positions
    // outside the plot are held at its edges, and without a hover it is 0.
    const float frac = hovering && pw > 0.0f ? juce::jlimit (0.0f, 1.0f, (hoverPoint.x - left) / pw) : 0.0f;
    const auto decor = getAlignDecor (frac);
    if (! decor.valid)
        return;

    const auto labelFont = juce::Font (9.0f, juce::Font::bold);
    // paintAlignScopeDecor gets no Graphics and so draws nothing itself: it returns a list of
    // shapes. The lambda lets it measure label widths in the font chosen here.
    const auto items = paintAlignScopeDecor (decor, { left, top, right, bottom }, tb.mode, tb.laneCount,
                                             [&labelFont] (const juce::String& t) { return labelFont.getStringWidthFloat (t); });
    using K = AlignDecorItem::Kind;
    // List order is paint order: later items cover earlier ones.
    for (const auto& it : items)
    {
        g.setColour (juce::Colour (it.colour));
        switch (it.kind)
        {
            case K::Line:
                g.drawLine (it.x, it.y, it.x2, it.y2, it.thickness);
                break;
            case K::FillEllipse:
                g.fillEllipse (it.x, it.y, it.w, it.h);
                break;
            case K::FillRoundedRect:
                g.fillRoundedRectangle (it.x, it.y, it.w, it.h, it.corner);
                break;
            case K::StrokeRoundedRect:
                g.drawRoundedRectangle (it.x, it.y, it.w, it.h, it.corner, it.thickness);
                break;
            case K::Text:
                g.setFont (juce::Font (it.fontHeight, it.bold ? juce::Font::bold : juce::Font::plain));
                g.drawText (it.text, juce::Rectangle<float> (it.x, it.y, it.w, it.h),
                            it.justify == AlignDecorItem::Justify::Centred ? juce::Justification::centred
                                                                           : juce::Justification::centredLeft,
                            false);
                break;
        }
    }
}

//==============================================================================
AggregatorScopeMouseView::AggregatorScopeMouseView()
{
    setOpaque (false);
    setInterceptsMouseClicks (true, false);
    setWantsKeyboardFocus (false);
    setMouseClickGrabsKeyboardFocus (false);
}

bool AggregatorScopeMouseView::hitTest (int x, int y)
{
    // Returning false makes JUCE offer the point to the components behind. An empty rectangle
    // contains no point, so by default this view takes everything within its bounds.
    return ! gateExclusion.contains ((float) x, (float) y);
}

void AggregatorScopeMouseView::mouseDown (const juce::MouseEvent& e)
{
    if (onDown)
        onDown (e.position.x, e.position.y);
}

void AggregatorScopeMouseView::mouseDrag (const juce::MouseEvent& e)
{
    if (onDrag)
        onDrag (e.position.x, e.position.y);
}

void AggregatorScopeMouseView::mouseUp (const juce::MouseEvent& e)
{
    if (onUp)
        onUp (e.position.x, e.position.y);
}

void AggregatorScopeMouseView::mouseMove (const juce::MouseEvent& e)
{
    if (onMoved)
        onMoved (e.position.x, e.position.y, true);
}

void AggregatorScopeMouseView::mouseEnter (const juce::MouseEvent& e)
{
    // Entering counts as a move, so the hover starts at once and not at the next movement.
    mouseMove (e);
}

void AggregatorScopeMouseView::mouseExit (const juce::MouseEvent&)
{
    if (onMoved)
        onMoved (0.0f, 0.0f, false);
}

void AggregatorScopeMouseView::mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel)
{
    if (! onWheel)
        return;
    float dx = wheel.deltaX, dy = wheel.deltaY;
    if (wheel.isReversed)
    {
        dx = -dx;
        dy = -dy;
    }
    // X11 has no horizontal wheel in JUCE 7: Shift turns the vertical wheel into a pan.
    if (e.mods.isShiftDown() && dx == 0.0f)
        std::swap (dx, dy);
    // Sends the deltas with reversal undone and Shift applied, which is the form nativeWheel
    // expects.
    onWheel (e.position.x, e.position.y, dx, dy);
}

void AggregatorScopeMouseView::mouseMagnify (const juce::MouseEvent& e, float scale)
{
    if (onMagnify)
        onMagnify (e.position.x, e.position.y, scale);
}
} // namespace lumenoid
