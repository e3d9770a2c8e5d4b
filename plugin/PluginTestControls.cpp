// Controls that change the plug-in's state for the integration tests. Compiled only into the
// test variant of the plug-in (LumenoidTestVariant), never into the bundles that are installed.
#include "layers/aggregator/view/AggregatorWindowController.h"
#include "layers/aggregator/view/LayerAggregator.h"
#include "plugin/hub/HubProbe.h"

extern "C" __attribute__ ((visibility ("default"))) int lumenoidAggregatorDisplay (int mode, int sum, int bars)
{
    // Never create a message manager from here: a binary without one has no window to set.
    if (juce::MessageManager::getInstanceWithoutCreating() == nullptr)
        return 0;
    juce::MessageManager::callAsync ([mode, sum, bars]
                                     {
                                         auto& controller = lumenoid::LayerAggregator::get().controller;
                                         if (controller == nullptr)
                                             return;
                                         // As the sidebar leaves them: SUM is off in lanes, bars 1..8.
                                         auto& settings = controller->displaySettings;
                                         const bool lanes = mode == 1;
                                         settings.mode.store (lanes ? 1 : 0, std::memory_order_release);
                                         settings.sum.store (sum != 0 && ! lanes, std::memory_order_release);
                                         settings.bars.store (juce::jlimit (1, 8, bars), std::memory_order_release);
                                     });
    return 1;
}
