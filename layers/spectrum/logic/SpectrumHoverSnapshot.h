#pragma once

#include "layers/spectrum/logic/SpectrumColumns.h"

#include <cstdint>

namespace lumenoid
{
/** What the hover readout reads of the Spectrum: every visible trace's live row, colour and
    name, in drawing order. The frame fills it; the controller copies it whole under its hover
    mutex, and the readout copies it out again. A plain value. */
struct SpectrumHoverSnapshot
{
    static constexpr int kMaxTraces = 16;
    static constexpr int kNameBytes = 64;

    struct Trace
    {
        float levels[SpectrumColumns::kColumns] {}; ///< the live row (levels[0]), 0..1
        float peakHz[SpectrumColumns::kColumns] {}; ///< per column, the refined peak frequency; 0 unknown
        float red = 0, green = 0, blue = 0;         ///< the trace colour, 0..1
        char name[kNameBytes] {};                   ///< at most 63 bytes, NUL-terminated; empty for none
        bool visible = false;                       ///< true for every published trace
    };

    Trace traces[kMaxTraces] {};
    std::int32_t count = 0; ///< traces 0..count-1 are current; the rest are stale
};
} // namespace lumenoid
