#pragma once

#include "layers/cube/logic/CubeTessellation.h"
#include "platform/GlProgram.h"
#include "platform/GlTexture.h"

#include <cstdint>
#include <vector>

namespace lumenoid
{
/** Executes the Cube viewport's draw list with GL: the list is tessellated into a CubeMesh,
    uploaded in one vertex and one index buffer and drawn in the list's order, premultiplied (ONE,
    ONE_MINUS_SRC_ALPHA; the opaque background first without blending), one draw per run of one
    `shaders/cube.vert|frag` program (the background's gradient, the fills, the antialiased bands
    and discs, the labels). The texts come from a
    label atlas that JUCE drew on the message thread. Every call runs on the Cube's frame thread
    with its context current. [frame thread] */
class CubeGlRenderer
{
public:
    /** Compiles the program and makes the buffers. False: nothing but the clear is drawn. */
    bool create();

    bool hasPipelines() const noexcept { return shape.program.isValid(); }

    /** Replaces the label atlas (0xAARRGGBB premultiplied, top row first). */
    void uploadLabels (const std::uint32_t* argb, int width, int height);

    /** Clears the drawable to the colour (ARGB; the background item's rim colour when the list has
        one) and draws the list over it; the list is in points, the drawable `pixelScale` pixels
        per point. Without a program only the clear happens. */
    void draw (const CubeDrawList& list, std::uint32_t clearColour, int drawableWidth, int drawableHeight, float pixelScale);

    /** Deletes the GL objects. */
    void release();

    /** The last frame's triangles (for benchmarks). */
    const CubeMesh& getLastMesh() const noexcept { return mesh; }

private:
    /** One of the four programs with its vertex array over the shared buffer. */
    struct Pipeline
    {
        GlProgram program;
        unsigned int vertexArray = 0;
        int viewportLocation = -1;
    };
    bool createPipeline (Pipeline& p, const char* define);

    Pipeline solid, shape, background, label;
    GlTexture labels;
    unsigned int vertexBuffer = 0, indexBuffer = 0;
    std::size_t vertexBytes = 0, indexBytes = 0;
    int labelsLocation = -1, bgCentreLocation = -1, bgRadiusLocation = -1, bgInnerLocation = -1, bgOuterLocation = -1;
    CubeMesh mesh;
};
} // namespace lumenoid
