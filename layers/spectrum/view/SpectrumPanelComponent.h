#pragma once

#include "layers/spectrum/logic/SpectrumPanelLayout.h"
#include "layers/spectrum/logic/SpectrumPanelRows.h"
#include "layers/spectrum/logic/SpectrumSettings.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <functional>
#include <memory>
#include <vector>

namespace lumenoid
{
class LumenoidInstanceHub;

//==============================================================================
/** The Spectrum window's side panel: "Live" / "RMS" / "Peak", "❄ peak hold", "sub zone 20—60",
    "FREEZE", one row per active hub slot (a click shows or hides the track in every layer) and,
    with the sub zone on, the meter of the loudest level between 20 and 60 Hz. Alt+F (Option+F)
    toggles FREEZE: the panel wants the keyboard focus, and it also hears the keys of its window
    while another component of it has the focus (the window itself, as a new window's focus
    goes; the hover readout never takes it).

    It tells the window controller through three callbacks, and the controller's frame thread
    publishes the meter value and the freeze slots' state into its atomics; everything else is
    message-thread state. A 33 ms timer follows the hub and repaints. [message thread] */
class SpectrumPanelComponent : public juce::Component,
                               private juce::Timer,
                               private juce::KeyListener
{
public:
    using FreezeSlot = SpectrumFreezeSlot;
    class TrackRow;

    static constexpr int kTickMs = 33;

    /** A panel over `hub` (the process-wide one in the plug-in). */
    explicit SpectrumPanelComponent (LumenoidInstanceHub& hub);
    ~SpectrumPanelComponent() override;

    // Filled by the window controller; empty ones are skipped.
    std::function<void (const SpectrumV11Settings&)> onSettingsChanged; ///< every button click
    std::function<void()> onTracksChanged;                              ///< a row was clicked
    std::function<void (FreezeSlot)> onFreezeSlotChanged;               ///< never called: one slot only
    std::function<void()> onTick;                                       ///< each tick, before the rows

    // Written by the frame thread, read by paint(); the two of each pair need not change together.
    std::atomic<float> subZoneDb { -90.0f };                               ///< the loudest level in 20..60 Hz, dB
    std::atomic<bool> subZoneValid { false };                              ///< the frame had a live track
    std::atomic<std::int32_t> freezeSlot { (std::int32_t) FreezeSlot::A }; ///< the slot a capture fills
    std::atomic<bool> hasFrozenA { false }, hasFrozenB { false };          ///< after each capture

    /** The settings as the buttons show them. */
    const SpectrumV11Settings& getSettings() const noexcept { return state.settings; }
    /** FREEZE as its click handler last saw it. */
    bool isFrozen() const noexcept { return state.frozen; }

    /** Sets the buttons as a user's clicks would (each click reports as a click does): the mode
        button of `settings`, then the toggles that differ. */
    void applySettings (const SpectrumV11Settings& settings, bool frozen);

    /** One timer tick: follow the hub's slots in the rows, then repaint. */
    void tick();

    const std::vector<std::unique_ptr<TrackRow>>& getRows() const noexcept { return rows; }

    void paint (juce::Graphics&) override;
    void resized() override;
    bool keyPressed (const juce::KeyPress&) override;
    void parentHierarchyChanged() override;

    // Children, for the controller and tests.
    juce::Viewport viewport;
    juce::Component rowList;
    juce::TextButton liveButton { "Live" }, rmsButton { "RMS" }, peakButton { "Peak" };
    juce::TextButton peakHoldButton, subZoneButton, freezeButton { "FREEZE" };

private:
    struct SidebarButtonLaf : public juce::LookAndFeel_V4
    {
        juce::Font getTextButtonFont (juce::TextButton&, int) override;
        void drawButtonText (juce::Graphics&, juce::TextButton&, bool, bool) override;
    };

    void timerCallback() override { tick(); }
    bool keyPressed (const juce::KeyPress&, juce::Component*) override;
    void click (SpectrumPanelButtons::Button, juce::TextButton&);
    void showModeButtons();
    void rowClicked (const TrackRow&);
    void rebuildRows();
    void layoutRows();

    LumenoidInstanceHub& hub;
    SidebarButtonLaf buttonLaf;
    SpectrumPanelButtons state;
    SpectrumPanelRows model;
    std::vector<std::unique_ptr<TrackRow>> rows;
    juce::Component::SafePointer<juce::Component> keyWindow; // the top-level component we listen to

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SpectrumPanelComponent)
};

//==============================================================================
/** One track in the panel's list: its colour, its name and "◉", dimmed while the track is
    hidden. Any mouse-up on it is a click. */
class SpectrumPanelComponent::TrackRow : public juce::Component
{
public:
    explicit TrackRow (const SpectrumPanelRows::Row&);
    ~TrackRow() override = default;

    /** Called on every mouse-up. */
    std::function<void()> onClicked;

    /** Shows a row's data as last read from the hub; repaints when it changed. */
    void show (const SpectrumPanelRows::Row&);

    int getHubSlot() const noexcept { return hubSlot; }
    const juce::String& getName() const noexcept { return name; }
    juce::Colour getColour() const noexcept { return colour; }
    bool isShown() const noexcept { return shown; }

    /** Where the "◉" is drawn, for probes. */
    juce::Rectangle<int> getEyeArea() const noexcept { return { getWidth() - 28, 0, 22, getHeight() }; }

    void paint (juce::Graphics&) override;
    void mouseUp (const juce::MouseEvent&) override;

private:
    int hubSlot = -1;
    juce::String name;
    juce::Colour colour;
    bool shown = true;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TrackRow)
};
} // namespace lumenoid
