#include "layers/aggregator/view/LayerAggregator.h"

#include "layers/aggregator/view/AggregatorWindowController.h"
#include "layers/aggregator/logic/ComparePair.h"
#include "platform/LayerController.h"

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

LayerAggregator::~LayerAggregator() { layer_controller::releaseAtExit (controller); }

void LayerAggregator::toggleVisibility() { layer_controller::toggle (controller); }

bool LayerAggregator::hasFailed() const { return layer_controller::hasFailed (controller); }

bool LayerAggregator::isVisible() const { return layer_controller::isVisible (controller); }

void LayerAggregator::releaseWindow() { layer_controller::release (controller); }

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
