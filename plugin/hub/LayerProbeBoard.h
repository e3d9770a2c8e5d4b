#pragma once

#include "plugin/hub/HubProbe.h"

#include <cstdint>
#include <functional>
#include <mutex>

namespace lumenoid
{
/** Where the Cube and Vectorscope windows leave what they show for the read-only layer probe:
    each tick writes its half under a mutex, the probe copies the whole under the same mutex.
    A frame counter of a window's frame thread can be registered for the time the thread lives.
    [any thread; writers: the message thread] */
class LayerProbeBoard
{
public:
    static LayerProbeBoard& get();

    /** Runs fn (LumenoidLayerProbeState&) under the board's lock. */
    template <typename Fn>
    void update (Fn&& fn)
    {
        const std::lock_guard<std::mutex> lock (mutex);
        fn (state);
    }

    /** Registers (or, with an empty function, removes) the reader of the Cube's drawn frames; it
        is called under the board's lock. */
    void setCubeFrameCounter (std::function<std::uint64_t()> counter, std::function<double()> lastFrameMs);

    /** A copy of the whole state, the Cube's frame count read now. */
    LumenoidLayerProbeState read();

private:
    LayerProbeBoard() = default;

    std::mutex mutex;
    LumenoidLayerProbeState state {};
    std::function<std::uint64_t()> cubeFrames;
    std::function<double()> cubeFrameMs;
};
} // namespace lumenoid
