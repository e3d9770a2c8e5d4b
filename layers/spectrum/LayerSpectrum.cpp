#include "layers/spectrum/LayerSpectrum.h"

#include "layers/spectrum/view/SpectrumProbeBoard.h"
#include "layers/spectrum/view/SpectrumWindowController.h"

#include <juce_events/juce_events.h>

namespace lumenoid
{
LayerSpectrum& LayerSpectrum::get()
{
    SpectrumProbeBoard::get(); // made first: a frame publishes into it until the layer goes
    static LayerSpectrum layer;
    return layer;
}

LayerSpectrum::~LayerSpectrum()
{
    // Without the message thread (JUCE gone, or statics destroyed on another thread) no JUCE
    // component may be freed, but the frame thread is always stopped and joined (bounded): it
    // must not go on reading the hub while the process's statics are destroyed.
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

void LayerSpectrum::toggleVisibility()
{
    if (controller != nullptr && controller->hasWindow() && controller->isWindowVisible())
    {
        controller->setVisible (false);
        return;
    }
    if (controller == nullptr)
    {
        controller = std::make_unique<SpectrumWindowController>();
        controller->open();
        if (! controller->hasWindow())
        {
            controller.reset();
            return;
        }
    }
    controller->setVisible (true);
    controller->bringToFront();
}

bool LayerSpectrum::isVisible() const { return controller != nullptr && controller->hasWindow() && controller->isWindowVisible(); }

void LayerSpectrum::releaseWindow()
{
    if (controller == nullptr)
        return;
    auto old = std::move (controller);
    old.reset();
}
} // namespace lumenoid
