#pragma once

#include "layers/cube/logic/CubeTessellation.h"
#include "platform/GlProgram.h"
#include "platform/GlRenderTarget.h"
#include "platform/GlTexture.h"

#include <cstdint>
#include <vector>

namespace lumenoid
{
/** Executes the Cube viewport's draw list with GL: the list is tessellated into a CubeMesh,
    uploaded in one vertex and one index buffer and drawn in the list's order, premultiplied (ONE,
    ONE_MINUS_SRC_ALPHA; the opaque background first without blending), one draw per run of one
    `shaders/cube.vert|frag` program (the background's gradient, the fills, the antialiased bands
    and discs, the labels). The background is drawn once per size and palette into a cache and copied
    from there; the rows are handed to the rasteriser in a few parts. The texts come from a label
    atlas that JUCE drew on the message thread. Every call runs on the Cube's frame thread with its
    context current. [frame thread] */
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
        per point. Without a program only the clear happens. While the renderer keeps its
        picture, the frame is drawn into the kept picture and copied from there into the
        framebuffer bound for drawing. */
    void draw (const CubeDrawList& list, std::uint32_t clearColour, int drawableWidth, int drawableHeight, float pixelScale);

    /** True when the context renders in software (llvmpipe and the like): there every pixel of
        every frame costs processor time. Known after create(). */
    bool isSoftware() const noexcept { return software; }

    /** Whether draw() keeps its picture so that showKeptPicture() can show it again; create()
        turns it on for software renderers. A hardware GPU draws a frame for less than the copy
        would save. */
    void setKeepsPicture (bool keep);
    bool keepsPicture() const noexcept { return keepPicture; }

    /** Copies the picture the last draw() kept into the framebuffer bound for drawing. False (and
        nothing drawn) when there is none at that size. */
    bool showKeptPicture (int drawableWidth, int drawableHeight);

    /** True for the GL_RENDERER names of software rasterisers. */
    static bool isSoftwareRendererName (const char* name) noexcept;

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

    /** What the cached background was drawn from. */
    struct BackgroundKey
    {
        int width = 0, height = 0;
        float ax = 0, ay = 0, bx = 0, by = 0;
        std::uint32_t colour = 0, colour2 = 0, clear = 0;

        bool operator== (const BackgroundKey& o) const noexcept
        {
            return width == o.width && height == o.height && ax == o.ax && ay == o.ay && bx == o.bx && by == o.by && colour == o.colour
                   && colour2 == o.colour2 && clear == o.clear;
        }
    };

    /** draw() into the framebuffer bound for drawing. */
    void drawList (const CubeDrawList& list, std::uint32_t clearColour, int drawableWidth, int drawableHeight, float pixelScale);

    /** Selects the background's program with the item's gradient. */
    void useBackground (const CubeDrawItem& item, float width, float height);
    /** Draws the indices [first, first + count) with the program in use. */
    void drawIndices (int first, int count);
    /** Copies the background (drawn into the cache first where it is not the same one) into the
        framebuffer bound for drawing. False: there is no cache, draw it directly. */
    bool backgroundFromCache (const CubeDrawItem& item, const CubeRun& run, std::uint32_t clearColour, int drawableWidth,
                              int drawableHeight, float width, float height);

    /** Uploads elements [from, to) of `data` into the buffer (all of [0, to) where it has to grow). */
    static void upload (unsigned int buffer, unsigned int target, const void* data, std::size_t elementBytes, std::size_t from,
                        std::size_t to, std::size_t& capacity);
    /** Draws the indices [from, to) of the mesh's runs other than the background's. */
    void drawRuns (int from, int to, float width, float height);

    // The parts a frame is handed to the rasteriser in: the first rows (with the background and
    // the grid), and those from each share (percent) of the rows on.
    static constexpr int kParts = 4;
    static constexpr int kPartStarts[kParts - 1] = { 15, 40, 65 };

    Pipeline solid, shape, background, label;
    GlTexture labels;
    GlRenderTarget backgroundCache;
    BackgroundKey cachedKey;
    bool cachedBackground = false;
    int cacheFailedWidth = 0, cacheFailedHeight = 0; // a size the cache could not be made at
    bool software = false, keepPicture = false;
    GlRenderTarget picture; // the last frame, where it is kept
    bool pictureKept = false;
    int pictureFailedWidth = 0, pictureFailedHeight = 0; // a size the picture could not be made at
    unsigned int vertexBuffer = 0, indexBuffer = 0;
    std::size_t vertexBytes = 0, indexBytes = 0;
    int labelsLocation = -1, bgCentreLocation = -1, bgRadiusLocation = -1, bgInnerLocation = -1, bgOuterLocation = -1;
    std::vector<int> partEnds; // the items that end each part of this frame
    CubeMesh mesh;
};
} // namespace lumenoid
