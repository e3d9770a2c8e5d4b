#pragma once

#include "layers/gate/logic/LineGeometry.h"
#include "layers/gate/logic/LinePatch.h"
#include "platform/GlProgram.h"
#include "platform/GlVertexRing.h"

#include <vector>

namespace lumenoid
{
/** Draws the Line engine's strips (LineGeometry) with GL into the context current on the calling
    thread, from `shaders/gateline.vert|frag`.

    Direct mode clears the target to the patch's background and draws the strips over it. Canvas
    mode keeps one off-screen canvas of the target's size: the frame either clears it or fades it
    toward the background (a quad blended over it, c + (bg - c) x share, no texture read), draws
    the strips into it, and copies it into the target with a framebuffer blit, upright. The canvas
    holds its rows in the window's order and bytes, so that the blit is a plain copy; it is only
    recreated when the size changes.

    A glow strip and its core (LineGeometry::getStripIsCore) are drawn as one strip, the core laid
    over the glow in the fragment; all strips of a frame go in one draw call. Every frame's
    vertices go into one buffer of that frame (one per frame in flight); the fade quad rides in
    front of the strips. [frame thread, context current] */
class LineGlRenderer
{
public:
    LineGlRenderer();

    /** Compiles the strip program. Without it draw() does nothing (the caller's clear shows). */
    bool create();

    /** True when the program exists. */
    bool hasPipelines() const noexcept { return strips.isValid(); }

    /** Draws one frame into the framebuffer `targetFramebuffer` of width x height pixels (each
        raised to 2): background as `frame` says, then every strip of `geometry` in `colour` with
        its opacity times `gain` clamped to 0.04..0.85, when the frame holds at least 4 vertices.
        `scale` is pixels per point (the antialiasing width; 2 when not above 0). */
    void draw (const LineGeometry& geometry, const LinePatch& patch, float gain, const LineCanvasState::Frame& frame,
               int width, int height, float scale, unsigned int targetFramebuffer = 0);

    /** Fences this frame's vertex buffer; call after the frame's last draw. */
    void frameSubmitted();

    /** Deletes the GL objects (program, buffers, canvas). */
    void release();

    /** The compiler's messages when create() failed. */
    const std::string& getLog() const noexcept { return strips.getLog(); }

private:
    void ensureCanvas (int width, int height, bool recreate);
    void releaseCanvas();
    void appendStrip (const float* edgeVertices, int count, const float stroke[4], float coreEdgeScale);

    GlProgram strips, fadeProgram;
    GlVertexRing vertexRing;       ///< position, glow and core edge coordinates, the strip's opacities and reaches
    std::vector<float> uploadData; // fade quad, then the strips; cleared, not freed
    std::vector<int> drawFirsts, drawCounts;
    int colourLocation = -1, viewportLocation = -1, fadeColourLocation = -1, fadeViewportLocation = -1;
    unsigned int canvasFramebuffer = 0, canvasTexture = 0;
    int canvasWidth = 0, canvasHeight = 0;
    bool uploadedThisFrame = false;

    LineGlRenderer (const LineGlRenderer&) = delete;
    LineGlRenderer& operator= (const LineGlRenderer&) = delete;
};
} // namespace lumenoid
