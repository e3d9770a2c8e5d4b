#pragma once

#include "layers/aggregator/logic/HeldColumns.h"
#include "layers/aggregator/logic/LayerScopeRenderer.h"

#include <array>
#include <cstdint>
#include <vector>

namespace lumenoid
{
/** The lane traces of one scope frame, live or frozen: per lane its 2,048 signed peak columns
    (polarity applied), its 2,048 low-end envelope columns, hub slot and colour, the traces that
    point into those columns, and the beat grid. [frame thread] The column vectors are sized once
    and then reused, so the traces' data pointers stay valid until the lane is rebuilt. */
struct ScopeLanes
{
    static constexpr int kMaxLanes = 16;
    static constexpr int kColumns = 2048;

    std::array<std::vector<float>, kMaxLanes> peaks;
    std::array<std::vector<float>, kMaxLanes> lowEnvelope;
    /** Lanes that also carry signed low-pass columns (the PHASE meter's pair). */
    static constexpr int kLowPassLanes = 2;
    /** Per column the signed low-pass value of largest magnitude (polarity applied), first lanes only. */
    std::array<std::vector<float>, kLowPassLanes> lowPass;
    /** The columns of those lanes that got all their samples this frame (or, frozen, when the lane
        was last reduced): what the PHASE meter may compare. */
    std::array<HeldColumns, kLowPassLanes> lowPassHeld;
    std::array<std::int32_t, kMaxLanes> slots {};    ///< hub slot of each lane trace
    std::array<std::uint32_t, kMaxLanes> colours {}; ///< ARGB colour of each lane trace
    std::vector<LayerScopeRenderer::Trace> traces;
    std::vector<LayerScopeRenderer::GridLine> gridLines;

    /** Empties the traces and the grid (the column storage stays). */
    void clear() noexcept
    {
        traces.clear();
        gridLines.clear();
    }

    /** Sets lane e's peak, envelope (and low-pass) columns to 2,048 zeros, none of them held.
        Allocates only the first time. */
    void zeroLane (int e)
    {
        peaks[(size_t) e].assign ((size_t) kColumns, 0.0f);
        lowEnvelope[(size_t) e].assign ((size_t) kColumns, 0.0f);
        if (e < kLowPassLanes)
        {
            lowPass[(size_t) e].assign ((size_t) kColumns, 0.0f);
            lowPassHeld[(size_t) e] = HeldColumns::none();
        }
    }

    /** Notes that lane e holds the columns `run` counts from `firstColumn` (what a reduction over
        the columns from firstColumn on returned). Lanes without low-pass columns keep no record. */
    void holdColumns (int e, int firstColumn, ColumnRun run) noexcept
    {
        if (e >= 0 && e < kLowPassLanes && ! run.isEmpty())
            lowPassHeld[(size_t) e].add ({ firstColumn + run.begin, firstColumn + run.end });
    }

    /** Lane e's low-pass columns from `firstColumn` on, null for a lane that carries none. */
    float* lowPassAt (int e, int firstColumn) noexcept
    {
        return e >= 0 && e < kLowPassLanes && ! lowPass[(size_t) e].empty() ? lowPass[(size_t) e].data() + firstColumn : nullptr;
    }

    /** Records lane e (the next trace) and appends its trace: colour from the ARGB value (alpha
        ignored) at full opacity, the given vertical gain, width 1. */
    void addLaneTrace (int e, std::int32_t slot, std::uint32_t argb, float gain)
    {
        slots[(size_t) e] = slot;
        colours[(size_t) e] = argb;
        LayerScopeRenderer::Trace t;
        t.data = peaks[(size_t) e].data();
        t.count = kColumns;
        t.r = (float) ((argb >> 16) & 0xffu) / 255.0f;
        t.g = (float) ((argb >> 8) & 0xffu) / 255.0f;
        t.b = (float) (argb & 0xffu) / 255.0f;
        t.a = 1.0f;
        t.gain = gain;
        t.width = 1.0f;
        traces.push_back (t);
    }

    /** Appends a line for every whole quarter-note beat k from ceil(endBeat - visibleBeats) to
        endBeat (with a 1e-9 tolerance) at x = (k - (endBeat - visibleBeats)) / visibleBeats, limited
        to 0..1; alpha 0.55 for bar lines (k - anchorBeat a multiple of beatsPerBar within 0.001),
        0.26 for the other beats. Nothing when beatsPerBar or visibleBeats is not above 0, or any
        argument is not finite; at most 4,096 lines. */
    void buildBeatGrid (double endBeat, double anchorBeat, double beatsPerBar, double visibleBeats);
};
} // namespace lumenoid
