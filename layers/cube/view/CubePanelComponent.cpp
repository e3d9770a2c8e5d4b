/*
 * Runs the Cube's waterfall engine and lays out the swatch row and the viewport area. A tick mixes
 * the hub's tracks, steps the engine with that mix and reports through onEngineChanged; a palette
 * pick reports through the same callback, so a listener follows one path for both.
 */
#include "layers/cube/view/CubePanelComponent.h"

#include "ui/Look.h"

#include "layers/common/logic/LayerPanelLayout.h"

namespace lumenoid
{
namespace
{
std::array<std::uint32_t, PaletteSwatchRow::kNumSwatches> cubeSwatchColours()
{
    std::array<std::uint32_t, PaletteSwatchRow::kNumSwatches> colours {};
    for (int i = 0; i < PaletteSwatchRow::kNumSwatches; ++i)
        colours[(size_t) i] = CubePaletteCatalog::at (i).swatch;
    return colours;
}
} // namespace

CubePanelComponent::CubePanelComponent (SecondsClock clock) : engine (std::move (clock))
{
    setOpaque (true);
    swatches = std::make_unique<PaletteSwatchRow> (cubeSwatchColours());
    swatches->onPick = [this] (int i) { pickPalette (i); };
    addAndMakeVisible (*swatches);
}

CubePanelComponent::~CubePanelComponent() = default;

// Keeps a plain pointer that resized() uses again later, so the area has to outlive the panel's
// layouts. Laying out at once places it without waiting for a size change.
void CubePanelComponent::setViewport (juce::Component* area)
{
    viewport = area;
    resized();
}

int CubePanelComponent::tick (const HubReader& reader, float dt)
{
    const int taken = mix.mixForCube (reader);
    // Reads the buffers that the mix call above has just filled; a dt of 0 becomes 0.001.
    engine.advance (mix.mixed, std::max (dt, 0.001f));
    ++ticks;
    if (onEngineChanged)
        onEngineChanged (engine);
    return taken;
}

void CubePanelComponent::pickPalette (int index)
{
    paletteIndex = juce::jlimit (0, CubePaletteCatalog::kNumPalettes - 1, index);
    engine.setPalette (paletteIndex);
    swatches->setSelected (paletteIndex);
    repaint();
    if (onEngineChanged)
        onEngineChanged (engine);
}

void CubePanelComponent::resized()
{
    const auto l = CubePanelLayout::forPanel (getWidth(), getHeight());
    swatches->setBounds ((int) l.swatchRow.x, (int) l.swatchRow.y, (int) l.swatchRow.width, (int) l.swatchRow.height);
    // A panel shorter than its header gets a viewport of height 0, not a negative one.
    viewportBounds = { (int) l.viewport.x, (int) l.viewport.y, (int) l.viewport.width, std::max (0, (int) l.viewport.height) };
    if (viewport != nullptr)
        viewport->setBounds (viewportBounds);
}

void CubePanelComponent::paint (juce::Graphics& g)
{
    // The body under the viewport shows only where the GPU area does not cover it.
    paintLayerPanelHeader (g, getWidth(), getHeight(), juce::CharPointer_UTF8 ("LUMENOID \xc2\xb7 CUBE"), Look::withAlpha (Look::kInk, 0x8c));
}
} // namespace lumenoid
