#pragma once

#include "plugin/hub/LumenoidInstanceHub.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace lumenoid
{
//==============================================================================
/** The Spectrum panel's track list as data: one row per active hub slot, in slot order, each
    with the slot's name, colour and shown flag as last read. The panel's 33 ms tick calls
    refresh(); a click on a row calls toggle(). [message thread] */
class SpectrumPanelRows
{
public:
    struct Row
    {
        std::int32_t hubSlot = -1;
        std::string name = "\xe2\x80\x94"; ///< "—" until read from the hub
        std::uint32_t colour = 0xffc08cff;
        bool shown = true; ///< the slot's shownInLayers as last read
    };

    /** Lists the active slots. When they are the slots of the current rows, in the same order,
        refreshes every row; otherwise rebuilds the rows from the list (a track that left and
        another that joined between two ticks must not leave a stale row). Returns true on a
        rebuild. Takes the hub mutex once per row for the colour and the name. */
    bool refresh (const LumenoidInstanceHub& hub);

    /** A click on row `index`: flips its slot's shownInLayers (without the hub mutex, as every
        writer of that flag) and reads the row again. A row whose slot index is out of range
        writes nothing. Returns false for an index that is not a row. */
    bool toggle (LumenoidInstanceHub& hub, int index);

    const std::vector<Row>& getRows() const noexcept { return rows; }

private:
    static void refreshRow (const LumenoidInstanceHub& hub, Row& row);

    std::vector<Row> rows;
};
} // namespace lumenoid
