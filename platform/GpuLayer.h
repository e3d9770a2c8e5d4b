#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

namespace lumenoid
{
/** Where a GPU layer sits inside its parent window, as the message thread last set it. */
struct GpuLayerGeometry
{
    int x = 0, y = 0;           ///< top-left in the parent window, physical pixels
    int width = 0, height = 0;  ///< drawable size, physical pixels
    float contentsScale = 1.0f; ///< physical pixels per JUCE point
    bool visible = false;
};

//==============================================================================
/** The GPU surface of one window (the stand-in for a Metal layer): an X11 child window inside the
    JUCE window, with its own X connection and its own GLX 3.2 core context, drawn from the
    window's frame thread only. The child window selects no input, so the pointer still reaches the
    JUCE components underneath.

    Message thread: setParentWindow() before the frame thread starts, then setGeometry() whenever
    the area moves, resizes, shows or hides. Frame thread: attach() once, then per frame
    applyPendingGeometry(), makeCurrent(), draw, present(); detach() before the thread ends, which
    must happen before the JUCE window is destroyed. */
class GpuLayer
{
public:
    GpuLayer();

    /** Detaches if still attached: only safe when no frame thread runs any more. */
    ~GpuLayer();

    /** The JUCE window's X window id (ComponentPeer::getNativeHandle()). [message thread] */
    void setParentWindow (std::uintptr_t parentWindowId);

    /** Stores the area the frame thread applies at its next wake-up. [message thread] */
    void setGeometry (const GpuLayerGeometry& g);

    /** A copy of the area as last set. [any thread] */
    GpuLayerGeometry getRequestedGeometry() const;

    //==============================================================================
    /** Opens the X connection, creates the child window and the GL context and makes it current.
        False (and nothing kept; getFailure() says why) without a display, GLX 1.3, the extensions
        GLX_ARB_create_context and GLX_ARB_create_context_profile, or a 3.2 core context. Every X
        error of the layer's own connection is trapped on that connection (counted, never passed
        to the process's error handler, which belongs to the host); an error during attach() makes
        it fail. Where GLX offers a swap interval on a hardware renderer, swaps wait for the
        vertical blank (isPacedByVblank()). The first call in a process also frees one large block
        so that glibc keeps the frame's scene memory mapped from frame to frame (see
        GpuLayer.cpp). [frame thread] */
    bool attach();

    /** Moves, resizes, maps or unmaps the child window when the message thread changed the area.
        Returns true when the layer is visible with a drawable of at least 1 x 1. [frame thread] */
    bool applyPendingGeometry();

    /** Makes the context current on the calling thread. [frame thread] */
    bool makeCurrent();

    /** Swaps the child window's buffers. [frame thread] */
    void present();

    /** The drawable as applied by the last applyPendingGeometry(). [frame thread] */
    int getDrawableWidth() const noexcept { return applied.width; }
    int getDrawableHeight() const noexcept { return applied.height; }
    float getContentsScale() const noexcept { return applied.contentsScale; }

    /** Reads the back buffer (call before present()) as 0xAARRGGBB rows, top row first. [frame thread] */
    bool readPixels (std::vector<std::uint32_t>& argb, int& width, int& height);

    /** Destroys the context and the child window and closes the X connection. [frame thread] */
    void detach();

    /** True between a successful attach() and detach(). [frame thread] */
    bool isAttached() const noexcept { return native != nullptr; }

    /** The GL version string of the attached context ("" when detached). [frame thread] */
    const char* getGlVersion() const;

    /** Why the last attach() failed (a fixed text), nullptr after a successful one. [frame thread] */
    const char* getFailure() const noexcept { return failure; }

    /** True when present() waits for the vertical blank (set by attach()). [frame thread] */
    bool isPacedByVblank() const noexcept { return pacedByVblank; }

    /** X errors trapped on the layer's own connections so far (this layer, all attaches). [frame thread] */
    int getTrappedErrorCount() const noexcept;

private:
    struct Native;
    std::unique_ptr<Native> native;

    mutable std::mutex requestMutex;
    GpuLayerGeometry requested;            // guarded by requestMutex
    std::uint64_t requestedGeneration = 1; // guarded by requestMutex
    std::uintptr_t parentWindow = 0;       // guarded by requestMutex

    GpuLayerGeometry applied;            // frame thread
    const char* failure = nullptr;       // frame thread
    bool pacedByVblank = false;          // frame thread
    int trappedErrors = 0;               // frame thread: of connections already closed
    std::uint64_t appliedGeneration = 0; // frame thread

    GpuLayer (const GpuLayer&) = delete;
    GpuLayer& operator= (const GpuLayer&) = delete;
};
} // namespace lumenoid
