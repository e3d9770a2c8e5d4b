#pragma once

#include "layers/aggregator/logic/MeasurementScenarioTypes.h"
#include "layers/aggregator/logic/MeasurementStripLayout.h"
#include "layers/aggregator/logic/ScenarioReadoutEngine.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace lumenoid
{
/** The band along the top of the Aggregator's scope column: the four scenario tabs, the header
    hint, the scenario's own controls (the ALIGN snap toggle, the PHASE polarity buttons, the DAW
    chips) and, below the 44-pixel header, the readout body the controller's model describes.
    Draws everything itself; a release alone acts (there is no press handling). It edits nothing
    itself: every choice goes out through a callback, and the controller answers with setPrefs
    and setModel. [message thread] */
class MeasurementReadoutStrip : public juce::Component,
                                private juce::Timer
{
public:
    MeasurementReadoutStrip();
    ~MeasurementReadoutStrip() override;

    // Set once by the controller; each is called only when set.
    std::function<void (const AggregatorMeasurementPrefs&)> onPrefsChanged; ///< scenario or DAW chosen
    std::function<void (int slot, bool inverted)> onFlipLane;               ///< a polarity button
    std::function<void()> onRefreshRequest;                                 ///< asks for a fresh model
    std::function<void()> onClearMarks;                                     ///< "clear marks"
    std::function<void (bool on)> onSnapChanged;                            ///< the snap toggle's new state
    std::function<void (int slot)> onMarkSlot;                              ///< a lane chip: the slot marked next
    std::function<void()> onHeightChanged;                                  ///< preferredHeight changed in setModel

    /** Copies the preferences, rebuilds the fixed TIMING and TUNE model, runs the 100 ms refresh
        timer in ALIGN and PHASE (restarting its interval) and stops it otherwise; repaints. */
    void setPrefs (const AggregatorMeasurementPrefs& p);

    /** Takes a new model whole, repaints, and calls onHeightChanged when preferredHeight changed. */
    void setModel (const MeasurementReadoutModel& m);

    /** 164 with a value or meter body, 156 for a hint with lane chips, else 118; 34 more at a
        width where the header needs its second row. At the strip's current width. */
    int preferredHeight() const noexcept;

    /** preferredHeight at a given strip width (for laying out before the strip has its bounds). */
    int preferredHeightFor (int width) const noexcept;

    /** In TIMING and TUNE: the fixed hint model of the scenario. Other scenarios: nothing. Does
        not repaint. */
    void refreshStaticModel();

    /** Starts (ALIGN and PHASE) or stops the refresh timer for the current scenario; the
        controller calls it when it shows or hides the window. */
    void updateRefreshTimer (bool windowShown);

    const AggregatorMeasurementPrefs& getPrefs() const noexcept { return prefs; }
    const MeasurementReadoutModel& getModel() const noexcept { return model; }
    bool isShowingCopied() const noexcept { return copied; }
    bool isRefreshTimerRunning() const noexcept { return isTimerRunning(); }

    void mouseUp (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;
    void resized() override {}

    /** How long the copy button reads "copied" after a copy. */
    static constexpr int kCopiedMs = 1200;
    /** The refresh interval in ALIGN and PHASE. */
    static constexpr int kRefreshMs = 100;

private:
    /** The strip's buttons use the mono typeface at 10 points with a little extra spacing. */
    class StripLaf : public juce::LookAndFeel_V4
    {
    public:
        juce::Font getTextButtonFont (juce::TextButton&, int) override;
    };

    void timerCallback() override;
    void paintHeader (juce::Graphics&, const StripHeaderLayout& header);
    void paintInstruct (juce::Graphics&);
    void paintClearButton (juce::Graphics&, float fontHeight);
    void copyValueToClipboard();
    void restartTimerForScenario();
    /** Leaves the preferences, model and "copied" state for the read-only strip probe. */
    void publishToProbe() const;

    AggregatorMeasurementPrefs prefs;
    MeasurementReadoutModel model;
    bool copied = false;
    StripLaf laf;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MeasurementReadoutStrip)
};
} // namespace lumenoid
