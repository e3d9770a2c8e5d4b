/*
 * Turns the audio features into a drawn frame: the uniforms are narrowed to the line inputs,
 * strokes are built from them, the canvas state picks the background, and the renderer draws both.
 */
#include "layers/gate/view/LineEngine.h"

namespace lumenoid
{
bool LineEngine::gpuStarted()
{
    canvas = {}; // a new context has no canvas
    return gl.create();
}

void LineEngine::reset() noexcept
{
    geometry.reset();
    canvas.reset();
}

LineFrameInput LineEngine::frameInputFrom (const GateUniforms& u) noexcept
{
    LineFrameInput in;
    in.time = u.time;
    in.level = u.level;
    in.idleLevel = u.idleLevel;
    in.bassEnergy = u.bassEnergy;
    in.midsEnergy = u.midsEnergy;
    in.highsEnergy = u.highsEnergy;
    in.transient = u.transient;
    in.rmsOverall = u.rmsOverall;
    return in;
}

void LineEngine::render (const GateUniforms& uniforms, const LinePatch& patch, int width, int height, float scale,
                         unsigned int targetFramebuffer)
{
    // Returns before the geometry and canvas state are touched, so neither advances on a frame
    // that draws nothing.
    if (! gl.hasPipelines())
        return;
    const auto in = frameInputFrom (uniforms);
    geometry.buildFrame (in, patch, width, height);
    const auto frame = canvas.beginFrame (width, height, patch.trail);
    gl.draw (geometry, patch, LineGeometry::strokeGain (in), frame, width, height, scale, targetFramebuffer);
}

void LineEngine::gpuStopping()
{
    // The canvas state is left stale here; gpuStarted() replaces it for the next context.
    gl.release();
}
} // namespace lumenoid
