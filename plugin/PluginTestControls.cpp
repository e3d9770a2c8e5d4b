// Controls that change the plug-in's state for the integration tests. Compiled only into the
// test variant of the plug-in (LumenoidTestVariant), never into the bundles that are installed.
#include "layers/aggregator/view/AggregatorWindowController.h"
#include "layers/aggregator/view/LayerAggregator.h"
#include "layers/gate/GateProbe.h"
#include "layers/spectrum/LayerSpectrum.h"
#include "layers/spectrum/view/SpectrumPanelComponent.h"
#include "layers/spectrum/view/SpectrumWindowController.h"
#include "plugin/hub/HubProbe.h"
#include "platform/GlProgram.h"
#include "plugin/hub/SpectrumProbe.h"

extern "C" __attribute__ ((visibility ("default"))) int lumenoidAggregatorDisplay (int mode, int sum, int bars)
{
    // Never create a message manager from here: a binary without one has no window to set.
    if (juce::MessageManager::getInstanceWithoutCreating() == nullptr)
        return 0;
    juce::MessageManager::callAsync ([mode, sum, bars] {
        // Through the sidebar's controls, so that it shows what the scope draws.
        auto& controller = lumenoid::LayerAggregator::get().controller;
        if (controller != nullptr)
            controller->applyDisplayControls (mode, sum != 0, bars);
    });
    return 1;
}

/** on != 0: every shader program a window compiles from now on fails to compile; 0: they compile. */
extern "C" __attribute__ ((visibility ("default"))) int lumenoidBreakShaders (int on)
{
    lumenoid::GlProgram::setEmbeddedCompilesFail (on != 0);
    return 1;
}

extern "C" __attribute__ ((visibility ("default"))) int lumenoidSpectrumSettings (int energyMode, int peakHold, int subZone, int frozen)
{
    if (juce::MessageManager::getInstanceWithoutCreating() == nullptr)
        return 0;
    juce::MessageManager::callAsync ([=] {
        auto& controller = lumenoid::LayerSpectrum::get().controller;
        if (controller == nullptr)
            return;
        // As the panel's buttons send them: any other mode reads as live.
        lumenoid::SpectrumV11Settings settings;
        settings.energyMode = energyMode == 1 || energyMode == 2 ? (lumenoid::SpectrumEnergyMode) energyMode
                                                                 : lumenoid::SpectrumEnergyMode::Live;
        settings.peakHold = peakHold != 0;
        settings.subZone = subZone != 0;
        // Through the panel's buttons, as clicks, so that the panel shows them.
        if (auto* panel = controller->getPanelComponent())
            panel->applySettings (settings, frozen != 0);
        else
            controller->panelSettingsChanged (settings, frozen != 0);
    });
    return 1;
}

extern "C" __attribute__ ((visibility ("default"))) int lumenoidSpectrumTrackShown (int slot, int shown)
{
    if (juce::MessageManager::getInstanceWithoutCreating() == nullptr)
        return 0;
    juce::MessageManager::callAsync ([=] {
        // A track row's click: the flag first, then the frozen list follows.
        if (! lumenoid::LumenoidInstanceHub::isValidIndex (slot))
            return;
        lumenoid::LumenoidInstanceHub::get().setShownInLayers (slot, shown != 0);
        if (auto& controller = lumenoid::LayerSpectrum::get().controller)
            controller->panelTracksChanged();
    });
    return 1;
}

extern "C" __attribute__ ((visibility ("default"))) int lumenoidGateControl (int action, int value, const char* id)
{
    return lumenoid::postGateControl (action, value, id);
}
