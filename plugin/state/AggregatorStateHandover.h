#pragma once

#include "layers/aggregator/logic/MeasurementScenarioTypes.h"

#include <juce_core/juce_core.h>

#include <optional>

namespace lumenoid
{
/** Hands the process-wide Aggregator records (measurement preferences and window rectangle)
    between the saved state, which runs on whatever thread the host saves or restores on, and
    LayerAggregator, whose records belong to the message thread.

    - On the message thread (or when no message manager exists at all) a restore is applied at
      once and a save reads LayerAggregator directly, after applying any restore still waiting.
    - Off the message thread a restore is kept as the pending record under a lock and applied
      later by a message posted with callAsync; a save made before it runs returns the pending
      values, so a save right after a restore gives back what was restored. A later restore
      replaces the pending values element by element, so the last restored still wins.
    - Off the message thread a save with nothing pending returns LayerAggregator's published
      copies (the values last stored on the message thread). It never waits for the message
      thread, which may itself be waiting for the host. */
class AggregatorStateHandover
{
public:
    /** The values a save writes. */
    struct Values
    {
        AggregatorMeasurementPrefs measurementPrefs;
        AggregatorWindowState aggregatorWindow;
    };

    /** The single handover, constructed on first use. [any thread] */
    static AggregatorStateHandover& get();

    /** Sets whichever of the two records is given. [any thread] */
    void restore (const std::optional<AggregatorMeasurementPrefs>& prefs, const std::optional<AggregatorWindowState>& window);

    /** The records to save now (see the class comment). [any thread] */
    Values valuesToSave();

    /** Applies a restore that arrived off the message thread and is still waiting. [message thread] */
    void applyPending();

    /** True while a restore made off the message thread waits to be applied. [any thread] */
    bool hasPending() const;

private:
    AggregatorStateHandover() = default;

    static bool isOnMessageThread();
    void applyPendingLocked();

    juce::CriticalSection lock; // guards the two pending records; held while they are applied
    std::optional<AggregatorMeasurementPrefs> pendingPrefs;
    std::optional<AggregatorWindowState> pendingWindow;

    JUCE_DECLARE_NON_COPYABLE (AggregatorStateHandover)
};
} // namespace lumenoid
