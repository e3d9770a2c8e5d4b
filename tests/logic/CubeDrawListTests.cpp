// The Cube viewport's draw list, built without a display: order, geometry, colours and alphas.
#include "layers/common/logic/ArgbColour.h"
#include "layers/cube/logic/CubeDrawList.h"
#include "layers/cube/logic/CubePictureRule.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

namespace lumenoid
{
namespace
{
// The history is left as the struct sets it up, which the tests rely on being silent. Tests that
// need a curve or a dot write their own values into it.
CubeFrameInputs flatFrame (float angle = -0.62f, float pulse = 0.0f)
{
    CubeFrameInputs in;
    in.palette = CubePaletteCatalog::at (0);
    in.angle = angle;
    in.pulse = pulse;
    return in;
}

std::vector<CubeDrawKind> kindsOf (const CubeDrawList& list)
{
    std::vector<CubeDrawKind> kinds;
    for (const auto& item : list.items)
        kinds.push_back (item.kind);
    return kinds;
}

// Counts from 0 among items of the given kind; the short-circuit makes n go down only on a match.
// The result points into the list, so the list must outlive it. A missing item throws, which fails
// the test instead of reading a wrong item.
const CubeDrawItem& nth (const CubeDrawList& list, CubeDrawKind kind, int n)
{
    for (const auto& item : list.items)
        if (item.kind == kind && n-- == 0)
            return item;
    throw std::runtime_error ("no such item");
}

int countOf (const CubeDrawList& list, CubeDrawKind kind)
{
    int n = 0;
    for (const auto& item : list.items)
        n += item.kind == kind ? 1 : 0;
    return n;
}

TEST (CubeDrawList, KeepsTheDrawingOrder)
{
    CubeDrawList list;
    buildCubeDrawList (flatFrame(), 620, 620, list);

    using K = CubeDrawKind;
    std::vector<K> expected { K::background, K::text };
    expected.insert (expected.end(), 8 + 18, K::line); // back edges, floor grid
    for (int r = 0; r < 44; ++r)
    {
        // Each row's fill comes before its stroke so that the curve stays visible on top. Rows go
        // from the oldest to the newest, which is nearest to the viewer, so near rows cover those
        // behind them.
        expected.push_back (K::fill);
        expected.push_back (K::stroke);
    }
    expected.insert (expected.end(), 1 + 4, K::line); // now line, front edges
    expected.insert (expected.end(), 3, K::text);
    EXPECT_EQ (kindsOf (list), expected);

    ASSERT_EQ (list.texts.size(), 4u);
    EXPECT_STREQ (list.texts[0].utf8(), "WATERFALL \xc2\xb7 LIVE");
    EXPECT_STREQ (list.texts[1].utf8(), "FREQ");
    EXPECT_STREQ (list.texts[2].utf8(), "\xe2\x97\x84 TIME");
    EXPECT_STREQ (list.texts[3].utf8(), "dB");
}

TEST (CubeDrawList, FlatHistoryLiesOnTheFloorWithoutDots)
{
    CubeDrawList list;
    const auto in = flatFrame();
    buildCubeDrawList (in, 620, 620, list);
    EXPECT_EQ (countOf (list, CubeDrawKind::dot), 0);

    const CubeProjection cam (620, 620, in.angle);
    // Row 43 is the last of 44 and lies on the front face.
    const auto& stroke = nth (list, CubeDrawKind::stroke, 43); // newest row, z = -0.5
    for (int c = 0; c < stroke.pathCount; ++c)
    {
        const auto& cmd = list.paths[(size_t) (stroke.pathStart + c)];
        // A quad ends halfway to the next band, so its control point is the one that holds the
        // band's own position. For moves and lines it is the end point.
        const bool quad = cmd.op == CubePathCommand::Op::quad;
        const float x = quad ? cmd.control.x : cmd.p.x;
        const float y = quad ? cmd.control.y : cmd.p.y;
        // The move belongs to band 0, quad c to band c and the closing line to band 59.
        const int band = cmd.op == CubePathCommand::Op::move ? 0 : (quad ? c : 59);
        // Bands spread over x from -0.5 to 0.5, and -0.42 is the height of the floor.
        const auto floor = cam.project ((float) band / 59.0f - 0.5f, -0.42f, -0.5f);
        EXPECT_NEAR (x, floor.x, 1e-3f);
        EXPECT_NEAR (y, floor.y, 1e-3f);
    }
}

TEST (CubeDrawList, CurveAndFillOutline)
{
    CubeFrameInputs in = flatFrame();
    // A straight ramp from 0 to 1 gives every band a different height, so a point taken from the
    // wrong band shows up.
    for (int k = 0; k < 60; ++k)
        in.history[43][(size_t) k] = (float) k / 59.0f;
    CubeDrawList list;
    buildCubeDrawList (in, 620, 620, list);
    const CubeProjection cam (620, 620, in.angle);
    // Repeats the mapping from value to height: 0 lies on the floor at -0.42 and 1 at 0.9 - 0.42 =
    // 0.48.
    const auto P = [&] (int k) { return cam.project ((float) k / 59.0f - 0.5f, 0.9f * in.history[43][(size_t) k] - 0.42f, -0.5f); };

    const auto& stroke = nth (list, CubeDrawKind::stroke, 43);
    ASSERT_EQ (stroke.pathCount, 60); // move, 58 quads, line
    const auto* s = &list.paths[(size_t) stroke.pathStart];
    EXPECT_EQ (s[0].op, CubePathCommand::Op::move);
    EXPECT_FLOAT_EQ (s[0].p.x, P (0).x);
    EXPECT_EQ (s[1].op, CubePathCommand::Op::quad);
    EXPECT_FLOAT_EQ (s[1].control.y, P (1).y);
    // The curve passes through the midpoints between bands and is only pulled towards the bands
    // themselves, apart from the first and last.
    EXPECT_FLOAT_EQ (s[1].p.x, (P (1).x + P (2).x) * 0.5f);
    EXPECT_EQ (s[59].op, CubePathCommand::Op::line);
    EXPECT_FLOAT_EQ (s[59].p.y, P (59).y);

    const auto& fill = nth (list, CubeDrawKind::fill, 43);
    // 1 + 1 + 59 + 1 + 1 commands, where 59 is the curve without its move. The right floor corner
    // is therefore at index 61 and the close at 62.
    ASSERT_EQ (fill.pathCount, 63); // floor left, P0, the curve, floor right, close
    const auto* f = &list.paths[(size_t) fill.pathStart];
    const auto floorLeft = cam.project (-0.5f, -0.42f, -0.5f), floorRight = cam.project (0.5f, -0.42f, -0.5f);
    EXPECT_FLOAT_EQ (f[0].p.x, floorLeft.x);
    EXPECT_FLOAT_EQ (f[1].p.x, P (0).x);
    EXPECT_FLOAT_EQ (f[61].p.x, floorRight.x);
    EXPECT_EQ (f[62].op, CubePathCommand::Op::close);
    // Screen y grows downwards, so the smallest value is the highest point. The gradient starts
    // there and ends at the lower of the two floor corners.
    float top = P (0).y;
    for (int k = 1; k < 60; ++k)
        top = std::min (top, P (k).y);
    EXPECT_FLOAT_EQ (fill.a.y, top);
    EXPECT_FLOAT_EQ (fill.b.y, std::max (floorLeft.y, floorRight.y));
}

// Checks the fade from the newest row to the oldest in rounded bytes: 0.78 * 255 = 198.9 becomes
// 199, 0.234 * 255 = 59.67 becomes 60 and 0.65 * 255 = 165.75 becomes 166.
TEST (CubeDrawList, AlphaBytesOfTheNewestAndOldestRows)
{
    CubeDrawList list;
    const auto in = flatFrame();
    buildCubeDrawList (in, 620, 620, list);
    const auto alpha = [] (std::uint32_t c) { return (int) argb::alphaOf (c); };

    struct Row
    {
        int index;
        int fill0, fill1, fill2;
        float thickness;
        int stroke;
    };
    // a = 1: 0.78, 0.4, 0.04 and a stroke of 2.2 px at 1; a = 0.3: 0.234, 0.12, 0.012, 1.22 px at 0.65.
    for (const Row r : { Row { 43, 199, 102, 10, 2.2f, 255 }, Row { 0, 60, 31, 3, 1.22f, 166 } })
    {
        SCOPED_TRACE (r.index);
        const auto& fill = nth (list, CubeDrawKind::fill, r.index);
        ASSERT_EQ (fill.stopCount, 3);
        const auto* stops = &list.stops[(size_t) fill.stopStart];
        EXPECT_EQ (alpha (stops[0].colour), r.fill0);
        EXPECT_EQ (alpha (stops[1].colour), r.fill1);
        EXPECT_EQ (alpha (stops[2].colour), r.fill2);
        EXPECT_EQ (stops[0].position, 0.0f);
        // On a flat row the middle and last stops share position 1, so only their order in the
        // list tells them apart.
        EXPECT_EQ (stops[1].position, 1.0f);
        EXPECT_EQ (stops[2].position, 1.0f);
        EXPECT_EQ (stops[2].colour & 0xffffff, in.palette.low & 0xffffff);
        const auto& stroke = nth (list, CubeDrawKind::stroke, r.index);
        EXPECT_FLOAT_EQ (stroke.thickness, r.thickness);
        EXPECT_EQ (alpha (stroke.colour), r.stroke);
    }
}

TEST (CubeDrawList, NowLineFollowsThePulse)
{
    for (const auto& [pulse, byte] : { std::pair { 0.0f, 128 }, std::pair { 1.0f, 230 } })
    {
        CubeDrawList list;
        buildCubeDrawList (flatFrame (0.0f, pulse), 620, 620, list);
        // The 8 back edges and 18 grid lines come first, so the now line has index 26 and the
        // first front edge 27.
        const auto& now = nth (list, CubeDrawKind::line, 26);
        EXPECT_EQ (now.thickness, 2.0f);
        EXPECT_EQ ((int) argb::alphaOf (now.colour), byte);
        EXPECT_EQ (now.colour & 0xffffff, CubePaletteCatalog::at (0).high & 0xffffff);
        EXPECT_EQ (nth (list, CubeDrawKind::line, 27).thickness, 1.2f);
    }
}

// All 44 rows are loud, yet only the newest eight may carry a dot. Row 40 sits exactly on the
// limit of 0.5, which does not count as above it, so seven remain.
TEST (CubeDrawList, PeakDotsOnlyOnTheEightNewestLoudRows)
{
    CubeFrameInputs in = flatFrame();
    for (auto& row : in.history)
        row[20] = 0.6f;
    in.history[40][20] = 0.5f; // not above 0.5
    CubeDrawList list;
    buildCubeDrawList (in, 620, 620, list);
    EXPECT_EQ (countOf (list, CubeDrawKind::dot), 7); // rows 36..43 but 40
}

TEST (CubeDrawList, PeakDotStandsOnTheFirstLoudestBand)
{
    // Values rise to 0.8 at band 33 and reach it again at 40: the dot stands on band 33,
    // not on the first positive band.
    CubeFrameInputs in = flatFrame();
    auto& row = in.history[43];
    // Gives 0.2, 0.4, 0.6 and 0.8 on bands 30 to 33. The tie with band 40 is exact, because
    // multiplying by 4 changes only the exponent of the float.
    for (int k = 30; k <= 33; ++k)
        row[(size_t) k] = 0.2f * (float) (k - 29);
    row[40] = 0.8f;
    CubeDrawList list;
    buildCubeDrawList (in, 620, 620, list);
    ASSERT_EQ (countOf (list, CubeDrawKind::dot), 1);
    const auto& dot = nth (list, CubeDrawKind::dot, 0);
    const auto peak = CubeProjection (620, 620, in.angle).project (33.0f / 59.0f - 0.5f, 0.9f * 0.8f - 0.42f, -0.5f);
    // The dot's first point is 3 up and left of the projected peak.
    EXPECT_FLOAT_EQ (dot.a.x, peak.x - 3.0f);
    EXPECT_FLOAT_EQ (dot.a.y, peak.y - 3.0f);
    // Grows with the peak's value: 6 + 6 * 0.8 = 10.8.
    EXPECT_FLOAT_EQ (dot.b.x, 6.0f + 6.0f * 0.8f);
    EXPECT_EQ ((int) argb::alphaOf (dot.colour), 230);
    EXPECT_EQ (lookOfRow (row, in.palette).peakBand, 33);
}

// One band is enough to colour the row, since the loudest one decides. The ramp runs from low at 0
// over mid at 0.62 to high at 1, so 0.31 is halfway between low and mid.
TEST (CubeDrawList, RowColourRamp)
{
    const auto& pal = CubePaletteCatalog::at (2);
    CubeWaterfallEngine::Row row {};
    EXPECT_EQ (lookOfRow (row, pal).colour, pal.low);
    row[7] = 0.62f;
    EXPECT_EQ (lookOfRow (row, pal).colour, pal.mid);
    row[7] = 1.0f;
    EXPECT_EQ (lookOfRow (row, pal).colour, pal.high);
    row[7] = 0.31f;
    EXPECT_EQ (lookOfRow (row, pal).colour, argb::interpolated (pal.low, pal.mid, 0.5f));
}

struct SizeCase
{
    float width, height;
    float scale, titleFont, labelFont;
    friend void PrintTo (const SizeCase& c, std::ostream* os) { *os << c.width << "x" << c.height; }
};
// clang-format off
const SizeCase sizeCases[] = {
    {  400,  400, 352,   10, 10 },
    { 1000, 1200, 880,   14, 16 },
    {  620,  500, 440,   10, 10 },
    {  700,  700, 616, 12.6f, 14 },
};
// clang-format on
class CubeViewportSize : public ::testing::TestWithParam<SizeCase>
{};

// The scale is 0.88 of the shorter side in each case: 500 * 0.88 = 440 for 620 by 500. The title
// sizes fit 1.8% of that side held between 10 and 14, and the label sizes 2% between 10 and 16: at
// 700 they are 12.6 and 14, while at 1000 both reach their upper limit.
TEST_P (CubeViewportSize, ScaleAndFonts)
{
    const auto& c = GetParam();
    EXPECT_FLOAT_EQ (CubeProjection (c.width, c.height, 0.0f).scale, c.scale);
    CubeDrawList list;
    buildCubeDrawList (flatFrame(), c.width, c.height, list);
    EXPECT_FLOAT_EQ (list.texts[0].fontHeight, c.titleFont);
    EXPECT_FLOAT_EQ (list.texts[1].fontHeight, c.labelFont);
    EXPECT_EQ (list.texts[0].x, 16.0f);
    EXPECT_EQ (list.texts[0].width, 180.0f);
}
// The sizes are cast to int because a decimal point is not allowed in a test name.
INSTANTIATE_TEST_SUITE_P (Table, CubeViewportSize, ::testing::ValuesIn (sizeCases),
                          [] (const auto& info) { return std::to_string ((int) info.param.width) + "x" + std::to_string ((int) info.param.height); });

// Without a turn the box is symmetric, so perspective alone explains the narrower back face. Its
// smaller y means higher on the screen.
TEST (CubeDrawList, AtAngleZeroTheBackFaceIsSmallerAndHigher)
{
    const CubeProjection cam (620, 620, 0.0f);
    const auto backL = cam.project (-0.5f, 0.5f, 0.5f), backR = cam.project (0.5f, 0.5f, 0.5f);
    const auto frontL = cam.project (-0.5f, 0.5f, -0.5f), frontR = cam.project (0.5f, 0.5f, -0.5f);
    EXPECT_LT (backR.x - backL.x, frontR.x - frontL.x);
    EXPECT_LT (backL.y, frontL.y);
    EXPECT_GT (frontL.depth, backL.depth) << "nearer is deeper";
}

TEST (CubeDrawList, LabelsSitAtTruncatedProjectedPoints)
{
    const auto in = flatFrame (0.3f);
    CubeDrawList list;
    buildCubeDrawList (in, 620, 620, list);
    const CubeProjection cam (620, 620, in.angle);
    // The middle of the front edge, slightly below the floor at -0.42.
    const auto freq = cam.project (0.0f, -0.48f, -0.5f);
    // The projected point is truncated first and the offset subtracted after that, so the text
    // starts on a whole pixel.
    EXPECT_EQ (list.texts[1].x, std::trunc (freq.x) - 14.0f);
    EXPECT_EQ (list.texts[1].y, std::trunc (freq.y));
    EXPECT_EQ (list.texts[1].width, 40.0f);
    EXPECT_EQ (list.texts[2].width, 60.0f);
    EXPECT_EQ (list.texts[3].width, 24.0f);
    EXPECT_EQ (list.texts[3].height, 14.0f);
    EXPECT_EQ (list.texts[3].colour, in.palette.label);
    EXPECT_EQ (list.texts[0].colour, argb::withAlpha (in.palette.label, 0.55f));
}

// The glow is the low colour at 35% laid over the dark background, which gives an opaque result.
// Its first point is 62, a tenth of the height, above the middle, and the second reaches the
// bottom edge.
TEST (CubeDrawList, BackgroundGlowsWithTheLowColour)
{
    const auto in = flatFrame();
    CubeDrawList list;
    buildCubeDrawList (in, 620, 654 - 34, list);
    const auto& bg = list.items.front();
    EXPECT_EQ (bg.colour2, 0xff04080au);
    EXPECT_EQ (bg.colour, argb::overlaid (0xff04080a, argb::withAlpha (0xff0c3b2b, 0.35f)));
    EXPECT_FLOAT_EQ (bg.a.y, 310.0f - 62.0f);
    EXPECT_FLOAT_EQ (bg.b.y, 310.0f + 310.0f);
}
//==============================================================================
// When the Cube on a software renderer draws a new picture and when it shows the last one again.
constexpr int kPictureWidth = 1100, kPictureHeight = 686;
// The value itself has no meaning in these tests; a different number stands for changed texts.
constexpr std::uint64_t kPictureAtlas = 3;

// The pulse is in the middle of its range so that tests can both raise and lower it.
CubeFrameInputs drawnFrame()
{
    CubeFrameInputs in;
    in.palette = CubePaletteCatalog::at (0);
    in.angle = 0.4f;
    in.pulse = 0.5f;
    in.history[43][10] = 0.7f;
    return in;
}

// needsNewPicture only answers, and pictureDrawn is what records the frame, size, texts and time
// to compare with. Times are in seconds. Passing time alone never asks for a picture, but forget
// does, even for an unchanged frame.
TEST (CubePictureRule, AFreshRuleDrawsAndTheSamePictureIsNeverDrawnTwice)
{
    CubePictureRule rule;
    const auto in = drawnFrame();
    EXPECT_TRUE (rule.needsNewPicture (in, kPictureWidth, kPictureHeight, kPictureAtlas, 0.0));
    rule.pictureDrawn (in, kPictureWidth, kPictureHeight, kPictureAtlas, 0.0);
    EXPECT_FALSE (rule.needsNewPicture (in, kPictureWidth, kPictureHeight, kPictureAtlas, 0.001));
    EXPECT_FALSE (rule.needsNewPicture (in, kPictureWidth, kPictureHeight, kPictureAtlas, 5.0)) << "nothing moved";
    rule.forget();
    EXPECT_TRUE (rule.needsNewPicture (in, kPictureWidth, kPictureHeight, kPictureAtlas, 5.0)) << "no picture kept";
}

TEST (CubePictureRule, RowsBeatsSizesPalettesAndTextsAreDrawnInTheFrameTheyArriveIn)
{
    struct Case
    {
        const char* what;
        // Applied to the inputs after the first picture was recorded, so the rule has to compare
        // contents with what it remembers.
        std::function<void (CubeFrameInputs&)> change;
        int width, height;
        std::uint64_t atlas;
    };
    const Case cases[] = {
        { "a new row", [] (CubeFrameInputs& in) { in.history[0][0] = 0.01f; }, kPictureWidth, kPictureHeight, kPictureAtlas },
        { "a beat raising the pulse", [] (CubeFrameInputs& in) { in.pulse = 0.9f; }, kPictureWidth, kPictureHeight, kPictureAtlas },
        { "another palette", [] (CubeFrameInputs& in) { in.palette = CubePaletteCatalog::at (3); }, kPictureWidth, kPictureHeight, kPictureAtlas },
        { "another width", [] (CubeFrameInputs&) {}, kPictureWidth + 1, kPictureHeight, kPictureAtlas },
        { "another height", [] (CubeFrameInputs&) {}, kPictureWidth, kPictureHeight - 1, kPictureAtlas },
        { "new texts", [] (CubeFrameInputs&) {}, kPictureWidth, kPictureHeight, kPictureAtlas + 1 },
    };
    {
        CubePictureRule rule;
        const auto in = drawnFrame();
        rule.pictureDrawn (in, kPictureWidth, kPictureHeight, kPictureAtlas, 10.0, 1.0f);
        // Asked a tenth of a millisecond after the last picture, so a true answer can only come
        // from the changed scale and not from the time gone by.
        EXPECT_TRUE (rule.needsNewPicture (in, kPictureWidth, kPictureHeight, kPictureAtlas, 10.0001, 2.0f)) << "another scale";
    }
    for (const auto& c : cases)
    {
        CubePictureRule rule;
        auto in = drawnFrame();
        rule.pictureDrawn (in, kPictureWidth, kPictureHeight, kPictureAtlas, 10.0);
        c.change (in);
        EXPECT_TRUE (rule.needsNewPicture (in, c.width, c.height, c.atlas, 10.0001)) << c.what;
    }
}

// Slow changes are held to every second frame at 60 frames per second: 16.7 ms after the last
// picture is too early, 33.3 ms is enough. Only a falling pulse may wait; a rising one is drawn at
// once, as the test above checks.
TEST (CubePictureRule, TheTurnAndAFadingPulseWaitForTheFrameAfterNext)
{
    for (const bool turn : { true, false })
    {
        CubePictureRule rule;
        auto in = drawnFrame();
        rule.pictureDrawn (in, kPictureWidth, kPictureHeight, kPictureAtlas, 10.0);
        if (turn)
            in.angle += 0.001f;
        else
            in.pulse -= 0.05f;
        EXPECT_FALSE (rule.needsNewPicture (in, kPictureWidth, kPictureHeight, kPictureAtlas, 10.0 + 1.0 / 60.0)) << (turn ? "turn" : "pulse");
        EXPECT_TRUE (rule.needsNewPicture (in, kPictureWidth, kPictureHeight, kPictureAtlas, 10.0 + 2.0 / 60.0))
            << (turn ? "turn" : "pulse");
        // Recording the turned or faded frame makes it the new reference. If the first picture
        // still counted, 10.05 would be 50 ms later with a difference, and the answer would be
        // true.
        rule.pictureDrawn (in, kPictureWidth, kPictureHeight, kPictureAtlas, 10.04);
        EXPECT_FALSE (rule.needsNewPicture (in, kPictureWidth, kPictureHeight, kPictureAtlas, 10.05)) << "the picture drawn last counts";
    }
}
} // namespace
} // namespace lumenoid
