#pragma once

#include "layers/spectrum/logic/SpectrumHoverPick.h"
#include "layers/spectrum/logic/SpectrumHoverSnapshot.h"
#include "layers/spectrum/logic/SpectrumHoverStrip.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace lumenoid
{
//==============================================================================
/** The Spectrum's hover readout, over the plot area right of the panel: the 36-pixel strip along
    its top and, while the pointer is over the plot, the strongest visible peak near the pointer's
    column: frequency, level, note, cents (coloured by how close to the note) and track name,
    with a dotted marker line and a dot in the track's colour at the peak.

    The strip leaves the frame's caption and "❄ frozen" badge unpainted, and its texts clear of
    them (SpectrumHoverStripLayout); the owner tells it when the frozen state changes.

    Transparent; takes clicks itself, never the keyboard focus. A 33 ms timer repaints it while
    the pointer is over it. [message thread] */
class SpectrumHoverOverlay : public juce::Component,
                             private juce::Timer
{
public:
    static constexpr int kRepaintMs = 33;

    SpectrumHoverOverlay();
    ~SpectrumHoverOverlay() override;

    /** Copies the frame's current hover snapshot; empty until the controller sets it. */
    std::function<SpectrumHoverSnapshot()> snapshotSource;

    /** Whether the frame shows its frozen badge: the strip leaves the badge's box free. */
    void setFrozen (bool shouldShowBadge);
    bool isFrozen() const noexcept { return frozen; }

    juce::Point<float> getMousePosition() const noexcept { return mousePosition; }
    bool isHovering() const noexcept { return hovering; }
    /** The repaint timer runs only while the pointer is over the readout. */
    bool isRepainting() const noexcept { return isTimerRunning(); }

    /** The pick of the last paint (invalid when the hint was shown). */
    const SpectrumHoverPick& getLastPick() const noexcept { return lastPick; }

    void mouseMove (const juce::MouseEvent&) override;
    void mouseEnter (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;

private:
    void timerCallback() override;
    void hoverAt (juce::Point<float>);
    void paintReadoutStrip (juce::Graphics&, const SpectrumHoverPick&, bool inPlot);
    void paintMarker (juce::Graphics&, const SpectrumHoverGeometry&, const SpectrumHoverPick&);

    juce::Point<float> mousePosition { -1.0f, -1.0f };
    bool hovering = false;
    bool frozen = false;
    SpectrumHoverPick lastPick;
    std::unique_ptr<SpectrumHoverSnapshot> snapshot; // reused by every paint (16 traces, 17 KB)

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SpectrumHoverOverlay)
};
} // namespace lumenoid
