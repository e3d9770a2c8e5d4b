/*
 * Keeps one process-wide copy of the last analysed spectrum frame, so that probes can read it from
 * another thread. publishFrame flattens a frame into the plain probe struct under the mutex;
 * setWindow notes in two atomics whether a window exists and shows, and clears the copy when the
 * window goes. read joins the two: it copies the struct first, then lets the atomics decide
 * whether that copy counts.
 */
#include "layers/spectrum/view/SpectrumProbeBoard.h"

#include "layers/spectrum/logic/SpectrumFrame.h"

#include <algorithm>
#include <cstring>

namespace lumenoid
{
namespace
{
template <size_t N>
void copyProbeText (char (&dst)[N], const char* src) noexcept
{
    // Zeroing the whole array first leaves a terminator after at most N - 1 copied bytes: with N =
    // 8, a 10-byte text keeps 7 bytes and a zero. `src` must not be null.
    std::memset (dst, 0, N);
    std::memcpy (dst, src, strnlen (src, N - 1));
}

void copyMetrics (const SpectrumFreezeMetrics& m, LumenoidSpectrumProbeMetrics& out) noexcept
{
    out = {};
    // Metrics that are not valid leave the zeroed struct, so `valid` is 0 and both counts are 0.
    if (! m.valid)
        return;
    out.valid = 1;
    copyProbeText (out.key, m.key);
    out.minor = m.minor ? 1 : 0;
    out.keyScore = m.keyScore;
    // The clamped count also bounds the loop below: 6 becomes 4, and a negative count becomes 0
    // and copies nothing.
    out.peakCount = std::clamp (m.peakCount, 0, 4);
    for (int i = 0; i < out.peakCount; ++i)
    {
        copyProbeText (out.peakNotes[i], m.peaks[i].note);
        out.peakHz[i] = m.peaks[i].hz;
    }
    out.dominantHz = m.dominantHz;
    out.centroidHz = m.centroidHz;
    out.slopeDbPerOctave = m.slopeDbPerOctave;
    out.crestDb = m.crestDb;
    out.fundamentalCount = std::clamp (m.fundamentalCount, 0, 2);
    for (int i = 0; i < out.fundamentalCount; ++i)
    {
        copyProbeText (out.fundamentalNames[i], m.fundamentals[i].name);
        out.fundamentalHz[i] = m.fundamentals[i].hz;
    }
    copyProbeText (out.clashText, m.clashText);
}
} // namespace

SpectrumProbeBoard& SpectrumProbeBoard::get()
{
    // Never destroyed: a frame thread left behind at process exit may still publish into it.
    static auto* board = new SpectrumProbeBoard();
    return *board;
}

void SpectrumProbeBoard::publishFrame (const SpectrumFrame& frame, std::uint64_t drawn, std::uint64_t analysed) noexcept
{
    LumenoidSpectrumProbeMetrics metrics;
    copyMetrics (frame.getDisplayedMetrics(), metrics); // under the frame's metrics mutex, not both

    const std::lock_guard<std::mutex> lock (mutex);
    auto& s = state;
    s.framesDrawn = drawn;
    s.framesAnalysed = analysed;
    s.frozen = frame.isFrozen() ? 1 : 0;
    s.energyMode = (std::int32_t) frame.getSettings().energyMode;
    s.peakHold = frame.getSettings().peakHold ? 1 : 0;
    s.subZone = frame.getSettings().subZone ? 1 : 0;

    const auto& list = frame.getRenderList();
    // At most 16 traces are published: of 20, the first 16. Entries past the count keep what an
    // earlier frame left, so a reader must go by the count.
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

    s.hasFrozenA = frame.hasFrozenA() ? 1 : 0;
    s.hasFrozenB = frame.hasFrozenB() ? 1 : 0;
    s.metrics = metrics;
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
    // Checked after the copy: a frame published after the window went may have refilled `state`,
    // and this blanks it.
    const bool exists = windowExists.load (std::memory_order_acquire);
    if (! exists)
        out = {};
    out.hasWindow = exists ? 1 : 0;
    out.visible = exists && windowVisible.load (std::memory_order_acquire) ? 1 : 0;
    return out.hasWindow;
}
} // namespace lumenoid
