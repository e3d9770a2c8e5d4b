#pragma once

#include "layers/aggregator/MeasurementScenarioTypes.h"

namespace lumenoid
{
/** The Aggregator window: its platform window, frame thread, renderer and overlays.
    (Placeholder until the window is built: it has no window and never opens.) */
class AggregatorWindowController
{
public:
    AggregatorWindowController() = default;
    ~AggregatorWindowController() = default;

    /** Builds the window once in the life of the controller. */
    void open() {}

    bool isOpen() const { return false; }
    bool hasWindow() const { return false; }
    bool isWindowVisible() const { return false; }
    void setVisible (bool) {}
    void bringToFront() {}

    /** The window's current frame, rounded; -1, -1, 1100, 720 without a window. */
    AggregatorWindowState currentWindowFrame() const { return {}; }

    /** Applies a changed preference record to the open window. */
    void applyMeasurementPrefs (const AggregatorMeasurementPrefs&) {}
};
} // namespace lumenoid
