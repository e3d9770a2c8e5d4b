#pragma once

#include "layers/aggregator/logic/MeasurementScenarioTypes.h"

#include <memory>

namespace lumenoid
{
class AggregatorWindowController;
class LumenoidInstanceHub;

/** The process-wide Aggregator: owns its one window controller and the measurement preferences
    and window rectangle that every instance saves. All of it lives on the message thread. */
class LayerAggregator
{
public:
    /** The singleton, built empty on first use. */
    static LayerAggregator& get();

    /** Hides a visible window; otherwise builds it on first use and shows it in front at once
        (its frame thread draws when ready). A window that cannot draw (no GL context) is closed,
        not hidden, and the next toggle tries a new one; without a display nothing opens. */
    void toggleVisibility();

    /** True when the window exists and is visible. */
    bool isVisible() const;

    /** True when the window is open but cannot draw (it says why in its body): not running. */
    bool hasFailed() const;

    /** Destroys the window controller, if any; the next toggle builds a new one. */
    void releaseWindow();

    /** A copy of the process-wide measurement preferences. */
    static AggregatorMeasurementPrefs measurementPrefs();

    /** Stores the preferences and applies them to an open window. */
    static void setMeasurementPrefs (const AggregatorMeasurementPrefs& prefs);

    /** The rectangle to save: the live window frame while open, else the stored rectangle. */
    static AggregatorWindowState windowState();

    /** Stores the rectangle the next window opens with. */
    static void setWindowState (const AggregatorWindowState& state);

    /** The compare-pair role of a hub slot in the stored preferences: 0 for A, 1 for B, -1 for
        neither (always -1 for a negative slot). The sidebar's pickIndexOf. */
    static int comparePickIndexOf (int slot);

    /** The sidebar's row pick: edits the stored compare pair by ComparePair::afterRowPicked and, when
        it changed, publishes it through setMeasurementPrefs and then clears the open window's
        alignment markers and drag (AggregatorWindowController::clearAlignMarkers). Returns true
        when it changed. */
    static bool pickCompareRow (int slot);

    /** The sidebar's tick: keeps the stored compare pair valid against the hub
        (ComparePair::afterTick) and, when it changed, publishes it as pickCompareRow does.
        Returns true when it changed. */
    static bool keepComparePairValid (const LumenoidInstanceHub& hub);

    /** Repairs the stored alignMarkSlot against the stored compare pair
        (ComparePair::repairedMarkSlot) and republishes the record. The open window calls it
        whenever it applies preferences, its opening included. */
    static void repairAlignMarkSlot();

    /** Copies of the preferences and the rectangle as the message thread last stored or read
        them, for the saved state when the host saves off the message thread. [any thread]
        Kept current by setMeasurementPrefs (after the open window has repaired the record),
        setWindowState and windowState (which also mirrors the live frame it reads). */
    static AggregatorMeasurementPrefs publishedMeasurementPrefs();
    static AggregatorWindowState publishedWindowState();

    /** Destroys the controller on the message thread while JUCE runs; anywhere else it stops the
        frame thread and leaves the controller (and its JUCE components) alone. */
    ~LayerAggregator();

    std::unique_ptr<AggregatorWindowController> controller;

private:
    LayerAggregator() = default;
};
} // namespace lumenoid
