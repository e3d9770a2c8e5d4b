/*
 * Turns the hub's shown tracks into one frame's list of coloured spectra, and from that list
 * derives clash markers, the hover copy and the sub-zone level. A live frame mixes, transforms and
 * smooths each track through one shared analyser, with level rows kept per hub slot between
 * frames. The first frozen frame runs one last live pass, copies the result into a snapshot, and
 * later frames filter that snapshot by which tracks are still shown. Trace names and slots sit in
 * arrays parallel to the render list, so whatever refills the list must refill them in the same
 * order. One thread runs all of this; only the displayed metrics are shared, under their own
 * mutex.
 */
#include "layers/spectrum/logic/SpectrumFrame.h"

#include "plugin/hub/HubReader.h"

#include <algorithm>
#include <cstring>

namespace lumenoid
{
namespace
{
// Used when a snapshot was read whole but holds a rate of zero or less.
constexpr double kFrameDefaultRate = 48000.0;

/** The snapshot's sample rate, read under the slot's sequence counter without copying its
    samples (the spectrum takes its samples from the freeze ring). False after four torn reads;
    the slot is then left out of this frame, as a failed snapshot read would leave it out. */
bool readSampleRate (const LumenoidInstanceHub& hub, int slot, double& rate) noexcept
{
    return HubReader::readConsistent (hub, slot, [&rate] (const AudioDataSnapshot& shared) noexcept {
        // A relaxed load is enough because the sequence counter around it detects an overlapping
        // write. The rate counts only when the call returns true.
        rate = rt::relaxedLoad (shared.sampleRate);
    });
}

void copyName (char (&dst)[SpectrumFrame::kNameBytes], const char* src) noexcept
{
    // Clearing the whole destination first and copying at most size - 1 bytes leaves a terminating
    // zero even when the name is cut. The source must not be null.
    std::memset (dst, 0, sizeof (dst));
    std::memcpy (dst, src, strnlen (src, sizeof (dst) - 1));
}
} // namespace

SpectrumFrame::SpectrumFrame() : slotRows ((size_t) LumenoidInstanceHub::kNumSlots)
{
    // Reserved to the largest sizes so that filling these lists on the frame thread needs no
    // allocation.
    renderList.reserve ((size_t) kMaxTraces);
    dominantNotes.reserve ((size_t) SpectrumFreezeMetrics::kMaxPeaks);
    clashes.reserve ((size_t) LayerSpectrumRenderer::kMaxClashMarkers);
    traceSlots.fill (-1);
    // Initialise the function-local statics here, not on the first frame.
    firstSubZoneColumn();
    lastSubZoneColumn();
    LayerSpectrumRenderer::firstClashColumn();
    LayerSpectrumRenderer::lastClashColumn();
}

int SpectrumFrame::firstSubZoneColumn() noexcept
{
    static const int first = SpectrumColumns::firstColumnFrom (kSubZoneLowHz);
    return first;
}

int SpectrumFrame::lastSubZoneColumn() noexcept
{
    static const int last = SpectrumColumns::lastColumnUpTo (kSubZoneHighHz);
    return last;
}

int SpectrumFrame::getTraceSlot (int i) const noexcept
{
    // The bound is the list's size, not the array's: places past the list's end still hold slots
    // of earlier frames.
    return i >= 0 && i < (int) renderList.size() ? traceSlots[(size_t) i] : -1;
}

const char* SpectrumFrame::getTraceName (int i) const noexcept
{
    return i >= 0 && i < (int) renderList.size() ? traceNames[(size_t) i].text : "";
}

const SpectrumAnalyser::Rows& SpectrumFrame::getSlotRows (int slot) const noexcept
{
    static const SpectrumAnalyser::Rows none {};
    return LumenoidInstanceHub::isValidIndex (slot) ? slotRows[(size_t) slot].rows : none;
}

//==============================================================================
void SpectrumFrame::compute (const LumenoidInstanceHub& hub, const SpectrumViewState& view) noexcept
{
    settings = view.settings;
    frozen = view.frozen;

    // Only row 2, the peak hold, is cleared, and before the analysis, so a live frame starts its
    // new peaks from its own levels. A frozen picture keeps its peaks, since it is drawn from the
    // snapshot's copy.
    if (view.clearPeakHold)
        for (auto& s : slotRows)
            std::fill (std::begin (s.rows[2]), std::end (s.rows[2]), 0.0f);

    if (view.rebuildFrozen && frozen)
        rebuildFrozenRenderList (hub);

    if (frozen)
    {
        // The flag is reset on live frames, so each freeze captures once, on its first frame, and
        // leaving and re-entering freeze takes a new capture.
        if (! freezeCaptured)
        {
            captureFreezeSnapshot (hub);
            freezeCaptured = true;
        }
        else if (frozenShownMask (hub) != shownMaskOfList)
        {
            // Any window may hide or show a track (the Aggregator's sidebar too), not only the
            // panel's rows: the frozen list follows the captured tracks' flags themselves.
            rebuildFrozenRenderList (hub);
        }
    }
    else
    {
        freezeCaptured = false;
        showMetrics (nullptr);
        rebuildLiveTraces (hub);
    }

    // These three steps read the render list, so they come after both branches, and a frozen list
    // gets its clashes, hover values and sub-zone level in the same way.
    renderer.detectClashes (renderList, clashes);
    publishHover();
    measureSubZone();
}

//==============================================================================
int SpectrumFrame::mixNewestSamples (const InstanceSlot& slot, float sign, bool mix, std::uint64_t& written) noexcept
{
    const auto ring = HubReader::ringSize (slot);
    written = HubReader::ringWritten (slot);
    if (ring == 0)
        return 0;
    // The count is limited by the ring's size, by what was written so far and by the transform's
    // input. With 1000 samples written to a larger ring, n is 1000 and the remaining 3096 of 4096
    // inputs become silence.
    const auto n = (int) std::min<std::uint64_t> ({ ring, written, (std::uint64_t) SpectrumAnalyser::kFftSize });
    if (n < kMinSamples || ! mix)
        return n;

    // The newest n samples, oldest first, straight from the rings into the windowed mono mix;
    // the rest of the input stays silent (zero-padded at the end).
    const auto spans = HubReader::ringSpans (slot, written - (std::uint64_t) n, n);
    // The range can wrap at the ring's end, so it comes as two spans, the second placed directly
    // behind the first. If 300 of 1000 samples lie before the wrap, they fill inputs 0 to 299 and
    // the other 700 start at 300.
    analyser.loadWindowedMix (spans[0].left, spans[0].right, 0, spans[0].count, sign);
    analyser.loadWindowedMix (spans[1].left, spans[1].right, spans[0].count, spans[1].count, sign);
    analyser.clearInputFrom (n);
    return n;
}

void SpectrumFrame::rebuildLiveTraces (const LumenoidInstanceHub& hub) noexcept
{
    renderList.clear();
    // Counts live passes, not frames, so time spent frozen is no gap and the rows continue
    // afterwards. It starts at 1 while a slot's lastPass starts at 0, so in the first pass, number
    // 2, no slot passes for one listed just before.
    ++livePass;
    const bool ready = analyser.isReady();

    const HubReader reader (hub);
    int positions = 0;
    for (int k = 0; k < LumenoidInstanceHub::kNumSlots && positions < kMaxTraces; ++k)
    {
        if (! reader.isShownActive (k))
            continue;

        auto& state = slotRows[(size_t) k];
        double rate = 0.0;
        // The remembered rate is used only for a slot listed in the pass just before; an older one
        // might belong to a previous owner of the slot.
        if (readSampleRate (hub, k, rate))
            state.rate = rate;
        else if (state.lastPass + 1 == livePass && state.rate > 0.0)
            rate = state.rate; // lost to the writer, inside a publication: the rate it had a frame ago
        else
            continue; // never read whole yet: left out until a read succeeds
        const auto& slot = reader.ringsOf (k);
        std::uint64_t written = 0;
        if (mixNewestSamples (slot, reader.polaritySign (k), ready, written) < kMinSamples)
            continue;

        // A slot that was not in the previous live list, or whose ring restarted (another instance
        // claimed it), starts from silence instead of where it last stood.
        if (state.lastPass + 1 != livePass || written < state.lastWritten)
            std::memset (state.rows, 0, sizeof (state.rows));
        // Stored only after the checks above, so a skipped slot keeps its old pass number. Listed
        // in pass 7 and missing in 8, it is seen in 9 as new, since 7 + 1 is not 9, and its rows
        // are zeroed.
        state.lastPass = livePass;
        state.lastWritten = written;

        const auto argb = reader.colourOf (k);
        // Counted even when the transform is unavailable, so the limit of 16 holds either way. The
        // list never outgrows this count, which keeps the index into the name and slot arrays in
        // range.
        ++positions;
        if (! ready)
            continue;

        analyser.analyseWindowed (rate > 0.0 ? rate : kFrameDefaultRate, columnLevels);
        SpectrumAnalyser::advanceRows (columnLevels, state.rows);

        // Taken before the append, so it is the new trace's own index and ties its name and slot
        // to it.
        const auto i = renderList.size();
        renderList.emplace_back();
        auto& t = renderList.back();
        std::memcpy (t.levels, state.rows, sizeof (t.levels));
        // This call names no slot: it answers for the spectrum analysed last, so it must run
        // before the next slot is mixed.
        analyser.columnPeakFrequencies (t.peakHz);
        // The colour is packed as 0xAARRGGBB: 0xFF3366CC gives 0.2, 0.4 and 0.8. Its alpha byte is
        // ignored and traces are opaque.
        t.red = (float) ((argb >> 16) & 0xffu) / 255.0f;
        t.green = (float) ((argb >> 8) & 0xffu) / 255.0f;
        t.blue = (float) (argb & 0xffu) / 255.0f;
        t.alpha = 1.0f;
        t.visible = true;
        hub.readName (k, traceNames[i].text);
        traceSlots[i] = k;
    }
}

//==============================================================================
void SpectrumFrame::captureFreezeSnapshot (const LumenoidInstanceHub& hub) noexcept
{
    // The frozen branch has run no live pass in this frame, so this one supplies current spectra
    // to capture.
    rebuildLiveTraces (hub);

    auto& slot = frozenA;
    slot.count = 0;
    slot.valid = false;
    for (size_t i = 0; i < renderList.size() && slot.count < SpectrumFrozenSnapshot::kMaxEntries; ++i)
    {
        const auto& t = renderList[i];
        if (! t.visible)
            continue;
        auto& e = slot.entries[(size_t) slot.count++];
        std::memcpy (e.levels, t.levels, sizeof (e.levels));
        std::memcpy (e.peakHz, t.peakHz, sizeof (e.peakHz));
        e.red = t.red;
        e.green = t.green;
        e.blue = t.blue;
        copyName (e.name, traceNames[i].text);
        e.hubSlot = traceSlots[i];
        e.used = true;
    }
    // The snapshot is reused, so entries left by an earlier, longer capture must be marked unused.
    for (auto e = (size_t) slot.count; e < (size_t) SpectrumFrozenSnapshot::kMaxEntries; ++e)
        slot.entries[e].used = false;
    slot.valid = slot.count > 0;
    // Covers every captured entry, whatever is hidden later; the displayed metrics are worked out
    // separately from the shown entries.
    capturedMetricsA = SpectrumFreezeMetrics::computeFromSnapshot (slot);
    frozenAFilled = frozenA.valid;
    frozenBFilled = false; // no capture fills slot B

    rebuildFrozenRenderList (hub);
}

// Bit e stands for captured entry e, so there can be at most 32 entries. With three entries and
// the middle one hidden, the mask is binary 101, or 5. An entry without a known slot always counts
// as shown.
std::uint32_t SpectrumFrame::frozenShownMask (const LumenoidInstanceHub& hub) const noexcept
{
    std::uint32_t mask = 0;
    if (! frozenA.valid)
        return mask;
    for (int e = 0; e < frozenA.count && e < SpectrumFrozenSnapshot::kMaxEntries; ++e)
    {
        const auto& entry = frozenA.entries[(size_t) e];
        if (! entry.used)
            continue;
        const bool unknown = entry.hubSlot < 0;
        const bool shown = HubReader (hub).isShownInLayers (entry.hubSlot);
        if (unknown || shown)
            mask |= 1u << e;
    }
    return mask;
}

void SpectrumFrame::rebuildFrozenRenderList (const LumenoidInstanceHub& hub) noexcept
{
    // Remembered so that later frozen frames rebuild, and analyse again, only when a track's shown
    // state changes.
    shownMaskOfList = frozenShownMask (hub);

    // The shown entries as a slot of their own: what is drawn and what is analysed.
    auto& shown = shownOfFrozen;
    shown.count = 0;
    // Packs the shown entries together in their captured order: mask 5 puts entries 0 and 2 at
    // places 0 and 1. An invalid capture has mask 0 and leaves the list empty.
    for (int e = 0; e < SpectrumFrozenSnapshot::kMaxEntries; ++e)
        if ((shownMaskOfList & (1u << e)) != 0)
            shown.entries[(size_t) shown.count++] = frozenA.entries[(size_t) e];
    for (auto e = (size_t) shown.count; e < (size_t) SpectrumFrozenSnapshot::kMaxEntries; ++e)
        shown.entries[e].used = false;
    shown.valid = shown.count > 0;

    // Must come before showMetrics(), which reads the marker levels from the render list.
    SpectrumFreezeMetrics::snapshotToRenderTraces (shown, 1.0f, renderList);
    for (int i = 0; i < shown.count; ++i)
    {
        copyName (traceNames[(size_t) i].text, shown.entries[(size_t) i].name);
        traceSlots[(size_t) i] = shown.entries[(size_t) i].hubSlot;
    }

    if (! shown.valid)
    {
        showMetrics (nullptr);
        return;
    }
    const auto metrics = SpectrumFreezeMetrics::computeFromSnapshot (shown);
    showMetrics (&metrics);
}

void SpectrumFrame::showMetrics (const SpectrumFreezeMetrics* metrics) noexcept
{
    dominantNotes.clear();
    if (metrics == nullptr)
    {
        // The flag spares live frames the lock once the metrics are already cleared.
        if (metricsShown)
        {
            const std::lock_guard<std::mutex> lock (metricsMutex);
            displayedMetrics = SpectrumFreezeMetrics();
            metricsShown = false;
        }
        return;
    }

    for (int p = 0; p < metrics->peakCount; ++p)
    {
        const auto& peak = metrics->peaks[p];
        DominantNoteMarker marker;
        marker.frequencyHz = peak.hz;
        // A marker stands at the highest row 0 level of the visible traces in the peak's column; a
        // column out of range leaves the marker's default level.
        if (peak.column >= 0 && peak.column < SpectrumColumns::kColumns)
            for (const auto& t : renderList)
                if (t.visible)
                    marker.level = std::max (marker.level, t.levels[0][peak.column]);
        std::memcpy (marker.note, peak.note, sizeof (marker.note));
        marker.note[sizeof (marker.note) - 1] = 0;
        dominantNotes.push_back (marker);
    }

    // Locked only for the copy, after the markers are built, so readers on other threads wait
    // briefly.
    const std::lock_guard<std::mutex> lock (metricsMutex);
    displayedMetrics = *metrics;
    metricsShown = true;
}

SpectrumFreezeMetrics SpectrumFrame::getDisplayedMetrics() const
{
    const std::lock_guard<std::mutex> lock (metricsMutex);
    // The returned copy is made before the lock is released.
    return displayedMetrics;
}

//==============================================================================
void SpectrumFrame::publishHover() noexcept
{
    // Only the count is reset; entries beyond it keep old data, so readers must stop at the count.
    hover.count = 0;
    for (size_t i = 0; i < renderList.size() && hover.count < SpectrumHoverSnapshot::kMaxTraces; ++i)
    {
        const auto& t = renderList[i];
        if (! t.visible)
            continue;
        auto& h = hover.traces[(size_t) hover.count++];
        std::memcpy (h.levels, t.levels[0], sizeof (h.levels));
        std::memcpy (h.peakHz, t.peakHz, sizeof (h.peakHz));
        h.red = t.red;
        h.green = t.green;
        h.blue = t.blue;
        copyName (h.name, traceNames[i].text);
        h.visible = true;
    }
}

void SpectrumFrame::measureSubZone() noexcept
{
    const int row = levelRowFor (settings.energyMode);
    // Starting at the floor gives a defined value when there are no visible traces.
    float loudest = SpectrumColumns::kFloorDb;
    for (const auto& t : renderList)
    {
        if (! t.visible)
            continue;
        for (int i = firstSubZoneColumn(); i <= lastSubZoneColumn(); ++i)
            loudest = std::max (loudest, SpectrumColumns::dbOfLevel (t.levels[row][i]));
    }
    subZoneDb = loudest;
    // Depends on the list alone: a silent track still gives a valid reading, at the floor.
    subZoneValid = ! renderList.empty();
}
} // namespace lumenoid
