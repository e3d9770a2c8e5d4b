#pragma once

#include "plugin/hub/LumenoidInstanceHub.h"

#include <cstdint>

namespace lumenoid
{
/** The two hub slots, A and B, that the ALIGN and PHASE measurements compare, and the rules by
    which row picks and the passing of time edit them. -1 means "none"; a slot outside 0..127
    counts as none wherever a rule tests a slot. Pure value type; the rules run on the message
    thread, and afterTick reads the hub's active flags without its lock. */
struct ComparePair
{
    std::int32_t a = -1;
    std::int32_t b = -1;

    bool operator== (const ComparePair& o) const noexcept { return a == o.a && b == o.b; }
    bool operator!= (const ComparePair& o) const noexcept { return ! (*this == o); }

    /** 0 when slot is not negative and equals A; else 1 when it is not negative and equals B; else -1. */
    int pickIndexOf (int slot) const noexcept;

    /** The pair after the user picks the row of `slot`: a negative slot changes nothing; picking A
        drops it (B moves up to A); picking B drops it; with no A the pick becomes A; otherwise the
        pick becomes B and the previous B moves up to A (the previous A is dropped). */
    ComparePair afterRowPicked (int slot) const noexcept;

    /** The pair kept valid against the hub: a slot that is not active is dropped (B moves up to an
        empty A); with exactly two active slots an incomplete pair becomes (first, second) of them in
        slot order; with one, or three or more, an incomplete pair stays incomplete. */
    ComparePair afterTick (const LumenoidInstanceHub& hub) const noexcept;

    /** The slot that receives the next ALIGN mark, repaired against this pair: it stays when it is
        0 or more and equals A or B; otherwise it becomes A when A is 0 or more, else B (maybe -1). */
    std::int32_t repairedMarkSlot (std::int32_t markSlot) const noexcept;
};
} // namespace lumenoid
