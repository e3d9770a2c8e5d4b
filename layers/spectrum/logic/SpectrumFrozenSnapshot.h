#pragma once

#include "layers/spectrum/logic/LayerSpectrumRenderer.h"

#include <cstdint>

namespace lumenoid
{
/** One freeze slot: the visible traces of the moment FREEZE was pressed, with their names and
    hub slots. The slot itself never changes until the next capture; hiding a track only filters
    what is shown of it. A plain value. */
struct SpectrumFrozenSnapshot
{
    static constexpr int kMaxEntries = 16;
    static constexpr int kNameBytes = 64;

    struct Entry
    {
        float levels[3][SpectrumColumns::kColumns] {}; ///< the trace's three rows, unchanged
        float peakHz[SpectrumColumns::kColumns] {};    ///< the peak frequencies of the moment; 0 unknown
        float red = 0, green = 0, blue = 0;            ///< the trace colour, 0..1
        char name[kNameBytes] {};                      ///< at most 63 bytes, NUL-terminated
        std::int32_t hubSlot = -1;                     ///< the hub slot it came from; -1 unknown
        bool used = false;                             ///< the entry is filled
    };

    Entry entries[kMaxEntries] {};
    std::int32_t count = 0; ///< entries 0..count-1 are filled, in drawing order
    bool valid = false;     ///< count > 0 after the last capture
};
} // namespace lumenoid
