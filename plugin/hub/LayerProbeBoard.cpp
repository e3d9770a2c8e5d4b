/*
 * Keeps one shared state record and adds the live frame counter's value to it whenever a copy is
 * read.
 */
#include "plugin/hub/LayerProbeBoard.h"

namespace lumenoid
{
LayerProbeBoard& LayerProbeBoard::get()
{
    static LayerProbeBoard board;
    return board;
}

void LayerProbeBoard::setCubeFrameCounter (std::function<std::uint64_t()> counter, std::function<double()> lastFrameMs)
{
    const std::lock_guard<std::mutex> lock (mutex);
    if (cubeFrames)
        state.cubeFramesDrawn += cubeFrames(); // frames of a window now gone still count
    cubeFrames = std::move (counter);
    cubeFrameMs = std::move (lastFrameMs);
    // Taking off the new counter's start keeps the total continuous: with 100 frames so far and a
    // counter already at 30, 70 is stored and read() still answers 100.
    if (cubeFrames)
        state.cubeFramesDrawn -= cubeFrames();
}

LumenoidLayerProbeState LayerProbeBoard::read()
{
    const std::lock_guard<std::mutex> lock (mutex);
    auto copy = state;
    if (cubeFrames)
        copy.cubeFramesDrawn += cubeFrames();
    if (cubeFrameMs)
        copy.cubeLastFrameMs = cubeFrameMs();
    return copy;
}
} // namespace lumenoid
