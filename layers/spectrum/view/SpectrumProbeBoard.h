#pragma once

#include "plugin/hub/SpectrumProbe.h"

#include <atomic>
#include <cstdint>
#include <mutex>

namespace lumenoid
{
class SpectrumFrame;

/** The process-wide copy of what the Spectrum window last analysed, for the read-only probe a
    built binary exports: the frame thread publishes each analysed frame into it, the message
    thread whether a window exists and shows. It outlives every controller (it is never
    destroyed), so a probe never reads a controller that is going away. [any thread] */
class SpectrumProbeBoard
{
public:
    static SpectrumProbeBoard& get();

    /** Copies the frame's render list, clashes, settings and sub-zone value. [frame thread] */
    void publishFrame (const SpectrumFrame& frame, std::uint64_t framesDrawn, std::uint64_t framesAnalysed) noexcept;

    /** The window exists (and shows). [message thread] */
    void setWindow (bool hasWindow, bool visible) noexcept;

    /** A copy of the last frame; returns hasWindow. [any thread] */
    int read (LumenoidSpectrumProbeState& out) const noexcept;

private:
    SpectrumProbeBoard() = default;

    mutable std::mutex mutex;
    LumenoidSpectrumProbeState state {}; // guarded by mutex
    std::atomic<bool> windowExists { false }, windowVisible { false };
};
} // namespace lumenoid
