#include "layers/cube/logic/CubeTessellation.h"

#include <algorithm>
#include <cmath>

namespace lumenoid
{
namespace
{
using Rgba = std::array<float, 4>;

/** A flattened point of a curve and its place along the row's bands (0..1). */
struct CurvePoint
{
    CubePoint p;
    float u = 0;
};

/** Adds a vertex and returns its index. */
std::uint32_t pushVertex (CubeMesh& out, CubePoint p, const Rgba& c, float u = 0, float v = 0, float w = 0)
{
    out.vertices.push_back ({ p.x, p.y, c[0], c[1], c[2], c[3], u, v, w });
    return (std::uint32_t) (out.vertices.size() - 1);
}

void pushTriangle (CubeMesh& out, std::uint32_t a, std::uint32_t b, std::uint32_t c)
{
    out.indices.push_back (a);
    out.indices.push_back (b);
    out.indices.push_back (c);
}

/** Starts the triangles of one program: a new run unless the last one draws with it too. */
void useProgram (CubeMesh& out, CubeProgram program)
{
    const int at = (int) out.indices.size();
    if (! out.runs.empty() && out.runs.back().program == program)
        return;
    if (! out.runs.empty() && out.runs.back().indexCount == 0)
        out.runs.pop_back();
    out.runs.push_back ({ program, at, 0 });
}

/** Closes the last run at the current end of the indices. */
void closeRun (CubeMesh& out)
{
    if (! out.runs.empty())
        out.runs.back().indexCount = (int) out.indices.size() - out.runs.back().firstIndex;
}

CubePoint lerp (CubePoint a, CubePoint b, float t) noexcept { return { a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t }; }

float length (CubePoint a, CubePoint b) noexcept
{
    const float dx = b.x - a.x, dy = b.y - a.y;
    return std::sqrt (dx * dx + dy * dy); // (hypot guards against overflow that pixel distances never reach, and costs more)
}

/** Twice the signed area of the triangle a, b, c. */
float orientation (CubePoint a, CubePoint b, CubePoint c) noexcept { return (b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x); }

/** Flattens commands [first, first + count) that start at `start`: a curve of endpoints
    e = 0 .. count, whose place along the bands is 0 for the start, count for the last endpoint and
    e + 0.5 between (each quad ends halfway between two band points). */
void flattenCurve (const CubeDrawList& list, CubePoint start, int first, int count, int maxSteps, std::vector<CurvePoint>& out)
{
    out.clear();
    out.push_back ({ start, 0.0f });
    const float span = (float) std::max (count, 1);
    CubePoint current = start;
    float band = 0.0f;
    for (int i = 0; i < count; ++i)
    {
        const auto& c = list.paths[(size_t) (first + i)];
        const float endBand = i == count - 1 ? span : (float) i + 0.5f;
        if (c.op == CubePathCommand::Op::quad)
        {
            // Steps by how far the control point stands off the chord (d): the curve strays d / 2
            // from its chord and d / (2 n^2) from n equal chords, so n = ceil (sqrt (d / 1.5))
            // keeps every chord within 0.75 px of the curve (up to maxSteps); flat stretches take one.
            const CubePoint mid { 0.5f * (current.x + c.p.x), 0.5f * (current.y + c.p.y) };
            const int steps = std::clamp ((int) std::ceil (std::sqrt (length (mid, c.control) / 1.5f)), 1, maxSteps);
            for (int s = 1; s <= steps; ++s)
            {
                const float t = (float) s / (float) steps;
                const auto q = lerp (lerp (current, c.control, t), lerp (c.control, c.p, t), t);
                out.push_back ({ q, (band + (endBand - band) * t) / span });
            }
        }
        else
        {
            out.push_back ({ c.p, endBand / span });
        }
        current = c.p;
        band = endBand;
    }
}

/** A band of half-width `half` along the polyline, mitred at the joints (limited to 4 half-widths),
    cut square at both ends, with three quarters of a pixel of fringe on each side for the
    antialiasing. */
void strokePolyline (const std::vector<CurvePoint>& pts, float half, const Rgba& colour, float pixel, CubeMesh& out)
{
    const int n = (int) pts.size();
    if (n < 2)
        return;
    // The coverage falls to 0 at half + fwidth / 2, at most half + 0.71 px (a diagonal band).
    const float outer = half + 0.75f * pixel;
    const auto normalOf = [&pts] (int i) {
        const auto a = pts[(size_t) i].p, b = pts[(size_t) i + 1].p;
        const float len = std::max (length (a, b), 1.0e-6f);
        return CubePoint { -(b.y - a.y) / len, (b.x - a.x) / len };
    };

    std::uint32_t prevLeft = 0, prevRight = 0;
    CubePoint before = normalOf (0); // the normal of the segment that ends at point i (at the start, the first one's)
    for (int i = 0; i < n; ++i)
    {
        CubePoint normal;
        float scale = 1.0f;
        if (i == 0 || i == n - 1)
            normal = before;
        else
        {
            const auto n0 = before, n1 = normalOf (i);
            before = n1;
            CubePoint m { n0.x + n1.x, n0.y + n1.y };
            const float len = std::sqrt (m.x * m.x + m.y * m.y);
            if (len < 1.0e-4f)
                m = n1;
            else
                m = { m.x / len, m.y / len };
            const float cosHalf = m.x * n1.x + m.y * n1.y;
            scale = std::min (1.0f / std::max (cosHalf, 1.0e-3f), 4.0f);
            normal = m;
        }
        const auto p = pts[(size_t) i].p;
        const auto left = pushVertex (out, { p.x + normal.x * outer * scale, p.y + normal.y * outer * scale }, colour, outer, 0, half);
        const auto right = pushVertex (out, { p.x - normal.x * outer * scale, p.y - normal.y * outer * scale }, colour, -outer, 0, half);
        if (i > 0)
        {
            pushTriangle (out, prevLeft, prevRight, left);
            pushTriangle (out, left, prevRight, right);
        }
        prevLeft = left;
        prevRight = right;
    }
}

Rgba lerpRgba (const Rgba& a, const Rgba& b, float t) noexcept
{
    return { a[0] + (b[0] - a[0]) * t, a[1] + (b[1] - a[1]) * t, a[2] + (b[2] - a[2]) * t, a[3] + (b[3] - a[3]) * t };
}

void quad (CubeMesh& out, float x, float y, float w, float h, const Rgba& c, float u0, float v0, float u1, float v1, float width)
{
    const auto topLeft = pushVertex (out, { x, y }, c, u0, v0, width);
    const auto topRight = pushVertex (out, { x + w, y }, c, u1, v0, width);
    const auto bottomLeft = pushVertex (out, { x, y + h }, c, u0, v1, width);
    const auto bottomRight = pushVertex (out, { x + w, y + h }, c, u1, v1, width);
    pushTriangle (out, topLeft, topRight, bottomLeft);
    pushTriangle (out, bottomLeft, topRight, bottomRight);
}

/** The regular octagon around the circle of that centre and radius, as a fan of six triangles. */
void octagonAround (CubeMesh& out, CubePoint centre, float radius, const Rgba& c)
{
    constexpr float kPi = 3.14159265358979f;
    const float corner = radius / std::cos (kPi / 8.0f) + 1.0f; // a pixel beyond the circle
    std::uint32_t first = 0;
    for (int i = 0; i < 8; ++i)
    {
        const float angle = kPi / 8.0f + (float) i * kPi / 4.0f;
        const auto v = pushVertex (out, { centre.x + corner * std::cos (angle), centre.y + corner * std::sin (angle) }, c);
        if (i == 0)
            first = v;
        else if (i >= 2)
            pushTriangle (out, first, v - 1, v);
    }
}

/** The fill between the chain and the floor edge as strips from each chain point to its floor
    point: the point straight below it in the model where the list has the band points' feet, so
    that no two strip edges cross; else the same share along the floor edge. Two strips at a time
    become the fan of three triangles from their middle chain point where that point sees the
    whole of both. */
template <typename ColourAt>
void fillAsStrips (const CubeDrawList& list, const CubeDrawItem& item, const std::vector<CurvePoint>& curve, CubePoint floorLeft,
                   CubePoint floorRight, const ColourAt& colourAt, CubeMesh& out)
{
    const bool hasFeet = (int) curve.size() == CubeWaterfallEngine::kNumBands
                         && item.footStart + CubeWaterfallEngine::kNumBands <= (int) list.feet.size();
    const auto footOf = [&] (size_t i) {
        if (! hasFeet)
            return lerp (floorLeft, floorRight, curve[i].u);
        const auto* feet = list.feet.data() + item.footStart;
        if (i == 0 || i + 1 == curve.size())
            return feet[i];
        return lerp (feet[i], feet[i + 1], 0.5f); // below the quad's end, halfway between two bands
    };
    const auto top = [&] (size_t i) { return pushVertex (out, curve[i].p, colourAt (curve[i].p)); };
    const auto bottom = [&] (CubePoint f) { return pushVertex (out, f, colourAt (f)); };
    const auto sameSide = [] (CubePoint a, CubePoint b, CubePoint p, CubePoint q) {
        return orientation (a, b, p) * orientation (a, b, q) > 0.0f;
    };
    CubePoint f0 = footOf (0);
    auto q0Index = top (0), f0Index = bottom (f0);
    size_t i = 0;
    while (i + 1 < curve.size())
    {
        const auto q0 = curve[i].p, q1 = curve[i + 1].p;
        const auto f1 = footOf (i + 1);
        if (i + 2 < curve.size())
        {
            // Two strips as the fan of three triangles from their middle curve point,
            // where that point sees the whole of both (it stands inside both outer
            // strip edges): fewer and wider triangles than four in two strips.
            const auto q2 = curve[i + 2].p, f2 = footOf (i + 2);
            if (sameSide (f0, q0, q1, f1) && sameSide (f2, q2, q1, f1))
            {
                const auto q1Index = top (i + 1), q2Index = top (i + 2), f2Index = bottom (f2);
                pushTriangle (out, q1Index, q0Index, f0Index);
                pushTriangle (out, q1Index, f0Index, f2Index);
                pushTriangle (out, q1Index, f2Index, q2Index);
                q0Index = q2Index;
                f0Index = f2Index;
                f0 = f2;
                i += 2;
                continue;
            }
        }
        // One strip, split along the diagonal that lies inside it.
        const auto q1Index = top (i + 1), f1Index = bottom (f1);
        if (orientation (f0, q1, q0) * orientation (f0, q1, f1) <= 0.0f)
        {
            pushTriangle (out, q0Index, f0Index, q1Index);
            pushTriangle (out, q1Index, f0Index, f1Index);
        }
        else
        {
            pushTriangle (out, q0Index, f0Index, f1Index);
            pushTriangle (out, q0Index, f1Index, q1Index);
        }
        q0Index = q1Index;
        f0Index = f1Index;
        f0 = f1;
        ++i;
    }
}

/** The region between the chain and the straight base from `a` (below the chain's first point) to
    `b` (below its last), split at the chain point nearest the base line: the triangle of the base
    and that point, then the same on each side of it, with the new edge as the base. Every chain
    point of a part lies at least as far from its base as the point it is split at, so the triangle
    holds no chain point and no chain edge crosses it; a part whose side edge would enter the
    triangle, or whose chain dips below its base, makes it give up (false). [recursion depth at
    most the chain's length] */
struct ChainSplitter
{
    const std::vector<CurvePoint>& chain;
    const std::uint32_t* chainIndex;
    float inside; // +1 or -1: the sign of orientation (base end, base start, p) for p inside
    CubeMesh& out;
    double area = 0.0;

    bool split (CubePoint a, std::uint32_t ai, int first, int last, CubePoint b, std::uint32_t bi)
    {
        if (first > last)
            return true;
        const auto distance = [&] (CubePoint p) { return inside * orientation (b, a, p); };
        int m = first;
        float nearest = distance (chain[(size_t) first].p);
        for (int i = first + 1; i <= last; ++i)
        {
            const float d = distance (chain[(size_t) i].p);
            if (d < nearest)
            {
                nearest = d;
                m = i;
            }
        }
        const auto c = chain[(size_t) m].p;
        const float tolerance = 1.0e-3f * std::max (length (a, b), 1.0f); // a thousandth of a pixel from the base
        if (nearest < -tolerance)
            return false;
        if (nearest > tolerance)
        {
            // The side edges from a and b to the chain's ends must stay out of the triangle.
            if (m != first && orientation (a, c, chain[(size_t) first].p) * orientation (a, c, b) > 0.0f)
                return false;
            if (m != last && orientation (b, c, chain[(size_t) last].p) * orientation (b, c, a) > 0.0f)
                return false;
            pushTriangle (out, ai, bi, chainIndex[m]);
            area += 0.5 * std::abs (((double) b.x - a.x) * ((double) c.y - a.y) - ((double) b.y - a.y) * ((double) c.x - a.x));
        }
        return split (a, ai, first, m - 1, c, chainIndex[m]) && split (c, chainIndex[m], m + 1, last, b, bi);
    }
};

thread_local std::vector<std::uint32_t> tChainIndex; // scratch of the calling thread, kept between frames

/** The fill between the chain and the floor edge from `floorLeft` (below the chain's first point)
    to `floorRight` as wide triangles (ChainSplitter): each chain point is the apex of one triangle
    at most. False, with nothing added, where the chain does not stand over its floor as a
    simple region (the caller then draws strips). */
template <typename ColourAt>
bool fillUnderChain (const std::vector<CurvePoint>& curve, CubePoint floorLeft, CubePoint floorRight, const ColourAt& colourAt,
                     CubeMesh& out)
{
    const auto vertexCount = out.vertices.size(), indexCount = out.indices.size();
    const int n = (int) curve.size();
    if (n < 2)
        return false;

    // The outline's signed area (floor left, the chain, floor right) tells which side is inside.
    double outline = 0.0;
    CubePoint previous = floorRight;
    const auto addEdge = [&] (CubePoint p) {
        outline += (double) previous.x * p.y - (double) p.x * previous.y;
        previous = p;
    };
    addEdge (floorLeft);
    for (const auto& q : curve)
        addEdge (q.p);
    addEdge (floorRight);
    outline *= 0.5;
    if (outline == 0.0)
        return false;

    auto& chainIndex = tChainIndex;
    chainIndex.resize ((size_t) n);
    const auto left = pushVertex (out, floorLeft, colourAt (floorLeft));
    for (int i = 0; i < n; ++i)
        chainIndex[(size_t) i] = pushVertex (out, curve[(size_t) i].p, colourAt (curve[(size_t) i].p));
    const auto right = pushVertex (out, floorRight, colourAt (floorRight));

    // orientation (floorRight, floorLeft, p) has the outline's sign for p inside.
    ChainSplitter splitter { curve, chainIndex.data(), outline > 0.0 ? 1.0f : -1.0f, out };
    if (splitter.split (floorLeft, left, 0, n - 1, floorRight, right)
        && std::abs (splitter.area - std::abs (outline)) <= 1.0e-4 * std::abs (outline) + 0.05)
        return true;
    out.vertices.resize (vertexCount);
    out.indices.resize (indexCount);
    return false;
}

thread_local std::vector<CurvePoint> tCurve; // scratch of the calling thread, kept between frames
} // namespace

void CubeMesh::clear() noexcept
{
    vertices.clear();
    indices.clear();
    runs.clear();
}

Rgba premultipliedRgba (std::uint32_t argb) noexcept
{
    const float a = (float) ((argb >> 24) & 0xff) / 255.0f;
    return { (float) ((argb >> 16) & 0xff) / 255.0f * a, (float) ((argb >> 8) & 0xff) / 255.0f * a, (float) (argb & 0xff) / 255.0f * a, a };
}

Rgba cubeGradientColourAt (const CubeDrawList& list, const CubeDrawItem& fill, float y) noexcept
{
    if (fill.stopCount <= 0)
        return {};
    const auto* stops = list.stops.data() + fill.stopStart;
    const float span = fill.b.y - fill.a.y;
    const float t = span != 0.0f ? (y - fill.a.y) / span : 0.0f;
    if (t <= stops[0].position)
        return premultipliedRgba (stops[0].colour);
    for (int i = 0; i + 1 < fill.stopCount; ++i)
    {
        const auto& s0 = stops[i];
        const auto& s1 = stops[i + 1];
        if (t < s1.position || (t == s1.position && s1.position > s0.position))
        {
            const float f = s1.position > s0.position ? (t - s0.position) / (s1.position - s0.position) : 1.0f;
            return lerpRgba (premultipliedRgba (s0.colour), premultipliedRgba (s1.colour), f);
        }
    }
    return premultipliedRgba (stops[fill.stopCount - 1].colour);
}

void tessellateCubeDrawList (const CubeDrawList& list, float width, float height, float pixelScale, CubeMesh& out)
{
    out.clear();
    appendCubeDrawItems (list, 0, (int) list.items.size(), pixelScale, out);
}

void appendCubeDrawItems (const CubeDrawList& list, int firstItem, int endItem, float pixelScale, CubeMesh& out)
{
    const float pixel = 1.0f / std::max (pixelScale, 0.25f); // one device pixel in points
    auto& curve = tCurve;
    firstItem = std::max (firstItem, 0);
    endItem = std::min (endItem, (int) list.items.size());

    for (int itemIndex = firstItem; itemIndex < endItem; ++itemIndex)
    {
        const auto& item = list.items[(size_t) itemIndex];
        switch (item.kind)
        {
            case CubeDrawKind::background:
                // The gradient itself is per fragment; beyond its circle it is the rim colour.
                useProgram (out, CubeProgram::background);
                octagonAround (out, item.a, std::hypot (item.b.x - item.a.x, item.b.y - item.a.y), premultipliedRgba (item.colour));
                break;

            case CubeDrawKind::text:
            {
                if (item.text < 0 || item.text >= (int) list.texts.size())
                    break;
                const auto& t = list.texts[(size_t) item.text];
                const float w = std::min (t.width, (float) CubeLabelAtlasLayout::kCellWidth);
                const float h = std::min (t.height, (float) CubeLabelAtlasLayout::kCellHeight);
                const float v0 = (float) CubeLabelAtlasLayout::cellTop (t.which) / (float) CubeLabelAtlasLayout::kHeight;
                useProgram (out, CubeProgram::texture);
                quad (out, t.x, t.y, w, h, { 1, 1, 1, 1 }, 0.0f, v0, w / (float) CubeLabelAtlasLayout::kWidth,
                      v0 + h / (float) CubeLabelAtlasLayout::kHeight, 0);
                break;
            }

            case CubeDrawKind::line:
            {
                curve.clear();
                curve.push_back ({ item.a, 0 });
                curve.push_back ({ item.b, 1 });
                useProgram (out, CubeProgram::shape);
                strokePolyline (curve, 0.5f * item.thickness, premultipliedRgba (item.colour), pixel, out);
                break;
            }

            case CubeDrawKind::stroke:
            {
                if (item.pathCount < 2)
                    break;
                const auto& first = list.paths[(size_t) item.pathStart];
                flattenCurve (list, first.p, item.pathStart + 1, item.pathCount - 1, 3, curve);
                useProgram (out, CubeProgram::shape);
                strokePolyline (curve, 0.5f * item.thickness, premultipliedRgba (item.colour), pixel, out);
                break;
            }

            case CubeDrawKind::fill:
            {
                // move floorLeft, line P0, the curve to P59, line floorRight, close.
                if (item.pathCount < 5)
                    break;
                const auto floorLeft = list.paths[(size_t) item.pathStart].p;
                const auto floorRight = list.paths[(size_t) (item.pathStart + item.pathCount - 2)].p;
                const auto p0 = list.paths[(size_t) (item.pathStart + 1)].p;
                // The fill lies under its row's stroke: one chord per segment is enough.
                flattenCurve (list, p0, item.pathStart + 2, item.pathCount - 4, 1, curve);
                bool hasArea = false; // a row lying on the floor has nothing to fill
                for (const auto& q : curve)
                    hasArea = hasArea || length (q.p, lerp (floorLeft, floorRight, q.u)) > 0.25f;
                if (! hasArea)
                    break;
                useProgram (out, CubeProgram::solid);
                const auto colourAt = [&] (CubePoint p) { return cubeGradientColourAt (list, item, p.y); };
                if (! fillUnderChain (curve, floorLeft, floorRight, colourAt, out))
                    fillAsStrips (list, item, curve, floorLeft, floorRight, colourAt, out);
                break;
            }

            case CubeDrawKind::dot:
            {
                const float radius = 0.5f * item.b.x;
                const float cx = item.a.x + radius, cy = item.a.y + 0.5f * item.b.y;
                const float e = radius + pixel;
                useProgram (out, CubeProgram::shape);
                quad (out, cx - e, cy - e, 2.0f * e, 2.0f * e, premultipliedRgba (item.colour), -e, -e, e, e, radius);
                break;
            }
        }
        closeRun (out);
    }
    if (! out.runs.empty() && out.runs.back().indexCount == 0)
        out.runs.pop_back();
}
} // namespace lumenoid
