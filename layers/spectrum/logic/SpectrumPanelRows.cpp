#include "layers/spectrum/logic/SpectrumPanelRows.h"

#include "plugin/hub/HubReader.h"

namespace lumenoid
{
void SpectrumPanelRows::refreshRow (const LumenoidInstanceHub& hub, Row& row)
{
    // A slot that has gone keeps its row's last name, colour and flag.
    if (! LumenoidInstanceHub::isValidIndex (row.hubSlot) || ! hub.slots[(size_t) row.hubSlot].active.load (std::memory_order_acquire))
        return;
    row.colour = HubReader (hub).colourOf (row.hubSlot);
    row.name = hub.getName (row.hubSlot);
    row.shown = hub.slots[(size_t) row.hubSlot].shownInLayers.load (std::memory_order_relaxed);
}

bool SpectrumPanelRows::refresh (const LumenoidInstanceHub& hub)
{
    std::array<std::int32_t, LumenoidInstanceHub::kNumSlots> active {};
    size_t count = 0;
    for (int k = 0; k < LumenoidInstanceHub::kNumSlots; ++k)
        if (hub.slots[(size_t) k].active.load (std::memory_order_acquire))
            active[count++] = k;

    bool same = count == rows.size();
    for (size_t i = 0; same && i < count; ++i)
        same = rows[i].hubSlot == active[i];

    if (same)
    {
        for (auto& row : rows)
            refreshRow (hub, row);
        return false;
    }

    rows.clear();
    for (size_t i = 0; i < count; ++i)
    {
        Row row;
        row.hubSlot = active[i];
        refreshRow (hub, row);
        rows.push_back (std::move (row));
    }
    return true;
}

bool SpectrumPanelRows::toggle (LumenoidInstanceHub& hub, int index)
{
    if (index < 0 || index >= (int) rows.size())
        return false;
    auto& row = rows[(size_t) index];
    if (LumenoidInstanceHub::isValidIndex (row.hubSlot))
    {
        auto& flag = hub.slots[(size_t) row.hubSlot].shownInLayers;
        flag.store (! flag.load (std::memory_order_relaxed), std::memory_order_relaxed);
    }
    refreshRow (hub, row);
    return true;
}
} // namespace lumenoid
