#include "layers/spectrum/logic/SpectrumFreezeMetrics.h"

#include "layers/common/logic/FrequencyAxis.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace lumenoid
{
namespace
{
constexpr int kMetricColumns = SpectrumColumns::kColumns;
constexpr int kMaxTraces = SpectrumFrozenSnapshot::kMaxEntries;
// A local maximum needs a lower left neighbour, so at most every other column is one.
constexpr int kMaxCandidates = kMetricColumns / 2;
constexpr float kLn10Over20 = 0.11512925465f; // ln (10) / 20: dB to amplitude through exp

const char* const kNoteNames[12] = { "C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B" };

// clang-format off
// Krumhansl-Kessler probe-tone profiles, by semitones above the tonic.
constexpr float kKeyProfileMaj[12] = { 6.35f, 2.23f, 3.48f, 2.33f, 4.38f, 4.09f, 2.52f, 5.19f, 2.39f, 3.66f, 2.29f, 2.88f };
constexpr float kKeyProfileMin[12] = { 6.33f, 2.68f, 3.52f, 5.38f, 2.60f, 3.53f, 2.54f, 4.75f, 3.98f, 2.69f, 3.34f, 3.17f };

const char* const kNames[13] = { "unison", "min 2nd", "maj 2nd", "min 3rd", "maj 3rd", "4th", "tritone",
                                 "5th", "min 6th", "maj 6th", "min 7th", "maj 7th", "octave" };
// clang-format on

/** The column centres and their pitch classes, worked out once. */
struct ColumnTable
{
    float hz[kMetricColumns] {};
    int pitchClass[kMetricColumns] {};

    ColumnTable()
    {
        for (int i = 0; i < kMetricColumns; ++i)
        {
            hz[i] = (float) FrequencyAxis::hzAt ((i + 0.5) / kMetricColumns);
            const long n = std::lround (12.0f * std::log2 (hz[i] / 440.0f) + 69.0f);
            pitchClass[i] = (int) (((n % 12) + 12) % 12);
        }
    }
};

const ColumnTable& columnTable() noexcept
{
    static const ColumnTable table;
    return table;
}

/** The frequency of a fractional column position: 20 Hz below 0, 20 kHz from 256 up. */
float frequencyAt (float position) noexcept
{
    if (position < 0.0f)
        return 20.0f;
    return FrequencyAxis::hzAt (std::min (1.0f, position / (float) kMetricColumns));
}

/** The parabola through three neighbours: the peak's offset from the middle, within -0.5..0.5. */
float parabolicOffset (float l, float m, float r) noexcept
{
    const float d = l - 2.0f * m + r;
    const float offset = std::fabs (d) > 1e-9f ? 0.5f * (l - r) / d : 0.0f;
    return std::clamp (offset, -0.5f, 0.5f);
}

/** The first column of the largest value, refined between its neighbours (not at the ends); the
    result is a position in columns, centre included (+0.5). */
float refinedMaximum (const float* values, float& largest) noexcept
{
    int best = 0;
    largest = -1.0f;
    for (int i = 0; i < kMetricColumns; ++i)
        if (values[i] > largest)
        {
            largest = values[i];
            best = i;
        }
    float offset = 0.0f;
    if (best >= 1 && best <= kMetricColumns - 2)
        offset = parabolicOffset (values[best - 1], values[best], values[best + 1]);
    return (float) best + offset + 0.5f;
}

void copyText (char* dst, int size, const char* src) noexcept
{
    const auto n = strnlen (src, (size_t) size - 1);
    std::memcpy (dst, src, n);
    std::memset (dst + n, 0, (size_t) size - n);
}

/** Insertion sort by a key, largest first; equal keys keep their order. Allocates nothing
    (std::stable_sort may ask for a buffer). */
template <typename T, typename Key>
void stableSortDescending (T* items, int count, Key key) noexcept
{
    for (int i = 1; i < count; ++i)
    {
        const T item = items[i];
        int j = i;
        for (; j > 0 && key (items[j - 1]) < key (item); --j)
            items[j] = items[j - 1];
        items[j] = item;
    }
}

struct Peak
{
    std::int32_t column = 0;
    float magnitude = 0;
    float hz = 0;
};

struct FundEntry
{
    float hz = 0;
    float level = 0;
    float red = 0, green = 0, blue = 0;
    const char* name = nullptr; // the entry's own NUL-terminated name
};

float cosineScore (const float (&chroma)[12], float sumSquares, const float (&profile)[12], int tonic) noexcept
{
    float dot = 0.0f, profileSquares = 0.0f;
    for (int k = 0; k < 12; ++k)
    {
        const float p = profile[(k - tonic + 12) % 12];
        dot += chroma[k] * p;
        profileSquares += p * p;
    }
    return dot / (std::sqrt (profileSquares * sumSquares) + 1e-9f);
}
} // namespace

//==============================================================================
void SpectrumFreezeMetrics::noteName (float hz, char (&out)[12]) noexcept
{
    std::memset (out, 0, sizeof (out));
    if (! (hz > 0.0f))
        return;
    // Any positive float lies within about +-1700 notes of A4.
    const int n = (int) std::clamp (std::lround (12.0f * std::log2 (hz / 440.0f) + 69.0f), -9999L, 9999L);
    const int pitchClass = ((n % 12) + 12) % 12;
    std::snprintf (out, sizeof (out), "%s%d", kNoteNames[pitchClass], n / 12 - 1);
}

void SpectrumFreezeMetrics::intervalName (int semitones, char* out, int size) noexcept
{
    if (size <= 0)
        return;
    const int s = std::abs (semitones);
    if (s <= 12)
        std::snprintf (out, (size_t) size, "%s", kNames[s]);
    else
        std::snprintf (out, (size_t) size, "%s + %d oct", kNames[s % 12 == 0 ? 12 : s % 12], (s - 1) / 12);
}

//==============================================================================
SpectrumFreezeMetrics SpectrumFreezeMetrics::computeFromSnapshot (const SpectrumFrozenSnapshot& snapshot) noexcept
{
    const auto& table = columnTable();

    // 1, 2: the summed linear amplitudes, and the used entries' live rows in order.
    float comb[kMetricColumns] {};
    const float* rows[kMaxTraces] {};
    const SpectrumFrozenSnapshot::Entry* entries[kMaxTraces] {};
    int traceCount = 0;
    const int count = std::clamp (snapshot.count, 0, kMaxTraces);
    for (int e = 0; e < count; ++e)
    {
        const auto& entry = snapshot.entries[e];
        if (! entry.used)
            continue;
        for (int i = 0; i < kMetricColumns; ++i)
            comb[i] += std::exp (SpectrumColumns::dbOfLevel (entry.levels[0][i]) * kLn10Over20);
        rows[traceCount] = entry.levels[0];
        entries[traceCount] = &entry;
        ++traceCount;
    }

    SpectrumFreezeMetrics result;
    result.valid = true;

    // 4: chroma over 40 Hz..5 kHz, scaled to a maximum of 1.
    float chroma[12] {};
    for (int i = 0; i < kMetricColumns; ++i)
        if (table.hz[i] >= kChromaLowestHz && table.hz[i] <= kChromaHighestHz)
            chroma[table.pitchClass[i]] += comb[i];
    const float largestChroma = std::max (0.0f, *std::max_element (std::begin (chroma), std::end (chroma)));
    float sumSquares = 0.0f;
    for (auto& c : chroma)
    {
        if (largestChroma > 1e-9f)
            c /= largestChroma;
        sumSquares += c * c;
    }

    // 5: the best of 24 keys; a lower tonic first, major before minor, on ties.
    float best = -1.0f;
    for (int t = 0; t < 12; ++t)
    {
        const float major = cosineScore (chroma, sumSquares, kKeyProfileMaj, t);
        if (major > best)
        {
            best = major;
            copyText (result.key, sizeof (result.key), kNoteNames[t]);
            result.minor = false;
        }
        const float minor = cosineScore (chroma, sumSquares, kKeyProfileMin, t);
        if (minor > best)
        {
            best = minor;
            copyText (result.key, sizeof (result.key), kNoteNames[t]);
            result.minor = true;
        }
    }
    result.keyScore = best;

    // 6: local maxima of the sum within 30 Hz..8 kHz, strongest first.
    Peak candidates[kMaxCandidates];
    int candidateCount = 0;
    for (int c = 1; c <= kMetricColumns - 2 && candidateCount < kMaxCandidates; ++c)
    {
        const float l = comb[c - 1], m = comb[c], r = comb[c + 1];
        if (! (m > l && m >= r))
            continue;
        const float hz = frequencyAt ((float) c + parabolicOffset (l, m, r) + 0.5f);
        if (hz >= kPeakLowestHz && hz <= kPeakHighestHz)
            candidates[candidateCount++] = { c, m, hz };
    }
    stableSortDescending (candidates, candidateCount, [] (const Peak& p) { return p.magnitude; });
    result.peakCount = std::min (kMaxPeaks, candidateCount);
    for (int p = 0; p < result.peakCount; ++p)
    {
        noteName (candidates[p].hz, result.peaks[p].note);
        result.peaks[p].hz = candidates[p].hz;
        result.peaks[p].column = candidates[p].column;
    }

    // 7: the dominant frequency, below 30 Hz or above 8 kHz too.
    float peak = 0.0f;
    result.dominantHz = frequencyAt (refinedMaximum (comb, peak));
    peak = std::max (peak, 0.0f);

    // 8, 9, 10: centroid, slope, crest.
    float sum = 0.0f, weighted = 0.0f, squares = 0.0f;
    for (int i = 0; i < kMetricColumns; ++i)
    {
        sum += comb[i];
        weighted += table.hz[i] * comb[i];
        squares += comb[i] * comb[i];
    }
    result.centroidHz = sum > 0.0f ? weighted / sum : 0.0f;

    // The least-squares line through (log2 f, dB), with x about its mean and y relative to its
    // first value (neither shift changes the slope): a flat spectrum has slope 0 exactly, not a
    // rounding residue.
    double n = 0.0, sx = 0.0;
    double xs[kMetricColumns], ys[kMetricColumns];
    for (int i = 0; i < kMetricColumns; ++i)
        if (table.hz[i] >= kSlopeLowestHz && table.hz[i] <= kSlopeHighestHz)
        {
            xs[(int) n] = std::log2 ((double) table.hz[i]);
            ys[(int) n] = 20.0 * std::log10 ((double) std::max (comb[i], 1e-5f));
            sx += xs[(int) n];
            n += 1.0;
        }
    double sxx = 0.0, sxy = 0.0;
    for (int k = 0; k < (int) n; ++k)
    {
        const double dx = xs[k] - sx / n, dy = ys[k] - ys[0];
        sxx += dx * dx;
        sxy += dx * dy;
    }
    const double den = n * sxx; // N Sxx - Sx^2
    result.slopeDbPerOctave = std::fabs (den) < 1e-9 ? 0.0f : (float) (sxy / sxx);
    const float meanSquare = squares / (float) kMetricColumns;
    result.crestDb = meanSquare > 0.0f ? 20.0f * std::log10 (peak / std::sqrt (meanSquare)) : 0.0f;

    // 11: each track's fundamental, loudest track first.
    FundEntry funds[kMaxTraces];
    for (int k = 0; k < traceCount; ++k)
    {
        auto& f = funds[k];
        float level = 0.0f;
        f.hz = frequencyAt (refinedMaximum (rows[k], level));
        f.level = std::max (level, 0.0f);
        f.red = entries[k]->red;
        f.green = entries[k]->green;
        f.blue = entries[k]->blue;
        f.name = entries[k]->name;
    }
    stableSortDescending (funds, traceCount, [] (const FundEntry& f) { return f.level; });
    result.fundamentalCount = std::min (kMaxFundamentals, traceCount);
    for (int k = 0; k < result.fundamentalCount; ++k)
    {
        auto& out = result.fundamentals[k];
        const auto& f = funds[k];
        copyText (out.name, sizeof (out.name), f.name);
        out.hz = f.hz;
        out.red = f.red;
        out.green = f.green;
        out.blue = f.blue;
    }

    // 12: the interval between the two loudest fundamentals.
    if (result.fundamentalCount == 2 && result.fundamentals[0].hz > 0.0f && result.fundamentals[1].hz > 0.0f)
    {
        const int s = (int) std::lround (std::fabs (12.0f * std::log2 (result.fundamentals[1].hz / result.fundamentals[0].hz)));
        char name[32] {};
        intervalName (s, name, (int) sizeof (name));
        std::snprintf (result.clashText, sizeof (result.clashText), "interval ~ %s \xe2\x80\x94 watch shared harmonics", name);
    }
    return result;
}

void SpectrumFreezeMetrics::snapshotToRenderTraces (const SpectrumFrozenSnapshot& snapshot, float alpha,
                                                    std::vector<LayerSpectrumRenderer::TraceSpectrum>& out) noexcept
{
    out.clear();
    const int count = std::clamp (snapshot.count, 0, kMaxTraces);
    for (int e = 0; e < count; ++e)
    {
        const auto& entry = snapshot.entries[e];
        if (! entry.used)
            continue;
        out.emplace_back();
        auto& t = out.back();
        std::memcpy (t.levels, entry.levels, sizeof (t.levels));
        std::memcpy (t.peakHz, entry.peakHz, sizeof (t.peakHz));
        t.red = entry.red;
        t.green = entry.green;
        t.blue = entry.blue;
        t.alpha = alpha;
        t.visible = true;
    }
}
} // namespace lumenoid
