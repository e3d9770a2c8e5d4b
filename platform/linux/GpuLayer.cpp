#include "platform/GpuLayer.h"

#include "platform/linux/XlibApi.h"

#define GL_GLEXT_PROTOTYPES 1
#define GLX_GLXEXT_PROTOTYPES 1
#include <GL/gl.h>
#include <GL/glext.h>
#include <GL/glx.h>
#include <GL/glxext.h>

#include <algorithm>
#include <cstdlib>

namespace lumenoid
{
namespace
{
/** Software GL (llvmpipe) bins every frame into scene memory, malloc'ed on the frame thread in
    64 KB blocks and freed again once the scene has been rasterised: a few MB per frame for the
    Aggregator's blended ribbons. glibc hands free space at the top of a thread's heap back to the
    kernel (madvise) as soon as it exceeds the trim threshold, which stays at 128 KB until the
    process frees its first large mmap'ed block; until then every frame page-faults its scene
    memory in again (8-10 ms of a 1100 x 720 Aggregator frame: 20-45 fps
    instead of 60 for the first window of a process, while later windows, opened after some large
    free, ran at 60). Freeing one large block here raises glibc's dynamic mmap threshold to its
    upper bound (32 MB on 64-bit) and the trim threshold to twice that, exactly as any such free
    later in the process would. No malloc option is set (mallopt would switch the dynamic
    thresholds off for the whole host); other allocators just see one allocation and its free.
    Once per process. [frame thread] */
void keepFrameMemoryOnHeap()
{
    static const bool done = []
    {
        constexpr std::size_t kBlockBytes = (std::size_t) 32 * 1024 * 1024 - (std::size_t) 64 * 1024; // within glibc's upper bound
        void* volatile block = std::malloc (kBlockBytes); // volatile: the pair must not be elided
        std::free (block);
        return true;
    }();
    (void) done;
}
} // namespace

struct GpuLayer::Native
{
    const XlibApi* x = nullptr;
    Display* display = nullptr;
    Colormap colormap = 0;
    Window window = 0;
    GLXContext context = nullptr;
    bool mapped = false;
};

GpuLayer::GpuLayer() = default;

GpuLayer::~GpuLayer() { detach(); }

void GpuLayer::setParentWindow (std::uintptr_t parentWindowId)
{
    const std::lock_guard<std::mutex> lock (requestMutex);
    parentWindow = parentWindowId;
}

void GpuLayer::setGeometry (const GpuLayerGeometry& g)
{
    const std::lock_guard<std::mutex> lock (requestMutex);
    requested = g;
    ++requestedGeneration;
}

GpuLayerGeometry GpuLayer::getRequestedGeometry() const
{
    const std::lock_guard<std::mutex> lock (requestMutex);
    return requested;
}

bool GpuLayer::attach()
{
    if (native != nullptr)
        return true;

    std::uintptr_t parent = 0;
    GpuLayerGeometry start;
    {
        const std::lock_guard<std::mutex> lock (requestMutex);
        parent = parentWindow;
        start = requested;
    }
    const auto* x = XlibApi::get();
    if (x == nullptr || parent == 0)
        return false;

    keepFrameMemoryOnHeap();

    auto n = std::make_unique<Native>();
    n->x = x;
    n->display = x->openDisplay (nullptr);
    if (n->display == nullptr)
        return false;

    auto fail = [&n]
    {
        if (n->context != nullptr)
            glXDestroyContext (n->display, n->context);
        n->x->closeDisplay (n->display); // also destroys the child window and the colour map
        return false;
    };

    const int screen = x->defaultScreen (n->display);
    // clang-format off
    const int configAttribs[] = { GLX_X_RENDERABLE, True,
                                  GLX_DRAWABLE_TYPE, GLX_WINDOW_BIT,
                                  GLX_RENDER_TYPE, GLX_RGBA_BIT,
                                  GLX_X_VISUAL_TYPE, GLX_TRUE_COLOR,
                                  GLX_RED_SIZE, 8, GLX_GREEN_SIZE, 8, GLX_BLUE_SIZE, 8,
                                  GLX_DOUBLEBUFFER, True,
                                  None };
    // clang-format on
    int numConfigs = 0;
    GLXFBConfig* configs = glXChooseFBConfig (n->display, screen, configAttribs, &numConfigs);
    if (configs == nullptr || numConfigs <= 0)
        return fail();

    // Prefer a 24-bit visual: a 32-bit one would need a compositor to look right.
    GLXFBConfig config = configs[0];
    for (int i = 0; i < numConfigs; ++i)
    {
        if (auto* vi = glXGetVisualFromFBConfig (n->display, configs[i]))
        {
            const bool depth24 = vi->depth == 24;
            x->free (vi);
            if (depth24)
            {
                config = configs[i];
                break;
            }
        }
    }
    x->free (configs);

    XVisualInfo* visual = glXGetVisualFromFBConfig (n->display, config);
    if (visual == nullptr)
        return fail();

    n->colormap = x->createColormap (n->display, x->rootWindow (n->display, screen), visual->visual, AllocNone);
    XSetWindowAttributes attributes {};
    attributes.colormap = n->colormap;
    attributes.border_pixel = 0;
    attributes.background_pixmap = None;
    attributes.event_mask = 0; // no input: pointer events go on to the JUCE window underneath
    n->window = x->createWindow (n->display, (Window) parent,
                                 start.x, start.y,
                                 (unsigned) std::max (1, start.width), (unsigned) std::max (1, start.height),
                                 0, visual->depth, InputOutput, visual->visual,
                                 CWColormap | CWBorderPixel | CWBackPixmap | CWEventMask, &attributes);
    x->free (visual);
    if (n->window == 0)
        return fail();

    // clang-format off
    const int contextAttribs[] = { GLX_CONTEXT_MAJOR_VERSION_ARB, 3,
                                   GLX_CONTEXT_MINOR_VERSION_ARB, 2,
                                   GLX_CONTEXT_PROFILE_MASK_ARB, GLX_CONTEXT_CORE_PROFILE_BIT_ARB,
                                   None };
    // clang-format on
    n->context = glXCreateContextAttribsARB (n->display, config, nullptr, True, contextAttribs);
    if (n->context == nullptr || ! glXMakeCurrent (n->display, n->window, n->context))
        return fail();

    // No vsync exists under a virtual server; the frame clock paces the thread.
    if (auto* swapIntervalMesa = (int (*) (unsigned)) glXGetProcAddress ((const GLubyte*) "glXSwapIntervalMESA"))
        swapIntervalMesa (0);

    x->sync (n->display, False);
    native = std::move (n);
    applied = {};
    appliedGeneration = 0;
    applyPendingGeometry();
    return true;
}

bool GpuLayer::applyPendingGeometry()
{
    if (native == nullptr)
        return false;

    GpuLayerGeometry g;
    std::uint64_t generation = 0;
    {
        const std::lock_guard<std::mutex> lock (requestMutex);
        g = requested;
        generation = requestedGeneration;
    }

    if (generation != appliedGeneration)
    {
        auto* x = native->x;
        const bool showIt = g.visible && g.width > 0 && g.height > 0;
        if (g.width > 0 && g.height > 0)
            x->moveResizeWindow (native->display, native->window, g.x, g.y, (unsigned) g.width, (unsigned) g.height);
        if (showIt != native->mapped)
        {
            if (showIt)
                x->mapWindow (native->display, native->window);
            else
                x->unmapWindow (native->display, native->window);
            native->mapped = showIt;
        }
        x->flush (native->display);
        applied = g;
        appliedGeneration = generation;
    }
    return native->mapped && applied.width > 0 && applied.height > 0;
}

bool GpuLayer::makeCurrent()
{
    return native != nullptr && glXMakeCurrent (native->display, native->window, native->context);
}

void GpuLayer::present()
{
    if (native != nullptr)
        glXSwapBuffers (native->display, native->window);
}

bool GpuLayer::readPixels (std::vector<std::uint32_t>& argb, int& width, int& height)
{
    width = applied.width;
    height = applied.height;
    if (native == nullptr || width <= 0 || height <= 0)
        return false;

    argb.resize ((size_t) width * (size_t) height);
    glBindFramebuffer (GL_READ_FRAMEBUFFER, 0);
    glReadBuffer (GL_BACK);
    glPixelStorei (GL_PACK_ALIGNMENT, 4);
    glReadPixels (0, 0, width, height, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, argb.data());

    // GL row 0 is the bottom row: flip so that row 0 is the top, as on screen.
    for (int y = 0; y < height / 2; ++y)
        std::swap_ranges (argb.begin() + (ptrdiff_t) y * width,
                          argb.begin() + (ptrdiff_t) (y + 1) * width,
                          argb.begin() + (ptrdiff_t) (height - 1 - y) * width);
    return glGetError() == GL_NO_ERROR;
}

void GpuLayer::detach()
{
    if (native == nullptr)
        return;

    auto* x = native->x;
    glXMakeCurrent (native->display, None, nullptr);
    glXDestroyContext (native->display, native->context);
    // Closing the connection destroys the child window and its colour map on the server. Should
    // the JUCE window already have gone (taking the child with it), nothing here refers to it.
    x->closeDisplay (native->display);
    native.reset();
    applied = {};
}

const char* GpuLayer::getGlVersion() const
{
    if (native == nullptr)
        return "";
    const auto* v = glGetString (GL_VERSION);
    return v != nullptr ? (const char*) v : "";
}
} // namespace lumenoid
