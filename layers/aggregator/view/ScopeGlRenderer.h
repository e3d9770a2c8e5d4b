#pragma once

#include "layers/aggregator/logic/LayerScopeRenderer.h"
#include "platform/GlProgram.h"
#include "platform/GlVertexRing.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace lumenoid
{
/** Draws the oscilloscope's list (LayerScopeRenderer) with GL. The furniture: all vertices of a
    frame in one upload into the vertex buffer of that frame (one per frame in flight), then one
    triangle-strip draw per item, additive items with ONE/ONE and the others with
    SRC_ALPHA/ONE_MINUS_SRC_ALPHA, each item's colour and the viewport as uniforms (program
    SCOPE_RIBBON). The traces: the bands' composited pixels in one upload into the RGBA8 buffer
    texture of that frame (one per frame in flight as well), then one rectangle per band whose
    fragment program (SCOPE_COLUMNS) fetches its pixels, blended ONE/ONE_MINUS_SRC_ALPHA. Both
    programs come from `shaders/aggregator.vert|frag`. Every call runs on the Aggregator's frame thread with
    its context current. [frame thread] */
class ScopeGlRenderer
{
public:
    /** Compiles the programs. On failure the renderer draws nothing (frames still run and show
        their clear colour); getLog() holds the compiler's message. */
    bool create();

    /** True when both programs exist. */
    bool hasPipelines() const noexcept { return ribbon.isValid() && columns.isValid(); }

    /** Clears the whole drawable to the colour. */
    static void clear (int drawableWidth, int drawableHeight, float r, float g, float b, float a);

    /** Draws the list over the drawable of width x height pixels: its furniture items, then its
        bands. Nothing happens without the programs or with a drawable smaller than 2 x 2. */
    void execute (const LayerScopeRenderer& list, int drawableWidth, int drawableHeight);

    /** Draws the items over the drawable of width x height pixels, in order. Nothing happens
        without a program, with an empty list or with a drawable smaller than 2 x 2. Items whose
        vertices lie outside `vertices` are skipped. */
    void execute (const std::vector<float>& vertices,
                  const std::vector<LayerScopeRenderer::DrawItem>& items,
                  int drawableWidth, int drawableHeight);

    /** Fences this frame's buffers; call after the frame's last draw, before presenting. */
    void frameSubmitted();

    /** Deletes the GL objects. */
    void release();

    /** The compiler's messages when create() failed. */
    const std::string& getLog() const noexcept { return ribbon.isValid() ? columns.getLog() : ribbon.getLog(); }

private:
    void drawBands (const LayerScopeRenderer& list, int drawableWidth, int drawableHeight);
    bool uploadPixels (const std::uint32_t* pixels, std::size_t count);

    GlProgram ribbon, columns;
    GlVertexRing vertexRing;
    int colourLocation = -1, viewportLocation = -1;
    bool uploadedThisFrame = false;

    // The bands' composited pixels: a buffer and its RGBA8 buffer texture per frame in flight.
    struct PixelSlot
    {
        unsigned int buffer = 0, texture = 0;
        void* fence = nullptr;
        std::size_t capacityBytes = 0;
    };
    std::array<PixelSlot, GlVertexRing::kFramesInFlight> pixelSlots {};
    int currentPixels = GlVertexRing::kFramesInFlight - 1;
    bool pixelsThisFrame = false;
    unsigned int bandVertexArray = 0; // the band rectangles need no vertex data, but a bound vertex array
    long long maxTexels = 0;
    struct
    {
        int viewport = -1, bandRect = -1, pixels = -1, bandGrid = -1;
    } columnLocations;
};
} // namespace lumenoid
