#pragma once

#include "layers/gate/logic/GateChromeState.h"
#include "layers/gate/logic/GatePresetManifest.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

namespace lumenoid
{
/** What the chrome asks of The Gate's window; the window controller implements it.
    Every call comes on the message thread and does nothing while The Gate is closed. */
class GateChromeTarget
{
public:
    virtual ~GateChromeTarget() = default;

    /** Applies the preset at this list position (ignored outside the list). */
    virtual void setActivePreset (int index) = 0;
    /** Enters or leaves full screen. */
    virtual void toggleFullscreen() = 0;
    /** Closes The Gate: in full screen it leaves full screen first, then closes. */
    virtual void requestClose() = 0;
    /** The intensity the visual eases toward, 0 to 1. */
    virtual void setIntensity (float value) = 0;
    virtual float getIntensity() const = 0;
    virtual bool isOpen() const = 0;
    virtual bool isFullscreen() const = 0;
};

//==============================================================================
/** The Gate's user interface over the visual: the control bar along the bottom (preset arrows,
    accent dot, name, author and position, BROWSE, intensity slider, full screen, CLOSE) and the
    preset picker over the window. Takes The Gate's keys and mouse, hides the bar after 3 s without
    input, and passes choices to the window through GateChromeTarget. Transparent, not opaque,
    wants the keyboard focus; the top 32 rows (the window's drag strip) are not part of it.
    Texts use JUCE's default typeface. [message thread] */
class GateChromeComponent : public juce::Component, private juce::Timer
{
public:
    /** The timer period in milliseconds; each tick counts as 1/60 s. */
    static constexpr int kTickMs = 16;

    /** Both must outlive the chrome. The slider starts at the window's intensity. */
    GateChromeComponent (GateChromeTarget& target, const std::vector<GatePresetManifest>& presets);
    ~GateChromeComponent() override;

    /** Marks this preset as active, repainting when it changes. */
    void setActiveIndex (int index);

    /** The state the chrome draws (for tests and probes). */
    const GateChromeState& getState() const noexcept { return state; }
    GateChromeState& getStateForTest() noexcept { return state; }

    void mouseMove (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    bool hitTest (int x, int y) override;
    void paint (juce::Graphics&) override;
    bool keyPressed (const juce::KeyPress&) override;
    void resized() override {}

    /** Draws the control bar (positions in the chrome's coordinates). */
    void paintControlBar (juce::Graphics&, juce::Rectangle<int> barBounds);
    /** Draws the preset picker over the chrome's bounds. */
    void paintPicker (juce::Graphics&, juce::Rectangle<int> bounds);

    /** The key the chrome sees for a JUCE key press. */
    static GateChromeKey keyOf (const juce::KeyPress&) noexcept;
    static GateChromeModifiers modifiersOf (const juce::ModifierKeys&) noexcept;

private:
    void timerCallback() override;
    void perform (const GateChromeCommand&);
    GateChromeLayout layout() const noexcept { return GateChromeLayout::forSize (getWidth(), getHeight()); }
    int numPresets() const noexcept { return (int) presets.size(); }
    void paintPickerChipsRow (juce::Graphics&, float p);

    GateChromeTarget& target;
    const std::vector<GatePresetManifest>& presets;
    GateChromeState state;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GateChromeComponent)
};
} // namespace lumenoid
