#pragma once

#include "layers/gate/logic/FluxEngineState.h"
#include "platform/GlProgram.h"

#include <cstdint>
#include <string>
#include <vector>

namespace lumenoid
{
/** The GL side of the Flux engine: the two field textures it ping-pongs between, the waveform
    history texture and the five programs of shaders/flux.*. Each frame runs the passes of a
    FluxFramePlan (FluxEngineState) into the field and composites the field onto the target.

    The ribbon and inject passes come in two forms that draw the same picture: the fast ones (the
    default) draw only where a history row or a blob adds more than 1/1024 (each row as a band of
    geometry along its line; each blob, and each of its kaleidoscope copies, as a square that a
    stencil lets every pixel take once; the composite as a plain copy of the field with the newest
    line screen-blended in its band); the full ones evaluate everything at every pixel.

    Every call needs the frame thread's context current. [frame thread] */
class FluxGlEngine
{
public:
    FluxGlEngine() = default;

    /** Compiles the programs and makes the vertex array and framebuffer; false when one of the
        programs is missing, and then render() draws nothing. The log tells which. */
    bool create();

    /** True after a successful create(). */
    bool hasPipelines() const noexcept { return ready; }

    /** Compiler messages of the programs that failed. */
    const std::string& getLog() const noexcept { return log; }

    /** Runs one frame's passes: reseed, fade, ribbon, inject into the field, then the composite
        onto framebuffer `targetFramebuffer` of targetWidth x targetHeight pixels (0: the window).
        `history` holds at least plan.rows rows of 128 samples, row 0 the newest. The fields
        follow plan.remakeFields; after the passes the fields swap. */
    void render (const FluxFramePlan& plan, const float (*history)[FluxEngineState::kHistoryWidth], unsigned int targetFramebuffer,
                 int targetWidth, int targetHeight);

    /** Chooses the passes: true the fast ones, false the full ones over every pixel. */
    void setFastPasses (bool fast) noexcept { fastPasses = fast; }

    /** Kaleidoscope segments up to which the fast inject pass draws squares; above, the full pass. */
    static constexpr int kMaxFastSymmetry = 64;

    /** Reads the field the last frame drew (RGBA8, 0xAARRGGBB, top row first). False without one. */
    bool readField (std::vector<std::uint32_t>& argb, int& width, int& height) const;

    /** Deletes the GL objects. */
    void release();

private:
    void makeFields (int width, int height);
    void uploadHistory (const float (*history)[FluxEngineState::kHistoryWidth], int rows);
    void useProgram (const GlProgram& program, const FluxUniforms& u) const;
    void drawInto (unsigned int texture, int width, int height) const;

    GlProgram fade, ribbonMesh, ribbonBands, inject, injectQuads, composite, blit, frontBand;
    unsigned int fields[2] = { 0, 0 }; ///< [0] field A (read by the fade), [1] field B (drawn)
    unsigned int framebuffer = 0, stencil = 0, historyTexture = 0, emptyVertexArray = 0;
    int fieldWidth = 0, fieldHeight = 0, historyRows = 0;
    bool ready = false, fastPasses = true;
    std::string log;
};
} // namespace lumenoid
