/*
 * Turns a snapshot of the waterfall engine into a flat list of 2D draw items, without drawing
 * anything itself. CubeFrameInputs holds the snapshot, and buildCubeDrawList projects cube points
 * through CubeProjection and appends items in painting order, later ones covering earlier ones.
 * Items refer to the path, stop, text and foot arrays by index, so the arrays are valid only
 * together and are cleared together.
 */
#include "layers/cube/logic/CubeDrawList.h"

#include "layers/common/logic/ArgbColour.h"

#include <algorithm>
#include <cmath>

namespace lumenoid
{
namespace
{
constexpr float kTiltCos = 0.8678192f, kTiltSin = 0.4968801f; // 0.52 rad
constexpr float kFloorY = -0.42f;
// A level of 1 reaches -0.42 + 0.9 = 0.48, just under the cube's top at 0.5.
constexpr float kLevelHeight = 0.9f;
constexpr float kH = 0.5f;         // half the cube's side
constexpr float kMidSplit = 0.62f; // where the ramp turns from low-mid to mid-high
// A row gets a peak dot only if its position t (0 oldest, 1 newest) and its loudest band are both
// above these limits.
constexpr float kDotRowT = 0.82f, kDotLevel = 0.5f;

CubePoint screen (const CubeProjected& p) noexcept { return { p.x, p.y }; }
} // namespace

// The smaller dimension sets the scale, so the cube keeps its proportions in a window of any
// shape. Members initialise in the order the class declares them, so side must be declared before
// scale, which reads it.
CubeProjection::CubeProjection (float width, float height, float angle) noexcept
    : side (std::min (width, height)),
      cx (width / 2.0f),
      cy (height / 2.0f),
      scale (0.88f * side),
      cosTheta (std::cos (angle)),
      sinTheta (std::sin (angle))
{
}

// Turns the point about the vertical axis, tilts it, then applies perspective. A larger D is
// nearer: at angle 0 the front point (0, 0, -0.5) has D 0.43 and p 0.59, the back point (0, 0,
// 0.5) D -0.43 and p 0.45.
CubeProjected CubeProjection::project (float x, float y, float z) const noexcept
{
    const float X = x * cosTheta + z * sinTheta;
    const float R = x * sinTheta - z * cosTheta;
    const float Y = kTiltCos * y - kTiltSin * R;
    const float D = kTiltCos * R + kTiltSin * y;
    // Inside the cube D stays below 0.87, half the cube's diagonal, so the divisor stays above 1.4
    // and cannot reach zero.
    const float p = 1.0f / (1.95f - 0.6f * D);
    // Screen y grows downwards, hence the minus sign.
    return { cx + scale * p * X, cy - scale * p * Y, D };
}

// Returns string literals, so the pointer needs no freeing and outlives the item.
const char* CubeTextItem::utf8() const noexcept
{
    switch (which)
    {
        case CubeText::title:
            return "WATERFALL \xc2\xb7 LIVE";
        case CubeText::freq:
            return "FREQ";
        case CubeText::time:
            return "\xe2\x97\x84 TIME";
        case CubeText::level:
            return "dB";
    }
    return "";
}

void CubeDrawList::clear() noexcept
{
    items.clear();
    paths.clear();
    stops.clear();
    texts.clear();
    feet.clear();
}

void CubeFrameInputs::copyFrom (const CubeWaterfallEngine& engine)
{
    palette = engine.getPalette();
    angle = engine.getAngle();
    pulse = engine.getPulse();
    history = engine.getHistory();
}

// Copies just the palette colours that the builder and lookOfRow read; other palette members keep
// their old values. A colour newly used for drawing has to be added here too.
void CubeFrameInputs::copyDrawnFrom (const CubeFrameInputs& other) noexcept
{
    palette.background = other.palette.background;
    palette.low = other.palette.low;
    palette.mid = other.palette.mid;
    palette.high = other.palette.high;
    palette.edge = other.palette.edge;
    palette.grid = other.palette.grid;
    palette.label = other.palette.label;
    angle = other.angle;
    pulse = other.pulse;
    history = other.history;
}

CubeRowLook lookOfRow (const CubeWaterfallEngine::Row& row, const CubePalette& palette) noexcept
{
    CubeRowLook look;
    for (int k = 0; k < (int) row.size(); ++k)
    {
        if (row[(size_t) k] > look.maxValue) // strictly larger: the first band with the maximum wins
        {
            look.maxValue = row[(size_t) k];
            look.peakBand = k;
        }
    }
    const float m = look.maxValue;
    // The two ramps meet at the middle colour when m is 0.62. For example, 0.31 lies halfway from
    // low to mid, and 0.81 halfway from mid to high.
    look.colour = m <= kMidSplit ? argb::interpolated (palette.low, palette.mid, std::clamp (m / kMidSplit, 0.0f, 1.0f))
                                 : argb::interpolated (palette.mid, palette.high, std::clamp ((m - kMidSplit) / (1.0f - kMidSplit), 0.0f, 1.0f));
    return look;
}

// A side of 700 gives 12.6; the limits take over below about 556 and above about 778.
float cubeTitleFontHeight (float side) noexcept { return std::clamp (0.018f * side, 10.0f, 14.0f); }
float cubeLabelFontHeight (float side) noexcept { return std::clamp (0.02f * side, 10.0f, 16.0f); }

void buildCubeDrawList (const CubeFrameInputs& in, float width, float height, CubeDrawList& out)
{
    out.clear();
    // Room for the largest frame (every row with a peak dot), so that a warm list never grows.
    constexpr int kRows = CubeWaterfallEngine::kNumRows, kBands = CubeWaterfallEngine::kNumBands;
    // A fill takes a move, a line to the first point, kBands - 1 curve commands, a line to the
    // floor and a close. A stroke takes a move and the same curve.
    constexpr int kFillCommands = kBands + 3, kStrokeCommands = kBands;
    // In order: background and title, back edges, grid lines, fill, stroke and dot per row, now
    // line, front edges, labels. Keep the sum in step with the sections below.
    out.items.reserve ((size_t) (2 + 8 + 18 + 3 * kRows + 1 + 4 + 3));
    out.paths.reserve ((size_t) (kRows * (kFillCommands + kStrokeCommands)));
    out.stops.reserve ((size_t) (3 * kRows));
    out.texts.reserve (4);
    out.feet.reserve ((size_t) (kRows * kBands));

    const CubeProjection cam (width, height, in.angle);
    const auto& pal = in.palette;
    const float side = cam.side;

    const auto at = [&cam] (float x, float y, float z) { return screen (cam.project (x, y, z)); };
    const auto line = [&out] (CubePoint a, CubePoint b, float thickness, std::uint32_t colour) {
        CubeDrawItem item;
        item.kind = CubeDrawKind::line;
        item.a = a;
        item.b = b;
        item.thickness = thickness;
        item.colour = colour;
        out.items.push_back (item);
    };
    const auto edge = [&] (float x0, float y0, float z0, float x1, float y1, float z1, float thickness) {
        // Corners come as signs, so -1 and +1 become -0.5 and +0.5.
        line (at (x0 * kH, y0 * kH, z0 * kH), at (x1 * kH, y1 * kH, z1 * kH), thickness, pal.edge);
    };
    const auto text = [&out] (CubeText which, float x, float y, float w, float fontHeight, std::uint32_t colour) {
        CubeDrawItem item;
        item.kind = CubeDrawKind::text;
        // The index is taken before the push, so it names the entry added next.
        item.text = (int) out.texts.size();
        out.texts.push_back ({ which, x, y, w, 14.0f, fontHeight, colour });
        out.items.push_back (item);
    };

    // 1. Background: `low` glowing in the middle, fading to the background at the rim.
    {
        CubeDrawItem bg;
        bg.kind = CubeDrawKind::background;
        bg.a = { cam.cx, cam.cy - 0.1f * side };
        bg.b = { cam.cx, cam.cy + 0.5f * side };
        bg.colour = argb::overlaid (pal.background, argb::withAlpha (pal.low, 0.35f));
        bg.colour2 = pal.background;
        out.items.push_back (bg);
    }

    // 2. Title.
    text (CubeText::title, 16.0f, 14.0f, 180.0f, cubeTitleFontHeight (side), argb::withAlpha (pal.label, 0.55f));

    // 3. The edges behind the rows.
    edge (-1, -1, +1, +1, -1, +1, 1.0f);
    edge (+1, -1, +1, +1, -1, -1, 1.0f);
    edge (-1, -1, -1, -1, -1, +1, 1.0f);
    edge (-1, -1, +1, -1, +1, +1, 1.0f);
    edge (+1, -1, +1, +1, +1, +1, 1.0f);
    edge (-1, +1, +1, +1, +1, +1, 1.0f);
    edge (+1, +1, +1, +1, +1, -1, 1.0f);
    edge (-1, +1, -1, -1, +1, +1, 1.0f);

    // 4. Floor grid.
    for (int i = 0; i <= 8; ++i)
    {
        // Runs from -0.5 through 0 at i = 4 to 0.5, giving nine lines in each direction.
        const float u = 0.125f * (float) i - 0.5f;
        line (at (u, kFloorY, kH), at (u, kFloorY, -kH), 1.0f, pal.grid);
        line (at (-kH, kFloorY, -u), at (kH, kFloorY, -u), 1.0f, pal.grid);
    }

    // 5. The rows, oldest (back) first.
    const int n = (int) in.history.size();
    std::array<CubePoint, kBands> P;
    for (int r = 0; r < n; ++r)
    {
        const auto& values = in.history[(size_t) r];
        // A single row counts as the newest, which also avoids dividing by zero.
        const float t = n > 1 ? (float) r / (float) (n - 1) : 1.0f;
        // The oldest row has strength 0.3 and lies at z 0.5; the newest has strength 1 and lies at
        // z -0.5.
        const float a = 0.3f + 0.7f * t;
        const float z = 0.5f - t;

        float top = 0.0f;
        for (int k = 0; k < kBands; ++k)
        {
            P[(size_t) k] = at ((float) k / (float) (kBands - 1) - 0.5f, kLevelHeight * values[(size_t) k] + kFloorY, z);
            // The smallest y is the highest point on screen; the fill's gradient starts there.
            top = k == 0 ? P[0].y : std::min (top, P[(size_t) k].y);
        }
        const auto look = lookOfRow (values, pal);
        const auto floorLeft = at (-kH, kFloorY, z), floorRight = at (kH, kFloorY, z);

        // The smoothed curve: quads through each point, ending halfway to the next one.
        const auto appendCurve = [&out, &P] {
            for (int i = 1; i < kBands - 1; ++i)
            {
                // The band's point serves as the control point, so the curve bends towards it and
                // meets these midpoints instead. The closing line then reaches the last band's
                // point exactly.
                const CubePoint mid { (P[(size_t) i].x + P[(size_t) i + 1].x) * 0.5f, (P[(size_t) i].y + P[(size_t) i + 1].y) * 0.5f };
                out.paths.push_back ({ CubePathCommand::Op::quad, mid, P[(size_t) i] });
            }
            out.paths.push_back ({ CubePathCommand::Op::line, P[kBands - 1], {} });
        };

        // A frame without area gets no fills, though strokes are still added.
        if (width > 0.0f && height > 0.0f)
        {
            CubeDrawItem fill;
            fill.kind = CubeDrawKind::fill;
            fill.pathStart = (int) out.paths.size();
            out.paths.push_back ({ CubePathCommand::Op::move, floorLeft, {} });
            out.paths.push_back ({ CubePathCommand::Op::line, P[0], {} });
            appendCurve();
            out.paths.push_back ({ CubePathCommand::Op::line, floorRight, {} });
            out.paths.push_back ({ CubePathCommand::Op::close, {}, {} });
            // Counted once the path is complete; a start index stays valid even if the array
            // reallocates while growing.
            fill.pathCount = (int) out.paths.size() - fill.pathStart;
            fill.a = { 0.0f, top };
            fill.b = { 0.0f, std::max (floorLeft.y, floorRight.y) };
            fill.stopStart = (int) out.stops.size();
            // The three alphas are 0.78, 0.4 and 0.04 for the newest row, and 0.234, 0.12 and
            // 0.012 for the oldest.
            out.stops.push_back ({ 0.0f, argb::withAlpha (look.colour, 0.78f * a) });
            out.stops.push_back ({ 1.0f, argb::withAlpha (argb::interpolated (look.colour, pal.low, 0.55f), 0.4f * a) });
            out.stops.push_back ({ 1.0f, argb::withAlpha (pal.low, 0.04f * a) });
            fill.stopCount = 3;
            fill.footStart = (int) out.feet.size();
            // Foot k lies on the floor directly below curve point k, sharing its x and z.
            for (int k = 0; k < kBands; ++k)
                out.feet.push_back (at ((float) k / (float) (kBands - 1) - 0.5f, kFloorY, z));
            out.items.push_back (fill);
        }

        CubeDrawItem stroke;
        stroke.kind = CubeDrawKind::stroke;
        stroke.pathStart = (int) out.paths.size();
        // The curve is appended again as an open path, so the stroke does not outline the fill's
        // sides and floor.
        out.paths.push_back ({ CubePathCommand::Op::move, P[0], {} });
        appendCurve();
        stroke.pathCount = (int) out.paths.size() - stroke.pathStart;
        // Gives 2.2 pixels for the newest row and 1.22 for the oldest.
        stroke.thickness = 1.4f * a + 0.8f;
        stroke.colour = argb::withAlpha (argb::interpolated (look.colour, pal.high, 0.3f), std::min (1.0f, 0.5f * a + 0.5f));
        out.items.push_back (stroke);

        if (t > kDotRowT && look.maxValue > kDotLevel)
        {
            // Uses the same mapping as the row's points, so the dot marks the band's true level
            // and not the smoothed curve.
            const auto peak = at ((float) look.peakBand / (float) (kBands - 1) - 0.5f, kLevelHeight * look.maxValue + kFloorY, z);
            // Grows from 9 pixels at level 0.5 to 12 at level 1.
            const float d = 6.0f + 6.0f * look.maxValue;
            CubeDrawItem dot;
            dot.kind = CubeDrawKind::dot;
            dot.a = { peak.x - 3.0f, peak.y - 3.0f }; // the box starts 3 px up-left whatever its size
            dot.b = { d, d };
            dot.colour = argb::withAlpha (argb::interpolated (look.colour, pal.high, 0.5f), 0.9f);
            out.items.push_back (dot);
        }
    }

    // 6. The now line along the front of the floor, brighter on a beat.
    line (at (-kH, kFloorY, -kH), at (kH, kFloorY, -kH), 2.0f, argb::withAlpha (pal.high, 0.5f + 0.4f * in.pulse));

    // 7. The front face's edges.
    edge (+1, -1, -1, -1, -1, -1, 1.2f);
    edge (+1, -1, -1, +1, +1, -1, 1.2f);
    edge (-1, -1, -1, -1, +1, -1, 1.2f);
    edge (+1, +1, -1, -1, +1, -1, 1.2f);

    // 8. Axis labels at truncated projected points.
    const float labelFont = cubeLabelFontHeight (side);
    const auto label = [&] (CubeText which, float x, float y, float z, float dx, float w) {
        const auto p = at (x, y, z);
        // Dropping the fraction makes labels move in whole pixels: 123.7 becomes 123. The offset
        // dx is added afterwards.
        const float sx = std::trunc (p.x), sy = std::trunc (p.y);
        text (which, sx + dx, sy, w, labelFont, pal.label);
    };
    label (CubeText::freq, 0.0f, -0.48f, -kH, -14.0f, 40.0f);
    label (CubeText::time, -kH, -0.48f, 0.0f, -34.0f, 60.0f);
    label (CubeText::level, -kH, 0.18f, kH, -18.0f, 24.0f);
}
} // namespace lumenoid
