#pragma once

#include "layers/cube/logic/CubeWaterfallEngine.h"

#include <array>
#include <cstdint>
#include <vector>

namespace lumenoid
{
/** A point on screen, in pixels from the viewport's top left. */
struct CubePoint
{
    float x = 0, y = 0;
};

/** One projected point of the model; `depth` grows toward the viewer. */
struct CubeProjected
{
    float x = 0, y = 0, depth = 0;
};

/** The Cube's camera: the model cube (-0.5..+0.5 on each axis; x along the bands, y up, z from the
    newest row at -0.5 to the oldest at +0.5) turned by `angle` about the vertical axis, tilted by
    0.52 rad and seen in perspective, filling 0.88 of the viewport's shorter side. */
struct CubeProjection
{
    CubeProjection (float width, float height, float angle) noexcept;

    CubeProjected project (float x, float y, float z) const noexcept;

    float side, cx, cy, scale, cosTheta, sinTheta;
};

//==============================================================================
/** What one drawing step of the viewport does. */
enum class CubeDrawKind : std::uint8_t
{
    background, ///< fill the viewport with a radial gradient: centre `a`, rim point `b`, `colour` inside, `colour2` at the rim
    text,       ///< texts[text]
    line,       ///< a line from `a` to `b`, `thickness` px, `colour`
    fill,       ///< fill the closed path with a vertical gradient from y = a.y to y = b.y through stops
    stroke,     ///< stroke the open path, `thickness` px, mitred joints and butt ends, `colour`
    dot         ///< fill the ellipse in the box at `a` of size `b`, `colour`
};

/** One path command; a quad goes from the current point through `control` to `p`. */
struct CubePathCommand
{
    enum class Op : std::uint8_t
    {
        move,
        line,
        quad,
        close
    };
    Op op = Op::move;
    CubePoint p, control;
};

/** One colour stop of a fill gradient (0 = top, 1 = bottom); stops at one position apply in order. */
struct CubeGradientStop
{
    float position = 0;
    std::uint32_t colour = 0;
};

/** Which text a text item shows. */
enum class CubeText : std::uint8_t
{
    title,
    freq,
    time,
    level
};

/** A text, justified centred-left in its box, cut with an ellipsis when too long. */
struct CubeTextItem
{
    CubeText which = CubeText::title;
    float x = 0, y = 0, width = 0, height = 0;
    float fontHeight = 0;
    std::uint32_t colour = 0;

    /** "WATERFALL · LIVE", "FREQ", "◄ TIME" or "dB" (UTF-8). */
    const char* utf8() const noexcept;
};

struct CubeDrawItem
{
    CubeDrawKind kind = CubeDrawKind::line;
    std::uint32_t colour = 0, colour2 = 0;
    float thickness = 0;
    CubePoint a, b;
    int pathStart = 0, pathCount = 0; ///< commands in CubeDrawList::paths
    int stopStart = 0, stopCount = 0; ///< stops in CubeDrawList::stops
    int footStart = 0;                ///< a fill's floor points under its band points, in CubeDrawList::feet
    int text = -1;                    ///< index in CubeDrawList::texts
};

/** Everything one viewport frame draws, in drawing order. */
struct CubeDrawList
{
    std::vector<CubeDrawItem> items;
    std::vector<CubePathCommand> paths;
    std::vector<CubeGradientStop> stops;
    std::vector<CubeTextItem> texts;
    std::vector<CubePoint> feet; ///< per fill, the floor point straight below each band point

    void clear() noexcept;
};

/** The inputs of one viewport frame, copied from the engine. */
struct CubeFrameInputs
{
    CubePalette palette;
    float angle = 0, pulse = 0;
    std::array<CubeWaterfallEngine::Row, CubeWaterfallEngine::kNumRows> history {};

    /** Copies what the viewport draws from the engine. Copies the palette's name too, so it may
        allocate; take it where the hand-over happens. */
    void copyFrom (const CubeWaterfallEngine& engine);

    /** Copies what the viewport draws (the palette's colours, angle, pulse, history) from other
        inputs; not the palette's name, so it never allocates. */
    void copyDrawnFrom (const CubeFrameInputs& other) noexcept;
};

/** Row colour, peak band and loudest value of one history row. */
struct CubeRowLook
{
    std::uint32_t colour = 0;
    int peakBand = 0;   ///< the first band holding the loudest value (0 when nothing is above 0)
    float maxValue = 0; ///< at least 0
};

/** The row's colour and peak: `low` toward `mid` up to 0.62, then `mid` toward `high`. */
CubeRowLook lookOfRow (const CubeWaterfallEngine::Row& row, const CubePalette& palette) noexcept;

/** The title's font height: 0.018 of the shorter side within 10..14 px. */
float cubeTitleFontHeight (float side) noexcept;
/** The axis labels' font height: 0.02 of the shorter side within 10..16 px. */
float cubeLabelFontHeight (float side) noexcept;

//==============================================================================
/** Builds the viewport's draw list for a viewport of width x height pixels: background, title,
    back edges, floor grid, the rows back to front (fill, stroke, peak dot), the now line, the front
    edges and the axis labels. Pure; reserves room for the largest frame on its first use, so a
    warm list allocates nothing. [any thread] */
void buildCubeDrawList (const CubeFrameInputs& in, float width, float height, CubeDrawList& out);
} // namespace lumenoid
