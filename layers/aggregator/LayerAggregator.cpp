/*
 * Holds the single Aggregator window controller, built on the first show and afterwards hidden and
 * shown again rather than rebuilt, until releaseWindow drops it. Preferences and window state live
 * beside it at file level, so they can be read and set without a controller and survive its
 * release.
 */
#include "layers/aggregator/LayerAggregator.h"

#include "layers/aggregator/AggregatorWindowController.h"

#include <juce_events/juce_events.h>

namespace lumenoid
{
namespace
{
AggregatorMeasurementPrefs gMeasurementPrefs;
AggregatorWindowState gAggregatorWindowState;
} // namespace

LayerAggregator& LayerAggregator::get()
{
    static LayerAggregator layer;
    return layer;
}

LayerAggregator::~LayerAggregator()
{
    // At process exit the window can only be taken down while JUCE still runs.
    if (juce::MessageManager::getInstanceWithoutCreating() != nullptr)
        controller.reset();
    else
        (void) controller.release();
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
    // Emptying the member first means that anything calling back during the teardown finds no
    // controller instead of a half-destroyed one.
    auto old = std::move (controller);
    old.reset();
}

AggregatorMeasurementPrefs LayerAggregator::measurementPrefs() { return gMeasurementPrefs; }

void LayerAggregator::setMeasurementPrefs (const AggregatorMeasurementPrefs& prefs)
{
    // Stored before the controller is told, so a read of measurementPrefs from within that call
    // already gets the new record.
    gMeasurementPrefs = prefs;
    auto& layer = get();
    if (layer.controller != nullptr)
        layer.controller->applyMeasurementPrefs (prefs);
}

AggregatorWindowState LayerAggregator::windowState()
{
    auto& layer = get();
    // An open window's live frame takes precedence; the stored state answers otherwise.
    if (layer.controller != nullptr && layer.controller->isOpen())
        return layer.controller->currentWindowFrame();
    return gAggregatorWindowState;
}

void LayerAggregator::setWindowState (const AggregatorWindowState& state) { gAggregatorWindowState = state; }
} // namespace lumenoid
