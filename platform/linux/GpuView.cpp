#include "platform/GpuView.h"

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>

namespace lumenoid
{
namespace
{
/** Gives the calling thread a nice value of at least `nice`. Linux keeps the nice value per
    thread, and threads inherit their creator's when they start. Never raises a priority; a
    refusal leaves the thread as it was. */
void niceThisThread (int nice)
{
    if (nice <= 0)
        return;
    const auto self = (id_t) gettid();
    errno = 0;
    const int current = getpriority (PRIO_PROCESS, self);
    if (errno != 0 || current >= nice)
        return;
    (void) setpriority (PRIO_PROCESS, self, nice);
}
} // namespace

/** Everything the frame thread touches, owned together by the view and the thread, so that a
    thread left behind by stop() never reads a destroyed view. The renderer is the one outside
    object it calls, and only under `rendererMutex`: stop() takes that mutex to disconnect it. */
class GpuView::Worker : public FrameClockClient
{
public:
    Worker (GpuViewRenderer& r, AliveToken token) : renderer (&r), alive (std::move (token)) {}

    void frameThreadStarted() override
    {
        // Before the context: the driver's threads start with it and take the thread's priority.
        niceThisThread (nice.load (std::memory_order_acquire));
        bool ok = layer.attach();
        if (ok)
        {
            compositor.create();
            const std::lock_guard<std::mutex> lock (rendererMutex);
            pipelines.store (renderer != nullptr && renderer->gpuStarted(), std::memory_order_release);
        }
        else
        {
            // One line per attempt; the host goes on without this window.
            std::fprintf (stderr, "Lumenoid: no GPU for this window: %s\n", layer.getFailure() != nullptr ? layer.getFailure() : "unknown");
        }
        trapped.store (layer.getTrappedErrorCount(), std::memory_order_release);
        gpuReady.store (ok, std::memory_order_release);
        {
            const std::lock_guard<std::mutex> lock (attachMutex);
            attachResult = ok ? 1 : -1;
            vblank = ok && layer.isPacedByVblank();
            failure = ok ? "" : (layer.getFailure() != nullptr ? layer.getFailure() : "unknown");
        }
        attachCondition.notify_all();
    }

    void frameThreadHousekeeping() override
    {
        if (layer.isAttached())
            layer.applyPendingGeometry();
        trapped.store (layer.getTrappedErrorCount(), std::memory_order_release);
    }

    void renderFrame() override
    {
        // The owner's token first: a controller on its way out gets no more frames.
        if (alive != nullptr && ! isAlive (alive))
            return;
        if (! gpuReady.load (std::memory_order_acquire))
            return;
        if (! drawing.load (std::memory_order_acquire))
        {
            // Ticking while hidden: the renderer's frame work without GL.
            const std::lock_guard<std::mutex> lock (rendererMutex);
            if (renderer != nullptr)
            {
                renderer->hiddenFrame();
                hiddenFrames.fetch_add (1, std::memory_order_acq_rel);
            }
            return;
        }
        if (! layer.applyPendingGeometry() || ! layer.makeCurrent())
            return; // hidden, or an empty area

        const int w = layer.getDrawableWidth(), h = layer.getDrawableHeight();
        if (w < 2 || h < 2)
            return;

        const auto started = std::chrono::steady_clock::now();
        float opacity = 1.0f;
        {
            const std::lock_guard<std::mutex> lock (rendererMutex);
            if (renderer == nullptr)
                return; // disconnected by stop()
            renderer->drawFrame (w, h, layer.getContentsScale() > 0.0f ? layer.getContentsScale() : 1.0f);
            renderer->frameFinished();
            opacity = renderer->frameOpacity();
        }
        compositor.draw (overlay, w, h);
        if (opacity < 1.0f)
            compositor.darken (1.0f - opacity, w, h);

        // The first frame at a new size may still go to a buffer of the old size (the driver
        // learns the size late): a read-back takes a frame drawn at the size of the one before.
        const bool settled = w == lastWidth && h == lastHeight;
        lastWidth = w;
        lastHeight = h;
        {
            const std::lock_guard<std::mutex> lock (readbackMutex);
            if (settled && readbackRequested && ! readbackDone)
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

    void frameThreadStopping() override
    {
        gpuReady.store (false, std::memory_order_release);
        if (layer.makeCurrent())
        {
            {
                // A disconnected renderer's GL objects go with the context.
                const std::lock_guard<std::mutex> lock (rendererMutex);
                if (renderer != nullptr)
                    renderer->gpuStopping();
            }
            compositor.release();
        }
        pipelines.store (false, std::memory_order_release);
        layer.detach();
        trapped.store (layer.getTrappedErrorCount(), std::memory_order_release);
    }

    /** After this returns the renderer is never called again. Waits only for a call under way. */
    void disconnectRenderer()
    {
        const std::lock_guard<std::mutex> lock (rendererMutex);
        renderer = nullptr;
    }

    std::mutex rendererMutex;
    GpuViewRenderer* renderer; // guarded by rendererMutex
    const AliveToken alive;

    GpuLayer layer;
    OverlaySnapshot overlay;
    GlOverlayCompositor compositor;

    std::atomic<bool> gpuReady { false }, pipelines { false };
    std::atomic<bool> drawing { true };
    std::atomic<int> nice { 0 };
    std::atomic<std::uint64_t> hiddenFrames { 0 };
    std::atomic<int> trapped { 0 };
    std::atomic<std::uint64_t> framesDrawn { 0 };
    std::atomic<double> lastFrameMs { 0.0 };

    std::mutex attachMutex;
    std::condition_variable attachCondition;
    int attachResult = 0; // guarded by attachMutex: 0 pending, 1 ok, -1 failed
    bool vblank = false;  // guarded by attachMutex
    std::string failure;  // guarded by attachMutex

    int lastWidth = 0, lastHeight = 0; // frame thread

    std::mutex readbackMutex;
    std::condition_variable readbackCondition;
    bool readbackRequested = false;            // guarded by readbackMutex
    bool readbackDone = false;                 // guarded by readbackMutex
    std::vector<std::uint32_t> readbackPixels; // guarded by readbackMutex
    int readbackWidth = 0, readbackHeight = 0; // guarded by readbackMutex
};

//==============================================================================
GpuView::GpuView (GpuViewRenderer& r, AliveToken token, double framesPerSecond, bool hiddenTicks)
    : worker (std::make_shared<Worker> (r, std::move (token))),
      area (std::make_unique<GpuAreaComponent> (worker->layer, worker->overlay)),
      clock (std::static_pointer_cast<FrameClockClient> (worker), framesPerSecond),
      ticksWhileHidden (hiddenTicks)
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
        return worker->gpuReady.load (std::memory_order_acquire);
    if (leftBehind)
        return false;

    worker->layer.setParentWindow (parentWindowId);
    area->updateLayerGeometry();
    {
        const std::lock_guard<std::mutex> lock (worker->attachMutex);
        worker->attachResult = 0;
        worker->failure.clear();
    }
    clock.start();

    bool ok = false, vblank = false;
    {
        std::unique_lock<std::mutex> lock (worker->attachMutex);
        const bool answered = worker->attachCondition.wait_for (lock, std::chrono::milliseconds (timeoutMs),
                                                                [this] { return worker->attachResult != 0; });
        ok = worker->attachResult > 0;
        vblank = worker->vblank;
        if (! answered)
        {
            worker->failure = "the GL context did not come within the wait";
            std::fprintf (stderr, "Lumenoid: no GPU for this window: %s\n", worker->failure.c_str());
        }
    }
    if (! ok)
    {
        stop();
        return false;
    }
    pacedByVblank = vblank;
    clock.setPacedByPresent (vblank && worker->drawing.load (std::memory_order_acquire));
    return true;
}

bool GpuView::stop()
{
    const bool ended = clock.stop();
    if (! ended)
    {
        worker->disconnectRenderer();
        leftBehind = true;
    }
    return ended;
}

void GpuView::setActive (bool shouldDraw)
{
    area->updateLayerGeometry();
    worker->drawing.store (shouldDraw, std::memory_order_release);
    // Hidden ticks present nothing, so they are paced by the clock itself.
    clock.setPacedByPresent (pacedByVblank && shouldDraw);
    clock.setActive (shouldDraw || ticksWhileHidden);
    clock.wake(); // apply the geometry (map or unmap the child window) now
}

void GpuView::setFrameThreadNice (int niceValue)
{
    worker->nice.store (std::clamp (niceValue, 0, 19), std::memory_order_release);
}

void GpuView::updateGeometry()
{
    area->updateLayerGeometry();
    clock.wake();
}

std::uint64_t GpuView::getFramesDrawn() const noexcept { return worker->framesDrawn.load (std::memory_order_acquire); }

std::uint64_t GpuView::getHiddenFrames() const noexcept { return worker->hiddenFrames.load (std::memory_order_acquire); }

bool GpuView::hasGpu() const noexcept { return worker->gpuReady.load (std::memory_order_acquire); }

bool GpuView::hasPipelines() const noexcept { return worker->pipelines.load (std::memory_order_acquire); }

std::string GpuView::getFailure() const
{
    const std::lock_guard<std::mutex> lock (worker->attachMutex);
    return worker->failure;
}

int GpuView::getTrappedXErrors() const noexcept { return worker->trapped.load (std::memory_order_acquire); }

double GpuView::getLastFrameMs() const noexcept { return worker->lastFrameMs.load (std::memory_order_relaxed); }

bool GpuView::readBackNextFrame (std::vector<std::uint32_t>& argb, int& width, int& height, int timeoutMs)
{
    auto& w = *worker;
    std::unique_lock<std::mutex> lock (w.readbackMutex);
    w.readbackRequested = true;
    w.readbackDone = false;
    const bool done = w.readbackCondition.wait_for (lock, std::chrono::milliseconds (timeoutMs), [&w] { return w.readbackDone; });
    w.readbackRequested = false;
    if (! done)
        return false;
    argb = w.readbackPixels;
    width = w.readbackWidth;
    height = w.readbackHeight;
    return true;
}
} // namespace lumenoid
