#pragma once

#include "layers/common/logic/LayerMix.h"
#include "layers/vectorscope/logic/VectPanelLayout.h"
#include "layers/vectorscope/logic/VectorscopeGoniometerEngine.h"
#include "layers/common/view/LayerPanelChrome.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdint>
#include <memory>

namespace lumenoid
{
class VectorscopePanelComponent;

/** The square goniometer plot: the palette's background with its guides (cached per size and
    palette), the trail image over them and the axis and channel labels on top. [message thread] */
class VectPlotComponent : public juce::Component
{
public:
    explicit VectPlotComponent (VectorscopePanelComponent& owner);

    /** @internal */
    void paint (juce::Graphics&) override;

    /** Paints since construction. */
    std::uint64_t getPaintCount() const noexcept { return paints; }

private:
    void rebuildCache (int w, int h);
    void paintLabels (juce::Graphics&, const VectPlotGeometry&) const;

    VectorscopePanelComponent& panel;
    juce::Image guides; // background and guides, under the trail
    int cacheWidth = 0, cacheHeight = 0;
    std::uint32_t cacheBackground = 0, cacheGrid = 0, cacheAxis = 0;
    std::uint64_t paints = 0;
};

//==============================================================================
/** The Vectorscope window's content: the header bar with its palette swatches, the goniometer
    plot and the correlation readout under it. tick() runs one animation step: the layer mix,
    the engine, the trail image (faded toward transparent, then this tick's dots on top), a
    repaint. [message thread] */
class VectorscopePanelComponent : public juce::Component
{
public:
    /** `clock` times the engine's ticks (the layer windows' clock by default). */
    explicit VectorscopePanelComponent (SecondsClock clock = layerClockSeconds);
    ~VectorscopePanelComponent() override;

    /** One animation tick from the hub: returns the tracks mixed. */
    int tick (const HubReader& reader);

    /** The palette pick (index limited to 0..4): a new background drops the trail. */
    void pickPalette (int index);

    /** Starts the engine's tick clock afresh (every show). */
    void restartClock() noexcept { engine.restartClock(); }

    const VectorscopeGoniometerEngine& getEngine() const noexcept { return engine; }
    int getPaletteIndex() const noexcept { return paletteIndex; }
    /** The trail image (invalid while there is none). */
    const juce::Image& getTrail() const noexcept { return trail; }
    VectPlotComponent& getPlot() noexcept { return *plot; }
    PaletteSwatchRow& getSwatches() noexcept { return *swatches; }
    std::uint64_t getTickCount() const noexcept { return ticks; }

    /** Makes the trail image follow the engine's side (a new cleared image when it changed). */
    void syncTrail();

    /** The plot's paint: the trail takes the plot's side (at least 64). */
    void ensureTrailSide (int side);

    /** @internal */
    void paint (juce::Graphics&) override;
    /** @internal */
    void resized() override;

private:
    void fadeTrail();

    VectorscopeGoniometerEngine engine;
    std::unique_ptr<VectPlotComponent> plot;
    std::unique_ptr<PaletteSwatchRow> swatches;
    int paletteIndex = 0;
    LayerMixBuffers mix;
    juce::Rectangle<int> readoutArea;
    juce::Image trail;
    std::uint64_t ticks = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VectorscopePanelComponent)
};
} // namespace lumenoid
