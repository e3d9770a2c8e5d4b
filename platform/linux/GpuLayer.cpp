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
#include <cstring>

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
    static const bool done = [] {
        constexpr std::size_t kBlockBytes = (std::size_t) 32 * 1024 * 1024 - (std::size_t) 64 * 1024; // within glibc's upper bound
        void* volatile block = std::malloc (kBlockBytes);                                             // volatile: the pair must not be elided
        std::free (block);
        return true;
    }();
    (void) done;
}

/** Errors of the layer's own X connection never reach the process-wide Xlib error handler, which
    belongs to the host (Xlib's default one exits the process). Two hooks of that connection alone
    claim them: the wire-to-error conversion of every error code, which drops the error before any
    handler (errors read as events, and those GLX raises itself, such as a refused context), and
    an extension record's error hook, which Xlib asks first about the error of a request that
    awaits its reply. Both count the error for the frame thread, the only thread that uses the
    connection. */
struct TrappedErrors
{
    int count = 0;
    int lastCode = 0;
    int lastRequest = 0;
};

thread_local TrappedErrors* trapOnThisThread = nullptr;

int trapError (Display*, xError* error, XExtCodes*, int* returnCode)
{
    if (auto* t = trapOnThisThread)
    {
        ++t->count;
        t->lastCode = error != nullptr ? (int) error->errorCode : 0;
        t->lastRequest = error != nullptr ? (int) error->majorCode : 0;
    }
    *returnCode = 0;
    return 1; // handled: Xlib calls no other handler
}

Bool dropError (Display*, XErrorEvent*, xError* error)
{
    if (auto* t = trapOnThisThread)
    {
        ++t->count;
        t->lastCode = error != nullptr ? (int) error->errorCode : 0;
        t->lastRequest = error != nullptr ? (int) error->majorCode : 0;
    }
    return False; // dropped: no handler sees it
}

void trapErrorsOf (const XlibApi& x, Display* display)
{
    for (int code = 0; code < 256; ++code)
        x.setWireToError (display, code, dropError);
}

/** True when the space-separated list names the extension exactly. */
bool hasExtension (const char* list, const char* name)
{
    if (list == nullptr)
        return false;
    const auto length = std::strlen (name);
    for (const char* p = list; (p = std::strstr (p, name)) != nullptr; p += length)
        if ((p == list || p[-1] == ' ') && (p[length] == ' ' || p[length] == 0))
            return true;
    return false;
}

/** Software rasterisers have no vertical blank to wait for: a swap interval there either does
    nothing or falls back to a slow emulated one. */
bool isSoftwareRenderer (const char* renderer)
{
    if (renderer == nullptr)
        return true;
    for (const char* name : { "llvmpipe", "softpipe", "swrast", "Software Rasterizer" })
        if (std::strstr (renderer, name) != nullptr)
            return true;
    return false;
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
    TrappedErrors errors;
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

    failure = nullptr;
    pacedByVblank = false;
    std::uintptr_t parent = 0;
    GpuLayerGeometry start;
    {
        const std::lock_guard<std::mutex> lock (requestMutex);
        parent = parentWindow;
        start = requested;
    }
    const auto* x = XlibApi::get();
    if (x == nullptr || parent == 0)
    {
        failure = x == nullptr ? "libX11 cannot be loaded" : "no parent window";
        return false;
    }

    keepFrameMemoryOnHeap();

    auto n = std::make_unique<Native>();
    n->x = x;
    n->display = x->openDisplay (nullptr);
    if (n->display == nullptr)
    {
        failure = "no X display";
        return false;
    }

    // From here on every error of this connection is counted, never passed to the host.
    trapOnThisThread = &n->errors;
    trapErrorsOf (*x, n->display);
    if (auto* codes = x->addExtension (n->display))
        x->setExtensionError (n->display, codes->extension, trapError);

    auto fail = [&n, this] (const char* why) {
        failure = why;
        if (n->context != nullptr)
            glXDestroyContext (n->display, n->context);
        n->x->closeDisplay (n->display); // also destroys the child window and the colour map
        trappedErrors += n->errors.count;
        trapOnThisThread = nullptr;
        return false;
    };

    // Ask only for what the server and the driver say they offer.
    const int screen = x->defaultScreen (n->display);
    int errorBase = 0, eventBase = 0, major = 0, minor = 0;
    if (! glXQueryExtension (n->display, &errorBase, &eventBase))
        return fail ("the X server has no GLX");
    if (! glXQueryVersion (n->display, &major, &minor) || major < 1 || (major == 1 && minor < 3))
        return fail ("GLX is older than 1.3");
    trapErrorsOf (*x, n->display); // again, in case GLX's set-up of the connection installed its own
    const char* extensions = glXQueryExtensionsString (n->display, screen);
    if (! hasExtension (extensions, "GLX_ARB_create_context") || ! hasExtension (extensions, "GLX_ARB_create_context_profile"))
        return fail ("GLX offers no core profile contexts (GLX_ARB_create_context_profile)");
    auto createContext = (PFNGLXCREATECONTEXTATTRIBSARBPROC) glXGetProcAddressARB ((const GLubyte*) "glXCreateContextAttribsARB");
    if (createContext == nullptr)
        return fail ("glXCreateContextAttribsARB is missing");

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
    {
        if (configs != nullptr)
            x->free (configs);
        return fail ("no double-buffered true-colour GLX configuration");
    }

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
        return fail ("the GLX configuration has no visual");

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
    x->sync (n->display, False);
    if (n->window == 0 || n->errors.count > 0)
        return fail ("the child window could not be created");

    // clang-format off
    const int contextAttribs[] = { GLX_CONTEXT_MAJOR_VERSION_ARB, 3,
                                   GLX_CONTEXT_MINOR_VERSION_ARB, 2,
                                   GLX_CONTEXT_PROFILE_MASK_ARB, GLX_CONTEXT_CORE_PROFILE_BIT_ARB,
                                   None };
    // clang-format on
    n->context = createContext (n->display, config, nullptr, True, contextAttribs);
    x->sync (n->display, False); // a refusal arrives as an error of this connection
    if (n->context == nullptr || n->errors.count > 0)
        return fail ("no OpenGL 3.2 core context");
    if (! glXMakeCurrent (n->display, n->window, n->context))
        return fail ("the OpenGL context cannot be made current");

    // Pace by the vertical blank where the driver offers a swap interval on real hardware: each
    // window's swap then blocks on its own thread until the blank. Elsewhere (a virtual server,
    // software GL) the swap must not wait at all and the frame clock's timer paces the thread.
    const bool hardware = ! isSoftwareRenderer ((const char*) glGetString (GL_RENDERER));
    const int interval = hardware ? 1 : 0;
    bool intervalSet = false;
    if (hasExtension (extensions, "GLX_EXT_swap_control"))
    {
        if (auto setEXT = (PFNGLXSWAPINTERVALEXTPROC) glXGetProcAddressARB ((const GLubyte*) "glXSwapIntervalEXT"))
        {
            setEXT (n->display, n->window, interval);
            intervalSet = true;
        }
    }
    else if (hasExtension (extensions, "GLX_MESA_swap_control"))
    {
        if (auto setMESA = (int (*) (unsigned)) glXGetProcAddressARB ((const GLubyte*) "glXSwapIntervalMESA"))
            intervalSet = setMESA ((unsigned) interval) == 0;
    }
    else if (hardware && hasExtension (extensions, "GLX_SGI_swap_control"))
    {
        if (auto setSGI = (PFNGLXSWAPINTERVALSGIPROC) glXGetProcAddressARB ((const GLubyte*) "glXSwapIntervalSGI"))
            intervalSet = setSGI (1) == 0;
    }

    x->sync (n->display, False);
    if (n->errors.count > 0)
        return fail ("the GLX set-up raised an X error");
    pacedByVblank = hardware && intervalSet;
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
    trappedErrors += native->errors.count;
    if (trapOnThisThread == &native->errors)
        trapOnThisThread = nullptr;
    native.reset();
    applied = {};
}

int GpuLayer::getTrappedErrorCount() const noexcept
{
    return trappedErrors + (native != nullptr ? native->errors.count : 0);
}

const char* GpuLayer::getGlVersion() const
{
    if (native == nullptr)
        return "";
    const auto* v = glGetString (GL_VERSION);
    return v != nullptr ? (const char*) v : "";
}
} // namespace lumenoid
