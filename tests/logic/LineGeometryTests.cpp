// The Line engine's CPU side: strokes as strips, the styles' counts, the burst's sparks, the
// frame clock, widths and fades, the patch from a preset and the canvas state over a session.
#include "layers/gate/logic/GatePresetManifest.h"
#include "layers/gate/logic/LineGeometry.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace lumenoid
{
namespace
{
// Builds Line geometry without drawing it and checks the vertices, strip lists, sparks and canvas
// decisions as plain numbers. buildFrame turns a patch and a frame input into glow and core
// strips, and appendStroke is tested alone with hand-worked points. The burst keeps its sparks and
// random state from frame to frame, so its tests depend on the order of calls. The last tests
// cover how a manifest becomes a patch and when the canvases are faded, cleared or recreated.
LinePatch patchOf (int style, int count)
{
    LinePatch p;
    p.style = style;
    p.count = count;
    return p;
}

struct CountCase
{
    const char* name;
    int style;
    // The count asked for. Zero or less selects the style's own default, and other values are
    // clamped to its range: for ribbon 0 gives 18, 3 gives 8 and 100 gives 24.
    int count;
    int drawn; // lines, rings or triangles
    friend void PrintTo (const CountCase& c, std::ostream* os) { *os << c.name; }
};
// clang-format off
const CountCase countCases[] = {
    { "Ribbon100",   0, 100, 24 }, { "Contour100", 1, 100, 28 }, { "Triad100", 3, 100, 12 },
    { "Ribbon3",     0, 3,   8 },  { "Contour3",   1, 3,   10 }, { "Triad3",   3, 3,   5 },
    { "Ribbon0",     0, 0,   18 }, { "Contour0",   1, 0,   25 }, { "Triad0",   3, 0,   9 },
    { "RibbonMinus", 0, -4,  18 }, { "Ribbon12",   0, 12,  12 }, { "UnknownStyleIsRibbon", 7, 100, 24 },
};
// clang-format on

class LineCountCases : public ::testing::TestWithParam<CountCase>
{
};

TEST_P (LineCountCases, DrawsClampedCount)
{
    const auto& c = GetParam();
    // Checked apart from the frame, so a failure shows whether the count or the strip building is
    // off.
    EXPECT_EQ (LineGeometry::styleCount (c.style, c.count), c.drawn);
    LineGeometry g;
    g.buildFrame ({}, patchOf (c.style, c.count), 1280, 720);
    // A glow and a core strip per shape; the triad adds 22 rays.
    EXPECT_EQ ((int) g.getStripCounts().size(), 2 * c.drawn + (c.style == 3 ? 44 : 0));
    // Every second strip is the core of the glow before it.
    ASSERT_EQ (g.getStripIsCore().size(), g.getStripCounts().size());
    // The list alternates 0 for a glow and 1 for its core, so the parity of the index is the
    // expected value.
    for (size_t s = 0; s < g.getStripIsCore().size(); ++s)
        EXPECT_EQ (g.getStripIsCore()[s], s % 2) << "strip " << s;
}
INSTANTIATE_TEST_SUITE_P (Table, LineCountCases, ::testing::ValuesIn (countCases),
                          [] (const auto& info) { return std::string (info.param.name); });

TEST (LineGeometry, ContourAt28RingsStaysUnderTheCap)
{
    // 28 is the most rings the contour style draws, so this is its largest frame.
    LineGeometry g;
    g.buildFrame ({}, patchOf (1, 28), 1280, 720);
    EXPECT_EQ (g.vertexCount(), 28 * 2 * 91 * 2); // 10,192: 91 points per closed ring, glow and core
}

//==============================================================================
struct StrokeCase
{
    const char* name;
    // Flat x, y pairs.
    std::vector<float> points;
    float halfWidth;
    bool closed;
    // Three floats per vertex: x, y and the side, -1 or 1. Each point gives two vertices, offset
    // both ways across the line. An inner point takes its direction from its two neighbours: at
    // (10, 0) between (0, 0) and (10, 10) the line runs diagonally, so each offset is 0.7071 in x
    // and y. An open end uses its single segment, while a closed stroke wraps round and repeats
    // the first pair to seal the ring.
    std::vector<float> vertices; // empty: dropped
    friend void PrintTo (const StrokeCase& c, std::ostream* os) { *os << c.name; }
};
// clang-format off
const StrokeCase strokeCases[] = {
    { "OpenTwoPoints",   { 0, 0, 10, 0 },        2, false, { 0, 2, -1, 0, -2, 1,   10, 2, -1, 10, -2, 1 } },
    { "OpenEndsUseOwnSegment", { 0, 0, 10, 0, 10, 10 }, 1, false,
                         { 0, 1, -1, 0, -1, 1,   10 - 0.70710677f, 0.70710677f, -1, 10 + 0.70710677f, -0.70710677f, 1,   9, 10, -1, 11, 10, 1 } },
    { "ClosedRepeatsFirst", { 0, 0, 10, 0, 10, 10 }, 1, true,
                         { 1, 0, -1, -1, 0, 1,
                           10 - 0.70710677f, 0.70710677f, -1, 10 + 0.70710677f, -0.70710677f, 1,
                           10, 9, -1, 10, 11, 1,
                           1, 0, -1, -1, 0, 1 } },
    { "CoincidentPointsOffsetLeft", { 5, 5, 5, 5 }, 1, false, { 4, 5, -1, 6, 5, 1,   4, 5, -1, 6, 5, 1 } },
    { "OnePointDropped", { 5, 5 },              1, false, {} },
    { "ZeroWidthDropped",{ 0, 0, 10, 0 },        0, false, {} },
    { "NaNWidthDropped", { 0, 0, 10, 0 },        std::nanf (""), false, {} },
};
// clang-format on

class LineStrokeCases : public ::testing::TestWithParam<StrokeCase>
{
};

TEST_P (LineStrokeCases, BuildsStrip)
{
    const auto& c = GetParam();
    LineGeometry g;
    g.appendStroke (c.points, c.halfWidth, c.closed, 0.5f);
    // Must hold before the loop, which indexes both lists by the expected size.
    ASSERT_EQ (g.getVertices().size(), c.vertices.size());
    for (size_t i = 0; i < c.vertices.size(); ++i)
        EXPECT_NEAR (g.getVertices()[i], c.vertices[i], 1e-5f) << "float " << i;
    // A dropped stroke must leave no strip entry either, or the counts would no longer match the
    // vertices.
    EXPECT_EQ (g.getStripCounts().size(), c.vertices.empty() ? 0u : 1u);
    if (! c.vertices.empty())
    {
        EXPECT_EQ (g.getStripCounts()[0], (int) c.vertices.size() / 3);
        EXPECT_EQ (g.getStripWidths()[0], c.halfWidth);
    }
}
INSTANTIATE_TEST_SUITE_P (Table, LineStrokeCases, ::testing::ValuesIn (strokeCases),
                          [] (const auto& info) { return std::string (info.param.name); });

TEST (LineGeometry, StripAlphaIsClamped)
{
    LineGeometry g;
    g.appendStroke ({ 0, 0, 1, 0 }, 1, false, 0.01f);
    g.appendStroke ({ 0, 0, 1, 0 }, 1, false, 2.0f);
    // 0.01 is raised to 0.04 and 2 is lowered to 0.85.
    EXPECT_EQ (g.getStripAlphas(), (std::vector<float> { 0.04f, 0.85f }));
}

TEST (LineGeometry, CapsTheFrameAt30000Vertices)
{
    LineGeometry g;
    std::vector<float> longStroke;
    for (int i = 0; i < 14998; ++i)
        longStroke.insert (longStroke.end(), { (float) i, 0.0f });
    // 14,998 points at two vertices each give 29,996, which leaves room for four more.
    g.appendStroke (longStroke, 1, false, 0.5f);
    ASSERT_EQ (g.vertexCount(), 29996);

    const std::vector<float> tenPoints { 0, 0, 1, 0, 2, 0, 3, 0, 4, 0, 5, 0, 6, 0, 7, 0, 8, 0, 9, 0 };
    g.appendStroke (tenPoints, 1, false, 0.5f); // cut short after two points
    EXPECT_EQ (g.vertexCount(), 30000);
    // Two points, or four vertices, are the shortest strip that is kept.
    EXPECT_EQ (g.getStripCounts().back(), 4);
    g.appendStroke (tenPoints, 1, false, 0.5f); // nothing fits: dropped
    EXPECT_EQ (g.vertexCount(), 30000);
    EXPECT_EQ (g.getStripCounts().size(), 2u);

    LineGeometry h;
    // Two floats per point, so this adds one point to the 14,998. The stroke then fills 29,998
    // vertices and leaves room for a single point.
    longStroke.resize (2 * 14999);
    h.appendStroke (longStroke, 1, false, 0.5f);
    ASSERT_EQ (h.vertexCount(), 29998);
    h.appendStroke (tenPoints, 1, false, 0.5f); // one point fits: fewer than 4 vertices, removed again
    EXPECT_EQ (h.vertexCount(), 29998);
    EXPECT_EQ (h.getStripCounts().size(), 1u);
    EXPECT_EQ (h.getStripIsCore(), (std::vector<std::uint8_t> { 0 })) << "a lone stroke is no core";
}

//==============================================================================
float referenceUniform (std::uint32_t& x)
{
    // The burst's generator written out again, a 32-bit xorshift. The order of the three shifts
    // fixes the sequence, and a state of zero would stay zero for good.
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    // The low 24 bits divided by their largest value, so both 0 and 1 can come up. A float holds
    // 24-bit integers exactly.
    return (float) (x & 0xffffffu) / 16777215.0f;
}

TEST (LineBurst, SeedsThenAddsTransientSparksUpToTheCap)
{
    LineGeometry g;
    const auto burst = patchOf (2, 100);
    LineFrameInput in;
    g.buildFrame (in, burst, 1280, 720);
    // The first frame seeds the 140 persistent sparks and adds no others.
    ASSERT_EQ (g.getSparks().size(), 140u);
    for (const auto& s : g.getSparks())
        EXPECT_TRUE (s.persistent);
    EXPECT_EQ ((int) g.getStripCounts().size(), 2 * 140); // count is ignored

    in.time = 1.0f / 60.0f;
    in.transient = 1.0f;
    g.buildFrame (in, burst, 1280, 720);
    // A full transient adds 68 sparks, giving 208.
    EXPECT_EQ (g.getSparks().size(), 140u + 68u);
    in.time += 1.0f / 60.0f;
    g.buildFrame (in, burst, 1280, 720);
    // Another 68 would make 276, so the list stops at its cap of 240.
    EXPECT_EQ (g.getSparks().size(), 240u);

    // Persistent sparks never expire; the others do within 1.15 s.
    in.transient = 0.0f;
    // 120 frames are two seconds, well past the longest life of a spark that can expire.
    for (int i = 0; i < 120; ++i)
    {
        in.time += 1.0f / 60.0f;
        g.buildFrame (in, burst, 1280, 720);
    }
    size_t persistent = 0;
    for (const auto& s : g.getSparks())
    {
        persistent += s.persistent ? 1 : 0;
        EXPECT_TRUE (s.persistent || s.age < s.life);
    }
    EXPECT_EQ (persistent, 140u);
    EXPECT_LE (g.getSparks().size(), 140u + 8u); // only the trickle's recent sparks remain
}

TEST (LineBurst, OneSequenceFromTheSeed)
{
    LineGeometry a, b;
    a.buildFrame ({}, patchOf (2, 0), 640, 360);
    b.buildFrame ({}, patchOf (2, 0), 640, 360);
    // The reference has to begin at the same state as a new LineGeometry.
    std::uint32_t x = 0xc0ffee;
    for (size_t i = 0; i < 140; ++i)
    {
        const auto& s = a.getSparks()[i];
        // Each spark draws three numbers in this order: angle, inner radius, outer radius.
        // Swapping two draws would shift the rest of the sequence. The inner radius lies between
        // 14 and 44, and the outer one 30 to 130 beyond it.
        const float angle = 2.0f * 3.14159265358979f * referenceUniform (x);
        const float inner = 14.0f + 30.0f * referenceUniform (x);
        const float outer = inner + 30.0f + 100.0f * referenceUniform (x);
        EXPECT_FLOAT_EQ (s.innerRadius, inner) << i;
        EXPECT_FLOAT_EQ (s.outerRadius, outer) << i;
        // The sparks have already turned once when they are read, because seeding and the first
        // step happen in the same frame.
        EXPECT_NEAR (s.angle, angle + (0.07f / 60.0f), 1e-5f) << i; // turned by one frame
        EXPECT_EQ (s.angle, b.getSparks()[i].angle);
    }
    // 140 sparks at three draws each: after these 420 draws the states agree, so the first frame
    // drew nothing else.
    EXPECT_EQ (a.getRngState(), x);

    // A reset does not reseed: the next list continues the sequence.
    a.reset();
    a.buildFrame ({}, patchOf (2, 0), 640, 360);
    // b has not moved on and still holds the first list, so it serves as the copy to differ from.
    EXPECT_NE (a.getSparks()[0].innerRadius, b.getSparks()[0].innerRadius);
}

struct DtCase
{
    const char* name;
    float previousTime; // negative: first frame after a reset
    float time;
    // The step is held between 1/120 and 0.05 seconds. A gap of 0.3 becomes 0.05, and one of 0.001
    // or a clock that runs backwards becomes 1/120. The first frame has no gap to measure and
    // takes 1/60, whatever its time.
    float dt;
    friend void PrintTo (const DtCase& c, std::ostream* os) { *os << c.name; }
};
// clang-format off
const DtCase dtCases[] = {
    { "FirstFrame",   -1,   5.0f,   1.0f / 60.0f },
    { "Normal",       1.0f, 1.02f,  0.02f },
    { "StallClamped", 1.0f, 1.3f,   0.05f },
    { "TinyRaised",   1.0f, 1.001f, 1.0f / 120.0f },
    { "BackwardsRaised", 1.0f, 0.5f, 1.0f / 120.0f },
};
// clang-format on

class LineDtCases : public ::testing::TestWithParam<DtCase>
{
};

TEST_P (LineDtCases, AdvancesTheBurstByTheClampedStep)
{
    const auto& c = GetParam();
    LineGeometry g;
    LineFrameInput in;
    // Without this earlier frame, the one below is the first after construction.
    if (c.previousTime >= 0)
    {
        in.time = c.previousTime;
        g.buildFrame (in, patchOf (2, 0), 640, 360);
    }
    // With no sparks yet, the age counts from 0: the next frame seeds them and ages them at once.
    const float ageBefore = g.getSparks().empty() ? 0.0f : g.getSparks()[0].age;
    in.time = c.time;
    g.buildFrame (in, patchOf (2, 0), 640, 360);
    EXPECT_NEAR (g.getLastDt(), c.dt, 1e-6f);
    // The first entry is a seeded, persistent spark, so it is still in place after the second
    // frame.
    EXPECT_NEAR (g.getSparks()[0].age - ageBefore, c.dt, 1e-6f);
}
INSTANTIATE_TEST_SUITE_P (Table, LineDtCases, ::testing::ValuesIn (dtCases),
                          [] (const auto& info) { return std::string (info.param.name); });

//==============================================================================
TEST (LineGeometry, HalfWidthFloorAndFadeShare)
{
    // The width scales with the target, with 600 as the size that leaves it unchanged, and never
    // falls below 0.4. At 1200 by 300 the factor is 300 / 600, so 4 becomes 2, while 0.4 would
    // become 0.2 and is held at the floor.
    EXPECT_FLOAT_EQ (LineGeometry::coreHalfWidth (0.4f, 600, 600), 0.4f);
    EXPECT_FLOAT_EQ (LineGeometry::coreHalfWidth (4.0f, 600, 600), 4.0f);
    EXPECT_FLOAT_EQ (LineGeometry::coreHalfWidth (0.4f, 1200, 300), 0.4f);
    EXPECT_FLOAT_EQ (LineGeometry::coreHalfWidth (4.0f, 1200, 300), 2.0f);
    EXPECT_FLOAT_EQ (LineGeometry::coreHalfWidth (4.0f, 0, 0), 0.4f); // a target below 2 px counts as 2

    // A longer trail fades less per frame: the share is 0.185 - 0.14 * trail, so 0.5 gives 0.115.
    // A trail of -1 would give 0.325 and is capped at 0.22.
    EXPECT_FLOAT_EQ (LineGeometry::fadeShare (1.0f), 0.045f);
    EXPECT_FLOAT_EQ (LineGeometry::fadeShare (0.5f), 0.115f);
    EXPECT_FLOAT_EQ (LineGeometry::fadeShare (0.0f), 0.185f);
    EXPECT_FLOAT_EQ (LineGeometry::fadeShare (-1.0f), 0.22f);
}

TEST (LineGeometry, TintMultipliesInk)
{
    LinePatch p;
    p.hasTint = true;
    // The first channel keeps its default, so the ink's own red comes through while the other two
    // drop to zero.
    p.tint[1] = p.tint[2] = 0.0f;
    float rgb[3];
    LineGeometry::strokeColour (p, rgb);
    EXPECT_FLOAT_EQ (rgb[0], 0.9569f);
    EXPECT_EQ (rgb[1], 0.0f);
    EXPECT_EQ (rgb[2], 0.0f);
}

TEST (LineGeometry, TriadRaysEndAtTheRightEdge)
{
    LineGeometry g;
    g.buildFrame ({}, patchOf (3, 5), 1280, 720);
    // The last strip is the core of ray m = 10: from (150, 160) to (W, 210 + 50) in canvas units.
    const auto& v = g.getVertices();
    const auto n = v.size();
    // The last two vertices are the two sides of the ray's end point. Their offsets are opposite,
    // so the mean is the point on the centre line: x sits at n - 6 and n - 3, y at n - 5 and n -
    // 2.
    EXPECT_NEAR (0.5f * (v[n - 6] + v[n - 3]), 1280.0f, 1e-3f);
    // The canvas is 300 units high, so 260 lands at 624 of 720 pixels.
    EXPECT_NEAR (0.5f * (v[n - 5] + v[n - 2]), 260.0f * 720.0f / 300.0f, 1e-3f);
    EXPECT_FLOAT_EQ (g.getStripAlphas().back(), 0.62f);
    // The glow strip just before the core, at 0.16 of its alpha.
    EXPECT_FLOAT_EQ (g.getStripAlphas()[g.getStripAlphas().size() - 2], 0.0992f);
}

//==============================================================================
TEST (LinePatch, FromManifest)
{
    GatePresetManifest flux;
    flux.isFlux = true;
    // Set although the preset is not a Line preset: it must be ignored, and the patch keeps its
    // defaults.
    flux.lineStyle = "triad";
    const auto p = LinePatch::fromManifest (flux);
    EXPECT_EQ (p.style, 0);
    EXPECT_EQ (p.count, 18);
    EXPECT_FLOAT_EQ (p.lineWidth, 0.9f);
    EXPECT_FLOAT_EQ (p.trail, 0.2f);
    EXPECT_FALSE (p.hasTint);

    // The match is case sensitive, and text that is not a known style, such as Contour with a
    // capital or an empty string, falls back to ribbon.
    const std::pair<const char*, int> styles[] = { { "ribbon", 0 }, { "contour", 1 }, { "Contour", 0 }, { "burst", 2 }, { "triad", 3 }, { "", 0 } };
    for (const auto& [text, style] : styles)
    {
        GatePresetManifest m;
        m.isLines = true;
        m.lineStyle = text;
        m.lineCount = 33;
        m.lineWidth = 9.0f;
        m.lineTrail = -1.0f;
        m.lineHasTint = true;
        m.lineBg[2] = 0.5f;
        const auto q = LinePatch::fromManifest (m);
        EXPECT_EQ (q.style, style) << text;
        // The count passes through unchanged; the limits per style are applied later by
        // styleCount.
        EXPECT_EQ (q.count, 33);
        // The width is clamped from 9 to 4 and the trail from -1 to 0.
        EXPECT_EQ (q.lineWidth, 4.0f);
        EXPECT_EQ (q.trail, 0.0f);
        EXPECT_TRUE (q.hasTint);
        EXPECT_EQ (q.bg[2], 0.5f);
    }
}

//==============================================================================
TEST (LineCanvasState, ValidOverResetResizeAndModeChanges)
{
    using B = LineCanvasState::Background;
    struct Step
    {
        const char* what;
        bool reset;
        int w, h;
        float trail;
        // The expected result, as is the background below; the fields above are the inputs.
        bool recreate;
        B background;
    };
    // clang-format off
    const Step steps[] = {
        { "first canvas frame clears",      true,  1280, 720, 0.5f,  true,  B::ClearCanvas },
        { "then fades",                     false, 1280, 720, 0.5f,  false, B::FadeCanvas },
        { "resize recreates and clears",    false, 640,  360, 0.5f,  true,  B::ClearCanvas },
        { "fades again",                    false, 640,  360, 1.0f,  false, B::FadeCanvas },
        { "direct mode at trail 0.02",      false, 640,  360, 0.02f, false, B::ClearWindow },
        { "back to canvas fades old canvas",false, 640,  360, 0.3f,  false, B::FadeCanvas },
        { "reset in direct mode",           true,  640,  360, 0.0f,  false, B::ClearWindow },
        { "canvas after reset clears",      false, 640,  360, 0.3f,  false, B::ClearCanvas },
        { "resize in direct mode",          false, 800,  600, 0.0f,  false, B::ClearWindow },
        { "canvas at new size recreates",   false, 800,  600, 0.3f,  true,  B::ClearCanvas },
        { "reset in canvas mode clears",    true,  800,  600, 0.3f,  false, B::ClearCanvas },
        { "tiny target counts as 2x2",      false, 0,    1,   0.3f,  true,  B::ClearCanvas },
    };
    // clang-format on
    LineCanvasState state;
    // One state runs through all the rows, so each expectation rests on the rows before it and
    // they can't be reordered. A frame in direct mode leaves the canvases alone: a resize or reset
    // seen there takes effect only at the next canvas frame, and without either the old canvas
    // goes on fading.
    for (const auto& s : steps)
    {
        SCOPED_TRACE (s.what);
        if (s.reset)
            state.reset();
        const auto f = state.beginFrame (s.w, s.h, s.trail);
        // Strictly greater: a trail of exactly 0.02 still draws straight to the window.
        EXPECT_EQ (f.canvasMode, s.trail > 0.02f);
        EXPECT_EQ (f.recreateCanvases, s.recreate);
        EXPECT_EQ (f.background, s.background);
    }
}
} // namespace
} // namespace lumenoid
