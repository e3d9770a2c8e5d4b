/*
 * Applies row picks and hub activity to a pair of compared slots; each rule returns its result and
 * leaves the object unchanged, so a caller must store it.
 */
#include "layers/aggregator/logic/ComparePair.h"

#include "plugin/hub/HubReader.h"

namespace lumenoid
{
int ComparePair::pickIndexOf (int slot) const noexcept
{
    // An empty side is also -1, so a negative slot would otherwise match it.
    if (slot < 0)
        return -1;
    if (slot == a)
        return 0;
    if (slot == b)
        return 1;
    return -1;
}

ComparePair ComparePair::afterRowPicked (int slot) const noexcept
{
    if (slot < 0)
        return *this;
    if (slot == a)
        return { b, -1 };
    if (slot == b)
        return { a, -1 };
    if (a < 0)
        return { slot, b };
    // The newest pick is always B; the previous B moves up to A.
    return b >= 0 ? ComparePair { b, slot } : ComparePair { a, slot };
}

ComparePair ComparePair::afterTick (const LumenoidInstanceHub& hub) const noexcept
{
    const HubReader reader (hub);
    auto isActive = [&] (int slot) { return reader.isActive (slot); };

    ComparePair next { isActive (a) ? a : -1, isActive (b) ? b : -1 };
    if (next.a < 0 && next.b >= 0)
        next = { next.b, -1 };

    int active = 0, first = -1, second = -1;
    for (int slot = 0; slot < LumenoidInstanceHub::kNumSlots; ++slot)
    {
        if (! isActive (slot))
            continue;
        if (active == 0)
            first = slot;
        else if (active == 1)
            second = slot;
        // Counting goes on past two, so that three active slots are told from two.
        ++active;
    }
    // This replaces both sides: with 2 and 5 active, { 5, -1 } becomes { 2, 5 }, moving 5 from A
    // to B.
    if (active == 2 && (next.a < 0 || next.b < 0))
        next = { first, second };
    return next;
}

std::int32_t ComparePair::repairedMarkSlot (std::int32_t markSlot) const noexcept
{
    // Without the sign test, -1 would match an empty B and stay, even with A set.
    if (markSlot >= 0 && (markSlot == a || markSlot == b))
        return markSlot;
    return a >= 0 ? a : b;
}
} // namespace lumenoid
