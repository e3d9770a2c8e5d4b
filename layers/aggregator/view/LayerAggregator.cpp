#include "layers/aggregator/view/LayerAggregator.h"

#include "layers/aggregator/view/AggregatorWindowController.h"
#include "layers/aggregator/logic/ComparePair.h"

#include <juce_events/juce_events.h>

namespace lumenoid
{
namespace
{
AggregatorMeasurementPrefs gMeasurementPrefs;
AggregatorWindowState gAggregatorWindowState;

// Copies of the two records for threads other than the message thread (the saved state).
struct PublishedRecords
{
    juce::SpinLock lock;
    AggregatorMeasurementPrefs prefs;
    AggregatorWindowState window;
};

PublishedRecords& published()
{
    static PublishedRecords records;
    return records;
}

void publishPrefs (const AggregatorMeasurementPrefs& p)
{
    auto& r = published();
    const juce::SpinLock::ScopedLockType lock (r.lock);
    r.prefs = p;
}

void publishWindow (const AggregatorWindowState& w)
{
    auto& r = published();
    const juce::SpinLock::ScopedLockType lock (r.lock);
    r.window = w;
}
} // namespace

LayerAggregator& LayerAggregator::get()
{
    static LayerAggregator layer;
    return layer;
}

LayerAggregator::~LayerAggregator()
{
    // At process exit the window can only be taken down on the message thread while JUCE still
    // runs. Elsewhere (JUCE gone, or the statics destroyed on another thread, even the frame
    // thread itself) the controller is left behind and no JUCE component is freed, but its frame
    // thread is still stopped first (bounded, never joined from itself): it must not go on
    // reading the hub and drawing while the process's statics are destroyed.
    auto* mm = juce::MessageManager::getInstanceWithoutCreating();
    if (mm != nullptr && mm->isThisTheMessageThread())
    {
        controller.reset();
    }
    else if (controller != nullptr)
    {
        controller->stopFrameThread();
        (void) controller.release();
    }
}

void LayerAggregator::toggleVisibility()
{
    if (controller != nullptr && controller->hasWindow() && controller->isWindowVisible())
    {
        controller->setVisible (false);
        return;
    }
    if (controller == nullptr)
    {
        controller = std::make_unique<AggregatorWindowController>();
        controller->open();
        if (! controller->hasWindow())
        {
            // No GPU (or no display): nothing appeared. Drop the controller so that a later
            // toggle tries again, for example after the display's GL has changed.
            controller.reset();
            return;
        }
    }
    controller->setVisible (true);
    controller->bringToFront();
}

bool LayerAggregator::isVisible() const
{
    return controller != nullptr && controller->hasWindow() && controller->isWindowVisible();
}

void LayerAggregator::releaseWindow()
{
    if (controller == nullptr)
        return;
    auto old = std::move (controller);
    old.reset();
}

AggregatorMeasurementPrefs LayerAggregator::measurementPrefs() { return gMeasurementPrefs; }

void LayerAggregator::setMeasurementPrefs (const AggregatorMeasurementPrefs& prefs)
{
    gMeasurementPrefs = prefs;
    auto& layer = get();
    if (layer.controller != nullptr)
        layer.controller->applyMeasurementPrefs (prefs); // repairs the mark slot of the stored record
    publishPrefs (gMeasurementPrefs);
}

void LayerAggregator::repairAlignMarkSlot()
{
    // The mark slot must name one of the compare pair: it stays when it does, else it becomes A
    // when set, else B (which may be none). The window's strip keeps the record it was handed.
    auto& g = gMeasurementPrefs;
    g.alignMarkSlot = ComparePair { g.compareA, g.compareB }.repairedMarkSlot (g.alignMarkSlot);
    publishPrefs (g);
}

namespace
{
bool publishComparePair (const ComparePair& next)
{
    if (next == ComparePair { gMeasurementPrefs.compareA, gMeasurementPrefs.compareB })
        return false;
    auto prefs = gMeasurementPrefs;
    prefs.compareA = next.a;
    prefs.compareB = next.b;
    LayerAggregator::setMeasurementPrefs (prefs);

    // Markers measure the old pair: they all go, with any drag under way.
    if (auto& controller = LayerAggregator::get().controller; controller != nullptr)
        controller->clearAlignMarkers();
    return true;
}
} // namespace

int LayerAggregator::comparePickIndexOf (int slot)
{
    return ComparePair { gMeasurementPrefs.compareA, gMeasurementPrefs.compareB }.pickIndexOf (slot);
}

bool LayerAggregator::pickCompareRow (int slot)
{
    return publishComparePair (ComparePair { gMeasurementPrefs.compareA, gMeasurementPrefs.compareB }.afterRowPicked (slot));
}

bool LayerAggregator::keepComparePairValid (const LumenoidInstanceHub& hub)
{
    return publishComparePair (ComparePair { gMeasurementPrefs.compareA, gMeasurementPrefs.compareB }.afterTick (hub));
}

AggregatorWindowState LayerAggregator::windowState()
{
    auto& layer = get();
    const auto state = layer.controller != nullptr && layer.controller->isOpen() ? layer.controller->currentWindowFrame()
                                                                                  : gAggregatorWindowState;
    publishWindow (state);
    return state;
}

void LayerAggregator::setWindowState (const AggregatorWindowState& state)
{
    gAggregatorWindowState = state;
    publishWindow (state);
}

AggregatorMeasurementPrefs LayerAggregator::publishedMeasurementPrefs()
{
    auto& r = published();
    const juce::SpinLock::ScopedLockType lock (r.lock);
    return r.prefs;
}

AggregatorWindowState LayerAggregator::publishedWindowState()
{
    auto& r = published();
    const juce::SpinLock::ScopedLockType lock (r.lock);
    return r.window;
}
} // namespace lumenoid
