#pragma once

#include "layers/cube/logic/CubeDrawList.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace lumenoid
{
/** One vertex of the Cube's GL frame: position in points, a premultiplied colour, and two
    coordinates and a width whose meaning depends on the program that draws it:
    - solid: the colour as is;
    - background: the radial gradient of the frame's background item (uniforms);
    - texture: the label atlas at (u, v) (0..1), times the colour;
    - shape: the colour times the coverage of a band of half-width w at signed distance u across
      it, or of a disc of radius w at offset (u, v) from its centre (antialiased edges). */
struct CubeVertex
{
    float x = 0, y = 0;
    float r = 0, g = 0, b = 0, a = 0;
    float u = 0, v = 0, w = 0;
};

/** The program that draws a run of triangles. */
enum class CubeProgram : std::uint8_t
{
    solid,
    background,
    texture,
    shape
};

/** A run of consecutive indices (whole triangles) drawn by one program. */
struct CubeRun
{
    CubeProgram program = CubeProgram::solid;
    int firstIndex = 0, indexCount = 0;
};

/** A frame's triangles: shared vertices, three indices per triangle, and the runs that draw them
    in order. */
struct CubeMesh
{
    std::vector<CubeVertex> vertices;
    std::vector<std::uint32_t> indices;
    std::vector<CubeRun> runs;

    void clear() noexcept;
    std::size_t triangleCount() const noexcept { return indices.size() / 3; }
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
    order: the background as an octagon around its gradient's circle (outside it the gradient
    holds its rim colour, which the clear gives),
    texts as atlas quads of their box, lines and strokes as antialiased bands (mitred joints,
    butt ends), fills as the region between the flattened curve and the floor edge with the
    gradient's colour at every vertex (wide triangles, split at the curve point nearest each base,
    so that few triangle edges cross the fill; strips from each curve point to the floor point
    below it where a fill does not stand over its floor as a simple region), dots as antialiased
    discs. Neighbouring triangles share
    their vertices. Pure; the mesh grows to the largest frame and then allocates nothing. [any thread] */
void tessellateCubeDrawList (const CubeDrawList& list, float width, float height, float pixelScale, CubeMesh& out);

/** Appends the triangles of the list's items [firstItem, endItem) to `out`, as tessellateCubeDrawList
    (which is this for all the items into a cleared mesh) makes them: a frame can be built, handed
    over and drawn in parts, the runs of a part following on those of the part before. */
void appendCubeDrawItems (const CubeDrawList& list, int firstItem, int endItem, float pixelScale, CubeMesh& out);

/** The colour of a vertical gradient item at y (premultiplied RGBA 0..1) as the fill shows it
    up to y: where several stops sit at one position the first of them holds there, the later
    ones only beyond it (so a second stop at 1 never shows inside a fill that ends at 1). */
std::array<float, 4> cubeGradientColourAt (const CubeDrawList& list, const CubeDrawItem& fill, float y) noexcept;

/** 0xAARRGGBB as premultiplied RGBA 0..1. */
std::array<float, 4> premultipliedRgba (std::uint32_t argb) noexcept;
} // namespace lumenoid
