#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

/** The plate that opens The Gate from another window: a ring-and-dot icon, "OPEN THE GATE" and
    the key hint "⌥G", brighter while hovered. It knows nothing of The Gate; its owner sets
    `onClick`. A click is a press and a release inside the button; leaving it while pressed
    cancels the click, also when the pointer comes back before the release (JUCE reports the
    pointer leaving a held button as drags, not as mouseExit). [message thread] */
class LumenoidGateButton : public juce::Component
{
public:
    /** `wide` selects the sidebar's full look (the only one drawn). */
    explicit LumenoidGateButton (bool wide = true);
    ~LumenoidGateButton() override = default;

    std::function<void()> onClick;

    void mouseEnter (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;

    bool isWide() const noexcept { return wide; }
    bool isHovered() const noexcept { return hovered; }
    bool isPressed() const noexcept { return pressed; }

private:
    const bool wide;
    bool hovered = false;
    bool pressed = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LumenoidGateButton)
};
