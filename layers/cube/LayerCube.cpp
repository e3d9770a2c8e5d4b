#include "layers/cube/LayerCube.h"

namespace lumenoid
{
LayerCube& LayerCube::get()
{
    static LayerCube layer;
    return layer;
}

void LayerCube::toggleVisibility() {}

bool LayerCube::isVisible() const { return false; }

void LayerCube::releaseWindow() {}
} // namespace lumenoid
