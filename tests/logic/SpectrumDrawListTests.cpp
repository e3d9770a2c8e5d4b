/*
 * Exercises the step that turns spectrum traces, clash markers and settings into a flat list of
 * draw instances and text labels, together with the curve sampling beneath it. Most tests fill a
 * Frame, call build() and read the returned list; helpers decode the instances, whose a and b
 * slots change meaning with the kind stored in b[3]. The curve tests call the sampling function
 * directly on interleaved x, y points. build() refills the one list a Frame owns, so whatever was
 * read from an earlier call must be finished with before the next. Positions are pixels with y
 * growing downwards, so a higher level has a smaller y.
 */
#include "layers/spectrum/logic/SpectrumDrawList.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <set>
#include <string>

namespace lumenoid
{
namespace
{
using Trace = SpectrumDrawList::TraceSpectrum;
using Instance = SpectrumDrawList::Instance;

// Sets every row to the same level. Row 0 holds the live levels and row 2 the peak hold, so a test
// that needs them to differ overwrites one of them after this call.
Trace flatTrace (float level)
{
    Trace t;
    for (auto& row : t.levels)
        std::fill (std::begin (row), std::end (row), level);
    t.red = 0.5f;
    t.green = 0.25f;
    t.blue = 1.0f;
    t.visible = true;
    return t;
}

/** A trace with a single raised column in its live row (peak row `peak` everywhere). */
Trace spikeTrace (int column, float level, float peak = 0.0f)
{
    auto t = flatTrace (0.0f);
    t.levels[0][column] = level;
    std::fill (std::begin (t.levels[2]), std::end (t.levels[2]), peak);
    return t;
}

struct Frame
{
    std::vector<Trace> traces;
    std::vector<LayerSpectrumRenderer::ClashMarker> clashes;
    SpectrumV11Settings settings;
    bool frozen = false;
    int width = 840, height = 640;
    float scale = 1.0f;

    // The inputs point at this Frame's own vectors and the returned reference is to its own list,
    // so the Frame must outlive any use of the result. A second call overwrites what the first
    // returned.
    const SpectrumDrawList& build()
    {
        SpectrumDrawList::Inputs in;
        in.width = width;
        in.height = height;
        in.scale = scale;
        in.traces = &traces;
        in.clashes = &clashes;
        in.settings = settings;
        in.frozen = frozen;
        list.build (in);
        return list;
    }

    SpectrumDrawList list;
};

// Kinds are compared exactly as floats; a negative profile accepts any value in b[1].
int countKind (const SpectrumDrawList& l, float kind, float profile = -1.0f)
{
    return (int) std::count_if (l.getInstances().begin(), l.getInstances().end(), [=] (const Instance& i) { return i.b[3] == kind && (profile < 0.0f || i.b[1] == profile); });
}

/** The columns a list's fill covers for one trace: column -> the tops of the pairs shown there,
    from the runs' table and from column shapes. */
std::map<int, std::multiset<float>> fillColumns (const SpectrumDrawList& l, float scale = -1.0f)
{
    std::map<int, std::multiset<float>> columns;
    // The table is laid out row by row, one row per visible trace, with a fixed number of top
    // slots per pixel column: slot k of column c lies at row * stride + c * kTopsPerColumn + k.
    const int stride = l.getFillColumns() * SpectrumDrawList::kTopsPerColumn;
    for (const auto& i : l.getInstances())
    {
        if (scale >= 0.0f && (i.b[3] == SpectrumDrawList::kFillRun || i.b[3] == SpectrumDrawList::kColumnFill))
        {
            EXPECT_FLOAT_EQ (i.b[0], scale);
        }
        if (i.b[3] == SpectrumDrawList::kColumnFill)
        {
            // A column shape carries its tops itself, without the table; a negative a[2] means
            // there is no second one.
            columns[(int) i.a[0]].insert (i.a[1]);
            if (i.a[2] >= 0.0f)
                columns[(int) i.a[0]].insert (i.a[2]);
        }
        if (i.b[3] != SpectrumDrawList::kFillRun)
            continue;
        const float* row = l.getFillTops().data() + (size_t) i.b[2] * (size_t) stride;
        for (int c = (int) i.a[0]; c < (int) (i.a[0] + i.a[2]); ++c)
            for (int k = 0; k < SpectrumDrawList::kTopsPerColumn; ++k)
            {
                const float top = row[c * SpectrumDrawList::kTopsPerColumn + k];
                // Slots at kNoTop or beyond are empty and skipped. The tops of all rows pool in
                // the same column entry, equal ones included, which lets a test count one fill per
                // trace.
                if (top < SpectrumDrawList::kNoTop)
                {
                    EXPECT_GE (top, i.a[1]) << "a run reaches up to its highest top";
                    columns[c].insert (top);
                }
            }
    }
    return columns;
}

/** The length a dashed stretch draws: (phase + u) mod (2 dash) < dash over u in [0, length). */
float dashedLength (const Instance& i)
{
    const float dash = i.b[1], period = 2.0f * dash;
    // Counts the drawn pixels from the start of the pattern: each full period gives one dash, and
    // the remainder at most one more. With dash 3, phase 1 and length 10 the result is drawnUpTo
    // (11) - drawnUpTo (1) = 6 - 1 = 5.
    const auto drawnUpTo = [=] (float u) { return std::floor (u / period) * dash + std::min (std::fmod (u, period), dash); };
    const float length = std::hypot (i.a[2] - i.a[0], i.a[3] - i.a[1]);
    return drawnUpTo (i.b[2] + length) - drawnUpTo (i.b[2]);
}

// Copies the texts, so the result stays valid when the Frame is built again.
std::vector<std::string> labelTexts (const SpectrumDrawList& l)
{
    std::vector<std::string> texts;
    for (const auto& label : l.getLabels())
        texts.emplace_back (label.text);
    return texts;
}

bool has (const std::vector<std::string>& v, const char* s) { return std::find (v.begin(), v.end(), s) != v.end(); }

//==============================================================================
TEST (SpectrumCurve, EightSamplesPerSegmentPassThroughEveryPoint)
{
    float xy[512];
    for (int i = 0; i < 256; ++i)
    {
        xy[2 * i] = (float) i * 3.0f;
        // Neighbouring points differ by +37 or -64, so a curve that merely came near its points
        // would miss them by more than the tolerance.
        xy[2 * i + 1] = (float) ((i * 37) % 101);
    }
    std::vector<spectrum_curve::Point> out;
    spectrum_curve::appendCatmullRomSamples (xy, 256, out, 8);
    // 255 segments of 8 samples plus the final point make 2041, which puts input point i at index
    // 8 * i.
    ASSERT_EQ (out.size(), 2041u);
    for (int i = 0; i < 256; ++i)
    {
        EXPECT_FLOAT_EQ (out[(size_t) i * 8].x, xy[2 * i]) << i;
        EXPECT_NEAR (out[(size_t) i * 8].y, xy[2 * i + 1], 1e-4f) << i;
    }
}

struct OvershootCase
{
    const char* name;
    std::map<int, float> raised; ///< column -> height; every other column at 0
    friend void PrintTo (const OvershootCase& c, std::ostream* os) { *os << c.name; }
};
// clang-format off
const OvershootCase overshootCases[] = {
    { "LonePair",         { { 100, 0.9f }, { 101, 0.9f } } },           // a sine between two columns
    { "LoneColumn",       { { 100, 0.9f } } },
    { "UnevenPair",       { { 100, 0.6f }, { 101, 0.95f } } },
    { "StepUp",           { { 100, 0.5f }, { 101, 0.5f }, { 102, 0.5f }, { 103, 0.5f } } },
    { "TwoPeaksCloseBy",  { { 100, 0.9f }, { 101, 0.2f }, { 102, 0.9f } } },
    { "EdgeColumns",      { { 0, 0.9f }, { 1, 0.9f }, { 254, 0.9f }, { 255, 0.9f } } },
};
// clang-format on
class SpectrumCurveOvershoot : public ::testing::TestWithParam<OvershootCase>
{};

TEST_P (SpectrumCurveOvershoot, NeverPassesEitherEndOfASegment)
{
    float xy[512] {};
    for (int i = 0; i < 256; ++i)
    {
        xy[2 * i] = 58.0f + 760.0f * ((float) i + 0.5f) / 256.0f;
        const auto it = GetParam().raised.find (i);
        xy[2 * i + 1] = 606.0f - (it == GetParam().raised.end() ? 0.0f : it->second) * 540.0f;
    }
    // One sample per segment gives plain chords; 8 and 20 are the smallest and largest counts
    // samplesPerSegment() is tested to return.
    for (const int samples : { 1, 8, 20 })
    {
        std::vector<spectrum_curve::Point> out;
        spectrum_curve::appendCatmullRomSamples (xy, 256, out, samples);
        ASSERT_EQ (out.size(), (size_t) (255 * samples + 1));
        for (int i = 0; i < 255; ++i)
            for (int j = 0; j <= samples; ++j)
            {
                // j runs up to samples inclusive, so a joint is tested against both segments that
                // share it: with 8 samples, segment 2 covers indexes 16 to 24 and segment 3 starts
                // again at 24.
                const auto& p = out[(size_t) (i * samples + j)];
                const float high = std::min (xy[2 * i + 1], xy[2 * i + 3]), low = std::max (xy[2 * i + 1], xy[2 * i + 3]);
                ASSERT_GE (p.y, high - 1e-3f) << "above the higher end of segment " << i << " at sample " << j;
                ASSERT_LE (p.y, low + 1e-3f) << "below the lower end of segment " << i << " at sample " << j;
            }
    }
}
INSTANTIATE_TEST_SUITE_P (Table, SpectrumCurveOvershoot, ::testing::ValuesIn (overshootCases),
                          [] (const auto& info) { return std::string (info.param.name); });

TEST (SpectrumCurve, WhereTheSplineStaysWithinItsEndsItIsUnchanged)
{
    // A rising ramp with a gentle bend: no control point leaves its segment's range, so the
    // curve is the plain Catmull-Rom spline.
    float xy[512];
    for (int i = 0; i < 256; ++i)
    {
        xy[2 * i] = (float) i * 3.0f;
        xy[2 * i + 1] = 600.0f - 2.0f * (float) i - 0.002f * (float) (i * i);
    }
    std::vector<spectrum_curve::Point> out;
    spectrum_curve::appendCatmullRomSamples (xy, 256, out, 8);
    // Past either end the nearest point is repeated, so the first segment has a equal to b and the
    // last has d equal to c.
    const auto at = [&] (int i) { const int k = std::clamp (i, 0, 255); return spectrum_curve::Point { xy[2 * k], xy[2 * k + 1] }; };
    for (int i = 0; i < 255; ++i)
    {
        const auto a = at (i - 1), b = at (i), c = at (i + 1), d = at (i + 2);
        // The Catmull-Rom tangents written as Bezier control points. For segment 1 the four
        // heights are 600, 597.998, 595.992 and 593.982, giving b1 = 597.33 and c1 = 596.66. Both
        // lie between the segment's ends, so the overshoot limit has nothing to change.
        const float b1 = b.y + (c.y - a.y) / 6.0f, c1 = c.y - (d.y - b.y) / 6.0f;
        for (int j = 0; j < 8; ++j)
        {
            const float t = (float) j / 8.0f, u = 1.0f - t;
            const float y = u * u * u * b.y + 3 * u * u * t * b1 + 3 * u * t * t * c1 + t * t * t * c.y;
            ASSERT_NEAR (out[(size_t) (i * 8 + j)].y, y, 1e-3f) << i << ", " << j;
        }
    }
}

TEST (SpectrumPicture, ALoudPairOfColumnsIsDrawnAtItsLevelNotAboveIt)
{
    // A -6 dBFS sine between two columns reads about level 0.9 in both; the curve, its glow and
    // its fill top out there, below the 0 dB line (level 0.95).
    Frame f;
    auto t = flatTrace (0.0f);
    t.levels[0][200] = t.levels[0][201] = 0.9f;
    f.traces.push_back (t);
    const auto& l = f.build();
    const auto& plot = l.getPlot();
    const float top = plot.yOfLevel (0.9f);
    // Level 0.9 lies at y = 606 - 0.9 * 540 = 120 and level 0.95 at 93. This pins the geometry
    // that the bounds below rest on.
    ASSERT_LT (top, plot.yOfLevel (0.95f) + 30.0f);
    int curveSegments = 0;
    for (const auto& i : l.getInstances())
        if (i.b[3] == SpectrumDrawList::kGlowAndCore)
        {
            ++curveSegments;
            EXPECT_GE (std::min (i.a[1], i.a[3]), top - 1e-3f) << "a curve segment above the columns' level";
        }
    // Keeps the bound in the loop from passing on a list that has no curve segments.
    EXPECT_GT (curveSegments, 0);
    for (const auto& [column, tops] : fillColumns (l))
        EXPECT_GE (*tops.begin(), top - 1e-3f) << "fill above the level in pixel column " << column;
}

// The table fits width / 255 rounded to the nearest whole number and held within 8 to 20: 2167 /
// 255 = 8.498 stays at 8, 2168 / 255 = 8.502 becomes 9, and 9000 / 255 = 35 is cut to 20.
TEST (SpectrumCurve, SamplesPerSegmentFollowThePlotWidth)
{
    // clang-format off
    const struct { float width; int samples; } cases[] = {
        { 8, 8 }, { 760, 8 }, { 2167, 8 }, { 2168, 9 }, { 3060, 12 }, { 5100, 20 }, { 9000, 20 },
    };
    // clang-format on
    for (const auto& c : cases)
        EXPECT_EQ (SpectrumDrawList::samplesPerSegment (c.width), c.samples) << c.width;
}

TEST (SpectrumPlot, DefaultWindowGeometry)
{
    // The drawable right of the panel at the default size: 840 x 640 at scale 1.
    Frame f;
    // The margins are 58 left and 22 right, 36 for the title strip, then 30 above the plot and 34
    // below it, so 840 - 80 = 760 and 640 - 36 - 64 = 540.
    const auto& p = f.build().getPlot();
    EXPECT_FLOAT_EQ (p.plotX, 58);
    EXPECT_FLOAT_EQ (p.plotY, 66);
    EXPECT_FLOAT_EQ (p.plotWidth, 760);
    EXPECT_FLOAT_EQ (p.plotHeight, 540);
    // This frequency is the centre of column 145, so it must land 760 * 145.5 / 256 = 431.95 px
    // into the plot. The logarithmic axis and the even column grid have to agree, or markers would
    // drift off the curve.
    EXPECT_NEAR (p.xOfHz (20.0 * std::pow (1000.0, 145.5 / 256.0)), 58 + 431.95, 0.01);
    EXPECT_FLOAT_EQ (p.xOfHz (10.0), 58) << "below 20 Hz counts as 20 Hz";
    EXPECT_FLOAT_EQ (p.yOfLevel (1.0f), 66);
}

TEST (SpectrumTitle, NamesTheMode)
{
    EXPECT_STREQ (SpectrumDrawList::titleText (SpectrumEnergyMode::Live), "fft 4096 \xc2\xb7 live \xc2\xb7 -114..+6 dB");
    EXPECT_STREQ (SpectrumDrawList::titleText (SpectrumEnergyMode::Rms), "fft 4096 \xc2\xb7 rms \xc2\xb7 -114..+6 dB");
    EXPECT_STREQ (SpectrumDrawList::titleText (SpectrumEnergyMode::Peak), "fft 4096 \xc2\xb7 peak \xc2\xb7 -114..+6 dB");
    // A value outside the enum's modes gets the live title.
    EXPECT_STREQ (SpectrumDrawList::titleText ((SpectrumEnergyMode) 7), "fft 4096 \xc2\xb7 live \xc2\xb7 -114..+6 dB");
    // strlen counts bytes, and each escaped separator takes two: 9 + 2 + 6 + 2 + 12 = 31, so the
    // peak title exactly reaches the limit and one more byte would break it.
    EXPECT_LE (std::strlen (SpectrumDrawList::titleText (SpectrumEnergyMode::Peak)), 31u) << "fits its cache key";
}

//==============================================================================
TEST (SpectrumLabels, GridLabelsLeaveOutTheEdgesAndTheBadgeHasItsOwnEntry)
{
    Frame f;
    auto texts = labelTexts (f.build());
    EXPECT_EQ (texts.size(), 11u + 18u + 1u) << "dB labels, Hz labels from 30 to 10k, the title";
    EXPECT_FALSE (has (texts, "20"));
    EXPECT_FALSE (has (texts, "20k"));
    for (auto t : { "+6", "0", "-108", "30", "800", "1k", "10k" })
        EXPECT_TRUE (has (texts, t)) << t;
    EXPECT_FALSE (has (texts, SpectrumDrawList::badgeText()));

    f.frozen = true;
    const auto& labels = f.build().getLabels();
    const auto badge = std::find_if (labels.begin(), labels.end(), [] (const auto& l) { return l.entry == SpectrumDrawList::kBadgeEntry; });
    ASSERT_NE (badge, labels.end());
    EXPECT_STREQ (badge->text, "\xe2\x9d\x84 frozen");
    EXPECT_FLOAT_EQ (badge->box.x, 140); // 400 in the window
    EXPECT_FLOAT_EQ (badge->box.y, 11);
    const auto title = std::find_if (labels.begin(), labels.end(), [] (const auto& l) { return l.entry == SpectrumDrawList::kTitleEntry; });
    ASSERT_NE (title, labels.end()) << "the title keeps its own entry while frozen";
}

TEST (SpectrumLabels, AtTheMinimumWindowNoTwoHzLabelsRunTogether)
{
    // The drawable right of the panel at the 640 x 400 minimum is 380 x 400 (a 300-pixel plot);
    // at scale 2 it is twice that.
    for (const float scale : { 1.0f, 2.0f })
    {
        SCOPED_TRACE ("scale " + std::to_string (scale));
        Frame f;
        f.width = (int) (380 * scale);
        f.height = (int) (400 * scale);
        f.scale = scale;
        const auto& l = f.build();
        std::vector<std::pair<float, float>> spans; // ink left and right of each Hz label
        std::vector<std::string> shown;
        for (const auto& label : l.getLabels())
            if (label.entry >= 11 && label.entry <= 30)
            {
                // The text is taken as centred in its box, so its ink is measured around the box's
                // middle. Comparing ink rather than boxes allows boxes to overlap where the texts
                // themselves stay apart.
                const float centre = label.box.x + label.box.width / 2;
                const float half = SpectrumDrawList::hzLabelInkWidth (label.text, scale) / 2;
                spans.push_back ({ centre - half, centre + half });
                shown.push_back (label.text);
            }
        // Relies on the labels being listed from left to right. The required gap of 4 px grows
        // with the scale.
        for (size_t i = 1; i < spans.size(); ++i)
            EXPECT_GE (spans[i].first - spans[i - 1].second, 4.0f * scale - 1e-3f) << shown[i - 1] << " and " << shown[i] << " run together";
        std::string list;
        for (const auto& t : shown)
            list += " " + t;
        std::printf ("[          ] Hz labels at scale %.0f:%s\n", (double) scale, list.c_str());
        for (const auto* decade : { "100", "1k", "10k" })
            EXPECT_TRUE (has (shown, decade)) << decade << " keeps its place";
        EXPECT_GE (shown.size(), 8u) << "the rest fill in where they fit";
    }
}

TEST (SpectrumLabels, ANarrowFrozenTitleStripShowsTheBadgeAlone)
{
    // The caption's box begins at width - 232; the badge's ends at 230. Where they would meet,
    // the frozen strip shows only the badge; live, the caption always shows.
    for (const int width : { 380, 467, 468, 840 })
        for (const bool frozen : { false, true })
        {
            SCOPED_TRACE ("width " + std::to_string (width) + (frozen ? " frozen" : " live"));
            Frame f;
            f.width = width;
            f.frozen = frozen;
            const auto& labels = f.build().getLabels();
            const auto title = std::find_if (labels.begin(), labels.end(), [] (const auto& l) { return l.entry == SpectrumDrawList::kTitleEntry; });
            const auto badge = std::find_if (labels.begin(), labels.end(), [] (const auto& l) { return l.entry == SpectrumDrawList::kBadgeEntry; });
            EXPECT_EQ (badge != labels.end(), frozen);
            // At width 467 the caption would start at 235, 5 px after the badge's end, and is
            // dropped; at 468 it starts at 236 and just keeps the 6 px gap checked below.
            EXPECT_EQ (title != labels.end(), ! frozen || width >= 468);
            if (title != labels.end() && badge != labels.end())
            {
                EXPECT_GE (title->box.x, badge->box.x + badge->box.width + 6.0f) << "caption and badge apart";
            }
        }
}

TEST (SpectrumLabels, APlotBelow80By60HasOnlyTheTitle)
{
    Frame f;
    // The margins take 80 across and 36 + 64 down, so the three plots are 79 x 200, 80 x 59 and 80
    // x 60. The first two each fall one pixel short on one side; the third meets both minimums.
    f.width = 80 + 79;
    f.height = 36 + 64 + 200;
    EXPECT_EQ (labelTexts (f.build()).size(), 1u);
    f.width = 80 + 80;
    f.height = 36 + 64 + 59;
    EXPECT_EQ (labelTexts (f.build()).size(), 1u);
    f.height = 36 + 64 + 60;
    EXPECT_GT (labelTexts (f.build()).size(), 1u);
}

TEST (SpectrumLabels, EveryLabelAFrameShowsIsAmongThoseRasterisedForItsScale)
{
    // The label store rasterises labelsForScale() ahead of the frames; a frame must never ask for
    // a key (text, whole-pixel box, alpha) that is not among them.
    for (float scale : { 1.0f, 1.5f, 2.0f })
        for (int mode = 0; mode < 3; ++mode)
        {
            Frame f;
            f.scale = scale;
            f.width = (int) (840 * scale);
            f.height = (int) (640 * scale);
            f.settings.energyMode = (SpectrumEnergyMode) mode;
            // Frozen adds the badge, and at this width the caption stays beside it, so both are
            // looked up among the prepared labels.
            f.frozen = true;
            std::vector<SpectrumDrawList::Label> prepared;
            SpectrumDrawList::labelsForScale (scale, prepared);
            EXPECT_EQ (prepared.size(), 35u);
            for (const auto& l : f.build().getLabels())
            {
                // Box sizes are cut to whole pixels on both sides, as in the key, while text,
                // alpha and entry must match exactly.
                const bool found = std::any_of (prepared.begin(), prepared.end(), [&] (const auto& p) { return std::strcmp (p.text, l.text) == 0 && (int) p.box.width == (int) l.box.width
                                                                                                               && (int) p.box.height == (int) l.box.height && p.alpha == l.alpha && p.entry == l.entry; });
                EXPECT_TRUE (found) << l.text << " at scale " << scale;
            }
        }
}

//==============================================================================
TEST (SpectrumPicture, FillScaleIsHalfOverTheVisibleTraces)
{
    // clang-format off
    const struct { int visible; int hidden; float scale; } cases[] = { { 1, 0, 0.5f }, { 4, 0, 0.125f }, { 2, 3, 0.25f } };
    // clang-format on
    for (const auto& c : cases)
    {
        Frame f;
        for (int i = 0; i < c.visible; ++i)
            f.traces.push_back (flatTrace (0.5f));
        for (int i = 0; i < c.hidden; ++i)
        {
            f.traces.push_back (flatTrace (0.5f));
            f.traces.back().visible = false;
        }
        const auto& l = f.build();
        // Hidden traces take no row and do not count in the share: two visible and three hidden
        // traces give 0.5 / 2 = 0.25.
        EXPECT_EQ (l.getFillRows(), c.visible);
        int fills = 0;
        for (const auto& column : fillColumns (l, c.scale))
            fills += (int) column.second.size();
        // The curve runs between the centres of the first and last columns, 760 * 255 / 256 = 757
        // px, so 755 leaves a little room at the ends. Four traces must therefore show at least
        // 3020 tops.
        EXPECT_GE (fills, c.visible * 755) << "every pixel column the curve spans, per visible trace";
    }
}

// The widths give plots of 760, 220 and 2920 px, with curve points about 0.37, 0.11 and 1.04 px
// apart. In the first two the pairs are widened to 0.5 px and overlap, so one pixel centre can
// carry several tops; in the last they keep their own width.
TEST (SpectrumPicture, FillColumnsCarryEveryPairThatCoversTheirCentre)
{
    // The fill is one rectangle per point pair, [x_i, x_i + max (x_i+1 - x_i, 0.5)) wide from
    // min (y_i, y_i+1) to the bottom; a pixel column shows the pairs that cover its centre.
    for (int width : { 840, 300, 3000 })
    {
        Frame f;
        f.width = width;
        auto t = flatTrace (0.0f);
        for (int i = 0; i < 256; ++i)
            t.levels[0][i] = 0.5f + 0.4f * std::sin ((float) i * 0.3f);
        f.traces.push_back (t);
        const auto& l = f.build();
        const auto& plot = l.getPlot();

        float xy[512];
        for (int i = 0; i < 256; ++i)
        {
            xy[2 * i] = plot.plotX + plot.plotWidth * ((float) i + 0.5f) / 256.0f;
            xy[2 * i + 1] = plot.bottom() - t.levels[0][i] * plot.plotHeight;
        }
        std::vector<spectrum_curve::Point> pts;
        // The two maps are compared by exact float equality below, so the expected tops have to
        // come from the same sampling function and the same point positions; a mere rounding
        // difference would fail the test.
        spectrum_curve::appendCatmullRomSamples (xy, 256, pts, SpectrumDrawList::samplesPerSegment (plot.plotWidth));

        std::map<int, std::multiset<float>> expected, drawn;
        for (size_t i = 0; i + 1 < pts.size(); ++i)
        {
            const float x0 = pts[i].x, x1 = x0 + std::max (pts[i + 1].x - x0, 0.5f);
            // Starts at or before the first covered pixel and filters: for x0 = 59.48 it begins at
            // pixel 58, whose centre 58.5 lies left of the pair, takes pixel 59, as 59.5 is within
            // 59.48 to 59.98, and stops at 60.
            for (int c = (int) std::floor (x0 - 0.5f); (float) c + 0.5f < x1; ++c)
                if ((float) c + 0.5f >= x0)
                    expected[c].insert (std::min (pts[i].y, pts[i + 1].y));
        }
        drawn = fillColumns (l);
        EXPECT_EQ (drawn, expected) << "plot width " << plot.plotWidth;
        EXPECT_LT (countKind (l, SpectrumDrawList::kFillRun), 300) << "runs span many columns";
    }
}

TEST (SpectrumPicture, ASilentTraceHasNoFillButItsCurvesStillRunAlongTheBottom)
{
    Frame f;
    f.traces.push_back (flatTrace (0.0f));
    const auto& l = f.build();
    EXPECT_EQ (countKind (l, SpectrumDrawList::kBands), 0);
    // The silent trace still takes its row in the table; the row just holds no tops.
    EXPECT_EQ (l.getFillRows(), 1);
    EXPECT_TRUE (fillColumns (l).empty());
    // Glow and core along 760 px: the straight line is one shape from the first point to the last.
    EXPECT_EQ (countKind (l, SpectrumDrawList::kGlowAndCore), 1);
    for (const auto& i : l.getInstances())
        if (i.b[3] == SpectrumDrawList::kGlowAndCore)
        {
            EXPECT_FLOAT_EQ (i.a[0], 58.0f + 760.0f * 0.5f / 256.0f);
            EXPECT_NEAR (i.a[2], 58.0f + 760.0f * 255.5f / 256.0f, 0.001f);
            EXPECT_FLOAT_EQ (i.b[0], 1.8f / 2) << "the glow: max (1.8, 1 + 0.5) wide at scale 1";
            EXPECT_FLOAT_EQ (i.b[1], 0.5f) << "the core: 1 wide";
            EXPECT_FLOAT_EQ (i.rgba[3], 0.55f);
            EXPECT_FLOAT_EQ (i.b[2], 1.0f);
            EXPECT_FLOAT_EQ (i.a[1], 606.0f);
        }
}

TEST (SpectrumPicture, CurveShapesJoinEndToEndAlongTheCurve)
{
    // Straight stretches are merged, so the shapes are fewer than the walked segments, but they
    // still chain from the first point to the last through points of the curve.
    Frame f;
    auto t = flatTrace (0.0f);
    for (int i = 0; i < 256; ++i)
        t.levels[0][i] = i < 128 ? 0.0f : 0.5f + 0.4f * std::sin ((float) i * 0.3f);
    // The peak row copies the live one so that the dashed line follows the same path as the solid
    // curve, and one set of checks serves both kinds.
    std::copy (std::begin (t.levels[0]), std::end (t.levels[0]), std::begin (t.levels[2]));
    f.traces.push_back (t);
    f.settings.peakHold = true;
    const auto& l = f.build();
    for (float kind : { SpectrumDrawList::kGlowAndCore, SpectrumDrawList::kDash })
    {
        std::vector<const Instance*> chain;
        for (const auto& i : l.getInstances())
            if (i.b[3] == kind)
                chain.push_back (&i);
        ASSERT_FALSE (chain.empty());
        // Column 126 is one short of the last flat column, which leaves room for the curve's rise
        // towards column 128.
        EXPECT_GE (chain.front()->a[2], 58.0f + 760.0f * 126.5f / 256.0f) << "the flat half is one shape";
        EXPECT_NEAR (chain.front()->a[0], 58.0f + 760.0f * 0.5f / 256.0f, 0.001f);
        EXPECT_NEAR (chain.back()->a[2], 58.0f + 760.0f * 255.5f / 256.0f, 0.001f);
        for (size_t k = 1; k < chain.size(); ++k)
        {
            // Compared exactly, not nearly: neighbouring shapes must end and start on the very
            // same point, or a hairline gap could open at the joint.
            EXPECT_EQ (chain[k]->a[0], chain[k - 1]->a[2]) << k;
            EXPECT_EQ (chain[k]->a[1], chain[k - 1]->a[3]) << k;
        }
        if (kind == SpectrumDrawList::kDash)
            for (size_t k = 1; k < chain.size(); ++k)
            {
                // The pattern runs on from one stretch to the next.
                const float len = std::hypot (chain[k - 1]->a[2] - chain[k - 1]->a[0], chain[k - 1]->a[3] - chain[k - 1]->a[1]);
                // The phase may be stored modulo the 6 px period, so the difference is wrapped
                // into -3..3. Adding 600 keeps the fmod argument positive and adding 3 keeps a
                // tiny negative error from wrapping to almost 6: a difference of -6 gives 597,
                // then 3, then 0.
                const float step = std::fmod (chain[k]->b[2] - chain[k - 1]->b[2] - len + 603.0f, 6.0f) - 3.0f;
                EXPECT_NEAR (step, 0.0f, 0.01f) << k;
            }
    }
}

TEST (SpectrumPicture, DashedPeakHoldOnlyUnderLiveOrRms)
{
    // clang-format off
    const struct { SpectrumEnergyMode mode; bool peakHold; bool dashes; } cases[] = {
        { SpectrumEnergyMode::Live, false, false }, { SpectrumEnergyMode::Live, true, true },
        { SpectrumEnergyMode::Rms, true, true },    { SpectrumEnergyMode::Peak, true, false },
    };
    // clang-format on
    for (const auto& c : cases)
    {
        Frame f;
        // The spike is in the live row alone, while the peak row is flat. Dashes that followed the
        // live row would climb 486 px and come down again, which would far exceed the length
        // expected below.
        f.traces.push_back (spikeTrace (145, 0.9f, 0.5f));
        f.settings.energyMode = c.mode;
        f.settings.peakHold = c.peakHold;
        float dashed = 0; // the drawn length of the 1-px dashes
        for (const auto& i : f.build().getInstances())
            if (i.b[3] == SpectrumDrawList::kDash)
            {
                EXPECT_FLOAT_EQ (i.b[0], 0.5f);
                EXPECT_FLOAT_EQ (i.b[1], 3.0f);
                EXPECT_FLOAT_EQ (i.rgba[3], 0.55f);
                dashed += dashedLength (i);
            }
        // 3 px on, 3 px off along the 760 px flat line of the peak row.
        if (c.dashes)
            EXPECT_NEAR (dashed, 380.0f, 4.0f) << (int) c.mode;
        else
            EXPECT_EQ (dashed, 0.0f) << (int) c.mode;
    }
}

TEST (SpectrumPicture, ClashBandsAreCentredOnTheirFrequency)
{
    Frame f;
    // The centre of column 0 lies 1.5 px into the plot, but 20 Hz lies on its left edge. The two
    // differ, so the checks on this band show that its position comes from the frequency and not
    // from the column.
    f.clashes.push_back ({ 0, 20.0f, 0.8f });
    f.clashes.push_back ({ 61, 105.1f, 0.8f });
    const auto& l = f.build();
    std::vector<Instance> bands;
    for (const auto& i : l.getInstances())
        if (i.b[3] == SpectrumDrawList::kBands && i.b[1] == SpectrumDrawList::kLinearProfile)
            bands.push_back (i);
    ASSERT_EQ (bands.size(), 2u);
    // This is 18.24 px, so the 20 Hz band starts at 58 - 9.12 = 48.88 and is not clipped to the
    // plot.
    const float width = 0.024f * 760.0f;
    EXPECT_FLOAT_EQ (bands[0].a[0], 58.0f - width / 2) << "at 20 Hz half the band lies left of the plot";
    EXPECT_FLOAT_EQ (bands[0].a[2], width);
    EXPECT_FLOAT_EQ (bands[0].a[1], 66.0f);
    EXPECT_FLOAT_EQ (bands[0].a[3], 606.0f);
    EXPECT_FLOAT_EQ (bands[0].b[0], 0.16f);
    // 105.1 is a rounded form of column 61's centre, 105.13 Hz. The rounding moves the band by
    // about 0.03 px, which the tolerance allows for.
    EXPECT_NEAR (bands[1].a[0] + width / 2, 58.0f + 760.0f * 61.5f / 256.0f, 0.05f);
}

TEST (SpectrumPicture, GridEdgesTintsAndEmptyPlot)
{
    Frame f;
    const auto& empty = f.build();
    // Strip background and rule, 16 background bands, 11 dB lines, 18 Hz lines (not 20 Hz or 20 kHz).
    EXPECT_EQ (countKind (empty, SpectrumDrawList::kRect), 2 + 16);
    EXPECT_EQ (countKind (empty, SpectrumDrawList::kSegment), 11 + 18);

    // empty and tinted name the same list, so the counts for the bare picture have to be taken
    // before this second build.
    f.settings.subZone = true;
    f.frozen = true;
    const auto& tinted = f.build();
    EXPECT_EQ (countKind (tinted, SpectrumDrawList::kRect), 2 + 16 + 2) << "the sub-zone and the frozen tint";
    // The strip, background and grid take the first 47 instances, so index 47 is the sub-zone.
    // Adding a shape ahead of it, or changing the order, shifts this index.
    const auto& subZone = tinted.getInstances()[2 + 16 + 11 + 18];
    EXPECT_FLOAT_EQ (subZone.a[0], 58.0f);
    // The fraction is log (60 / 20) / log (1000), so the zone reaches from 20 to 60 Hz, about
    // 120.9 px.
    EXPECT_NEAR (subZone.a[2], 0.15904042f * 760.0f, 0.01f);
}

TEST (SpectrumPicture, TooSmallAnAreaDrawsNothing)
{
    Frame f;
    // A drawable 7 px wide yields nothing, not even the strip. A height of 36 + 7 leaves 7 px
    // below the strip, too little for a plot, but the strip's background and rule are still drawn.
    f.width = 7;
    EXPECT_TRUE (f.build().getInstances().empty());
    f.width = 840;
    f.height = 36 + 7;
    const auto& l = f.build();
    EXPECT_EQ (countKind (l, SpectrumDrawList::kRect), 2) << "the strip alone";
}
} // namespace
} // namespace lumenoid
