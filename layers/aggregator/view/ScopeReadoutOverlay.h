#pragma once

#include "layers/aggregator/logic/AlignScopeDecor.h"
#include "layers/aggregator/logic/ScopeReadout.h"
#include "layers/aggregator/logic/ScopeTimebaseView.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace lumenoid
{
/** Over the scope area, in front of the header: in TIMING the hover cursor and readout box for
    the point under the pointer; wheel and pinch become zoom and pan of the scope window, a double
    click resets it. Pointer input arrives on two paths that set the same state: its own JUCE
    handlers, and the scope mouse view through the controller's native bodies. [message thread] */
class ScopeReadoutOverlay : public juce::Component,
                            private juce::Timer
{
public:
    ScopeReadoutOverlay();
    ~ScopeReadoutOverlay() override;

    // Installed by the window controller's open.
    std::function<ScopeTimebaseView()> getTimebase;
    std::function<void (float factor, double anchor)> onZoom;
    std::function<void (double delta)> onPan;
    std::function<void()> onResetView;
    /** The ALIGN decoration for a hover fraction (0..1 across the plot). */
    std::function<AlignScopeDecor (float hoverFraction)> getAlignDecor;

    bool showTimingReadout = true;
    bool showAlignDecor = false;

    /** b true: hover at p; false: clear the hover. */
    void setHoverPoint (juce::Point<float> p, bool b);

    /** The native path: a move inside (hover) or out (clear), a wheel and a pinch. */
    void nativeMoved (float x, float y, bool inside);
    void nativeWheel (float x, float y, float dx, float dy);
    void nativeMagnify (float x, float y, float scale);

    bool isHovering() const noexcept { return hovering; }
    juce::Point<float> getHoverPoint() const noexcept { return hoverPoint; }

    /** The cursor the overlay shows now: crosshair in ALIGN, else the default. */
    juce::MouseCursor currentCursor() const;

    void mouseMove (const juce::MouseEvent&) override;
    void mouseEnter (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseDoubleClick (const juce::MouseEvent&) override;
    void mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&) override;
    void mouseMagnify (const juce::MouseEvent&, float scale) override;
    void paint (juce::Graphics&) override;

private:
    void timerCallback() override;
    void paintAlignDecor (juce::Graphics&, const ScopeTimebaseView&, float left, float top, float right, float bottom);
    void setHover (juce::Point<float>);
    void clearHover();
    void applyWheel (double dx, double dy, double anchor);
    void magnify (float x, float scale);
    float plotWidthForAnchor() const noexcept { return (float) getWidth() - 24.0f; }

    juce::Point<float> hoverPoint { -1.0f, -1.0f };
    bool hovering = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ScopeReadoutOverlay)
};

//==============================================================================
/** The transparent pointer surface over the scope area, in front of the overlays once laid
    out: every event becomes one of six calls that the owner posts to the message thread with the
    controller's alive token. Inside `gateExclusion` it lets the pointer through. */
class AggregatorScopeMouseView : public juce::Component
{
public:
    AggregatorScopeMouseView();
    ~AggregatorScopeMouseView() override = default;

    std::function<void (float x, float y)> onDown, onDrag, onUp;
    std::function<void (float x, float y, bool inside)> onMoved;
    std::function<void (float x, float y, float dx, float dy)> onWheel;
    std::function<void (float x, float y, float scale)> onMagnify;

    /** Where events pass through to what lies below (always empty from the layout). */
    juce::Rectangle<float> gateExclusion;

    bool hitTest (int x, int y) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void mouseMove (const juce::MouseEvent&) override;
    void mouseEnter (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&) override;
    void mouseMagnify (const juce::MouseEvent&, float scale) override;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AggregatorScopeMouseView)
};
} // namespace lumenoid
