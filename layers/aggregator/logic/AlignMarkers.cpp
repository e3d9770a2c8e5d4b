#include "layers/aggregator/logic/AlignMarkers.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace lumenoid
{
namespace
{
int tracesOf (const AlignTraceSnapshot& s) noexcept
{
    return std::clamp<int> (s.traceCount, 0, AlignTraceSnapshot::kMaxTraces);
}

const StoredAlignMarker* setMarkerOf (const AlignMarkerMap& markers, int slot)
{
    const auto it = markers.find (slot);
    return it != markers.end() && it->second.set ? &it->second : nullptr;
}

// Half the width of the stretch of peak columns an overlay click looks at, as a plot fraction.
constexpr float kOverlayReach = 0.004f;
// Distances within this much of each other count as equally near.
constexpr float kOverlayTie = 0.01f;
// A trace this near (fraction of the plot height) is hit directly.
constexpr float kOverlayDirect = 0.06f;
constexpr float kFar = 1e9f;
// A waveform is drawn at 0.45 of the plot height per unit of gain around the middle.
constexpr float kDrawnHalfHeight = 0.45f;

/** The distance from fy to the drawn waveform of `peaks` near fx; kFar when there is no stretch. */
float overlayDistance (const std::vector<float>& peaks, float gain, float fx, float fy)
{
    const int count = (int) peaks.size();
    const float t = std::clamp (fx, 0.0f, 1.0f);
    const int u = count - 1;
    int i0 = (int) std::floor ((t - kOverlayReach) * (float) u);
    i0 = std::clamp (i0, 0, count - 2);
    const int ceilRaw = (int) std::ceil ((float) u * (t + kOverlayReach));
    int i1 = std::min (u, ceilRaw);
    if (i0 >= ceilRaw)
        i1 = i0 + 1;

    auto drawnY = [&] (int k) { return std::clamp (0.5f - kDrawnHalfHeight * gain * peaks[(size_t) k], 0.0f, 1.0f); };
    float d = kFar;
    for (int k = i0; k < i1; ++k)
    {
        const float a = drawnY (k), b = drawnY (k + 1);
        const float lo = std::min (a, b), hi = std::max (a, b);
        const float dk = fy < lo ? lo - fy : (fy > hi ? fy - hi : 0.0f);
        d = std::min (d, dk);
    }
    return d;
}
} // namespace

//==============================================================================
std::vector<AlignTransientHit> findOnsetsInLane (const AlignLaneWindow& lane, float thresholdRatio, int minSpacingColumns)
{
    std::vector<AlignTransientHit> found;
    const int n = lane.columns != nullptr ? lane.count : 0;
    if (n < 3)
        return found;

    const float* e = lane.columns;
    float maxAbs = 0.0f;
    for (int j = 0; j < n; ++j)
        maxAbs = std::max (maxAbs, std::fabs (e[j]));
    const float threshold = std::max (std::min (thresholdRatio * maxAbs, AlignOnsetSearch::kMaxThreshold),
                                      AlignOnsetSearch::kMinThreshold);

    for (int j = 1; j < n - 1; ++j)
    {
        const float v = std::fabs (e[j]);
        if (v >= threshold && v >= std::fabs (e[j - 1]) && v > std::fabs (e[j + 1]))
            found.push_back ({ lane.slot, j, (float) j / (float) kAlignLastColumn, v });
    }

    std::stable_sort (found.begin(), found.end(), [] (const auto& a, const auto& b) { return a.score > b.score; });

    // Columns held by a kept candidate, so each test looks at its own neighbourhood only.
    std::vector<char> taken ((size_t) n, 0);
    std::vector<AlignTransientHit> kept;
    for (const auto& c : found)
    {
        const int lo = std::max (0, c.column - minSpacingColumns + 1);
        const int hi = std::min (n - 1, c.column + minSpacingColumns - 1);
        bool near = false;
        for (int j = lo; j <= hi && ! near; ++j)
            near = taken[(size_t) j] != 0;
        if (near)
            continue;
        taken[(size_t) c.column] = 1;
        kept.push_back (c);
    }
    std::sort (kept.begin(), kept.end(), [] (const auto& a, const auto& b) { return a.column < b.column; });
    return kept;
}

float setMarkerAtHubSlot (AlignMarkerMap& markers, int slot, float position, bool snap, const AlignTraceSnapshot& snapshot)
{
    float p = std::clamp (position, 0.0f, 1.0f);
    bool snapped = false;

    if (snap && slot >= 0)
    {
        const int traces = tracesOf (snapshot);
        for (int i = 0; i < traces; ++i)
        {
            if (snapshot.slots[(size_t) i] != slot)
                continue;
            const auto& env = snapshot.lowEnvelope[(size_t) i];
            if (! env.empty())
            {
                const auto onsets = findOnsetsInLane ({ slot, env.data(), (int) env.size() });
                float c = p, best = kFar;
                for (const auto& o : onsets)
                {
                    const float d = std::fabs (o.position - p);
                    if (d < best)
                    {
                        best = d;
                        c = o.position;
                    }
                }
                if (best > AlignOnsetSearch::kSnapReach)
                    c = p;
                // A move smaller than this is no move: the click already sat on the onset.
                constexpr float kSnapEpsilon = 1e-5f;
                snapped = std::fabs (c - p) > kSnapEpsilon;
                if (snapped)
                    p = c;
            }
            break;
        }
    }

    markers[slot] = { true, snapped, alignSampleAt (snapshot, p) };
    return p;
}

double alignSampleAt (const AlignTraceSnapshot& s, double fraction) noexcept
{
    return s.startSample + fraction * (double) std::max (s.visibleSamples - 1, 0);
}

double alignFractionOf (const AlignTraceSnapshot& s, double sample) noexcept
{
    return (sample - s.startSample) / (double) std::max (s.visibleSamples - 1, 1);
}

bool alignFractionVisible (double fraction) noexcept
{
    // A marker placed at an edge stays on the plot through the rounding of a new view.
    constexpr double kEdge = 1e-6;
    return fraction >= -kEdge && fraction <= 1.0 + kEdge;
}

ManualAlignPick computeManualAlignPick (const AlignTraceSnapshot& s, const AlignMarkerMap& markers)
{
    struct Mark
    {
        int slot;
        double sample;
        float position;
    };
    Mark found[2] {};
    int count = 0;
    int outside = 0;
    const int traces = tracesOf (s);
    for (int i = 0; i < traces && count < 2; ++i)
    {
        const int slot = s.slots[(size_t) i];
        if (slot < 0)
            continue;
        if (const auto* m = setMarkerOf (markers, slot))
        {
            const double fraction = alignFractionOf (s, m->sample);
            outside += alignFractionVisible (fraction) ? 0 : 1;
            found[count++] = { slot, m->sample, (float) fraction };
        }
    }

    ManualAlignPick pick;
    pick.marksOutsideView = (std::uint8_t) outside;
    if (count < 2)
    {
        pick.status = (std::uint8_t) count;
        return pick;
    }

    const auto& a = found[0];
    const auto& b = found[1];
    const auto& earlier = a.sample > b.sample ? b : a;
    const auto& later = a.sample > b.sample ? a : b;

    auto hitOf = [] (const Mark& m) {
        const auto column = (std::int32_t) std::clamp (std::lround ((double) m.position * kAlignLastColumn), 0L, (long) kAlignLastColumn);
        return AlignTransientHit { m.slot, column, m.position, 1.0f };
    };
    pick.earlierSlot = earlier.slot;
    pick.laterSlot = later.slot;
    pick.earlierPosition = earlier.position;
    pick.laterPosition = later.position;
    pick.earlierHit = hitOf (earlier);
    pick.laterHit = hitOf (later);
    pick.earlierColumn = pick.earlierHit.column;
    pick.laterColumn = pick.laterHit.column;

    // On the capture's time axis, so the reading does not depend on the view.
    const double apart = later.sample - earlier.sample;
    pick.offsetSamples = (std::int32_t) std::lround (std::min (apart, (double) std::numeric_limits<std::int32_t>::max()));
    if (s.sampleRate > 0.0)
        pick.offsetMs = (double) pick.offsetSamples / s.sampleRate * 1000.0;
    else if (s.bpm > 0.0)
        pick.offsetMs = 60.0 / s.bpm * (apart / (double) std::max (s.visibleSamples - 1, 1)) * s.visibleBeats * 1000.0;

    // Marks closer than this are read as lined up.
    constexpr double kLinedUpMs = 0.1;
    pick.status = 2;
    if (std::fabs (pick.offsetMs) < kLinedUpMs)
    {
        pick.status = 3;
        pick.offsetSamples = 0;
        pick.offsetMs = 0.0;
    }
    return pick;
}

int preferredMarkSlot (int alignMarkSlot, int compareA) noexcept
{
    return alignMarkSlot >= 0 ? alignMarkSlot : compareA;
}

AlignOverlayClick resolveOverlayClick (const AlignTraceSnapshot& s, const AlignMarkerMap& markers,
                                       int preferredSlot, float fx, float fy)
{
    const int traces = tracesOf (s);
    if (traces == 0)
        return {};

    int best = -1;
    float bestD = kFar;
    for (int i = 0; i < traces; ++i)
    {
        const int slot = s.slots[(size_t) i];
        const auto& peaks = s.peaks[(size_t) i];
        if (slot < 0 || peaks.size() < 2)
            continue;
        const float gain = s.gains[(size_t) i] > 0.0f ? s.gains[(size_t) i] : 1.0f;
        const float d = overlayDistance (peaks, gain, fx, fy);
        bool better = best < 0 || d < bestD - kOverlayTie;
        if (! better && std::fabs (d - bestD) <= kOverlayTie)
        {
            const int bestSlot = s.slots[(size_t) best];
            const bool marked = setMarkerOf (markers, slot) != nullptr;
            const bool bestMarked = setMarkerOf (markers, bestSlot) != nullptr;
            better = (! marked && bestMarked)
                     || (marked == bestMarked && slot == preferredSlot && bestSlot != preferredSlot);
        }
        if (better)
        {
            best = i;
            bestD = d;
        }
    }

    if (best >= 0 && bestD <= kOverlayDirect)
        return { s.slots[(size_t) best], true };

    for (int i = 0; i < traces; ++i)
    {
        const int slot = s.slots[(size_t) i];
        if (slot >= 0 && slot == preferredSlot && setMarkerOf (markers, slot) == nullptr)
            return { slot, false };
    }
    for (int i = 0; i < traces; ++i)
    {
        const int slot = s.slots[(size_t) i];
        if (slot >= 0 && setMarkerOf (markers, slot) == nullptr)
            return { slot, false };
    }
    return { best >= 0 ? s.slots[(size_t) best] : -1, false };
}

AlignPlotHit scopePlotHitTest (const ScopeTimebaseView& tb, const AlignTraceSnapshot& s,
                               const AlignMarkerMap& markers, int preferredSlot, float x, float y)
{
    AlignPlotHit h;
    if (! tb.plotValid || x < tb.plotLeft || x > tb.plotRight || y < tb.plotTop || y > tb.plotBottom)
        return h;
    h.fraction = std::clamp ((x - tb.plotLeft) / tb.plotWidth, 0.0f, 1.0f);

    const int traces = tracesOf (s);
    if (! s.valid || traces <= 0)
        return h;

    if (tb.mode == 1)
    {
        h.lane = std::clamp ((int) ((y - tb.plotTop) / (tb.plotHeight / (float) traces)), 0, traces - 1);
    }
    else
    {
        const auto r = resolveOverlayClick (s, markers, preferredSlot, h.fraction, (y - tb.plotTop) / tb.plotHeight);
        h.lane = 0;
        for (int i = 0; i < traces; ++i)
        {
            if (s.slots[(size_t) i] == r.slot)
            {
                h.lane = i;
                break;
            }
        }
    }
    h.slot = s.slots[(size_t) h.lane];
    h.hit = h.slot >= 0;
    return h;
}

int grabAlignMarkerAt (const ScopeTimebaseView& tb, const AlignTraceSnapshot& s, const AlignMarkerMap& markers, float x, float y)
{
    if (! tb.plotValid)
        return -1;
    const int traces = tracesOf (s);
    const bool lanes = tb.mode == 1 && traces > 0;
    const float laneH = lanes ? tb.plotHeight / (float) traces : tb.plotHeight;
    // The handle answers a little beyond its drawn size, more on wide plots.
    const float radius = 0.02f * tb.plotWidth + 10.0f;
    for (int i = 0; i < traces; ++i)
    {
        const int slot = s.slots[(size_t) i];
        const auto* m = setMarkerOf (markers, slot);
        if (m == nullptr)
            continue;
        const double fraction = alignFractionOf (s, m->sample);
        if (! alignFractionVisible (fraction))
            continue;
        const float top = lanes ? tb.plotTop + (float) i * laneH : tb.plotTop;
        if (std::fabs (x - ((float) fraction * tb.plotWidth + tb.plotLeft)) <= radius
            && std::fabs (y - (top + laneH * 0.5f)) <= radius)
            return slot;
    }
    return -1;
}

AlignMouseDown decideAlignMouseDown (const ScopeTimebaseView& tb, const AlignTraceSnapshot& s,
                                     const AlignMarkerMap& markers, int preferredSlot, float x, float y)
{
    if (! tb.frozen || ! s.valid)
        return {};

    const auto hit = scopePlotHitTest (tb, s, markers, preferredSlot, x, y);
    const int grabbed = grabAlignMarkerAt (tb, s, markers, x, y);
    if (grabbed >= 0)
    {
        bool directOnOther = false;
        if (tb.mode != 1 && hit.hit && tb.plotHeight > 0.0f)
        {
            const auto r = resolveOverlayClick (s, markers, preferredSlot, hit.fraction, (y - tb.plotTop) / tb.plotHeight);
            directOnOther = r.direct && r.slot != grabbed;
        }
        if (! directOnOther)
            return { AlignMouseDown::Kind::Grab, grabbed, hit.fraction };
    }
    if (hit.hit)
        return { AlignMouseDown::Kind::Place, hit.slot, hit.fraction };
    return {};
}

//==============================================================================
void copyAlignSnapshot (const AlignTraceSnapshot& from, AlignTraceSnapshot& to, AlignSnapshotParts parts)
{
    to.valid = from.valid;
    to.traceCount = from.traceCount;
    to.bpm = from.bpm;
    to.sampleRate = from.sampleRate;
    to.visibleBeats = from.visibleBeats;
    to.visibleSamples = from.visibleSamples;
    to.startSample = from.startSample;
    to.slots = from.slots;
    to.colours = from.colours;
    to.gains = from.gains;
    to.lowPassHeld = from.lowPassHeld;

    auto copyOrClear = [] (bool wanted, const std::vector<float>& src, std::vector<float>& dst) {
        if (wanted)
            dst.assign (src.begin(), src.end());
        else
            dst.clear();
    };
    for (size_t i = 0; i < (size_t) AlignTraceSnapshot::kMaxTraces; ++i)
    {
        copyOrClear (parts.lowEnvelope, from.lowEnvelope[i], to.lowEnvelope[i]);
        copyOrClear (parts.peaks, from.peaks[i], to.peaks[i]);
    }
    for (size_t i = 0; i < (size_t) AlignTraceSnapshot::kLowPassTraces; ++i)
        copyOrClear (parts.lowPassPeaks, from.lowPassPeaks[i], to.lowPassPeaks[i]);
}
} // namespace lumenoid
