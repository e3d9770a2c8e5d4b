#pragma once

#include "layers/common/view/LumenoidGateButton.h"
#include "layers/aggregator/logic/AggregatorDisplaySettings.h"
#include "layers/aggregator/logic/SidebarLayout.h"
#include "layers/common/view/ColourPickerBox.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <vector>

namespace lumenoid
{
class LumenoidInstanceHub;

//==============================================================================
/** The Aggregator's sidebar: title, OVERLAY / LANES, SUM, FREEZE and bars, the TRACKS strip, one
    row per active hub slot and the button that opens The Gate. It is the only writer of the
    display settings; it asks and tells the window controller through its callbacks. A 33 ms
    timer keeps the rows in step with the hub. [message thread] */
class LayerPanelComponent : public juce::Component,
                            private juce::Timer
{
public:
    class LayerRow;
    class ViewModeSegment;

    /** A sidebar that writes `settings` and shows the slots of `hub`. */
    LayerPanelComponent (AggregatorDisplaySettings& settings, LumenoidInstanceHub& hub);
    ~LayerPanelComponent() override;

    // Set by the window controller right after construction; empty ones count as absent.
    std::function<bool()> isPickMode;
    std::function<int (int)> pickIndexOf;
    std::function<void (int)> onRowPicked;
    std::function<void()> onTick;
    /** The Gate button's click; while empty the click toggles The Gate with the sidebar as host. */
    std::function<void()> onGate;

    /** The display settings as the controls show them. */
    LayerDisplayMode getMode() const noexcept { return (LayerDisplayMode) settings.mode.load(); }
    bool isSumOn() const noexcept { return settings.sum.load(); }
    bool isFrozen() const noexcept { return settings.freeze.load(); }
    int getBars() const noexcept { return settings.bars.load(); }

    /** Sets the controls as a user would: the segment's half, SUM, FREEZE and bar presses until
        `bars` shows (1, 2, 4 or 8; other values are left). The handlers run as for clicks. */
    void applyDisplay (LayerDisplayMode mode, bool sum, bool freeze, int bars);

    /** One tick of the timer: rebuild and refresh the rows, pick state, repaint. */
    void tick();

    void paint (juce::Graphics&) override;
    void resized() override;

    // Children, for tests and for the end-to-end probes.
    std::vector<std::unique_ptr<LayerRow>> rows;
    juce::Viewport viewport;
    juce::Component rowList;
    std::unique_ptr<ViewModeSegment> modeSegment;
    juce::ToggleButton sumToggle { "SUM trace" };
    juce::TextButton freezeButton { "FREEZE" };
    juce::TextButton barsButton { "1 BAR" };
    LumenoidGateButton gateButton { true };

private:
    struct SidebarButtonLaf : public juce::LookAndFeel_V4
    {
        juce::Font getTextButtonFont (juce::TextButton&, int) override;
    };

    void timerCallback() override { tick(); }
    void setModeFromSegment (LayerDisplayMode);
    void cycleBars();
    void rebuildRows();
    void layoutRows();

    AggregatorDisplaySettings& settings;
    LumenoidInstanceHub& hub;
    SidebarButtonLaf buttonLaf;
    juce::Rectangle<int> pickStripArea;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LayerPanelComponent)
};

//==============================================================================
/** The OVERLAY / LANES switch: a press on the right half chooses LANES, on the left OVERLAY;
    `onChange` hears every press. */
class LayerPanelComponent::ViewModeSegment : public juce::Component
{
public:
    ViewModeSegment() = default;
    ~ViewModeSegment() override = default;

    std::function<void (LayerDisplayMode)> onChange;
    int mode = 0;

    void mouseDown (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;
};

//==============================================================================
/** One track of the sidebar: colour dot, name, meter, gain, polarity and visibility; in pick
    mode a badge A, B or + replaces eye, gain and meter. It writes the slot's flags and gain
    directly and its name and colour under the hub mutex, and reads them all back each tick. */
class LayerPanelComponent::LayerRow : public juce::Component
{
public:
    LayerRow (LumenoidInstanceHub& hub, int slot);
    ~LayerRow() override;

    std::function<void (int)> onPick;

    /** Reads colour, name, flags, gain and the peak from the hub; nothing for an inactive slot. */
    void refreshFromHub();

    /** Stores the pick state, shows the eye outside pick mode, lays out and repaints. */
    void setPickState (bool pickMode, int pickIndex);

    /** Commits a name as the name editor closes with it (trimmed, 32 characters at most). */
    void commitName (const juce::String& text);

    /** Stores a colour from the selector into the slot, marked overridden. */
    void storeColour (juce::Colour colour);

    int getSlot() const noexcept { return slot; }
    bool isInPickMode() const noexcept { return pickMode; }
    int getPickIndex() const noexcept { return pickIndex; }
    float getGain() const noexcept { return gain; }
    const RowMeterBallistics& getMeter() const noexcept { return meter; }
    juce::Colour getColour() const noexcept { return colour; }
    const SidebarRowLayout& getLayout() const noexcept { return layout; }
    juce::ColourSelector* getOpenSelector() const noexcept { return picker.getSelector(); }

    void mouseDown (const juce::MouseEvent&) override;
    void mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&) override;
    void paint (juce::Graphics&) override;
    void resized() override;

    /** The name; opens its editor on a double click only. */
    class NameLabel : public juce::Label
    {
    public:
        std::function<void (const juce::String&)> onEditorClosing;

    protected:
        void editorAboutToBeHidden (juce::TextEditor*) override;
    };

    NameLabel nameLabel;
    juce::TextButton polarityButton;
    juce::TextButton eyeButton { "eye" };

private:
    LumenoidInstanceHub& hub;
    const int slot;
    juce::Colour colour { 0xff008000 };
    bool pickMode = false;
    int pickIndex = -1;
    float gain = 1.0f;
    RowMeterBallistics meter;
    SidebarRowLayout layout;
    ColourPickerBox picker { [this] (juce::Colour c) { storeColour (c); } };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LayerRow)
};
} // namespace lumenoid
