#pragma once

#include "layers/spectrum/logic/LayerSpectrumRenderer.h"
#include "layers/spectrum/logic/SpectrumAnalyser.h"
#include "layers/spectrum/logic/SpectrumFreezeMetrics.h"
#include "layers/spectrum/logic/SpectrumFrozenSnapshot.h"
#include "layers/spectrum/logic/SpectrumHoverSnapshot.h"
#include "layers/spectrum/logic/SpectrumSettings.h"
#include "plugin/hub/LumenoidInstanceHub.h"

#include <array>
#include <cstdint>
#include <mutex>
#include <vector>

namespace lumenoid
{
//==============================================================================
/** The CPU work of one Spectrum frame, without drawing: takes the view state, analyses the shown
    tracks (or keeps the frozen spectra), marks clashes, and fills the hover snapshot and the
    sub-zone value. The window's frame thread runs it once per refresh, also while the window is
    hidden (so peak hold stays current), then draws getRenderList() and getClashes().

    The controller calls, on its frame thread:
      1. compute (hub, view), with view the state taken from the panel's callbacks
         (SpectrumViewState::takeForFrame, under the controller's view-state mutex);
      2. copies getHoverSnapshot() into the published one under its hover mutex;
      3. stores getSubZoneDb() and isSubZoneValid() into the panel's atomics;
      4. draws getRenderList() and getClashes() with getSettings() and isFrozen().

    Live analysis: up to 16 active, shown slots in slot order whose snapshot can be read and whose
    freeze ring holds at least 64 samples; of each, the newest 4096 ring samples mixed to mono
    (negated when the slot's polarity is inverted) go through SpectrumAnalyser. The hub is read
    through HubReader: of the snapshot only the sample rate, under the sequence counter. The three level
    rows belong to the hub slot, not to a position on screen: a track that moves up when another
    is hidden keeps its own peak hold, and a slot that joins the list starts from zero. A slot whose
    read loses to the writer (a publication that outlasts the reader's wait) is left out of that frame but stays in the list:
    it goes on from its own rows on the next frame that reads it.

    Freeze analysis: each capture analyses the captured slot (getCapturedMetrics), and each rebuild
    of the frozen list analyses the entries it shows; that result is the displayed metrics, kept
    under a mutex of their own for readers on other threads, with a dominant-note marker per
    peak. Both are cleared when the frozen list is empty and on every live frame. Nothing draws
    them yet.

    Costs, once: the constructor plans the FFT (set-up thread, blocks on the planning lock) and
    allocates the per-slot rows (about 400 KB). compute() then allocates nothing; it takes the hub
    mutex briefly per analysed track to read its colour and its name. [frame thread] only. */
class SpectrumFrame
{
public:
    using TraceSpectrum = LayerSpectrumRenderer::TraceSpectrum;
    using ClashMarker = LayerSpectrumRenderer::ClashMarker;
    using DominantNoteMarker = LayerSpectrumRenderer::DominantNoteMarker;

    static constexpr int kMaxTraces = 16;
    static constexpr int kMinSamples = 64;
    static constexpr int kNameBytes = InstanceSlot::kNameBytes;
    static constexpr double kSubZoneLowHz = 20.0;
    static constexpr double kSubZoneHighHz = 60.0;

    /** Plans the FFT and sizes every buffer. [set-up thread] */
    SpectrumFrame();

    /** Runs one frame: view state, live analysis or freeze, clashes, hover and sub zone. [frame thread] */
    void compute (const LumenoidInstanceHub& hub, const SpectrumViewState& view) noexcept;

    //==============================================================================
    /** The traces to draw this frame, live or frozen, in drawing order. */
    const std::vector<TraceSpectrum>& getRenderList() const noexcept { return renderList; }

    /** The hub slot of render-list trace i (-1 unknown). */
    int getTraceSlot (int i) const noexcept;

    /** The name of render-list trace i ("" when out of range). */
    const char* getTraceName (int i) const noexcept;

    /** Up to three clash markers, loudest first. */
    const std::vector<ClashMarker>& getClashes() const noexcept { return clashes; }

    /** The settings and FREEZE state this frame ran with. */
    const SpectrumV11Settings& getSettings() const noexcept { return settings; }
    bool isFrozen() const noexcept { return frozen; }

    /** The hover readout's copy of this frame's visible traces. */
    const SpectrumHoverSnapshot& getHoverSnapshot() const noexcept { return hover; }

    /** The loudest level in dB over 20..60 Hz in the row the energy mode shows, over the visible
        traces; -114 when none. Valid when the render list is not empty. */
    float getSubZoneDb() const noexcept { return subZoneDb; }
    bool isSubZoneValid() const noexcept { return subZoneValid; }

    /** Freeze slot A, as last captured. */
    const SpectrumFrozenSnapshot& getFrozenSnapshot() const noexcept { return frozenA; }

    /** The analysis of freeze slot A as last captured (default, not valid, before the first). */
    const SpectrumFreezeMetrics& getCapturedMetrics() const noexcept { return capturedMetricsA; }

    /** A copy of the analysis of what the frozen list shows; not valid while live or when the
        frozen list is empty. Takes the metrics mutex briefly. [any thread] */
    SpectrumFreezeMetrics getDisplayedMetrics() const;

    /** One marker per peak of the displayed metrics, strongest first; empty while live. */
    const std::vector<DominantNoteMarker>& getDominantNotes() const noexcept { return dominantNotes; }

    /** Whether freeze slot A, and slot B, held a spectrum after the last capture; the controller
        hands them to the panel. Only slot A is ever captured, so hasFrozenB() stays false. */
    bool hasFrozenA() const noexcept { return frozenAFilled; }
    bool hasFrozenB() const noexcept { return frozenBFilled; }

    /** The three rows a hub slot's track carries from frame to frame (zero for a bad index). */
    const SpectrumAnalyser::Rows& getSlotRows (int slot) const noexcept;

    /** False when the FFT could not be set up: tracks are counted but nothing is drawn. */
    bool isAnalysisReady() const noexcept { return analyser.isReady(); }

    //==============================================================================
    /** The frame's steps, for the frame itself and for tests. [frame thread] */

    /** Rebuilds the render list from the hub's shown tracks and advances their rows. */
    void rebuildLiveTraces (const LumenoidInstanceHub& hub) noexcept;

    /** Analyses once more and copies every visible trace into freeze slot A, then shows it. */
    void captureFreezeSnapshot (const LumenoidInstanceHub& hub) noexcept;

    /** Shows slot A's entries whose track is still shown (or whose slot is unknown), in order. */
    void rebuildFrozenRenderList (const LumenoidInstanceHub& hub) noexcept;

    /** The columns of the sub-zone meter: centres within 20..60 Hz (0 to 40). */
    static int firstSubZoneColumn() noexcept;
    static int lastSubZoneColumn() noexcept;

private:
    struct SlotRows
    {
        SpectrumAnalyser::Rows rows {};
        std::uint64_t lastPass = 0;    // the live pass that last listed the slot
        std::uint64_t lastWritten = 0; // the ring's written count then
        double rate = 0.0;             // the slot's sample rate at its last good read
    };

    struct TraceName
    {
        char text[kNameBytes] {};
    };

    int mixNewestSamples (const InstanceSlot& slot, float sign, bool mix, std::uint64_t& written) noexcept;
    std::uint32_t frozenShownMask (const LumenoidInstanceHub& hub) const noexcept;
    void publishHover() noexcept;
    void showMetrics (const SpectrumFreezeMetrics* metrics) noexcept;
    void measureSubZone() noexcept;

    SpectrumAnalyser analyser;
    LayerSpectrumRenderer renderer;
    std::vector<SlotRows> slotRows;
    SpectrumAnalyser::Levels columnLevels {};

    std::vector<TraceSpectrum> renderList;
    std::array<TraceName, kMaxTraces> traceNames {};
    std::array<std::int32_t, kMaxTraces> traceSlots {};
    std::vector<ClashMarker> clashes;
    SpectrumHoverSnapshot hover;
    SpectrumFrozenSnapshot frozenA;
    SpectrumFrozenSnapshot shownOfFrozen; // the entries of frozenA the frozen list shows
    SpectrumFreezeMetrics capturedMetricsA;
    std::vector<DominantNoteMarker> dominantNotes;

    mutable std::mutex metricsMutex; // guards displayedMetrics only
    SpectrumFreezeMetrics displayedMetrics;
    bool metricsShown = false; // displayedMetrics is valid (frame thread's own copy of that fact)

    SpectrumV11Settings settings;
    std::uint64_t livePass = 1;
    std::uint32_t shownMaskOfList = 0; // the captured entries shown by the current frozen list
    float subZoneDb = SpectrumColumns::kFloorDb;
    bool subZoneValid = false;
    bool frozen = false;
    bool freezeCaptured = false;
    bool frozenAFilled = false;
    bool frozenBFilled = false;
};
} // namespace lumenoid
