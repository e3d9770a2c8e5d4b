#pragma once

#include <algorithm>
#include <array>
#include <climits>

namespace lumenoid
{
/** A run of display columns [begin, end); empty when end <= begin. */
struct ColumnRun
{
    int begin = 0, end = 0;

    bool isEmpty() const noexcept { return end <= begin; }
};

/** The display columns a lane's trace holds in one frame: the columns that got every one of their
    samples. Hosts render tracks one after another, so a frame can read one track a block further
    than another; the lagging lane leaves its newest columns empty, and what two lanes are compared
    over must leave them out. At most two runs, in the order added (a zoomed live view fills the part
    of the bar before the playhead and the part after it separately).

    A default record holds every column (a record that does not say); none() holds none. Pure value
    type; any thread; never allocates. */
struct HeldColumns
{
    static constexpr int kMaxRuns = 2;

    std::array<ColumnRun, kMaxRuns> runs { ColumnRun { 0, INT_MAX } };
    int count = 1;

    static HeldColumns none() noexcept
    {
        HeldColumns h;
        h.count = 0;
        return h;
    }

    /** Adds a run; one that touches or overlaps the last run joins it. Beyond kMaxRuns runs the last
        run grows to cover the new one. Empty runs are ignored. */
    void add (ColumnRun r) noexcept
    {
        if (r.isEmpty())
            return;
        if (count > 0)
        {
            auto& last = runs[(size_t) count - 1];
            if (count == kMaxRuns || (r.begin <= last.end && r.end >= last.begin))
            {
                last = { std::min (last.begin, r.begin), std::max (last.end, r.end) };
                return;
            }
        }
        runs[(size_t) count++] = r;
    }

    bool holds (int column) const noexcept
    {
        for (int i = 0; i < count; ++i)
            if (column >= runs[(size_t) i].begin && column < runs[(size_t) i].end)
                return true;
        return false;
    }

    bool operator== (const HeldColumns& o) const noexcept
    {
        if (count != o.count)
            return false;
        for (int i = 0; i < count; ++i)
            if (runs[(size_t) i].begin != o.runs[(size_t) i].begin || runs[(size_t) i].end != o.runs[(size_t) i].end)
                return false;
        return true;
    }
};
} // namespace lumenoid
