#pragma once

#include "layers/cube/logic/CubeWaterfallEngine.h"
#include "layers/common/logic/LayerMix.h"
#include "layers/common/view/LayerPanelChrome.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdint>
#include <functional>
#include <memory>

namespace lumenoid
{
/** The Cube window's content: the 34-point header bar with the title and the palette swatches,
    and below it the viewport, a GPU area that the window's frame thread draws. It holds the
    waterfall engine and the layer mix; tick() runs one animation step and hands the result on
    through onFrameInputs. [message thread] */
class CubePanelComponent : public juce::Component
{
public:
    /** `clock` times the engine (the layer windows' clock by default). */
    explicit CubePanelComponent (SecondsClock clock = layerClockSeconds);
    ~CubePanelComponent() override;

    /** The component the viewport's pixels go to (the GPU area), placed below the header. */
    void setViewport (juce::Component* viewportArea);

    /** One animation tick: the Cube's mix of the shown tracks, then one engine step with the
        time step in seconds (at least 0.001). Returns the tracks mixed. */
    int tick (const HubReader& reader, float dtSeconds);

    /** The palette pick (index limited to 0..4): the colours change, the history stays. */
    void pickPalette (int index);

    const CubeWaterfallEngine& getEngine() const noexcept { return engine; }
    int getPaletteIndex() const noexcept { return paletteIndex; }
    PaletteSwatchRow& getSwatches() noexcept { return *swatches; }
    std::uint64_t getTickCount() const noexcept { return ticks; }

    /** The viewport's size in points (0 x 0 before layout). */
    juce::Rectangle<int> getViewportBounds() const noexcept { return viewportBounds; }

    /** Called after every tick and palette pick with the engine, on the message thread. */
    std::function<void (const CubeWaterfallEngine&)> onEngineChanged;

    /** @internal */
    void paint (juce::Graphics&) override;
    /** @internal */
    void resized() override;

private:
    CubeWaterfallEngine engine;
    juce::Component* viewport = nullptr;
    std::unique_ptr<PaletteSwatchRow> swatches;
    int paletteIndex = 0;
    LayerMixBuffers mix;
    juce::Rectangle<int> viewportBounds;
    std::uint64_t ticks = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CubePanelComponent)
};
} // namespace lumenoid
