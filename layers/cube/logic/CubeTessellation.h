#pragma once

#include "layers/cube/logic/CubeDrawList.h"

#include <array>
#include <cstdint>
#include <vector>

namespace lumenoid
{
/** One vertex of the Cube's GL frame: position in points, a premultiplied colour, two
    coordinates and a width whose meaning depends on `mode`, and the mode itself:
    - solid: the colour as is (w is so large that the shape covers everything);
    - background: the radial gradient of the frame's background item (uniforms);
    - texture: the label atlas at (u, v) (0..1), times the colour;
    - stroke: the colour times the coverage of a band of half-width w at signed distance u
      across it (antialiased edges);
    - disc: the colour times the coverage of a disc of radius w at offset (u, v) from its centre. */
struct CubeVertex
{
    float x = 0, y = 0;
    float r = 0, g = 0, b = 0, a = 0;
    float u = 0, v = 0, w = 0;
    float mode = 0;

    enum Mode
    {
        solid = 0,
        background = 1,
        texture = 2,
        stroke = 3,
        disc = 4
    };
};

/** Where each text of the viewport sits in the label atlas: a column of cells, one per CubeText,
    each as wide as the widest text box and 14 points high. */
struct CubeLabelAtlasLayout
{
    static constexpr int kCellWidth = 180, kCellHeight = 14, kNumCells = 4;
    static constexpr int kWidth = kCellWidth, kHeight = kCellHeight * kNumCells;

    /** The cell's top in the atlas. */
    static constexpr int cellTop (CubeText which) noexcept { return (int) which * kCellHeight; }
};

/** Turns the draw list of a viewport of width x height points into triangles, in the list's
    order: the background as one quad over the viewport,
    texts as atlas quads of their box, lines and strokes as antialiased bands (mitred joints,
    butt ends), fills as a strip between the flattened curve and the floor edge with the
    gradient's colour at every vertex, dots as antialiased discs. Pure; the output grows to the
    largest frame and then allocates nothing. [any thread] */
void tessellateCubeDrawList (const CubeDrawList& list, float width, float height, float pixelScale, std::vector<CubeVertex>& out);

/** A run of consecutive vertices drawn by one program: `solid`, `stroke` (band and disc
    vertices), `background` or `texture`. */
struct CubeVertexRun
{
    CubeVertex::Mode program = CubeVertex::solid;
    int first = 0, count = 0;
};

/** Splits the vertices into runs of one program each, in order. */
void cubeVertexRuns (const std::vector<CubeVertex>& vertices, std::vector<CubeVertexRun>& runs);

/** The colour of a vertical gradient item at y (premultiplied RGBA 0..1): stops at one position
    apply in order, so a second stop at 1 holds only from the end on. */
std::array<float, 4> cubeGradientColourAt (const CubeDrawList& list, const CubeDrawItem& fill, float y) noexcept;

/** 0xAARRGGBB as premultiplied RGBA 0..1. */
std::array<float, 4> premultipliedRgba (std::uint32_t argb) noexcept;
} // namespace lumenoid
