#include "layers/spectrum/LayerSpectrum.h"

#include "layers/spectrum/view/SpectrumProbeBoard.h"
#include "layers/spectrum/view/SpectrumWindowController.h"
#include "platform/LayerController.h"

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
    // Without the message thread the frame thread is still stopped and joined (bounded).
    layer_controller::releaseAtExit (controller);
}

void LayerSpectrum::toggleVisibility() { layer_controller::toggle (controller); }

bool LayerSpectrum::hasFailed() const { return layer_controller::hasFailed (controller); }

bool LayerSpectrum::isVisible() const { return layer_controller::isVisible (controller); }

void LayerSpectrum::releaseWindow() { layer_controller::release (controller); }
} // namespace lumenoid
