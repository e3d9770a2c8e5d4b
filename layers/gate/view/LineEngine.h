#pragma once

#include "layers/gate/logic/GateAudioBridge.h"
#include "layers/gate/logic/LineGeometry.h"
#include "layers/gate/logic/LinePatch.h"
#include "layers/gate/view/LineGlRenderer.h"

namespace lumenoid
{
/** The Gate's Lines engine: every frame builds the patch's strokes from the audio features
    (LineGeometry), decides between canvas and direct drawing (LineCanvasState) and draws them
    (LineGlRenderer) into the Gate's framebuffer. The window controller owns one, calls
    gpuStarted() when its context is new, reset() when a Lines preset becomes active (at a frame
    boundary), and render() every frame while the active preset is a Lines preset.
    Everything runs on The Gate's frame thread with its context current. [frame thread] */
class LineEngine
{
public:
    /** Compiles the program and forgets the canvas; false without a program (render() then
        draws nothing). */
    bool gpuStarted();

    /** The next canvas frame clears instead of fading; the sparks and the frame clock start over,
        the random sequence goes on. */
    void reset() noexcept;

    /** Draws one frame over the whole target of width x height pixels. */
    void render (const GateUniforms& uniforms, const LinePatch& patch, int width, int height, float scale,
                 unsigned int targetFramebuffer = 0);

    /** Fences the frame's vertex buffer; after the frame's last draw. */
    void frameSubmitted() { gl.frameSubmitted(); }

    /** Deletes the GL objects; the context is about to go. */
    void gpuStopping();

    bool hasPipelines() const noexcept { return gl.hasPipelines(); }
    const LineGeometry& getGeometry() const noexcept { return geometry; }

    /** The features a Lines frame reads. */
    static LineFrameInput frameInputFrom (const GateUniforms& uniforms) noexcept;

private:
    LineGeometry geometry;
    LineCanvasState canvas;
    LineGlRenderer gl;
};
} // namespace lumenoid
