#pragma once

#include "layers/aggregator/logic/LayerScopeRenderer.h"
#include "platform/GlProgram.h"
#include "platform/GlVertexRing.h"

#include <vector>

namespace lumenoid
{
/** Executes the oscilloscope's draw list (LayerScopeRenderer) with GL: all vertices of a frame in
    one upload into the vertex buffer of that frame (one per frame in flight), then one
    triangle-strip draw per item, additive items with ONE/ONE and the others with
    SRC_ALPHA/ONE_MINUS_SRC_ALPHA, each item's colour and the viewport as uniforms. The ribbon
    program comes from `shaders/aggregator.vert|frag` (SCOPE_RIBBON). Every call runs on the
    Aggregator's frame thread with its context current. [frame thread] */
class ScopeGlRenderer
{
public:
    /** Compiles the ribbon program. On failure the renderer draws nothing (frames still run and
        show their clear colour); getLog() holds the compiler's message. */
    bool create();

    /** True when the ribbon program exists. */
    bool hasPipelines() const noexcept { return ribbon.isValid(); }

    /** Clears the whole drawable to the colour. */
    static void clear (int drawableWidth, int drawableHeight, float r, float g, float b, float a);

    /** Draws the items over the drawable of width x height pixels, in order. Nothing happens
        without a program, with an empty list or with a drawable smaller than 2 x 2. Items whose
        vertices lie outside `vertices` are skipped. */
    void execute (const std::vector<float>& vertices,
                  const std::vector<LayerScopeRenderer::DrawItem>& items,
                  int drawableWidth, int drawableHeight);

    /** Fences this frame's vertex buffer; call after the frame's last draw, before presenting. */
    void frameSubmitted();

    /** Deletes the GL objects. */
    void release();

    /** The compiler's messages when create() failed. */
    const std::string& getLog() const noexcept { return ribbon.getLog(); }

private:
    GlProgram ribbon;
    GlVertexRing vertexRing;
    int colourLocation = -1, viewportLocation = -1;
    bool uploadedThisFrame = false;
};
} // namespace lumenoid
