#include "layers/vectorscope/LayerVectorscope.h"

namespace lumenoid
{
LayerVectorscope& LayerVectorscope::get()
{
    static LayerVectorscope layer;
    return layer;
}

void LayerVectorscope::toggleVisibility(juce::Component*) {}

bool LayerVectorscope::isVisible() const { return false; }

void LayerVectorscope::releaseWindow() {}
} // namespace lumenoid
