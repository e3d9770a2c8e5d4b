#pragma once

#include "platform/GpuLayer.h"
#include "platform/OverlaySnapshot.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>

namespace lumenoid
{
/** The JUCE side of a GPU area: a transparent component whose rectangle the GPU layer's child
    window covers. It keeps the layer's geometry in step with its own bounds, scale and
    visibility, and its child components (overlays) stay ordinary JUCE components for input while
    their pixels are painted into an image only when they change and handed to the frame thread
    through an OverlaySnapshot. [message thread] */
class GpuAreaComponent : public juce::Component,
                         private juce::AsyncUpdater
{
public:
    /** Both must outlive the component. */
    GpuAreaComponent (GpuLayer& layer, OverlaySnapshot& overlay);
    ~GpuAreaComponent() override;

    /** Sends the current rectangle (physical pixels in the window), scale and visibility to the
        layer. Call after the window was shown or hidden; moves and resizes call it themselves. */
    void updateLayerGeometry();

    /** Paints the child overlays into the snapshot now (normally this follows their repaints). */
    void snapshotOverlays();

    /** Milliseconds the last overlay snapshot took to paint and publish. [any thread] */
    double getLastSnapshotMs() const noexcept { return lastSnapshotMs.load (std::memory_order_relaxed); }

    //==============================================================================
    /** @internal */
    void paintOverChildren (juce::Graphics&) override;
    /** @internal */
    void resized() override;
    /** @internal */
    void moved() override;
    /** @internal */
    void visibilityChanged() override;
    /** @internal */
    void parentHierarchyChanged() override;
    /** @internal */
    void childrenChanged() override;

private:
    void handleAsyncUpdate() override;

    GpuLayer& layer;
    OverlaySnapshot& overlay;
    bool snapshotting = false;
    bool publishedEmpty = true;
    std::atomic<double> lastSnapshotMs { 0.0 };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GpuAreaComponent)
};
} // namespace lumenoid
