/*
 * Turns the traces, settings and window size of one frame into two flat lists: shape instances,
 * pushed from the background to the overlays, and text labels. build() clears both, then adds the
 * title strip and the plot. For a visible trace, a row of column levels becomes a smooth curve in
 * pixels, and that one curve feeds both the fill and the glowing line. Fills also go through a
 * side table of tops, one row per trace and a few places per pixel column, which the run instances
 * refer to by row number. The plot layout is shared state: it has to be set before a curve or fill
 * is made. Constants in points are multiplied by the scale; bare numbers in the drawing code are
 * pixels.
 */
#include "layers/spectrum/logic/SpectrumDrawList.h"

#include "layers/common/logic/FrequencyAxis.h"

#include "layers/spectrum/logic/SpectrumHoverStrip.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace lumenoid
{
namespace
{
constexpr int kDrawColumns = LayerSpectrumRenderer::kColumns;
constexpr float kStripPts = 36.0f;

// Positions in these two tables double as label entries: the 11 dB values are entries 0 to 10, and
// the Hz values follow from 11. hzLabelsShown also names Hz entries by position, so a value
// inserted here shifts its order table too.
constexpr float kDbGrid[] = { 6, 0, -12, -24, -36, -48, -60, -72, -84, -96, -108 };
constexpr float kHzGrid[] = { 20, 30, 40, 50, 60, 80, 100, 200, 300, 400, 500, 800, 1000, 2000, 3000, 4000, 6000, 8000, 10000, 20000 };
constexpr int kDbCount = (int) (sizeof (kDbGrid) / sizeof (kDbGrid[0]));
constexpr int kHzCount = (int) (sizeof (kHzGrid) / sizeof (kHzGrid[0]));
// Has to follow kHzGrid: positions 0 to 11 are below 1000, and position 12 (1000) is the first to
// read as "1k".
constexpr int kHzPlainCount = 12; // 20 .. 800 without "k"

struct Rgb
{
    float r, g, b;
};
constexpr Rgb rgb255 (int r, int g, int b) { return { (float) r / 255.0f, (float) g / 255.0f, (float) b / 255.0f }; }

constexpr Rgb kStripBg { 0.039f, 0.067f, 0.063f };
constexpr Rgb kGridBlue = rgb255 (150, 190, 245);
constexpr Rgb kHzLine = rgb255 (120, 160, 220);
constexpr Rgb kHzLabel = rgb255 (170, 200, 240);
constexpr Rgb kSubZone = rgb255 (255, 122, 208);
constexpr Rgb kFrozen = rgb255 (143, 216, 255);
constexpr Rgb kClash = rgb255 (255, 181, 71);

// The label boxes, in points: their sizes are the labels' cache keys.
constexpr float kDbBoxW = 50, kDbBoxH = 10, kHzBoxW = 28, kHzBoxH = 12;
constexpr float kTitleBoxW = 220, kTitleBoxH = 12, kBadgeBoxW = 90, kBadgeBoxH = 14;
constexpr float kGridFont = 8.5f, kTitleFont = 9.5f, kBadgeFont = 9.0f;
constexpr float kDbAlphaZero = 0.72f, kDbAlpha = 0.44f, kHzAlpha = 0.5f, kTitleAlpha = 0.42f, kBadgeAlpha = 0.88f;

const char* const kBadge = "\xe2\x9d\x84 frozen";
// The labels' typeface is monospaced, its advance 0.602 of the em (DejaVu Sans Mono); with its
// antialiased edges a text inks up to about 0.66 em a character, so 0.7 keeps the estimate generous.
constexpr float kMonoAdvanceEm = 0.7f;
constexpr float kHzLabelGapPts = 4.0f; // between two Hz labels' texts

// Only a positive value gets a sign of its own, so 6 reads "+6", 0 reads "0" and -12 brings its
// minus from the number.
void dbText (int index, char (&out)[SpectrumDrawList::kLabelTextBytes]) noexcept
{
    if (kDbGrid[index] > 0)
        std::snprintf (out, sizeof (out), "+%d", (int) std::lround (kDbGrid[index]));
    else
        std::snprintf (out, sizeof (out), "%d", (int) std::lround (kDbGrid[index]));
}

void hzText (int index, char (&out)[SpectrumDrawList::kLabelTextBytes]) noexcept
{
    if (index < kHzPlainCount)
        std::snprintf (out, sizeof (out), "%.0f", (double) kHzGrid[index]);
    else
        std::snprintf (out, sizeof (out), "%.0fk", (double) kHzGrid[index] / 1000.0);
}

float dbLabelAlpha (int index) noexcept { return kDbGrid[index] == 0.0f ? kDbAlphaZero : kDbAlpha; }

// Shared by labelsForScale and addLabel, so a label prepared ahead and one placed in a frame are
// filled in the same way.
SpectrumDrawList::Label makeLabel (int entry, const char* text, PanelRect box, float size, Rgb c, float a, LabelAlign align) noexcept
{
    SpectrumDrawList::Label l;
    l.entry = entry;
    // At most one byte less than the array is copied, so a longer text is cut. The terminator is
    // not copied; it has to come from the Label's own initial value.
    std::memcpy (l.text, text, strnlen (text, sizeof (l.text) - 1));
    l.box = box;
    l.size = size;
    l.red = c.r;
    l.green = c.g;
    l.blue = c.b;
    l.alpha = a;
    l.align = align;
    return l;
}
} // namespace

//==============================================================================
SpectrumPlotLayout SpectrumPlotLayout::forArea (float x, float y, float width, float height, float s) noexcept
{
    // The margins are 58 points left, 30 above, 22 right (80 - 58) and 34 below (64 - 30), which
    // leave room for the dB labels and the Hz labels. A 1000 x 600 area at scale 1 gives a plot of
    // 920 x 536. The 8 pixel minimum keeps both sizes positive for the divisions made later, even
    // when the margins exceed the area.
    SpectrumPlotLayout p;
    p.stripHeight = kStripPts * s;
    p.plotX = x + 58.0f * s;
    p.plotY = y + 30.0f * s;
    p.plotWidth = std::max (width - 80.0f * s, 8.0f);
    p.plotHeight = std::max (height - 64.0f * s, 8.0f);
    return p;
}

float SpectrumPlotLayout::xOfHz (double hz) const noexcept
{
    // The columns divide this same axis evenly, so a frequency placed here lines up with the curve
    // points that smoothRow spaces evenly across the plot.
    return plotX + plotWidth * (float) FrequencyAxis::positionOf (hz);
}

//==============================================================================
void spectrum_curve::appendCatmullRomSamples (const float* xy, int count, std::vector<Point>& out, int samples)
{
    // Returns before the clear, so an empty input leaves the former content of `out` in place.
    // With valid input the content is replaced, not added to.
    if (xy == nullptr || count <= 0)
        return;
    out.clear();
    const int s = std::max (samples, 1);
    // Each segment gives s points and the last one a closing point more: 256 points at 8 samples
    // make 255 * 8 + 1 = 2041.
    const auto wanted = (size_t) (count - 1) * (size_t) s + 1;
    if (out.capacity() < wanted)
        out.reserve (wanted);

    // Indices past either end repeat the end point, so the first and last segments have the four
    // neighbours the formula needs.
    const auto at = [xy, count] (int i) noexcept { const int k = std::clamp (i, 0, count - 1); return Point { xy[2 * k], xy[2 * k + 1] }; };
    for (int i = 0; i + 1 < count; ++i)
    {
        const auto a = at (i - 1), b = at (i), c = at (i + 1), d = at (i + 2);
        // The Catmull-Rom control points, their heights kept within the segment's two ends: the
        // curve then stays within its control points' range, so it never rises above the louder
        // of two neighbouring columns (a lone loud pair would otherwise bulge far above both).
        const float low = std::min (b.y, c.y), high = std::max (b.y, c.y);
        // Dividing the neighbour differences by 6 turns the Catmull-Rom tangents into cubic Bezier
        // control points. With heights 500, 100, 100, 500 the unclamped control point would be 100
        // + (100 - 500) / 6 = 33.3, well above both middle points; the clamp holds it at 100 and
        // the segment stays flat.
        const Point b1 { b.x + (c.x - a.x) / 6.0f, std::clamp (b.y + (c.y - a.y) / 6.0f, low, high) };
        const Point c1 { c.x - (d.x - b.x) / 6.0f, std::clamp (c.y - (d.y - b.y) / 6.0f, low, high) };
        // A segment leaves out t = 1 because the next one starts on that very point; only the last
        // segment includes it. Without this, each joint would appear twice.
        const int last = (i + 2 == count) ? s : s - 1;
        for (int j = 0; j <= last; ++j)
        {
            const float t = (float) j / (float) s, u = 1.0f - t;
            // The Bernstein weights of a cubic Bezier. They are non-negative and add up to 1 for t
            // in 0..1, which is why clamped control points are enough to bound the curve's height.
            const float w0 = u * u * u, w1 = 3.0f * u * u * t, w2 = 3.0f * u * t * t, w3 = t * t * t;
            out.push_back ({ w0 * b.x + w1 * b1.x + w2 * c1.x + w3 * c.x, w0 * b.y + w1 * b1.y + w2 * c1.y + w3 * c.y });
        }
    }
    const auto end = at (count - 1);
    // A single input point has no segment, so it is added here. After a normal run the last sample
    // already lies on the end point and nothing is added.
    if (out.empty() || std::abs (out.back().x - end.x) > 0.01f || std::abs (out.back().y - end.y) > 0.01f)
        out.push_back (end);
}

//==============================================================================
SpectrumDrawList::SpectrumDrawList()
{
    // The frame functions are noexcept and push into these vectors, so room is taken here. The
    // curve buffers hold the largest case, 20 samples a segment, the upper limit of
    // samplesPerSegment; smoothing therefore does not allocate during a frame.
    instances.reserve (1 << 15);
    labels.reserve ((size_t) kLabelEntries);
    smooth.reserve ((size_t) (kDrawColumns - 1) * 20 + 1);
    smoothPeak.reserve ((size_t) (kDrawColumns - 1) * 20 + 1);
}

int SpectrumDrawList::samplesPerSegment (float plotWidth) noexcept
{
    // Roughly one sample per pixel between neighbouring columns, kept within 8 to 20. A 920 pixel
    // plot gives 920 / 255 = 3.6, rounded to 4 and raised to 8; a 2600 pixel plot gives 10.
    // Raising the upper limit means raising the constructor's reserves as well.
    return (int) std::clamp (std::lround (plotWidth / 255.0f), 8l, 20l);
}

const char* SpectrumDrawList::titleText (SpectrumEnergyMode mode) noexcept
{
    // Uses the same row number that buildPlot uses to pick the levels, so the caption names the
    // row being drawn.
    switch (levelRowFor (mode))
    {
        case 1: return "fft 4096 \xc2\xb7 rms \xc2\xb7 -114..+6 dB";
        case 2: return "fft 4096 \xc2\xb7 peak \xc2\xb7 -114..+6 dB";
        default: return "fft 4096 \xc2\xb7 live \xc2\xb7 -114..+6 dB";
    }
}

const char* SpectrumDrawList::badgeText() noexcept { return kBadge; }

void SpectrumDrawList::labelsForScale (float s, std::vector<Label>& out)
{
    // Lists the labels a scale can need: the dB and Hz texts, the caption in its three modes and
    // the badge. The boxes sit at 0, 0 because only their size counts for the cache. Sizes, fonts,
    // colours and alignments have to match the addLabel calls in buildTitleStrip and buildPlot, or
    // the labels prepared here are not the ones drawn.
    out.clear();
    char text[kLabelTextBytes];
    for (int i = 0; i < kDbCount; ++i)
    {
        dbText (i, text);
        out.push_back (makeLabel (i, text, { 0, 0, kDbBoxW * s, kDbBoxH * s }, kGridFont * s, kGridBlue, dbLabelAlpha (i), LabelAlign::Right));
    }
    for (int i = 0; i < kHzCount; ++i)
    {
        hzText (i, text);
        out.push_back (makeLabel (kDbCount + i, text, { 0, 0, kHzBoxW * s, kHzBoxH * s }, kGridFont * s, kHzLabel, kHzAlpha, LabelAlign::Centre));
    }
    // The three captions share one entry number and differ only in their text.
    for (auto mode : { SpectrumEnergyMode::Live, SpectrumEnergyMode::Rms, SpectrumEnergyMode::Peak })
        out.push_back (makeLabel (kTitleEntry, titleText (mode), { 0, 0, kTitleBoxW * s, kTitleBoxH * s }, kTitleFont * s, kGridBlue, kTitleAlpha, LabelAlign::Right));
    out.push_back (makeLabel (kBadgeEntry, kBadge, { 0, 0, kBadgeBoxW * s, kBadgeBoxH * s }, kBadgeFont * s, kFrozen, kBadgeAlpha, LabelAlign::Left));
}

//==============================================================================
void SpectrumDrawList::addRect (float x, float y, float w, float h, float r, float g, float b, float a) noexcept
{
    if (w <= 0.0f || h <= 0.0f)
        return;
    instances.push_back ({ { x, y, w, h }, { 0, 0, 0, kRect }, { r, g, b, a } });
}

void SpectrumDrawList::addSegment (float x0, float y0, float x1, float y1, float width, float r, float g, float b, float a) noexcept
{
    // Here the first four numbers are two end points, not a corner and a size as in addRect, and
    // the width is stored as a half width.
    instances.push_back ({ { x0, y0, x1, y1 }, { width * 0.5f, 0, 0, kSegment }, { r, g, b, a } });
}

void SpectrumDrawList::addLine (float x0, float y0, float x1, float y1, float width, float r, float g, float b, float a) noexcept
{
    // Compares squared lengths: a line shorter than 0.5 pixel is dropped.
    if ((x1 - x0) * (x1 - x0) + (y1 - y0) * (y1 - y0) < 0.25f)
        return;
    addSegment (x0, y0, x1, y1, width, r, g, b, a);
}

namespace
{
/** Walks a curve's points as the line strips do: a point within 0.75 px of the anchor is skipped
    unless it is the last one, and `segment` (anchor, point, squared length) runs for the others;
    the anchor then moves to the point. */
template <typename Segment>
void walkAnchored (const std::vector<spectrum_curve::Point>& pts, Segment&& segment) noexcept
{
    // Needs at least one point; both callers return first when there are fewer than two.
    auto anchor = pts[0];
    const auto n = pts.size();
    for (size_t i = 1; i < n; ++i)
    {
        const auto p = pts[i];
        const float dx = p.x - anchor.x, dy = p.y - anchor.y;
        const float len2 = dx * dx + dy * dy;
        // The distance is taken from the anchor, not from the previous point, so small steps add
        // up. With points 0.4 pixel apart the first is skipped and the second, at 0.8, makes a
        // segment.
        if (len2 < 0.75f * 0.75f && i + 1 != n)
            continue;
        segment (anchor, p, len2);
        anchor = p;
    }
}
} // namespace

bool SpectrumDrawList::extendsLast (const Instance& next) noexcept
{
    // The last shape takes the next one in when they have the same kind and style, the next one
    // starts where the last one ends and its end lies exactly on the last one's line, further
    // along: one quad then covers what the two would have covered. (Not nearly on it: a curve at
    // a whole row puts the core's edges on pixel centres, and the slightest tilt of a long quad
    // would move a whole stretch of them in or out.)
    if (instances.empty())
        return false;
    // The start has to equal the last end exactly, so a gap left by a skipped short segment
    // prevents joining. For dashes b[2] is the phase at the start and may differ: along a straight
    // line the pattern runs on from the first segment's phase, so the joined shape keeps that one.
    auto& last = instances.back();
    if (last.b[3] != next.b[3] || last.b[0] != next.b[0] || last.b[1] != next.b[1] || (next.b[3] != kDash && last.b[2] != next.b[2])
        || std::memcmp (last.rgba, next.rgba, sizeof (last.rgba)) != 0 || last.a[2] != next.a[0] || last.a[3] != next.a[1])
        return false;
    const float dx = last.a[2] - last.a[0], dy = last.a[3] - last.a[1];
    // `cross` is 0 only when the new end lies on the last shape's line, and `along` is positive
    // only when it goes forward. After (0,100)-(4,100), an end at (8,100) gives cross 0 and along
    // 16 and is joined; an end at (8,101) gives cross 4 and stays separate.
    const float cross = dx * (next.a[3] - last.a[1]) - dy * (next.a[2] - last.a[0]);
    const float along = dx * (next.a[2] - last.a[2]) + dy * (next.a[3] - last.a[3]);
    if (along <= 0.0f || cross != 0.0f)
        return false;
    // On success the last instance has been changed in place, so the caller must not push the next
    // one as well.
    last.a[2] = next.a[2];
    last.a[3] = next.a[3];
    return true;
}

void SpectrumDrawList::addGlowAndCore (const std::vector<spectrum_curve::Point>& pts, float glowWidth, float coreWidth, float r, float g, float b,
                                       float glowAlpha, float coreAlpha) noexcept
{
    // Both strips walk the points alike; a point within 0.0001 px of the anchor draws nothing.
    if (glowWidth <= 0.0f || coreWidth <= 0.0f || pts.size() < 2)
        return;
    walkAnchored (pts, [&] (spectrum_curve::Point anchor, spectrum_curve::Point p, float len2) {
        // walkAnchored passes on steps under 0.75 pixel only for the last point, so this matters
        // only where the curve ends on its anchor.
        if (len2 < 0.0001f * 0.0001f)
            return;
        // One instance carries both strips: half the glow width, half the core width and the
        // core's alpha in the second group, and the glow's alpha with the colour.
        const Instance next { { anchor.x, anchor.y, p.x, p.y }, { glowWidth * 0.5f, coreWidth * 0.5f, coreAlpha, kGlowAndCore }, { r, g, b, glowAlpha } };
        if (! extendsLast (next))
            instances.push_back (next);
    });
}

void SpectrumDrawList::addDashes (const std::vector<spectrum_curve::Point>& pts, float dash, float r, float g, float b, float a) noexcept
{
    if (pts.size() < 2 || dash <= 0.0f)
        return;
    const float period = 2.0f * dash;
    float phase = 0.0f; // where the pattern stands at the anchor, 0..period
    walkAnchored (pts, [&] (spectrum_curve::Point anchor, spectrum_curve::Point p, float len2) {
        // A segment shorter than 0.5 px only moves the anchor; the pattern runs on along the others.
        const float len = std::sqrt (len2);
        // Returns before the phase is moved on, so the skipped length does not count in the
        // pattern. Only the last point can be this close.
        if (len < 0.5f)
            return;
        const Instance next { { anchor.x, anchor.y, p.x, p.y }, { 0.5f, dash, phase, kDash }, { r, g, b, a } };
        if (! extendsLast (next))
            instances.push_back (next);
        // Advances even when the segment was joined to the last one, since the next shape still
        // needs its own starting phase. With a dash of 3 the period is 6: two segments of length 4
        // take the phase from 0 to 4, then to 8 - 6 = 2.
        phase = std::fmod (phase + len, period);
    });
}

void SpectrumDrawList::addLabel (int entry, const char* text, PanelRect box, float size, float r, float g, float b, float a, LabelAlign align) noexcept
{
    labels.push_back (makeLabel (entry, text, box, size, { r, g, b }, a, align));
}

void SpectrumDrawList::addFill (const TraceSpectrum& t, float scale) noexcept
{
    // Pair i's rectangle spans [x_i, x_i + max (x_i+1 - x_i, 0.5)) from min (y_i, y_i+1) to the
    // bottom; it covers the pixels of column c when c + 0.5 lies in that span.
    const float bottom = plot.bottom();
    const size_t pairs = smooth.size() > 0 ? smooth.size() - 1 : 0;
    if (pairs == 0 || fillColumns <= 0)
        return;
    // Takes the next row of the table. buildPlot sizes the table by the number of visible traces
    // and calls this once for each of them, so the row stays inside it.
    const int row = fillRows++;
    float* tops = fillTops.data() + (size_t) row * (size_t) fillColumns * kTopsPerColumn;
    // Columns off the drawable show nothing.
    const int first = std::max ((int) std::floor (smooth[0].x - 0.5f), 0);
    const int last = std::min ((int) std::ceil (smooth[pairs].x + 0.5f), fillColumns - 1);
    size_t from = 0;
    for (int c = first; c <= last; ++c)
    {
        const float centre = (float) c + 0.5f;
        // The curve's x values and the column centres both grow, so a pair that ends at or before
        // this centre cannot cover a later one. `from` never goes back, which saves searching the
        // whole curve for each column.
        while (from < pairs && smooth[from].x + std::max (smooth[from + 1].x - smooth[from].x, 0.5f) <= centre)
            ++from;
        float* columnTops = tops + (size_t) c * kTopsPerColumn;
        int held = 0;
        float heldTop = -1.0f; // past the table's places: a top waiting for a second one
        // Several pairs can cover one centre, because pairs narrower than 0.5 pixel are widened
        // and then overlap. A 920 pixel plot with 8 samples a segment has points 0.45 pixel apart.
        for (size_t i = from; i < pairs && smooth[i].x <= centre; ++i)
        {
            const auto p = smooth[i], q = smooth[i + 1];
            const float yTop = std::min (p.y, q.y);
            // Leaves out pairs that rise less than half a pixel above the bottom. The end is
            // tested again because `from` stops at the first pair still open, and later ones may
            // already have ended.
            if (yTop >= bottom - 0.5f || p.x + std::max (q.x - p.x, 0.5f) <= centre)
                continue;
            if (held < kTopsPerColumn)
            {
                columnTops[held++] = yTop;
                continue;
            }
            if (heldTop < 0.0f)
            {
                heldTop = yTop;
                continue;
            }
            // Tops that do not fit in the table are drawn as single-column shapes holding two tops
            // each. Of six covering pairs, four go to the table and the last two share one such
            // shape.
            instances.push_back ({ { (float) c, heldTop, yTop, bottom }, { scale, kFillProfile, 0, kColumnFill }, { t.red, t.green, t.blue, 1.0f } });
            heldTop = -1.0f;
        }
        // An odd top left over goes out alone, with -1 in the second place to mark it as absent.
        if (heldTop >= 0.0f)
            instances.push_back ({ { (float) c, heldTop, -1.0f, bottom }, { scale, kFillProfile, 0, kColumnFill }, { t.red, t.green, t.blue, 1.0f } });
    }
    // Runs only after the whole row is filled in, since the runs are chosen from the tops of
    // neighbouring columns.
    addFillRuns (tops, first, last, row, t, scale);
}

void SpectrumDrawList::addFillRuns (const float* tops, int first, int last, int row, const TraceSpectrum& t, float scale) noexcept
{
    // Neighbouring columns share a run while the pixels it covers above their own tops (which
    // the runs' pixels pass over) stay few: a wide run is cheap to set up, an idle pixel costs a
    // lookup.
    constexpr int kMaxRunColumns = 64;
    constexpr float kMaxIdlePixels = 384.0f;
    // Smaller y is higher on screen, so the minimum is the highest top. Unused places hold kNoTop,
    // which must stay larger than a real top for this to work. The four reads are tied to
    // kTopsPerColumn.
    const auto highest = [tops] (int c) noexcept {
        const float* p = tops + (size_t) c * kTopsPerColumn;
        return std::min (std::min (p[0], p[1]), std::min (p[2], p[3]));
    };
    const float bottom = plot.bottom();
    for (int c = first; c <= last;)
    {
        float top = highest (c);
        // A column without tops has nothing to fill; it is passed over here and ends a run in the
        // loop below.
        if (top >= kNoTop)
        {
            ++c;
            continue;
        }
        const int start = c++;
        float idle = 0.0f;
        for (; c <= last && c - start < kMaxRunColumns; ++c)
        {
            const float columnTop = highest (c);
            if (columnTop >= kNoTop)
                break;
            const float runTop = std::min (top, columnTop);
            // If the new column is higher, each column already in the run gains the difference as
            // idle pixels; if it is lower, only the new one does. Three columns with top 100 and
            // idle 0 become 30 when a column with top 90 joins, or 50 when its top is 150.
            const float runIdle = idle + (top - runTop) * (float) (c - start) + (columnTop - runTop);
            // Leaves c on the refused column, which then starts the next run, so no column is lost
            // or covered twice.
            if (runIdle > kMaxIdlePixels)
                break;
            top = runTop;
            idle = runIdle;
        }
        // The third number is a column count and the fourth the bottom edge, not a height. The row
        // number leads back to this trace's tops in the table.
        instances.push_back ({ { (float) start, top, (float) (c - start), bottom }, { scale, kFillProfile, (float) row, kFillRun }, { t.red, t.green, t.blue, 1.0f } });
    }
}

void SpectrumDrawList::smoothRow (const float* levels, int samples, std::vector<spectrum_curve::Point>& out) noexcept
{
    // Reads `plot`, so the layout of this frame has to be in place first.
    const float bottom = plot.bottom();
    for (int i = 0; i < kDrawColumns; ++i)
    {
        // Each level sits at the middle of its column, so the curve starts and ends half a column
        // inside the plot. Level 0 lies on the bottom edge and level 1 a full plot height above
        // it.
        binXY[2 * i] = plot.plotX + plot.plotWidth * ((float) i + 0.5f) / (float) kDrawColumns;
        binXY[2 * i + 1] = bottom - levels[i] * plot.plotHeight;
    }
    spectrum_curve::appendCatmullRomSamples (binXY, kDrawColumns, out, samples);
}

//==============================================================================
void SpectrumDrawList::build (const Inputs& in) noexcept
{
    // Clearing keeps the vectors' capacity. fillRows goes back to 0 here because buildPlot may
    // return early and leave the former frame's table; the row count then says that none of it is
    // in use.
    instances.clear();
    labels.clear();
    fillRows = 0;
    buildTitleStrip (in);
    buildPlot (in);
}

void SpectrumDrawList::buildTitleStrip (const Inputs& in) noexcept
{
    const float s = in.scale;
    const float width = (float) in.width, height = kStripPts * s;
    if (width < 8.0f || height < 4.0f)
        return;
    addRect (0, 0, width, height, kStripBg.r, kStripBg.g, kStripBg.b, 1.0f);
    addRect (0, height - 1.0f, width, 1.0f, kGridBlue.r, kGridBlue.g, kGridBlue.b, 0.12f);

    // A window too narrow for the caption beside the frozen badge shows the badge alone.
    if (SpectrumHoverStripLayout::captionDrawn (width / s, in.frozen))
        addLabel (kTitleEntry, titleText (in.settings.energyMode), { width - 232.0f * s, height / 2 - 6.0f * s, kTitleBoxW * s, kTitleBoxH * s },
                  kTitleFont * s, kGridBlue.r, kGridBlue.g, kGridBlue.b, kTitleAlpha, LabelAlign::Right);
    // The box is 14 points high and starts 7 above the middle, which centres it in the strip; the
    // caption does the same with 12 and 6 and ends 12 points from the right edge.
    if (in.frozen)
        addLabel (kBadgeEntry, kBadge, { 140.0f * s, height / 2 - 7.0f * s, kBadgeBoxW * s, kBadgeBoxH * s },
                  kBadgeFont * s, kFrozen.r, kFrozen.g, kFrozen.b, kBadgeAlpha, LabelAlign::Left);
}

void SpectrumDrawList::buildPlot (const Inputs& in) noexcept
{
    const float s = in.scale;
    const float top = kStripPts * s;
    const float width = (float) in.width, height = (float) in.height - top;
    if (width < 8.0f || height < 8.0f)
        return;

    plot = SpectrumPlotLayout::forArea (0.0f, top, width, height, s);
    const float bottom = plot.bottom(), span = plot.span();

    int visible = 0;
    if (in.traces != nullptr)
        for (const auto& t : *in.traces)
            visible += t.visible ? 1 : 0;
    fillColumns = in.width;
    // Sets all places to kNoTop again, so no top of the former frame remains, and gives one row to
    // each visible trace. The count must use the same visibility test as the drawing loop below.
    fillTops.assign ((size_t) visible * (size_t) fillColumns * kTopsPerColumn, kNoTop);
    // Shares a total fill strength of 0.5 among the visible traces: one gets 0.5, two get 0.25
    // each, so many overlapping fills do not build up.
    const float fillScale = visible > 0 ? 0.5f / (float) visible : 0.5f;

    // Background: 16 bands, lighter towards the top.
    if (plot.plotHeight > 0.5f)
        for (int k = 0; k < 16; ++k)
        {
            const float y0 = plot.plotY + (float) k * plot.plotHeight / 16.0f;
            const float y1 = plot.plotY + (float) (k + 1) * plot.plotHeight / 16.0f;
            // Taken at the band's middle: 1 - 1/32 = 0.97 for the top band and 0.03 for the bottom
            // one.
            const float t = 1.0f - ((y0 + y1) / 2.0f - plot.plotY) / plot.plotHeight;
            addRect (plot.plotX, y0, std::max (plot.plotWidth, 0.5f), std::max (y1 - y0, 0.5f),
                     (10.0f + 2.0f * t) / 255.0f, (22.0f + 4.0f * t) / 255.0f, (40.0f + 6.0f * t) / 255.0f, 1.0f);
        }

    for (float db : kDbGrid)
    {
        // The same -114 to +6 dB scale as the levels: +6 dB gives 1, the top, and 0 dB gives 114 /
        // 120 = 0.95.
        const float y = bottom - std::clamp ((db + 114.0f) / 120.0f, 0.0f, 1.0f) * span;
        const bool zero = db == 0.0f;
        addLine (plot.plotX, y, plot.plotX + plot.plotWidth, y, zero ? 1.5f * s : 1.0f, kGridBlue.r, kGridBlue.g, kGridBlue.b, zero ? 0.34f : 0.11f);
    }
    for (float hz : kHzGrid)
    {
        const float x = plot.xOfHz (hz);
        // Skips lines that would fall on the plot's sides; 20 Hz and 20 kHz are the two ends of
        // the axis and so are not drawn.
        if (x < plot.plotX + 2.0f || x > plot.plotX + plot.plotWidth - 2.0f)
            continue;
        addLine (x, plot.plotY, x, bottom, 1.0f, kHzLine.r, kHzLine.g, kHzLine.b, 0.1f);
    }

    if (in.settings.subZone)
    {
        // Reaches from the left edge, 20 Hz, to 60 Hz, about 16 % of the plot's width on the
        // logarithmic axis.
        const float x0 = plot.plotX, x1 = plot.xOfHz (60.0);
        if (x1 > x0 + 2.0f)
            addRect (x0, plot.plotY, x1 - x0, plot.plotHeight, kSubZone.r, kSubZone.g, kSubZone.b, 0.1f);
    }

    if (in.traces != nullptr)
    {
        const int row = levelRowFor (in.settings.energyMode);
        // Row 2 is the peak row. When it is already the main curve, a dashed copy would only lie
        // on top of it.
        const bool dashed = row != 2 && in.settings.peakHold;
        const int samples = samplesPerSegment (plot.plotWidth);
        for (const auto& t : *in.traces)
        {
            if (! t.visible)
                continue;

            // `smooth` serves the fill and, after the dashes, the line. The peak curve therefore
            // has its own buffer; writing it into `smooth` would make the line follow the peaks.
            smoothRow (t.levels[row], samples, smooth);
            addFill (t, t.alpha * fillScale);

            if (dashed)
            {
                smoothRow (t.levels[2], samples, smoothPeak);
                addDashes (smoothPeak, 3.0f * s, t.red, t.green, t.blue, t.alpha * 0.55f);
            }

            const float core = std::max (s, 1.0f);
            // The core is at least one pixel wide and the glow at least half a pixel wider, so the
            // glow still shows at small scales: at 0.5 the core is 1 and the glow 1.5 instead of
            // 0.9.
            addGlowAndCore (smooth, std::max (1.8f * s, core + 0.5f), core, t.red, t.green, t.blue, t.alpha * 0.55f, t.alpha);
        }
    }

    if (in.frozen)
        addRect (plot.plotX, plot.plotY, plot.plotWidth, plot.plotHeight, kFrozen.r, kFrozen.g, kFrozen.b, 0.03f);

    if (in.clashes != nullptr && plot.plotHeight > 0.5f)
    {
        const float bandWidth = std::max (0.024f * plot.plotWidth, 4.0f);
        for (const auto& m : *in.clashes)
        {
            const float x = plot.xOfHz (m.frequencyHz);
            // The band is centred on the clash frequency. As with the fills, the fourth number is
            // the bottom edge, not a height.
            instances.push_back ({ { x - bandWidth / 2.0f, plot.plotY, std::max (bandWidth, 0.5f), bottom },
                                   { 0.16f, kLinearProfile, 0, kBands },
                                   { kClash.r, kClash.g, kClash.b, 1.0f } });
        }
    }

    // A plot this small keeps its grid and curves but gets no axis labels.
    if (plot.plotWidth < 80.0f || plot.plotHeight < 60.0f)
        return;

    char text[kLabelTextBytes];
    for (int i = 0; i < kDbCount; ++i)
    {
        const float y = bottom - std::clamp ((kDbGrid[i] + 114.0f) / 120.0f, 0.0f, 1.0f) * span;
        dbText (i, text);
        // Each box is centred on its grid line, 5 points either way, and ends at 53 points, 5
        // short of the plot's left edge.
        addLabel (i, text, { 3.0f * s, y - 5.0f * s, kDbBoxW * s, kDbBoxH * s }, kGridFont * s,
                  kGridBlue.r, kGridBlue.g, kGridBlue.b, dbLabelAlpha (i), LabelAlign::Right);
    }
    bool shownHz[kHzCount] {};
    // The choice is made for all labels at once before any is added, because whether one fits
    // depends on those placed earlier.
    hzLabelsShown (plot, s, shownHz);
    for (int i = 0; i < kHzCount; ++i)
    {
        if (! shownHz[i])
            continue;
        const float x = plot.xOfHz (kHzGrid[i]);
        hzText (i, text);
        addLabel (kDbCount + i, text, { x - 14.0f * s, bottom + 2.0f * s, kHzBoxW * s, kHzBoxH * s }, kGridFont * s,
                  kHzLabel.r, kHzLabel.g, kHzLabel.b, kHzAlpha, LabelAlign::Centre);
    }
}

void SpectrumDrawList::hzLabelsShown (const SpectrumPlotLayout& plot, float scale, bool (&shown)[20]) noexcept
{
    static_assert (kHzCount == 20, "one flag per Hz label");
    // The decades first, so a narrow plot keeps 100, 1k and 10k; then the rest in table order,
    // each only where its text keeps clear of every label already placed.
    constexpr int kOrder[kHzCount] = { 6, 12, 18, 0, 1, 2, 3, 4, 5, 7, 8, 9, 10, 11, 13, 14, 15, 16, 17, 19 };
    float left[kHzCount] {}, right[kHzCount] {};
    int placed = 0;
    char text[kLabelTextBytes];
    // The order names each of the 20 positions once, so each flag is written whatever the caller
    // passed in.
    for (const int i : kOrder)
    {
        shown[i] = false;
        const float x = plot.xOfHz (kHzGrid[i]);
        if (x < plot.plotX + 8.0f || x > plot.plotX + plot.plotWidth - 8.0f)
            continue;
        hzText (i, text);
        // Half the text plus half the gap on each side, so two spans that just touch leave the
        // full 4 points between their texts. At scale 1, "100" gives 17.85 / 2 + 2 = 10.9.
        const float half = 0.5f * hzLabelInkWidth (text, scale) + kHzLabelGapPts * scale * 0.5f;
        bool clear = true;
        // In a 460 pixel plot at scale 1, 80 and 100 Hz are 14.9 pixels apart but need 7.95 +
        // 10.9, so 80 is dropped: 100 was placed first.
        for (int k = 0; k < placed && clear; ++k)
            clear = x + half <= left[k] || x - half >= right[k];
        if (! clear)
            continue;
        shown[i] = true;
        left[placed] = x - half;
        right[placed] = x + half;
        ++placed;
    }
}

float SpectrumDrawList::hzLabelInkWidth (const char* text, float scale) noexcept
{
    // Counts bytes, which equals characters here because the Hz texts are plain digits and "k".
    // "100" at scale 1 gives 3 * 0.7 * 8.5 = 17.85 pixels.
    return (float) std::strlen (text) * kMonoAdvanceEm * kGridFont * scale;
}
} // namespace lumenoid
