// Controls that change the plug-in's state for the integration tests. Compiled only into the
// test variant of the plug-in (LumenoidTestVariant), never into the bundles that are installed.
#include "layers/aggregator/view/AggregatorWindowController.h"
#include "layers/aggregator/view/LayerAggregator.h"
#include "gate/GateProbe.h"
#include "plugin/hub/HubProbe.h"
#include "platform/GlProgram.h"

extern "C" __attribute__ ((visibility ("default"))) int lumenoidAggregatorDisplay (int mode, int sum, int bars)
{
    // Never create a message manager from here: a binary without one has no window to set.
    if (juce::MessageManager::getInstanceWithoutCreating() == nullptr)
        return 0;
    juce::MessageManager::callAsync ([mode, sum, bars]
                                     {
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

extern "C" __attribute__ ((visibility ("default"))) int lumenoidGateControl (int action, int value, const char* id)
{
    return lumenoid::postGateControl (action, value, id);
}
