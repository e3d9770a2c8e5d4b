// The Cube viewport's triangles, built without a display: what each program draws, in the draw
// list's order, and that the fills cover their outline exactly once with the gradient's colours.
#include "layers/cube/logic/CubeTessellation.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace lumenoid
{
namespace
{
/** A loud history with a few bands at 0 on the floor: `jagged` puts neighbouring bands far apart,
    otherwise the rows are smooth hills. */
CubeFrameInputs loudFrame (float angle, bool jagged = true)
{
    CubeFrameInputs in;
    in.palette = CubePaletteCatalog::at (0);
    in.angle = angle;
    for (int r = 0; r < CubeWaterfallEngine::kNumRows; ++r)
        for (int k = 0; k < CubeWaterfallEngine::kNumBands; ++k)
            in.history[(size_t) r][(size_t) k] = k % 13 == 0 ? 0.0f : 0.5f + 0.45f * std::sin ((jagged ? 1.7f : 0.15f) * (float) k + 0.2f * (float) r);
    return in;
}

double triangleArea (const CubeVertex& a, const CubeVertex& b, const CubeVertex& c)
{
    return 0.5 * std::abs ((double) (b.x - a.x) * (c.y - a.y) - (double) (c.x - a.x) * (b.y - a.y));
}

/** The programs of the runs, one entry per run. */
std::vector<CubeProgram> programsOf (const CubeMesh& mesh)
{
    std::vector<CubeProgram> programs;
    for (const auto& run : mesh.runs)
        programs.push_back (run.program);
    return programs;
}

struct AngleCase
{
    float angle;
};

class CubeTessellationAngle : public ::testing::TestWithParam<AngleCase>
{
};

TEST_P (CubeTessellationAngle, RunsFollowTheDrawListAndCoverEveryIndexOnce)
{
    CubeDrawList list;
    buildCubeDrawList (loudFrame (GetParam().angle), 1100, 686, list);
    CubeMesh mesh;
    tessellateCubeDrawList (list, 1100, 686, 1.0f, mesh);

    // Background, title, the back edges and the grid, then fill and stroke by turns (peak dots
    // join the strokes' program), the now line and front edges, the axis labels.
    using P = CubeProgram;
    std::vector<P> expected { P::background, P::texture, P::shape };
    for (int r = 0; r < CubeWaterfallEngine::kNumRows; ++r)
    {
        expected.push_back (P::solid);
        expected.push_back (P::shape);
    }
    expected.push_back (P::texture);
    EXPECT_EQ (programsOf (mesh), expected);

    int next = 0;
    for (const auto& run : mesh.runs)
    {
        EXPECT_EQ (run.firstIndex, next);
        EXPECT_EQ (run.indexCount % 3, 0);
        next += run.indexCount;
    }
    EXPECT_EQ (next, (int) mesh.indices.size());
    for (auto index : mesh.indices)
        ASSERT_LT (index, mesh.vertices.size());
}

TEST_P (CubeTessellationAngle, AFrameBuiltInPartsIsTheSameFrame)
{
    CubeDrawList list;
    buildCubeDrawList (loudFrame (GetParam().angle), 1100, 686, list);
    CubeMesh whole;
    tessellateCubeDrawList (list, 1100, 686, 1.0f, whole);

    const int items = (int) list.items.size();
    for (const std::vector<int>& ends : { std::vector<int> { items }, { 1, items }, { 30, 31, 80, items }, { 29, 60, 100, 131, items } })
    {
        CubeMesh parts;
        int done = 0;
        for (int end : ends)
        {
            appendCubeDrawItems (list, done, end, 1.0f, parts);
            done = end;
        }
        ASSERT_EQ (parts.vertices.size(), whole.vertices.size());
        ASSERT_EQ (parts.indices, whole.indices);
        for (size_t i = 0; i < whole.vertices.size(); ++i)
        {
            const auto &a = parts.vertices[i], &b = whole.vertices[i];
            ASSERT_TRUE (a.x == b.x && a.y == b.y && a.a == b.a && a.u == b.u && a.w == b.w) << "vertex " << i;
        }
        // The runs may be cut where a part ends, but every index is drawn by the same program.
        const auto programAt = [] (const CubeMesh& mesh, int index) {
            for (const auto& run : mesh.runs)
                if (index >= run.firstIndex && index < run.firstIndex + run.indexCount)
                    return (int) run.program;
            return -1;
        };
        for (int i = 0; i < (int) whole.indices.size(); i += 3)
            ASSERT_EQ (programAt (parts, i), programAt (whole, i)) << "index " << i;
    }
}

/** The draw list with only the r-th fill of the rows. */
CubeDrawList onlyFill (const CubeDrawList& list, int r)
{
    CubeDrawList one = list;
    one.items.clear();
    for (const auto& item : list.items)
        if (item.kind == CubeDrawKind::fill && r-- == 0)
            one.items.push_back (item);
    return one;
}

TEST_P (CubeTessellationAngle, EachFillCoversItsOutlineExactlyOnce)
{
    for (bool jagged : { false, true })
    {
        CubeDrawList list;
        buildCubeDrawList (loudFrame (GetParam().angle, jagged), 1100, 686, list);

        for (int r : { 0, 17, CubeWaterfallEngine::kNumRows - 1 })
        {
            const auto one = onlyFill (list, r);
            ASSERT_EQ (one.items.size(), 1u);
            const auto& item = one.items[0];
            CubeMesh mesh;
            tessellateCubeDrawList (one, 1100, 686, 1.0f, mesh);
            ASSERT_FALSE (mesh.indices.empty());

            // The outline: floor left, P0, each quad's chord, P59, floor right.
            double outline = 0.0;
            const int count = item.pathCount - 1; // without the close
            for (int i = 0; i < count; ++i)
            {
                const auto a = list.paths[(size_t) (item.pathStart + i)].p;
                const auto b = list.paths[(size_t) (item.pathStart + (i + 1) % count)].p;
                outline += (double) a.x * b.y - (double) b.x * a.y;
            }
            outline = 0.5 * std::abs (outline);

            // Triangles inside it whose areas add up to it leave nothing out and blend nothing twice.
            double covered = 0.0;
            for (size_t i = 0; i + 2 < mesh.indices.size(); i += 3)
                covered += triangleArea (mesh.vertices[mesh.indices[i]], mesh.vertices[mesh.indices[i + 1]], mesh.vertices[mesh.indices[i + 2]]);
            EXPECT_NEAR (covered, outline, 1.0e-4 * outline) << "row " << r << (jagged ? ", jagged" : "");
            // Wide triangles: each curve point is the apex of one at most, so few edges cross the fill.
            EXPECT_LE (mesh.triangleCount(), (size_t) CubeWaterfallEngine::kNumBands) << "row " << r << (jagged ? ", jagged" : "");
        }
    }
}

TEST (CubeTessellation, FillColoursFollowTheRampDownToTheFloor)
{
    CubeDrawList list;
    buildCubeDrawList (loudFrame (0.4f), 1100, 686, list);
    const auto one = onlyFill (list, CubeWaterfallEngine::kNumRows - 1);
    const auto& item = one.items[0];
    CubeMesh mesh;
    tessellateCubeDrawList (one, 1100, 686, 1.0f, mesh);

    // Top and bottom of the gradient: the first two stops; the third (at 1 as well) holds only
    // beyond the floor, so no vertex of the fill takes it.
    const auto top = premultipliedRgba (list.stops[(size_t) item.stopStart].colour);
    const auto bottom = premultipliedRgba (list.stops[(size_t) item.stopStart + 1].colour);
    int lowest = 0;
    for (const auto& v : mesh.vertices)
    {
        const float t = (v.y - item.a.y) / (item.b.y - item.a.y);
        ASSERT_GE (t, -1.0e-5f);
        ASSERT_LE (t, 1.0f + 1.0e-5f);
        EXPECT_NEAR (v.a, top[3] + (bottom[3] - top[3]) * t, 1.0e-4f);
        EXPECT_NEAR (v.r, top[0] + (bottom[0] - top[0]) * t, 1.0e-4f);
        lowest += std::abs (v.y - item.b.y) < 1.0e-3f ? 1 : 0;
    }
    EXPECT_GE (lowest, 1) << "the floor's lower end is a vertex";
}

TEST (CubeTessellation, BackgroundOctagonHoldsTheGradientCircle)
{
    CubeDrawList list;
    buildCubeDrawList (loudFrame (0.4f), 1100, 686, list);
    const auto& bg = list.items[0];
    ASSERT_EQ (bg.kind, CubeDrawKind::background);
    CubeDrawList one = list;
    one.items = { bg };
    CubeMesh mesh;
    tessellateCubeDrawList (one, 1100, 686, 1.0f, mesh);
    ASSERT_EQ (mesh.runs.size(), 1u);
    EXPECT_EQ (mesh.runs[0].program, CubeProgram::background);
    ASSERT_EQ (mesh.vertices.size(), 8u);

    // Every edge of the octagon stands beyond the circle, so the rim colour (the clear) shows
    // only where the gradient has reached it.
    const float radius = std::hypot (bg.b.x - bg.a.x, bg.b.y - bg.a.y);
    for (size_t i = 0; i < 8; ++i)
    {
        const auto& a = mesh.vertices[i];
        const auto& b = mesh.vertices[(i + 1) % 8];
        const float cross = (b.x - a.x) * (bg.a.y - a.y) - (b.y - a.y) * (bg.a.x - a.x);
        const float distance = std::abs (cross) / std::hypot (b.x - a.x, b.y - a.y);
        EXPECT_GE (distance, radius) << "edge " << i;
    }
    double area = 0.0;
    for (size_t i = 0; i + 2 < mesh.indices.size(); i += 3)
        area += triangleArea (mesh.vertices[mesh.indices[i]], mesh.vertices[mesh.indices[i + 1]], mesh.vertices[mesh.indices[i + 2]]);
    const double inradius = radius + std::cos (M_PI / 8.0); // a pixel beyond the circle at the corners
    EXPECT_NEAR (area, 8.0 * std::tan (M_PI / 8.0) * inradius * inradius, 1.0e-3 * area) << "one octagon, drawn once";
}

INSTANTIATE_TEST_SUITE_P (Table, CubeTessellationAngle, ::testing::Values (AngleCase { 0.0f }, AngleCase { 0.4f }, AngleCase { 2.5f }, AngleCase { 4.2f }));
} // namespace
} // namespace lumenoid
