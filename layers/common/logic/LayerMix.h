#pragma once

#include "plugin/hub/HubReader.h"

#include <array>

namespace lumenoid
{
/** The buffers one layer window mixes the hub into on every tick: the mixed block and the
    scratch copies of the tracks. They grow to the largest block seen and never shrink. */
struct LayerMixBuffers
{
    AudioDataSnapshot mixed;
    std::array<AudioDataSnapshot, HubReader::kMaxShown> slotCopies;

    /** The Cube's mix: samples, count, rate, levels and the transient flag. Returns the tracks mixed. */
    int mixForCube (const HubReader& reader) { return reader.mixShownSlots (mixed, slotCopies, { true, true }); }

    /** The Vectorscope's mix: samples, count, rate and levels (the transient stays -1). */
    int mixForVectorscope (const HubReader& reader) { return reader.mixShownSlots (mixed, slotCopies, { false, true }); }
};
} // namespace lumenoid
