#include "layers/spectrum/view/SpectrumProbeBoard.h"

#include "layers/spectrum/logic/SpectrumFrame.h"

#include <algorithm>
#include <cstring>

namespace lumenoid
{
SpectrumProbeBoard& SpectrumProbeBoard::get()
{
    // Never destroyed: a frame thread left behind at process exit may still publish into it.
    static auto* board = new SpectrumProbeBoard();
    return *board;
}

void SpectrumProbeBoard::publishFrame (const SpectrumFrame& frame, std::uint64_t drawn, std::uint64_t analysed) noexcept
{
    const std::lock_guard<std::mutex> lock (mutex);
    auto& s = state;
    s.framesDrawn = drawn;
    s.framesAnalysed = analysed;
    s.frozen = frame.isFrozen() ? 1 : 0;
    s.energyMode = (std::int32_t) frame.getSettings().energyMode;
    s.peakHold = frame.getSettings().peakHold ? 1 : 0;
    s.subZone = frame.getSettings().subZone ? 1 : 0;

    const auto& list = frame.getRenderList();
    s.traceCount = (std::int32_t) std::min<size_t> (list.size(), 16);
    for (int i = 0; i < s.traceCount; ++i)
    {
        auto& t = s.traces[i];
        const auto& src = list[(size_t) i];
        t.hubSlot = frame.getTraceSlot (i);
        std::memset (t.name, 0, sizeof (t.name));
        std::strncpy (t.name, frame.getTraceName (i), sizeof (t.name) - 1);
        std::memcpy (t.levels, src.levels, sizeof (t.levels));
        t.red = src.red;
        t.green = src.green;
        t.blue = src.blue;
    }

    const auto& clashes = frame.getClashes();
    s.clashCount = (std::int32_t) std::min<size_t> (clashes.size(), 3);
    for (int i = 0; i < s.clashCount; ++i)
        s.clashes[i] = { clashes[(size_t) i].column, clashes[(size_t) i].frequencyHz, clashes[(size_t) i].level };

    s.subZoneDb = frame.getSubZoneDb();
    s.subZoneValid = frame.isSubZoneValid() ? 1 : 0;
}

void SpectrumProbeBoard::setWindow (bool hasWindow, bool visible) noexcept
{
    windowExists.store (hasWindow, std::memory_order_release);
    windowVisible.store (hasWindow && visible, std::memory_order_release);
    if (! hasWindow)
    {
        const std::lock_guard<std::mutex> lock (mutex);
        state = {};
    }
}

int SpectrumProbeBoard::read (LumenoidSpectrumProbeState& out) const noexcept
{
    {
        const std::lock_guard<std::mutex> lock (mutex);
        out = state;
    }
    const bool exists = windowExists.load (std::memory_order_acquire);
    if (! exists)
        out = {};
    out.hasWindow = exists ? 1 : 0;
    out.visible = exists && windowVisible.load (std::memory_order_acquire) ? 1 : 0;
    return out.hasWindow;
}
} // namespace lumenoid
