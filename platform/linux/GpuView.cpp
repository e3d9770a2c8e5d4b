#include "platform/GpuView.h"

#include <chrono>

namespace lumenoid
{
GpuView::GpuView (GpuViewRenderer& r, AliveToken token, double framesPerSecond)
    : renderer (r),
      alive (std::move (token)),
      area (std::make_unique<GpuAreaComponent> (layer, overlay)),
      clock (static_cast<FrameClockClient&> (*this), framesPerSecond)
{
}

GpuView::~GpuView()
{
    stop();
    area.reset();
}

bool GpuView::start (std::uintptr_t parentWindowId, int timeoutMs)
{
    if (clock.isRunning())
        return gpuReady.load (std::memory_order_acquire);

    layer.setParentWindow (parentWindowId);
    area->updateLayerGeometry();
    {
        const std::lock_guard<std::mutex> lock (attachMutex);
        attachResult = 0;
    }
    clock.start();

    std::unique_lock<std::mutex> lock (attachMutex);
    attachCondition.wait_for (lock, std::chrono::milliseconds (timeoutMs), [this] { return attachResult != 0; });
    const bool ok = attachResult > 0;
    lock.unlock();
    if (! ok)
        clock.stop();
    return ok;
}

void GpuView::stop() { clock.stop(); }

void GpuView::setActive (bool shouldDraw)
{
    area->updateLayerGeometry();
    clock.setActive (shouldDraw);
    clock.wake(); // apply the geometry (map or unmap the child window) now
}

void GpuView::updateGeometry()
{
    area->updateLayerGeometry();
    clock.wake();
}

bool GpuView::readBackNextFrame (std::vector<std::uint32_t>& argb, int& width, int& height, int timeoutMs)
{
    std::unique_lock<std::mutex> lock (readbackMutex);
    readbackRequested = true;
    readbackDone = false;
    const bool done = readbackCondition.wait_for (lock, std::chrono::milliseconds (timeoutMs), [this] { return readbackDone; });
    readbackRequested = false;
    if (! done)
        return false;
    argb = readbackPixels;
    width = readbackWidth;
    height = readbackHeight;
    return true;
}

//==============================================================================
void GpuView::frameThreadStarted()
{
    bool ok = layer.attach();
    if (ok)
    {
        ok = renderer.gpuStarted();
        compositor.create();
    }
    gpuReady.store (ok, std::memory_order_release);
    {
        const std::lock_guard<std::mutex> lock (attachMutex);
        attachResult = ok ? 1 : -1;
    }
    attachCondition.notify_all();
}

void GpuView::frameThreadHousekeeping()
{
    if (layer.isAttached())
        layer.applyPendingGeometry();
}

void GpuView::renderFrame()
{
    // The owner's token first: a controller on its way out gets no more frames.
    if (alive != nullptr && ! isAlive (alive))
        return;
    if (! gpuReady.load (std::memory_order_acquire))
        return;
    if (! layer.applyPendingGeometry() || ! layer.makeCurrent())
        return; // hidden, or an empty area

    const int w = layer.getDrawableWidth(), h = layer.getDrawableHeight();
    if (w < 2 || h < 2)
        return;

    const auto started = std::chrono::steady_clock::now();
    renderer.drawFrame (w, h, layer.getContentsScale() > 0.0f ? layer.getContentsScale() : 1.0f);
    renderer.frameFinished();
    compositor.draw (overlay, w, h);

    {
        const std::lock_guard<std::mutex> lock (readbackMutex);
        if (readbackRequested && ! readbackDone)
        {
            layer.readPixels (readbackPixels, readbackWidth, readbackHeight);
            readbackDone = true;
            readbackCondition.notify_all();
        }
    }

    layer.present();
    lastFrameMs.store (std::chrono::duration<double, std::milli> (std::chrono::steady_clock::now() - started).count(),
                       std::memory_order_relaxed);
    framesDrawn.fetch_add (1, std::memory_order_acq_rel);
}

void GpuView::frameThreadStopping()
{
    const bool wasReady = gpuReady.exchange (false, std::memory_order_acq_rel);
    if (layer.makeCurrent())
    {
        if (wasReady)
            renderer.gpuStopping();
        compositor.release();
    }
    layer.detach();
}
} // namespace lumenoid
