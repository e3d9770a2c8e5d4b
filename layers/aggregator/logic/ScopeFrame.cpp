/*
 * Builds one scope frame from the hub's slots: the lanes' columns, the time base, the traces to
 * draw and, on request, a snapshot for alignment. compute first decides whether the scope is
 * frozen, then fills the lanes from a capture taken on freezing or from the live rings through
 * column caches kept per slot. The live path takes its time base from the first lane that has a
 * block and lays the other lanes out against it. Caches, trigger, smoothing history and the last
 * bar count carry over between frames. placeScope works on the inputs and time base that compute
 * left, so it has to run after it.
 */
#include "layers/aggregator/logic/ScopeFrame.h"

#include "layers/aggregator/logic/ScopeFrameLaneTime.h"
#include "layers/aggregator/logic/ScopeLivePass.h"
#include "plugin/hub/HubReader.h"

#include <algorithm>
#include <cmath>

namespace lumenoid
{
namespace
{
constexpr double kScopeDefaultRate = 48000.0, kScopeDefaultBpm = 120.0;
constexpr double kSecondsPerBeatAtDefault = 0.5; // 120 bpm
constexpr double kBarSpanTolerance = 1e-6;
// After a crossing the signal has to fall to this level before the next one can trigger, so small
// wobble around zero does not move the start of the trace.
constexpr float kTriggerArmLevel = -0.02f;
constexpr float kSmoothing = 0.45f;
constexpr float kDefaultStripHeightPts = (float) AggregatorLayout::kStripHintHeight;
constexpr float kSumR = 234.0f / 255.0f, kSumG = 1.0f, kSumB = 243.0f / 255.0f, kSumA = 0.92f;
constexpr float kSumWidth = 19.0f / 13.0f;

bool hasBlock (const AudioDataSnapshot& s) noexcept { return ! s.left.empty() && s.numSamples > 0; }
} // namespace

ScopeFrame::ScopeFrame()
{
    // No slot has index -1, so at first the caches all count as free in cacheFor, and the stale
    // flag makes updateCache reset one before it is filled.
    cacheSlots.fill (-1);
    cacheStale.fill (true);
    cacheRates.fill (0.0);
}

//==============================================================================
ScopeFrame::Window ScopeFrame::windowFor (const AudioDataSnapshot& snapshot, int bars) noexcept
{
    Window w;
    w.rate = snapshot.sampleRate > 0.0 ? snapshot.sampleRate : kScopeDefaultRate;
    w.beatsPerBar = ScopeFrozenCapture::beatsPerBarOf (snapshot.timeSigNumerator, snapshot.timeSigDenominator);
    // A tempo of 1 bpm or less, or NaN, counts as 120 bpm. At 48000 Hz, 120 bpm and 4 beats a bar,
    // a beat is 24000 samples and one bar 96000, before the limit of kMaxWindow.
    w.samplesPerBeat = w.rate * (snapshot.bpm > 1.0 ? 60.0 / snapshot.bpm : kSecondsPerBeatAtDefault);
    w.beats = w.beatsPerBar * (double) std::max (bars, 1);
    const double samples = w.samplesPerBeat * w.beats;
    // The range is tested before rounding, because llround gives no dependable result for a value
    // that does not fit its type.
    if (! (samples >= 2.0)) // NaN too
        w.samples = 2;
    else if (samples >= (double) kMaxWindow)
        w.samples = kMaxWindow;
    else
        w.samples = std::clamp ((std::int64_t) std::llround (samples), (std::int64_t) 2, (std::int64_t) kMaxWindow);
    return w;
}

int ScopeFrame::chooseLiveLanes (const LumenoidInstanceHub& hub, bool compareMode, int compareA, int compareB,
                                 std::array<int, kMaxLanes>& out) noexcept
{
    const HubReader reader (hub);
    // A compare pair counts only when it is two different active slots; otherwise the view falls
    // back to the shown active slots instead of going empty.
    if (compareMode && compareA != compareB && reader.isActive (compareA) && reader.isActive (compareB))
    {
        out[0] = compareA;
        out[1] = compareB;
        return 2;
    }
    static_assert (HubReader::kMaxShown == kMaxLanes);
    return reader.shownActiveSlots (out);
}

// Gives the number of samples before the playhead to draw, at most count, or -1 when count is
// below 2. Within one bar it is the part played so far: bar start 8, ppq 9 and 24000 samples a
// beat give 24000.
std::int64_t ScopeFrame::anchoredSampleCount (double ppq, double barStart, double beatsPerBar, double spanBeats,
                                              double samplesPerBeat, std::int64_t count) noexcept
{
    if (count < 2)
        return -1;
    double anchorBeat = barStart;
    // Over several bars the anchor is the last bar line at least spanBeats back. With a span of 8,
    // 4 beats a bar, bar start 8 and ppq 9, floor(-7 / 4) is -2 and the anchor beat 0; that is 9
    // beats or 216000 samples, which count then limits. The tolerance keeps rounding from turning
    // one bar into several.
    if (spanBeats > beatsPerBar + kBarSpanTolerance)
        anchorBeat = std::floor ((ppq - spanBeats - barStart) / beatsPerBar) * beatsPerBar + barStart;
    const double n = std::max (ppq - anchorBeat, 0.0) * samplesPerBeat;
    if (! (n > 2.0)) // NaN positions pin to the shortest stretch
        return 2;
    if (n >= (double) count)
        return count;
    return std::clamp ((std::int64_t) std::llround (n), (std::int64_t) 2, count);
}

//==============================================================================
void ScopeFrame::compute (const LumenoidInstanceHub& hub, const ScopeFrameInputs& in)
{
    inputs = in;
    clearMarkers = false;
    alignReady = false;

    // Frozen decision: the first active slot that reads decides; none at all freezes the scope.
    bool isFrozen = true;
    const HubReader reader (hub);
    for (int slot = 0; slot < LumenoidInstanceHub::kNumSlots; ++slot)
    {
        if (reader.isActive (slot) && hub.readSnapshot (slot, laneSnapshot))
        {
            isFrozen = ! laneSnapshot.isPlaying;
            break;
        }
    }

    // Without a sidebar the scope shows one bar and the freeze input has no effect; the transport
    // alone decides.
    int bars = 1;
    if (in.hasSidebar)
    {
        isFrozen = isFrozen || in.freeze;
        bars = in.bars >= 2 ? in.bars : 1;
    }
    // bars is at least 1, so a negative lastBars means that no frame has run yet, and the first
    // frame does not count as a change.
    if (lastBars >= 0 && bars != lastBars)
        clearMarkers = true;
    lastBars = bars;
    // wasFrozen still holds the previous frame's state here; the branches below update it.
    if (wasFrozen && ! isFrozen)
        clearMarkers = true;

    const auto range = ScopeWindowPlacement::Range::fromView (in.viewZoom, in.viewCentre);
    lanes.clear();

    if (isFrozen)
    {
        if (! wasFrozen)
        {
            clearMarkers = true;
            // The capture reads the slots' own column caches while frozen: a live lane's is only
            // brought up to date, another slot's cache is taken over and filled from its ring.
            std::array<int, kMaxLanes> captured {};
            int capturedCount = 0;
            frozen.capture (hub, laneSnapshot, [&] (int slot, double rate) -> ScopeLaneColumnCache* {
                // Only slots captured so far are protected from takeover. The cache of a slot
                // still to come may be taken, and that slot is then filled again from its ring.
                auto* cache = capturedCount < kMaxLanes ? cacheFor (slot, captured, capturedCount) : nullptr;
                if (cache == nullptr)
                    return nullptr;
                updateCache (*cache, HubReader (hub).ringsOf (slot), rate);
                if (! cache->isReady())
                    return nullptr;
                captured[(size_t) capturedCount++] = slot;
                return cache;
            });
            wasFrozen = true;
        }
        timebase.hasTraces = false;
        // The capture is taken once, on entering the frozen state. Later frames rebuild from it,
        // so bars, view range and compare choice can still change while frozen.
        frozen.rebuildTraces (hub, bars, range, in.compareMode, in.compareA, in.compareB, lanes, timebase);
    }
    else
    {
        wasFrozen = false;
        computeLive (hub, in, bars, range);
    }

    timebase.mode = (in.hasSidebar && in.mode == 1) ? 1 : 0;
    timebase.frozen = isFrozen;
    timebase.laneCount = (std::int32_t) lanes.traces.size();

    if (in.publishAlignSnapshot)
        publishAlign();
    buildDrawTraces (in);
}

//==============================================================================
ScopeLaneColumnCache* ScopeFrame::cacheFor (int slot, const std::array<int, kMaxLanes>& laneSlots, int laneCount)
{
    // A slot finds its own cache again even when its position among the lanes has changed, so its
    // columns need not be rebuilt from the ring.
    for (size_t k = 0; k < caches.size(); ++k)
        if (cacheSlots[k] == slot)
            return &caches[k];

    // Take over a cache whose slot is not a lane of this frame.
    for (size_t k = 0; k < caches.size(); ++k)
    {
        const bool inUse = std::find (laneSlots.begin(), laneSlots.begin() + laneCount, cacheSlots[k])
                           != laneSlots.begin() + laneCount;
        if (! inUse)
        {
            cacheSlots[k] = slot;
            cacheStale[k] = true;
            return &caches[k];
        }
    }
    return nullptr; // unreachable: there are as many caches as lanes
}

std::int64_t ScopeFrame::updateCache (ScopeLaneColumnCache& cache, const InstanceSlot& slot, double rate)
{
    // The position in caches selects the stale flag and the rate, so the argument has to be an
    // element of that array.
    const auto k = (size_t) (&cache - caches.data());
    const auto ring = HubReader::ringSize (slot);
    if (ring == 0)
        return 0;
    const auto written = HubReader::ringWritten (slot);
    const auto end = cache.endIndex();

    // Start over when the cache is new to the slot, the slot was claimed again (its count went
    // back), the ring has lapped what the cache holds, or the envelope rate changed.
    if (cacheStale[k] || ! cache.isReady() || written < end || written - end > ring || cacheRates[k] != rate)
    {
        // With a ring of 96000, 100000 samples written and a cache ending at 1000, the gap of
        // 99000 exceeds the ring, so the cache restarts at 4000, the oldest sample still there.
        // The written < end test comes before the unsigned subtraction, which would otherwise
        // wrap.
        const auto available = std::min (ring, written);
        cache.reset (written - available, rate);
        cacheStale[k] = false;
        cacheRates[k] = rate;
    }

    HubReader::forEachRingChunk (slot, cache.endIndex(), written, [&] (const float* l, const float* r, int n) {
        cache.appendStereo (l, r, n);
        return true;
    });
    return std::min<std::int64_t> ((std::int64_t) cache.available(), (std::int64_t) ring);
}

// Finds the first upward crossing once the trigger is armed and returns its offset from
// firstIndex, or -1. For 0.01, -0.05, -0.01, 0.03 the second sample arms it and the result is 3.
// Without a crossing, triggerStartIndex keeps its old value and an armed trigger stays armed for
// the next frame.
std::int64_t ScopeFrame::findRisingZeroCrossing (const InstanceSlot& slot, std::uint64_t firstIndex, std::int64_t count) noexcept
{
    bool armed = triggerArmed;
    float previous = HubReader::ringLeftAt (slot, firstIndex);
    std::int64_t i = 0, found = -1;
    const auto skipFirst = firstIndex + 1;
    HubReader::forEachRingChunk (slot, skipFirst, firstIndex + (std::uint64_t) count,
                                 [&] (const float* l, const float*, int n) {
        for (int j = 0; j < n; ++j)
        {
            ++i;
            const float v = l[j];
            if (v <= kTriggerArmLevel)
            {
                triggerArmed = true;
                armed = true;
            }
            if (armed && previous <= 0.0f && v > 0.0f)
            {
                triggerArmed = false;
                found = i;
                return false;
            }
            previous = v;
        }
        return true;
    });
    if (found >= 0)
        triggerStartIndex = found;
    return found;
}

void ScopeFrame::computeLive (const LumenoidInstanceHub& hub, const ScopeFrameInputs& in, int bars,
                              const ScopeWindowPlacement::Range& range)
{
    std::array<int, kMaxLanes> laneSlotList {};
    const int laneCount = chooseLiveLanes (hub, in.compareMode, in.compareA, in.compareB, laneSlotList);
    if (laneCount == 0)
    {
        timebase.hasTraces = false;
        return;
    }

    bool haveTimebase = false;
    Window win;
    double barStart = 0, ppq = 0, bpm = kScopeDefaultBpm, rate = kScopeDefaultRate;
    bool playing = false, timed = false;
    Anchor anchor;
    ScopeLivePass zoomedPass;
    int built = 0;
    const HubReader reader (hub);

    for (int l = 0; l < laneCount && built < kMaxLanes; ++l)
    {
        const int slot = laneSlotList[(size_t) l];
        // Counts built traces, not chosen lanes, so a slot without a readable block leaves no gap.
        const int e = built;
        auto& snap = laneSnapshot; // (each lane's block is needed only while that lane is built)
        if (! hub.readSnapshot (slot, snap) || ! hasBlock (snap))
            continue;

        if (! haveTimebase)
        {
            haveTimebase = true;
            win = windowFor (snap, bars);
            barStart = snap.ppqOfLastBarStart;
            ppq = blockEndPpq (snap);
            playing = snap.isPlaying;
            timed = ScopeFrameLaneTime::hasPosition (snap);
            bpm = snap.bpm;
            rate = snap.sampleRate;
            if (playing)
                zoomedPass = ScopeLivePass::slice (ppq, barStart, win.beatsPerBar, win.beats, win.samplesPerBeat, range);
            // NaN on either side counts as a change.
            if (! (barStart == lastBarAnchorBeat))
            {
                // At a new bar start the trigger may fire without first falling to the arm level,
                // and the old smoothing history is dropped.
                triggerStartIndex = 0;
                triggerArmed = true;
                lastBarAnchorBeat = barStart;
                for (auto& h : laneHistory)
                    h.clear();
            }
        }

        const auto& s = HubReader (hub).ringsOf (slot);
        auto* cache = cacheFor (slot, laneSlotList, laneCount);
        if (cache != nullptr)
        {
            // Only the first lanes' low-pass columns are read: the others' caches do without them.
            if (e >= ScopeLanes::kLowPassLanes)
                cache->dropLowPass();
            // A cache follows its slot, not its lane position, so the low-pass choice is made
            // again each frame: dropped before this update, asked for after it. The rate is the
            // first lane's, also for the other lanes.
            updateCache (*cache, s, win.rate);
            if (e < ScopeLanes::kLowPassLanes)
                cache->keepLowPass (ScopeRingSampleSource (s));
        }

        // The lane's ring index at the frame's "now" (the time base's newest sample): by the song
        // position of its own samples while the time base has one, else its own newest sample.
        const auto newest = cache != nullptr && cache->isReady() ? cache->endIndex() : 0;
        const auto oldest = cache != nullptr && cache->isReady() ? cache->firstIndex() : 0;
        const auto end = timed ? ScopeFrameLaneTime::endIndexAt (snap, ppq, win.samplesPerBeat, win.rate, newest) : newest;
        // The indices are unsigned, so they are subtracted only when end lies past oldest; a lane
        // with nothing there gets a count of 0.
        const std::int64_t count = end > oldest ? std::min ((std::int64_t) (end - oldest), win.samples) : 0;

        // The first lane with two or more samples fixes how many samples are shown; the others use
        // the same n, so equal columns mean equal times.
        if (! anchor.set && count >= 2)
        {
            anchor.set = true;
            if (win.samplesPerBeat > 0.0 && win.beatsPerBar > 0.0 && playing)
            {
                anchor.n = anchoredSampleCount (ppq, barStart, win.beatsPerBar, range.f * win.beats, win.samplesPerBeat, count);
                anchor.start = count - anchor.n;
                triggerStartIndex = anchor.start;
            }
            else
            {
                // Without a moving transport the trace starts at a zero crossing, which keeps it
                // steady between frames. triggerStartIndex may date from a frame with more
                // samples, hence the clamp, which leaves at least 2. With 96000 samples and a
                // crossing at 150, 95850 are shown.
                findRisingZeroCrossing (s, end - (std::uint64_t) count, count);
                anchor.start = std::clamp (triggerStartIndex, (std::int64_t) 0, count - 2);
                anchor.n = count - anchor.start;
            }
        }

        lanes.zeroLane (e);
        // The polarity goes into the columns themselves, while the display gain travels with the
        // trace; code that reads the columns must not apply the polarity again.
        const float gain = reader.polaritySign (slot);
        if (zoomedPass.valid)
        {
            // A zoomed live view: a fixed slice of the pass, the part before the playhead from
            // this pass and the rest from the previous one.
            if (cache != nullptr)
                for (const auto& part : zoomedPass.parts)
                    if (part.count > 0 && part.columnCount > 0)
                        lanes.holdColumns (e, part.firstColumn,
                                           ScopeFrameLaneTime::reduceAvailable (*cache, ScopeRingSampleSource (s), oldest, newest,
                                                                                (std::int64_t) end + part.fromPlayhead, part.count, gain,
                                                                                lanes.peaks[(size_t) e].data() + part.firstColumn,
                                                                                lanes.lowEnvelope[(size_t) e].data() + part.firstColumn,
                                                                                part.columnCount, false, lanes.lowPassAt (e, part.firstColumn)));
            lanes.addLaneTrace (e, slot, reader.colourOf (slot), reader.displayGain (slot));
            ++built;
            continue;
        }

        // The lane shows the n samples before its "now"; what it does not hold (a track that
        // started later, or a block not yet written) stays empty.
        const std::int64_t n = anchor.set ? anchor.n : count;
        const auto place = ScopeWindowPlacement::place (win.samples, n, range, anchor.set);
        if (place.valid && cache != nullptr)
            lanes.holdColumns (e, place.firstColumn,
                               ScopeFrameLaneTime::reduceAvailable (*cache, ScopeRingSampleSource (s), oldest, newest, (std::int64_t) end - n + place.skip, place.count, gain,
                                                                    lanes.peaks[(size_t) e].data() + place.firstColumn,
                                                                    lanes.lowEnvelope[(size_t) e].data() + place.firstColumn,
                                                                    place.columnCount, false, lanes.lowPassAt (e, place.firstColumn)));

        if (! playing)
        {
            auto& history = laneHistory[(size_t) e];
            auto& peaks = lanes.peaks[(size_t) e];
            // Each column moves 45 percent of the way to its new value: from 0.2 towards 1.0 it
            // reaches 0.56. The smoothed result becomes the next history. A history just cleared
            // by a new bar start has another size, so that frame is taken unsmoothed.
            if (history.size() == (size_t) kColumns)
                for (size_t i = 0; i < (size_t) kColumns; ++i)
                    peaks[i] = history[i] + kSmoothing * (peaks[i] - history[i]);
            history.assign (peaks.begin(), peaks.end());
        }

        lanes.addLaneTrace (e, slot, reader.colourOf (slot), reader.displayGain (slot));
        ++built;
    }

    if (built == 0)
    {
        timebase.hasTraces = false;
        return;
    }

    // The reported beats have to match what was drawn: the anchored samples, the plain window when
    // no lane set an anchor, or the slice of a zoomed pass.
    auto span = anchor.set ? drawnSpan (ppq, win, range, anchor.n) : windowSpan (ppq, win, range);
    if (zoomedPass.valid)
        span = { zoomedPass.endBeat, zoomedPass.visibleBeats, zoomedPass.visibleSamples };
    lanes.buildBeatGrid (span.endBeat, barStart, win.beatsPerBar, span.visibleBeats);

    timebase.hasTraces = true;
    // The fallback also keeps the divisor in publishAlign above zero.
    timebase.bpm = bpm > 1.0 ? bpm : kScopeDefaultBpm;
    timebase.sampleRate = rate > 1.0 ? rate : kScopeDefaultRate;
    timebase.beatsPerBar = win.beatsPerBar;
    timebase.visibleBeats = span.visibleBeats;
    timebase.endBeat = span.endBeat;
    timebase.barAnchorBeat = barStart;
    timebase.visibleSamples = span.visibleSamples;
}

ScopeFrame::VisibleSpan ScopeFrame::windowSpan (double ppq, const Window& win, const ScopeWindowPlacement::Range& range) noexcept
{
    VisibleSpan s;
    // range.hi is the view's right edge as a fraction of the window. With ppq 16, 4 beats, hi 0.75
    // and f 0.5, the view ends at beat 15 and shows 2 beats.
    s.endBeat = ppq - (1.0 - range.hi) * win.beats;
    s.visibleBeats = win.beats * range.f;
    s.visibleSamples = (std::int32_t) std::max<long long> (1, std::llround ((double) win.samples * range.f));
    return s;
}

ScopeFrame::VisibleSpan ScopeFrame::drawnSpan (double ppq, const Window& win, const ScopeWindowPlacement::Range& range,
                                               std::int64_t n) noexcept
{
    // The n samples before ppq fill every column: the plot's edges are the first and the last of
    // them that the view shows, so a pixel maps to the sample drawn there.
    const auto place = ScopeWindowPlacement::place (win.samples, n, range, true);
    if (! place.valid || ! (win.samplesPerBeat > 0.0) || ! std::isfinite (win.samplesPerBeat))
        return windowSpan (ppq, win, range);
    // With n 96000 inside the window, 24000 skipped and 48000 shown, 24000 samples remain after
    // the view; at 24000 a beat it ends one beat before ppq and spans two.
    const auto after = std::min (n, win.samples) - place.skip - place.count; // shown samples' distance from ppq
    VisibleSpan s;
    s.endBeat = ppq - (double) after / win.samplesPerBeat;
    s.visibleBeats = (double) place.count / win.samplesPerBeat;
    s.visibleSamples = (std::int32_t) std::max<std::int64_t> (1, place.count);
    return s;
}

//==============================================================================
void ScopeFrame::publishAlign()
{
    auto& a = alignSnapshot;
    const auto& traces = lanes.traces;
    a.valid = timebase.hasTraces;
    a.traceCount = (std::int32_t) std::min (traces.size(), (size_t) AlignTraceSnapshot::kMaxTraces);
    a.bpm = timebase.bpm;
    a.sampleRate = timebase.sampleRate;
    a.visibleBeats = timebase.visibleBeats;
    a.visibleSamples = timebase.visibleSamples;
    // The left edge in samples counted from beat 0 at the current tempo: end beat 16, 4 visible
    // beats, 48000 Hz and 120 bpm give 12 * 24000 = 288000.
    a.startSample = (timebase.endBeat - timebase.visibleBeats) * timebase.sampleRate * 60.0 / timebase.bpm;
    for (size_t i = 0; i < (size_t) AlignTraceSnapshot::kMaxTraces; ++i)
    {
        if ((int) i < a.traceCount)
        {
            const auto& t = traces[i];
            a.slots[i] = lanes.slots[i];
            a.colours[i] = lanes.colours[i];
            a.lowEnvelope[i].assign (lanes.lowEnvelope[i].begin(), lanes.lowEnvelope[i].end());
            if (t.data != nullptr && t.count > 0)
                a.peaks[i].assign (t.data, t.data + t.count);
            else
                a.peaks[i].assign ((size_t) kColumns, 0.0f);
            a.gains[i] = t.gain > 0.0f ? t.gain : 1.0f;
            if (i < (size_t) AlignTraceSnapshot::kLowPassTraces)
            {
                a.lowPassPeaks[i].assign (lanes.lowPass[i].begin(), lanes.lowPass[i].end());
                a.lowPassHeld[i] = lanes.lowPassHeld[i];
            }
        }
        else
        {
            // The snapshot object is reused from frame to frame, so entries past traceCount are
            // emptied to keep old traces out.
            a.slots[i] = 0;
            a.colours[i] = 0;
            a.lowEnvelope[i].clear();
            a.peaks[i].clear();
            a.gains[i] = 0.0f;
            if (i < (size_t) AlignTraceSnapshot::kLowPassTraces)
            {
                a.lowPassPeaks[i].clear();
                a.lowPassHeld[i] = HeldColumns::none();
            }
        }
    }
    alignReady = true;
}

void ScopeFrame::buildDrawTraces (const ScopeFrameInputs& in)
{
    drawTraces.assign (lanes.traces.begin(), lanes.traces.end());
    // The summed trace belongs to mode 0 and goes into drawTraces alone; the alignment snapshot is
    // built from lanes.traces and does not hold it.
    if (! in.hasSidebar || in.mode != 0 || ! in.sum || drawTraces.empty())
        return;

    int m = drawTraces.front().count;
    for (const auto& t : drawTraces)
        m = std::min (m, (int) t.count);
    if (m <= 1)
        return;

    // The resize has to come before data() is taken below: the trace keeps a bare pointer, which a
    // later growth would leave dangling.
    if (sumColumns.size() < (size_t) m)
        sumColumns.resize ((size_t) m);
    // The columns already carry each lane's polarity; display gains are not applied.
    const float norm = 1.0f / std::sqrt ((float) drawTraces.size());
    // Dividing by the square root of the trace count tames the sum: four lanes at 0.5 add up to
    // 2.0 and are drawn at 1.0. The shortest trace sets m, so no lane is read past its end.
    for (int i = 0; i < m; ++i)
    {
        float total = 0.0f;
        for (const auto& t : lanes.traces)
            total += t.data != nullptr ? t.data[i] : 0.0f;
        sumColumns[(size_t) i] = norm * total;
    }

    LayerScopeRenderer::Trace sumTrace;
    sumTrace.data = sumColumns.data();
    sumTrace.count = m;
    sumTrace.r = kSumR;
    sumTrace.g = kSumG;
    sumTrace.b = kSumB;
    sumTrace.a = kSumA;
    sumTrace.gain = 1.0f;
    sumTrace.width = kSumWidth;
    drawTraces.push_back (sumTrace);
}

// Takes the sidebar and strip off the window. The area is in pixels, while the plot layout gets
// points: at scale 2, a strip of 100 points in a height of 1200 pixels leaves 1000 pixels, or 500
// points. A window smaller than sidebar or strip gives a negative size, which clears drawable.
ScopeArea ScopeFrame::placeScope (int widthPx, int heightPx, float scale) noexcept
{
    const float s = scale > 0.0f ? scale : 1.0f;
    const float strip = (inputs.stripHeightPts >= 0.0f && std::isfinite (inputs.stripHeightPts))
                            ? inputs.stripHeightPts
                            : kDefaultStripHeightPts;
    ScopeArea area;
    area.x = (float) kSidebarWidthPts * s;
    area.y = strip * s;
    area.width = (float) widthPx - area.x;
    area.height = (float) heightPx - area.y;
    area.drawable = area.height > 1.0f && area.width > 1.0f;
    fillScopePlotLayout (timebase, area.width / s, area.height / s);
    return area;
}
} // namespace lumenoid
