#include "platform/GpuAreaComponent.h"

namespace lumenoid
{
GpuAreaComponent::GpuAreaComponent (GpuLayer& l, OverlaySnapshot& o)
    : layer (l), overlay (o)
{
    setOpaque (false);
    // Clicks on the area itself fall through to whatever lies behind; overlays take their own.
    setInterceptsMouseClicks (false, true);
}

GpuAreaComponent::~GpuAreaComponent() { cancelPendingUpdate(); }

namespace
{
/** This component and every parent visible, and the top one on the desktop. Unlike
    Component::isShowing() it asks the X server nothing: that also asks whether the window is
    minimised, a round trip on every move, resize and visibility change which, on a loaded
    machine, holds the message thread for as long as the server takes to answer. The windows
    decide whether they show the same way. */
bool shownOnDesktop (const juce::Component& c)
{
    const juce::Component* top = &c;
    for (auto* p = &c; p != nullptr; p = p->getParentComponent())
    {
        if (! p->isVisible())
            return false;
        top = p;
    }
    return top->isOnDesktop();
}
} // namespace

void GpuAreaComponent::updateLayerGeometry()
{
    GpuLayerGeometry g;
    auto* top = getTopLevelComponent();
    if (top != nullptr && top->getPeer() != nullptr)
    {
        const auto scale = (float) (top->getPeer()->getPlatformScaleFactor() * juce::Desktop::getInstance().getGlobalScaleFactor());
        const auto inWindow = top->getLocalArea (this, getLocalBounds()).toFloat() * scale;
        const auto px = inWindow.getSmallestIntegerContainer();
        g.x = px.getX();
        g.y = px.getY();
        g.width = px.getWidth();
        g.height = px.getHeight();
        g.contentsScale = scale;
        g.visible = shownOnDesktop (*this) && g.width > 0 && g.height > 0;
    }
    layer.setGeometry (g);
}

void GpuAreaComponent::snapshotOverlays()
{
    const auto started = juce::Time::getMillisecondCounterHiRes();
    if (getNumChildComponents() == 0 || getWidth() <= 0 || getHeight() <= 0)
    {
        if (! publishedEmpty)
            overlay.publish (nullptr, 0, 0, 0);
        publishedEmpty = true;
        return;
    }

    const auto scale = layer.getRequestedGeometry().contentsScale;
    juce::Image picture;
    {
        const juce::ScopedValueSetter<bool> guard (snapshotting, true);
        picture = createComponentSnapshot (getLocalBounds(), false, scale > 0.0f ? scale : 1.0f);
    }
    if (picture.getFormat() != juce::Image::ARGB)
        picture = picture.convertedToFormat (juce::Image::ARGB);

    const juce::Image::BitmapData bits (picture, juce::Image::BitmapData::readOnly);
    overlay.publish (reinterpret_cast<const std::uint32_t*> (bits.data), bits.width, bits.height, bits.lineStride);
    publishedEmpty = false;
    lastSnapshotMs.store (juce::Time::getMillisecondCounterHiRes() - started, std::memory_order_relaxed);
}

void GpuAreaComponent::paintOverChildren (juce::Graphics&)
{
    // JUCE paints this area (hidden under the child window) whenever an overlay repaints: that is
    // the cue to take a new snapshot, outside the paint call.
    if (! snapshotting)
        triggerAsyncUpdate();
}

void GpuAreaComponent::resized()
{
    updateLayerGeometry();
    triggerAsyncUpdate();
}

void GpuAreaComponent::moved() { updateLayerGeometry(); }
void GpuAreaComponent::visibilityChanged() { updateLayerGeometry(); }
void GpuAreaComponent::parentHierarchyChanged() { updateLayerGeometry(); }
void GpuAreaComponent::childrenChanged() { triggerAsyncUpdate(); }

void GpuAreaComponent::handleAsyncUpdate() { snapshotOverlays(); }
} // namespace lumenoid
