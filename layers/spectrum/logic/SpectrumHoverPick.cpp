/*
 * Turns a pointer position over the spectrum plot into the nearby peak and the strings that
 * describe it. The geometry is built from the overlay size first. The pick then tests the pointer
 * against it, maps x to a column, searches the snapshot's visible traces around that column and
 * derives frequency, pitch and marker position from the winner. The text step reads only the
 * finished pick, so an invalid one passes through as empty strings. Nothing is kept between calls.
 */
#include "layers/spectrum/logic/SpectrumHoverPick.h"

#include "layers/common/logic/FrequencyAxis.h"

#include "layers/spectrum/logic/SpectrumColumns.h"
#include "layers/spectrum/logic/SpectrumFreezeMetrics.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace lumenoid
{
namespace
{
constexpr int kPickColumns = SpectrumColumns::kColumns;
constexpr int kSearchColumns = 4;                // either side of the pointer's column
constexpr float kFloorAmplitude = 1.9952631e-6f; // -114 dB

float amplitudeOf (float level) noexcept
{
    const float db = level < 0.0f ? SpectrumColumns::kFloorDb : std::min (level, 1.0f) * SpectrumColumns::kRangeDb + SpectrumColumns::kFloorDb;
    return db < SpectrumColumns::kFloorDb ? kFloorAmplitude : amplitudeOfDb (std::min (db, SpectrumColumns::kCeilingDb));
}
} // namespace

SpectrumHoverGeometry SpectrumHoverGeometry::forOverlay (float width, float height) noexcept
{
    SpectrumHoverGeometry g;
    // The 80 leaves 22 px right of the 58 px left margin, and the 100 below leaves 34 px under the
    // 66 px top margin: a 480 x 300 overlay gets a 400 x 200 plot.
    g.plotWidth = std::max (width - 80.0f, 8.0f);
    g.plotHeight = std::max (height - 100.0f, 8.0f);
    return g;
}

bool SpectrumHoverGeometry::contains (float x, float y) const noexcept
{
    return x >= kPlotLeft && x <= kPlotLeft + plotWidth && y >= kPlotTop && y <= kPlotTop + plotHeight;
}

SpectrumHoverPick SpectrumHoverPick::pick (const SpectrumHoverSnapshot& snapshot, const SpectrumHoverGeometry& plot,
                                           float pointerX, float pointerY) noexcept
{
    SpectrumHoverPick p;
    if (! plot.contains (pointerX, pointerY))
        return p;

    const float pw = plot.plotWidth;
    const float fx = pw < 4.0f ? 0.0f : std::clamp ((pointerX - SpectrumHoverGeometry::kPlotLeft) / pw, 0.0f, 1.0f);
    const float f = FrequencyAxis::hzAt (fx);
    // Scaling by 255 keeps both plot edges on real columns, 0 and 255. A pointer a quarter of the
    // way across gives 63.75, so column 64 and a search over 60..68.
    const int b = (int) std::lround (FrequencyAxis::positionOf (f) * 255.0f); // f >= 20 Hz: fx >= 0
    const int from = std::max (b - kSearchColumns, 0), to = std::min (b + kSearchColumns, kPickColumns - 1);

    float best = -1.0f;
    int column = -1, trace = -1;
    const int count = std::clamp (snapshot.count, 0, SpectrumHoverSnapshot::kMaxTraces);
    for (int t = 0; t < count; ++t)
    {
        const auto& tr = snapshot.traces[t];
        if (! tr.visible)
            continue;
        for (int c = from; c <= to; ++c)
            if (tr.levels[c] > best)
            {
                best = tr.levels[c];
                column = c;
                trace = t;
            }
    }
    if (trace < 0 || best < 0.0f)
        return p;

    const auto& tr = snapshot.traces[trace];
    float refined = (float) column;
    if (column >= 1 && column <= kPickColumns - 2)
    {
        const float al = amplitudeOf (tr.levels[column - 1]), am = amplitudeOf (tr.levels[column]), ar = amplitudeOf (tr.levels[column + 1]);
        const float d = al - 2.0f * am + ar;
        // Vertex of the parabola through the three amplitudes: 0.5, 1.0, 0.8 give d = -0.7 and an
        // offset of about +0.21, towards the louder neighbour. The winner may sit at the window's
        // edge on a slope, where the vertex can lie far off, so the clamp holds it within half a
        // column.
        const float offset = std::fabs (d) > 1e-9f ? 0.5f * (al - ar) / d : 0.0f;
        refined += std::clamp (offset, -0.5f, 0.5f);
    }

    p.valid = true;
    // The frame refined the peak between the FFT's bins; the columns are as wide as a bin or wider
    // (about 47 cents), so the estimate from the columns alone serves only where that is unknown.
    const float binPeakHz = tr.peakHz[column];
    p.hz = binPeakHz > 0.0f && std::isfinite (binPeakHz) ? binPeakHz
                                                         : FrequencyAxis::hzAt (std::min ((refined + 0.5f) / (float) kPickColumns, 1.0f));
    p.db = std::min (SpectrumColumns::dbOfLevel (tr.levels[column]), SpectrumColumns::kCeilingDb);
    if (p.hz > 0.0f)
    {
        // Fractional note number with A4 at 69: 445 Hz gives about 69.20, so note 69 and +20
        // cents. noteName rounds the same expression, which keeps name and cents in agreement.
        const float m = 12.0f * std::log2 (p.hz / 440.0f) + 69.0f;
        const long n = std::lround (m);
        p.cents = (std::int32_t) std::lround ((m - (float) n) * 100.0f);
        SpectrumFreezeMetrics::noteName (p.hz, p.note);
    }
    p.red = tr.red;
    p.green = tr.green;
    p.blue = tr.blue;
    std::memcpy (p.track, tr.name, sizeof (p.track) - 1);
    p.track[sizeof (p.track) - 1] = 0;
    // x follows the reported frequency, not the pointer or the column centre, so the dot sits on
    // the refined peak.
    p.markerX = SpectrumHoverGeometry::kPlotLeft + pw * FrequencyAxis::decadesOf (p.hz) / (float) FrequencyAxis::kDecades;
    p.markerY = plot.plotBottom() - std::min (best, 1.0f) * plot.span();
    return p;
}

SpectrumHoverTexts SpectrumHoverTexts::forPick (const SpectrumHoverPick& pick)
{
    SpectrumHoverTexts t;
    if (! pick.valid)
        return t;
    char text[24] {};
    if (pick.hz >= 1000.0f)
        std::snprintf (text, sizeof (text), "%.1fk", (double) (pick.hz / 1000.0f));
    else
        std::snprintf (text, sizeof (text), "%.0f Hz", (double) pick.hz);
    // The string takes its own copy here, before the buffer is reused for the level.
    t.hz = text;
    std::snprintf (text, sizeof (text), "%.1f dB", (double) pick.db);
    t.db = text;
    t.note = pick.note;
    t.cents = (pick.cents >= 0 ? "+" : "") + std::to_string (pick.cents) + "\xc2\xa2"; // cent sign
    const int away = std::abs (pick.cents);
    // Whole cents, either direction: 5 is still in tune, 6 to 10 near, 11 and up off.
    t.tuneColour = away < 6 ? kInTune : (away < 11 ? kNearTune : kOffTune);
    return t;
}

const char* SpectrumHoverTexts::hint() noexcept
{
    return "hover a peak \xe2\x86\x92 Hz \xc2\xb7 dB \xc2\xb7 note \xc2\xb7 cents";
}
} // namespace lumenoid
