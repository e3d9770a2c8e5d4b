#include "plugin/state/AggregatorStateHandover.h"

#include "layers/aggregator/view/LayerAggregator.h"

#include <juce_events/juce_events.h>

namespace lumenoid
{
AggregatorStateHandover& AggregatorStateHandover::get()
{
    static AggregatorStateHandover handover;
    return handover;
}

bool AggregatorStateHandover::isOnMessageThread()
{
    // Without any message manager there is no message thread to defer to: the caller is the
    // only one who can touch the records (a command-line tool, a fuzzer).
    // A thread that holds the MessageManagerLock may touch them as well.
    const auto* mm = juce::MessageManager::getInstanceWithoutCreating();
    return mm == nullptr || mm->currentThreadHasLockedMessageManager();
}

void AggregatorStateHandover::applyPendingLocked()
{
    // Held under `lock`: a save on another thread meanwhile waits and then reads the applied
    // values instead of seeing neither the pending nor the applied ones.
    if (pendingPrefs.has_value())
        LayerAggregator::setMeasurementPrefs (*pendingPrefs);
    if (pendingWindow.has_value())
        LayerAggregator::setWindowState (*pendingWindow);
    pendingPrefs.reset();
    pendingWindow.reset();
}

void AggregatorStateHandover::applyPending()
{
    const juce::ScopedLock sl (lock);
    applyPendingLocked();
}

bool AggregatorStateHandover::hasPending() const
{
    const juce::ScopedLock sl (lock);
    return pendingPrefs.has_value() || pendingWindow.has_value();
}

void AggregatorStateHandover::restore (const std::optional<AggregatorMeasurementPrefs>& prefs,
                                       const std::optional<AggregatorWindowState>& window)
{
    if (! prefs.has_value() && ! window.has_value())
        return;

    const juce::ScopedLock sl (lock);
    if (isOnMessageThread())
    {
        applyPendingLocked(); // an older restore from another thread must not win later
        if (prefs.has_value())
            LayerAggregator::setMeasurementPrefs (*prefs);
        if (window.has_value())
            LayerAggregator::setWindowState (*window);
        return;
    }

    if (prefs.has_value())
        pendingPrefs = prefs;
    if (window.has_value())
        pendingWindow = window;

    // When the message cannot be posted (JUCE shutting down) the values stay pending and
    // every later save still returns them.
    juce::MessageManager::callAsync ([] { get().applyPending(); });
}

AggregatorStateHandover::Values AggregatorStateHandover::valuesToSave()
{
    const juce::ScopedLock sl (lock);
    if (isOnMessageThread())
    {
        applyPendingLocked();
        return { LayerAggregator::measurementPrefs(), LayerAggregator::windowState() };
    }
    return { pendingPrefs.value_or (LayerAggregator::publishedMeasurementPrefs()),
             pendingWindow.value_or (LayerAggregator::publishedWindowState()) };
}
} // namespace lumenoid
