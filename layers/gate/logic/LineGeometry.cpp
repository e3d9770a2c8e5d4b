/*
 * Turns audio features and a patch into glow and core triangle strips, and decides how the canvas
 * under them is prepared. buildFrame sets scale, width and time step, clears the lists and hands
 * over to the chosen style, which fills the shared scratch polyline and passes it to addStroke
 * once per stroke. The per-strip lists grow together, so one index describes the same strip in
 * each of them. Besides the clock, only the burst style carries state between frames, and
 * stepBurst has to run before buildBurstStrokes.
 */
#include "layers/gate/logic/LineGeometry.h"

#include <algorithm>
#include <cmath>

namespace lumenoid
{
namespace
{
constexpr float kCanvasUnits = 300.0f;
constexpr float kPi = 3.14159265358979f;
constexpr float kGlowWidth = 3.6f;
constexpr float kLineGlowAlpha = 0.16f;
constexpr float kMinStripAlpha = 0.04f, kMaxStripAlpha = 0.85f;
} // namespace

void LineGeometry::reset() noexcept
{
    sparks.clear();
    emitAccumulator = 0.0f;
    lastTime = -1.0f;
}

void LineGeometry::clearFrame() noexcept
{
    vertices.clear();
    stripCounts.clear();
    stripAlphas.clear();
    stripWidths.clear();
    stripIsCore.clear();
}

float LineGeometry::coreHalfWidth (float lineWidth, int w, int h) noexcept
{
    // The shorter side sets the scale: lineWidth 2 on 1200 x 600 gives u = 2 and a half-width of 2
    // pixels.
    const float u = (float) std::min (std::max (w, 2), std::max (h, 2)) / kCanvasUnits;
    return std::max (0.5f * lineWidth * u, 0.4f);
}

float LineGeometry::fadeShare (float trail) noexcept
{
    // A longer trail fades less: trail 1 gives 0.045 and trail 0 gives 0.185. The clamp acts only
    // on trails outside 0 to 1.
    return std::clamp (0.045f + 0.14f * (1.0f - trail), 0.04f, 0.22f);
}

int LineGeometry::styleCount (int style, int count) noexcept
{
    // A count of 0 or less selects the fallback; for style 1, 0 gives 25, 3 gives 10 and 40 gives
    // 28. The lower limits also keep n above 1, which the divisions by n - 1 in buildRibbon and
    // buildTriad rely on.
    const auto pick = [count] (int lo, int hi, int fallback) { return count <= 0 ? fallback : std::clamp (count, lo, hi); };
    switch (style)
    {
        case 1: return pick (10, 28, 25);
        case 2: return 0;
        case 3: return pick (5, 12, 9);
        default: return pick (8, 24, 18);
    }
}

float LineGeometry::strokeGain (const LineFrameInput& in) noexcept
{
    // The floors keep silent strokes visible: with every input at 0 the gain is 0.55 * 0.65 * 0.7,
    // about 0.25.
    return std::max (in.level, 0.55f) * std::max (in.idleLevel, 0.65f)
           * std::clamp (0.7f + 0.22f * in.transient + 0.1f * in.rmsOverall, 0.55f, 1.0f);
}

void LineGeometry::strokeColour (const LinePatch& patch, float rgb[3]) noexcept
{
    for (int c = 0; c < 3; ++c)
        rgb[c] = patch.ink[c] * (patch.hasTint ? patch.tint[c] : 1.0f);
}

//==============================================================================
void LineGeometry::buildFrame (const LineFrameInput& in, const LinePatch& patch, int targetWidth, int targetHeight)
{
    width = std::max (targetWidth, 2);
    height = std::max (targetHeight, 2);
    sx = (float) width / kCanvasUnits;
    sy = (float) height / kCanvasUnits;
    hw = coreHalfWidth (patch.lineWidth, width, height);
    // A negative lastTime marks that there is no previous frame. A time that jumps backwards still
    // gives a forward step of 1/120 s.
    lastDt = lastTime < 0.0f ? 1.0f / 60.0f : std::clamp (in.time - lastTime, 1.0f / 120.0f, 0.05f);
    lastTime = in.time;
    clearFrame();
    const float idle = std::max (in.idleLevel, 0.35f);

    switch (patch.style)
    {
        case 1: buildContour (in, patch, idle); break;
        case 2:
            stepBurst (in, lastDt);
            buildBurstStrokes (in);
            break;
        case 3: buildTriad (in, patch, idle); break;
        default: buildRibbon (in, patch, idle); break;
    }
}

void LineGeometry::addStroke (float coreHw, bool closed, float coreAlpha)
{
    const auto glow = stripCounts.size();
    appendStroke (points, kGlowWidth * coreHw, closed, kLineGlowAlpha * coreAlpha);
    appendStroke (points, coreHw, closed, coreAlpha);
    // Near the vertex limit the core can be cut short or dropped. It is marked only when both
    // strips exist with equal counts, because users of the flag rely on matching vertices.
    if (stripCounts.size() == glow + 2 && stripCounts[glow] == stripCounts[glow + 1])
        stripIsCore[glow + 1] = 1;
}

void LineGeometry::appendStroke (const std::vector<float>& pts, float halfWidth, bool closed, float alpha)
{
    const auto n = pts.size() / 2;
    // Written as a negation so that a NaN width is rejected too.
    if (n < 2 || ! (halfWidth > 0.0f))
        return;
    const auto before = vertices.size();
    // A closed outline visits its first point again to join the seam: 3 points give 4 steps and 8
    // vertices.
    const auto steps = closed ? n + 1 : n;
    const auto px = [&pts] (std::size_t i) { return pts[2 * i]; };
    const auto py = [&pts] (std::size_t i) { return pts[2 * i + 1]; };

    for (std::size_t step = 0; step < steps; ++step)
    {
        // Tested before each pair, so a strip is cut between pairs and the total stops at
        // kMaxVertices.
        if (vertices.size() / 3 > (std::size_t) kMaxVertices - 2)
            break;
        const auto i = step % n;
        std::size_t from, to;
        if (closed)
        {
            from = (i + n - 1) % n;
            to = (i + 1) % n;
        }
        else
        {
            // End points take the direction of their single segment; inner points take the line
            // between their two neighbours.
            from = i == 0 ? 0 : (i == n - 1 ? n - 2 : i - 1);
            to = i == 0 ? 1 : (i == n - 1 ? n - 1 : i + 1);
        }
        const float dx = px (to) - px (from), dy = py (to) - py (from);
        const float length = std::sqrt (dx * dx + dy * dy);
        // Used when the two neighbours coincide and there is no direction to normalise; it avoids
        // a division by zero.
        float ox = -halfWidth, oy = 0.0f;
        if (length > 0.0001f)
        {
            // The direction turned by a quarter: for (1, 0) and half-width 2 the offset is (0, 2),
            // giving points 2 pixels to either side.
            ox = -dy / length * halfWidth;
            oy = dx / length * halfWidth;
        }
        const float x = px (i), y = py (i);
        vertices.insert (vertices.end(), { x + ox, y + oy, -1.0f, x - ox, y - oy, 1.0f });
    }

    const auto added = (vertices.size() - before) / 3;
    // A lone pair makes no triangle. Its vertices are taken back so that the strip counts still
    // add up to the vertex list.
    if (added < 4)
    {
        vertices.resize (before);
        return;
    }
    stripCounts.push_back ((std::int32_t) added);
    stripAlphas.push_back (std::clamp (alpha, kMinStripAlpha, kMaxStripAlpha));
    stripWidths.push_back (halfWidth);
    stripIsCore.push_back (0);
}

//==============================================================================
void LineGeometry::buildRibbon (const LineFrameInput& in, const LinePatch& patch, float idle)
{
    const int n = styleCount (0, patch.count);
    const float amp = (0.55f + 0.85f * in.bassEnergy + 0.35f * in.transient) * idle;
    const float phase = in.time * (0.35f + 1.35f * in.midsEnergy);
    const float hi = 0.65f + 1.1f * in.highsEnergy;
    constexpr int kPoints = 101;
    for (int k = 0; k < n; ++k)
    {
        // Amplitude shrinks with each line but stays positive: the 24th line, k = 23, still has 60
        // - 57.5 = 2.5 before scaling.
        const float a = (60.0f - 2.5f * (float) k) * amp;
        points.clear();
        for (int i = 0; i < kPoints; ++i)
        {
            const float x = 3.0f * (float) i;
            const float y = 150.0f + a * std::sin (0.35f * (float) k + x / 38.0f + phase)
                            + 6.0f * hi * std::sin (x / 13.0f + (float) k) + 7.0f * ((float) k - 9.0f);
            points.push_back (x * sx);
            points.push_back (y * sy);
        }
        addStroke (hw, false, 0.82f * (0.42f + 0.58f * (1.0f - (float) k / (float) (n - 1))));
    }
}

void LineGeometry::buildContour (const LineFrameInput& in, const LinePatch& patch, float idle)
{
    const int n = styleCount (1, patch.count);
    const float b = (0.82f + 0.28f * in.bassEnergy) * idle;
    const float a = 0.35f * (0.55f + 0.9f * in.midsEnergy + 0.45f * in.highsEnergy);
    const float phi = (0.06f + 0.1f * in.midsEnergy) * in.time;
    constexpr int kPoints = 90;
    for (int k = 1; k <= n; ++k)
    {
        points.clear();
        for (int i = 0; i < kPoints; ++i)
        {
            const float theta = 2.0f * kPi * (float) i / (float) kPoints + phi;
            // The lobe factor 5 is a whole number, so the radius agrees where the ring closes on
            // itself. Both terms grow with k, which keeps the wobble in proportion to the ring.
            const float r = b * (5.4f * (float) k + a * (float) k * std::sin (5.0f * theta + 0.4f * (float) k + in.time));
            points.push_back ((150.0f + r * std::cos (theta)) * sx);
            points.push_back ((150.0f + r * std::sin (theta)) * sy);
        }
        addStroke (hw, true, 0.8f * (0.38f + 0.62f * (float) k / (float) n));
    }
}

void LineGeometry::buildTriad (const LineFrameInput& in, const LinePatch& patch, float idle)
{
    const int n = styleCount (3, patch.count);
    const float s = (0.88f + 0.32f * in.bassEnergy) * idle;
    const float spin = (0.12f + 0.1f * in.midsEnergy) * in.time;
    const float spread = 5.0f * (1.0f + 0.45f * in.highsEnergy);
    for (int j = 0; j < n; ++j)
    {
        const float r = (24.0f + 15.0f * (float) j) * s;
        const float a = spin + 0.17f * (float) j;
        points.clear();
        for (int corner = 0; corner < 3; ++corner)
        {
            // At a = 0 the first corner lies at (150, 160 - r); the others follow at thirds of a
            // turn.
            const float angle = a - kPi / 2.0f + (float) corner * 2.0f * kPi / 3.0f;
            points.push_back ((150.0f + r * std::cos (angle)) * sx);
            points.push_back ((160.0f + r * std::sin (angle)) * sy);
        }
        addStroke (hw, true, 0.84f * (0.45f + 0.55f * (float) j / (float) (n - 1)));
    }
    // These 22 rays run from the triangles' centre to the right edge. With highsEnergy 0 their
    // ends lie 5 units apart, from 155 to 260.
    for (int m = -11; m <= 10; ++m)
    {
        points.assign ({ 150.0f * sx, 160.0f * sy, (float) width, (210.0f + (float) m * spread) * sy });
        addStroke (0.9f * hw, false, 0.62f);
    }
}

//==============================================================================
float LineGeometry::nextUniform() noexcept
{
    auto x = rngState;
    // The shifts and xors map 0 to 0, so the state must start non-zero, as kRngSeed does.
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    rngState = x;
    // The low 24 bits fit a float exactly, so the result covers 0 to 1 with both ends included.
    return (float) (x & 0xffffffu) / 16777215.0f;
}

void LineGeometry::spawn (int n, bool persistent)
{
    for (int i = 0; i < n && (int) sparks.size() < kMaxSparks; ++i)
    {
        Spark s;
        s.angle = 2.0f * kPi * nextUniform();
        s.innerRadius = 14.0f + 30.0f * nextUniform();
        s.outerRadius = s.innerRadius + 30.0f + 100.0f * nextUniform();
        s.life = persistent ? 1000000.0f : 0.45f + 0.7f * nextUniform();
        s.persistent = persistent;
        sparks.push_back (s);
    }
}

void LineGeometry::stepBurst (const LineFrameInput& in, float dt)
{
    // Persistent sparks are never erased by the step below, so seeding happens once per reset and
    // leaves 100 of the 240 places for short-lived sparks.
    if (sparks.empty())
        spawn (kSeededSparks, true);
    for (auto& s : sparks)
    {
        s.age += dt;
        if (s.persistent)
            s.angle += (0.07f + 0.18f * in.rmsOverall) * dt;
    }
    // Expired sparks go before new ones arrive, which frees places under the cap and keeps age
    // below life for the fade in buildBurstStrokes.
    sparks.erase (std::remove_if (sparks.begin(), sparks.end(), [] (const Spark& s) { return ! s.persistent && s.age >= s.life; }),
                  sparks.end());
    // This runs on each frame above the threshold: a transient of 0.5 asks for 43 sparks, and
    // spawn stops at the cap.
    if (in.transient > 0.2f)
        spawn ((int) (18.0f + 50.0f * in.transient), false);
    emitAccumulator += dt * (0.5f + 2.2f * in.rmsOverall) * std::max (in.idleLevel, 0.35f);
    constexpr float kEmitPeriod = 0.16f;
    // The remainder carries over, so the trickle follows time rather than frames. With rmsOverall
    // 0 and idleLevel at most 0.35 it adds 0.175 per second, about one spark every 0.9 s.
    while (emitAccumulator > kEmitPeriod)
    {
        emitAccumulator -= kEmitPeriod;
        spawn (1, false);
    }
}

void LineGeometry::buildBurstStrokes (const LineFrameInput& in)
{
    const float g = 1.0f + 0.22f * in.bassEnergy + 0.45f * in.transient;
    for (const auto& s : sparks)
    {
        const float c = std::cos (s.angle), sn = std::sin (s.angle);
        const float r0 = s.innerRadius * g, r1 = s.outerRadius * g;
        points.assign ({ (150.0f + c * r0) * sx, (150.0f + sn * r0) * sy, (150.0f + c * r1) * sx, (150.0f + sn * r1) * sy });
        // A short-lived spark dims in a straight line: at age 0.4 of life 0.8 its opacity is 0.39.
        addStroke (hw, false, s.persistent ? 0.78f : 0.78f * (1.0f - s.age / s.life));
    }
}

//==============================================================================
void LineCanvasState::reset() noexcept
{
    resetPending = true;
    // Cleared here as well, because a direct frame consumes resetPending without touching
    // canvasValid; old content would otherwise be faded in later.
    canvasValid = false;
}

LineCanvasState::Frame LineCanvasState::beginFrame (int targetWidth, int targetHeight, float trail) noexcept
{
    const int w = std::max (targetWidth, 2), h = std::max (targetHeight, 2);
    Frame f;
    f.canvasMode = trail > 0.02f;
    if (f.canvasMode)
    {
        // New canvases hold nothing to fade from, so a size change also forces a clear.
        if (canvasWidth != w || canvasHeight != h)
        {
            f.recreateCanvases = true;
            canvasWidth = w;
            canvasHeight = h;
            canvasValid = false;
        }
        if (resetPending)
            canvasValid = false;
        f.background = canvasValid ? Background::FadeCanvas : Background::ClearCanvas;
        // This frame's drawing is what the next one fades from. Direct frames leave the flag
        // alone, so a return to canvas mode at the same size fades from the last canvas.
        canvasValid = true;
    }
    resetPending = false;
    return f;
}
} // namespace lumenoid
