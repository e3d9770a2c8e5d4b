/*
 * Mirrors the hub's active slots as rows for the track list. refresh() compares slot numbers first
 * and rebuilds only when they differ, so its result tells the caller whether the set of rows
 * changed; both paths, and toggle(), read a row's contents through refreshRow().
 */
#include "layers/spectrum/logic/SpectrumPanelRows.h"

#include "plugin/hub/HubReader.h"

namespace lumenoid
{
void SpectrumPanelRows::refreshRow (const LumenoidInstanceHub& hub, Row& row)
{
    // A slot that has gone keeps its row's last name, colour and flag.
    const HubReader reader (hub);
    if (! reader.isActive (row.hubSlot))
        return;
    row.colour = reader.colourOf (row.hubSlot);
    row.name = hub.getName (row.hubSlot);
    row.shown = reader.isShownInLayers (row.hubSlot);
}

bool SpectrumPanelRows::refresh (const LumenoidInstanceHub& hub)
{
    std::array<std::int32_t, LumenoidInstanceHub::kNumSlots> active {};
    size_t count = 0;
    HubReader (hub).forEachActiveSlot ([&] (int slot) { active[count++] = slot; });

    bool same = count == rows.size();
    // Order counts as well as membership: rows for slots 1, 3 against active slots 1, 4 force a
    // rebuild although the counts match.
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
    // The flag is flipped from the hub's present value, since row.shown may be as old as the last
    // refresh.
    hub.setShownInLayers (row.hubSlot, ! HubReader (hub).isShownInLayers (row.hubSlot));
    refreshRow (hub, row);
    return true;
}
} // namespace lumenoid
