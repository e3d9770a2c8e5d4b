#include "layers/spectrum/LayerSpectrum.h"

namespace lumenoid
{
LayerSpectrum& LayerSpectrum::get()
{
    static LayerSpectrum layer;
    return layer;
}

void LayerSpectrum::toggleVisibility() {}

bool LayerSpectrum::isVisible() const { return false; }

void LayerSpectrum::releaseWindow() {}
} // namespace lumenoid
