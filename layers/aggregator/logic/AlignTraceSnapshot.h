#pragma once

#include "layers/aggregator/logic/HeldColumns.h"

#include <array>
#include <cstdint>
#include <vector>

namespace lumenoid
{
/** What one scope frame hands to the message thread for the ALIGN and PHASE tools: per lane trace
    its hub slot, colour, 2,048 signed peak columns (polarity applied), 2,048 low-end envelope
    columns and vertical gain; for the first two traces also the signed low-pass columns that the
    PHASE meter correlates. Published whole under the controller's snapshot mutex by the frame
    thread; readers copy it whole under the same mutex. Entries at and beyond traceCount hold slot 0,
    colour 0, empty vectors and gain 0. */
struct AlignTraceSnapshot
{
    static constexpr int kMaxTraces = 16;
    /** Traces that carry signed low-pass columns: the compare pair of the PHASE meter. */
    static constexpr int kLowPassTraces = 2;

    bool valid = false;          ///< the publishing frame built at least one trace
    std::int32_t traceCount = 0; ///< lane traces, 0..16
    double bpm = 120;
    double sampleRate = 48000;
    double visibleBeats = 4;         ///< quarter-note beats across the plot
    std::int32_t visibleSamples = 0; ///< samples across the plot
    /** The song position of the plot's left edge in samples (beats times samples per beat): the
        time axis ALIGN markers are anchored to, fixed while the scope stays frozen. */
    double startSample = 0;
    std::array<std::int32_t, kMaxTraces> slots {};
    std::array<std::uint32_t, kMaxTraces> colours {}; ///< ARGB
    std::array<std::vector<float>, kMaxTraces> lowEnvelope;
    std::array<std::vector<float>, kMaxTraces> peaks;
    std::array<float, kMaxTraces> gains {};
    /** Per column, the signed output of the low-end envelope's 150 Hz low-pass (before it is
        rectified) of largest magnitude, in the peak columns' layout and tie rule, with the lane's
        polarity in the signal. Empty when the frame did not fill it. */
    std::array<std::vector<float>, kLowPassTraces> lowPassPeaks;
    /** The low-pass columns each of those traces holds: a track the host had not yet rendered as
        far as the other leaves its newest columns out. A default record holds them all. */
    std::array<HeldColumns, kLowPassTraces> lowPassHeld;
};
} // namespace lumenoid
