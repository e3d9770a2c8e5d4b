#include "platform/GpuView.h"

#include <dirent.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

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

/** The ids of the process's threads whose name starts with `prefix`. */
std::vector<pid_t> threadsNamed (const char* prefix)
{
    std::vector<pid_t> ids;
    if (auto* dir = opendir ("/proc/self/task"))
    {
        while (const auto* entry = readdir (dir))
        {
            if (! std::isdigit ((unsigned char) entry->d_name[0]))
                continue;
            char path[320], name[32] = {};
            std::snprintf (path, sizeof (path), "/proc/self/task/%s/comm", entry->d_name);
            if (auto* f = std::fopen (path, "r"))
            {
                if (std::fgets (name, sizeof (name), f) != nullptr && std::strncmp (name, prefix, std::strlen (prefix)) == 0)
                    ids.push_back ((pid_t) std::atoi (entry->d_name));
                std::fclose (f);
            }
        }
        closedir (dir);
    }
    return ids;
}

/** The threads a context starts: a software rasteriser's are named so, and the driver's other
    workers keep the name of the frame thread that started them. */
std::vector<pid_t> driverThreads()
{
    auto ids = threadsNamed ("llvmpipe");
    for (const auto id : threadsNamed ("lumenoid-frame"))
        if (! FrameClock::isFrameThread ((int) id))
            ids.push_back (id);
    return ids;
}

/** Gives the driver threads started since `before` was taken a nice value of at least `nice`
    (threads inherit their creator's priority, but the creator sets up its context at its own:
    see frameThreadStarted). */
void niceNewDriverThreads (const std::vector<pid_t>& before, int nice)
{
    for (const auto id : driverThreads())
    {
        if (std::find (before.begin(), before.end(), id) != before.end())
            continue;
        errno = 0;
        const int current = getpriority (PRIO_PROCESS, (id_t) id);
        if (errno == 0 && current < nice)
            (void) setpriority (PRIO_PROCESS, (id_t) id, nice);
    }
}

/** Held by a frame thread while it makes or destroys its GL context. The GL driver's first
    context initialises the driver (a software rasteriser sets up its code generator), and the
    last connection to close may unload it: neither may overlap with another thread doing the
    same. One window at a time, as when the message thread opened and closed them in turn; the
    message thread itself never takes it. */
std::mutex glxSetUpMutex;

/** A test's stand-in for a very slow machine: while held, every frame thread waits before it
    attaches (and gives up waiting when its view stops it). */
struct AttachHold
{
    std::mutex mutex;
    std::condition_variable released;
    bool held = false; // guarded by mutex
};

AttachHold& attachHold()
{
    static AttachHold hold;
    return hold;
}

void waitWhileAttachHeld (const std::atomic<bool>& quiet)
{
    auto& hold = attachHold();
    std::unique_lock<std::mutex> lock (hold.mutex);
    while (hold.held && ! quiet.load (std::memory_order_acquire))
        hold.released.wait_for (lock, std::chrono::milliseconds (10));
}
} // namespace

void GpuView::holdAttachForTests (bool hold)
{
    auto& h = attachHold();
    {
        const std::lock_guard<std::mutex> lock (h.mutex);
        h.held = hold;
    }
    h.released.notify_all();
}

/** Everything the frame thread touches, owned together by the view and the thread, so that a
    thread left behind by stop() never reads a destroyed view. The renderer is the one outside
    object it calls, and only under `rendererMutex`: stop() takes that mutex to disconnect it. */
class GpuView::Worker : public FrameClockClient
{
public:
    Worker (GpuViewRenderer& r, AliveToken token, GpuView& v)
        : renderer (&r), alive (std::move (token)), view (&v), viewAlive (makeAliveToken())
    {
    }

    void frameThreadStarted() override
    {
        // A lowered priority applies from the first frame on: the context, its compiles and the
        // first frame run at the thread's own priority, so that a busy machine cannot hold the
        // opening back (nor every other window, which waits for the set-up lock meanwhile). The
        // driver's threads the context starts get the lowered priority at once.
        waitWhileAttachHeld (quiet);
        drewFirstFrame = false;

        bool ok = false;
        {
            const std::lock_guard<std::mutex> setUp (glxSetUpMutex);
            const int lowered = nice.load (std::memory_order_acquire);
            const auto driverThreadsBefore = lowered > 0 ? driverThreads() : std::vector<pid_t>();
            ok = ! quiet.load (std::memory_order_acquire) && layer.attach();
            if (ok)
            {
                if (lowered > 0)
                    niceNewDriverThreads (driverThreadsBefore, lowered);
                compositor.create();
                const std::lock_guard<std::mutex> lock (rendererMutex);
                pipelines.store (renderer != nullptr && renderer->gpuStarted(), std::memory_order_release);
            }
        }
        const std::string reason = ok ? "" : (layer.getFailure() != nullptr ? layer.getFailure() : "stopped before it attached");
        trapped.store (layer.getTrappedErrorCount(), std::memory_order_release);
        vblank.store (ok && layer.isPacedByVblank(), std::memory_order_release);
        gpuReady.store (ok, std::memory_order_release);

        // A thread its view has stopped (closed while it attached, or left behind) says nothing:
        // its failure, if any, is only the window it was drawing for going away.
        const bool report = ! ok && ! quiet.load (std::memory_order_acquire);
        std::uint64_t thisAttempt = 0;
        {
            const std::lock_guard<std::mutex> lock (attachMutex);
            // One line per attempt, naming the window; the window itself says it in its body.
            if (report)
                std::fprintf (stderr, "Lumenoid: no GPU for this window%s%s%s: %s\n", name.empty() ? "" : " (",
                              name.c_str(), name.empty() ? "" : ")", reason.c_str());
            attachResult = ok ? 1 : -1;
            failure = reason;
            thisAttempt = attempt;
        }
        attachCondition.notify_all();
        if (report)
            callAsyncWhileAlive (viewAlive, [v = view, thisAttempt] { v->failed (thisAttempt); });
    }

    /** Whether the clock may run frames back to back: only when present() waits for the blank. */
    bool presentWaitsForVblank() override { return vblank.load (std::memory_order_acquire); }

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
        if (! drewFirstFrame)
        {
            drewFirstFrame = true;
            niceThisThread (nice.load (std::memory_order_acquire));
        }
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
        // Before the JUCE window goes: a context destroyed after its window has gone leaves the
        // driver's buffers for that window behind (measured: tens of MB per opening).
        {
            const std::lock_guard<std::mutex> setUp (glxSetUpMutex);
            layer.detach();
        }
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

    GpuView* const view;               // read only on the message thread, while viewAlive reads true
    const AliveToken viewAlive;        // cleared by the view's destructor
    std::atomic<bool> quiet { false }; // set by stop(): the thread reports nothing any more

    std::atomic<bool> gpuReady { false }, pipelines { false }, vblank { false };
    std::atomic<bool> drawing { true };
    std::atomic<int> nice { 0 };
    std::atomic<std::uint64_t> hiddenFrames { 0 };
    std::atomic<int> trapped { 0 };
    std::atomic<std::uint64_t> framesDrawn { 0 };
    bool drewFirstFrame = false; ///< since this thread attached [frame thread]
    std::atomic<double> lastFrameMs { 0.0 };

    std::mutex attachMutex;
    std::condition_variable attachCondition;
    int attachResult = 0;      // guarded by attachMutex: 0 pending, 1 ok, -1 failed
    std::uint64_t attempt = 0; // guarded by attachMutex: one per start()
    std::string failure;       // guarded by attachMutex
    std::string name;          // guarded by attachMutex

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
    : worker (std::make_shared<Worker> (r, std::move (token), *this)),
      area (std::make_unique<GpuAreaComponent> (worker->layer, worker->overlay)),
      clock (std::static_pointer_cast<FrameClockClient> (worker), framesPerSecond),
      ticksWhileHidden (hiddenTicks)
{
    // Frames follow each other without the clock's wait only once the frame thread found that
    // its present waits for the vertical blank (see Worker::presentWaitsForVblank()).
    clock.setPacedByPresent (true);
}

GpuView::~GpuView()
{
    worker->viewAlive->store (false, std::memory_order_release);
    stop();
    area.reset();
}

void GpuView::setName (const std::string& windowName)
{
    const std::lock_guard<std::mutex> lock (worker->attachMutex);
    worker->name = windowName;
}

bool GpuView::start (std::uintptr_t parentWindowId)
{
    if (clock.isRunning())
        return true;
    if (leftBehind)
        return false;

    worker->layer.setParentWindow (parentWindowId);
    area->updateLayerGeometry();
    {
        const std::lock_guard<std::mutex> lock (worker->attachMutex);
        worker->attachResult = 0;
        worker->failure.clear();
        ++worker->attempt;
    }
    worker->quiet.store (false, std::memory_order_release);
    return clock.start();
}

void GpuView::failed (std::uint64_t failedAttempt)
{
    std::string reason;
    {
        const std::lock_guard<std::mutex> lock (worker->attachMutex);
        if (failedAttempt != worker->attempt)
            return; // an earlier start()
        reason = worker->failure;
    }
    if (! clock.isRunning())
        return; // stopped since
    stop();     // the thread has nothing to draw with: it ends at once
    if (onFailure)
        onFailure (reason);
}

bool GpuView::waitForAttach (int timeoutMs)
{
    std::unique_lock<std::mutex> lock (worker->attachMutex);
    worker->attachCondition.wait_for (lock, std::chrono::milliseconds (std::max (0, timeoutMs)),
                                      [this] { return worker->attachResult != 0; });
    return worker->attachResult > 0;
}

bool GpuView::hasFailed() const noexcept
{
    const std::lock_guard<std::mutex> lock (worker->attachMutex);
    return worker->attachResult < 0;
}

std::string GpuView::describeFailure (const std::string& reason)
{
    std::string text = reason.empty() ? std::string ("no GPU") : reason;
    text[0] = (char) std::toupper ((unsigned char) text[0]);
    return text + ": this window cannot draw";
}

bool GpuView::stop()
{
    // Whatever the thread still finds (the window going while it attaches) is not news.
    worker->quiet.store (true, std::memory_order_release);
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
    clock.setPacedByPresent (shouldDraw);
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

bool GpuView::isPacedByVblank() const noexcept
{
    return clock.isPacedByPresent() && worker->vblank.load (std::memory_order_acquire);
}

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
