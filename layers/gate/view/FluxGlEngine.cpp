/*
 * Draws a feedback picture on the GPU: each frame warps the previous field into a second texture,
 * adds the ribbon and the blobs, composites the result onto the caller's target and swaps the two
 * textures. create() has to succeed before render() draws; the field and history textures are made
 * inside render(), once a plan gives their sizes. The field passes share one framebuffer object,
 * whose colour attachment changes while its stencil stays. A flag chooses between passes limited
 * to small shapes and passes over every pixel.
 */
#include "layers/gate/view/FluxGlEngine.h"

#include "platform/GlBlend.h"
#include "platform/GlRenderTarget.h"
#include "platform/linux/GlHeaders.h"

#include <utility>

namespace lumenoid
{
namespace
{
/** A texture without mipmaps, linear filtering, clamped to its edges. */
GLuint makeTexture (GLint internalFormat, int width, int height, GLenum format, GLenum type)
{
    // The new texture stays bound to the active unit. The minifying filter has to be set because
    // GL's default expects mipmaps, without which the texture would be incomplete. The null
    // pointer allocates storage with undefined contents.
    GLuint t = 0;
    glGenTextures (1, &t);
    glBindTexture (GL_TEXTURE_2D, t);
    glTexParameteri (GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri (GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri (GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri (GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glTexImage2D (GL_TEXTURE_2D, 0, internalFormat, width, height, 0, format, type, nullptr);
    return t;
}
} // namespace

bool FluxGlEngine::create()
{
    // Starting from a released state lets create() run again without leaking the objects of an
    // earlier call.
    release();
    log.clear();
    struct Program
    {
        GlProgram& program;
        const char* defines;
    };
    // All passes come from one shader pair, and the defines select the pass. Those with
    // FLUX_FULLSCREEN are drawn as one four-vertex strip, the others as instanced strips, so a
    // define and its draw call in render() have to change together.
    const Program programs[] = {
        { fade, "#define FLUX_FULLSCREEN 1\n#define FLUX_FADE 1" },
        { ribbonMesh, "#define FLUX_FULLSCREEN 1\n#define FLUX_RIBBON_MESH 1" },
        { ribbonBands, "#define FLUX_RIBBON_BANDS 1" },
        { inject, "#define FLUX_FULLSCREEN 1\n#define FLUX_INJECT 1" },
        { injectQuads, "#define FLUX_INJECT_QUADS 1" },
        { blit, "#define FLUX_FULLSCREEN 1\n#define FLUX_BLIT 1" },
        { frontBand, "#define FLUX_RIBBON_BANDS 1\n#define FLUX_FRONT_BAND 1" },
        { composite, "#define FLUX_FULLSCREEN 1\n#define FLUX_COMPOSITE 1" },
    };
    bool ok = true;
    for (const auto& p : programs)
    {
        // A failure does not end the loop, so the log gathers the messages of every program that
        // failed.
        if (! p.program.compileEmbedded ("flux.vert", "flux.frag", p.defines))
        {
            ok = false;
            log += std::string (p.defines) + ": " + p.program.getLog() + "\n";
        }
    }
    // The vertex array gets no attributes; it exists because a core profile refuses to draw
    // without one bound. Both objects are made even after a failed compile, and release() deletes
    // them.
    glGenVertexArrays (1, &emptyVertexArray);
    glGenFramebuffers (1, &framebuffer);
    ready = ok;
    return ok;
}

void FluxGlEngine::release()
{
    // Ids and sizes go back to zero after deletion, so a second call finds nothing to delete and
    // the next render() after a create() makes new textures. The log and the choice of passes
    // survive.
    for (auto* p : { &fade, &ribbonMesh, &ribbonBands, &inject, &injectQuads, &composite, &blit, &frontBand })
        p->release();
    if (stencil != 0)
        glDeleteRenderbuffers (1, &stencil);
    stencil = 0;
    if (fields[0] != 0 || fields[1] != 0)
        glDeleteTextures (2, fields);
    fields[0] = fields[1] = 0;
    if (historyTexture != 0)
        glDeleteTextures (1, &historyTexture);
    if (framebuffer != 0)
        glDeleteFramebuffers (1, &framebuffer);
    if (emptyVertexArray != 0)
        glDeleteVertexArrays (1, &emptyVertexArray);
    historyTexture = framebuffer = emptyVertexArray = 0;
    fieldWidth = fieldHeight = historyRows = 0;
    ready = false;
}

void FluxGlEngine::makeFields (int width, int height)
{
    // GL ignores the name 0 when deleting, so one test covers both textures. The old picture is
    // lost here, which is why the caller reseeds.
    if (fields[0] != 0 || fields[1] != 0)
        glDeleteTextures (2, fields);
    fields[0] = makeTexture (GL_RGBA8, width, height, GL_RGBA, GL_UNSIGNED_BYTE);
    fields[1] = makeTexture (GL_RGBA8, width, height, GL_RGBA, GL_UNSIGNED_BYTE);

    // The fast inject pass marks the pixels it has drawn, so that each takes the blob sum once.
    if (stencil == 0)
        glGenRenderbuffers (1, &stencil);
    // The renderbuffer is kept and only its storage is resized with the fields; drawing is limited
    // to the area that all attachments share. It stays attached when drawInto() changes the colour
    // texture, so both fields use the same stencil.
    glBindRenderbuffer (GL_RENDERBUFFER, stencil);
    glRenderbufferStorage (GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, width, height);
    glBindFramebuffer (GL_FRAMEBUFFER, framebuffer);
    glFramebufferRenderbuffer (GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, stencil);
    fieldWidth = width;
    fieldHeight = height;
}

void FluxGlEngine::uploadHistory (const float (*history)[FluxEngineState::kHistoryWidth], int rows)
{
    // The texture is remade only when the row count changes; otherwise the upload below overwrites
    // its contents in place.
    if (historyTexture == 0 || historyRows != rows)
    {
        if (historyTexture != 0)
            glDeleteTextures (1, &historyTexture);
        historyTexture = makeTexture (GL_R32F, FluxEngineState::kHistoryWidth, rows, GL_RED, GL_FLOAT);
        historyRows = rows;
    }
    glBindTexture (GL_TEXTURE_2D, historyTexture);
    // Rows are tightly packed floats, so four-byte alignment adds no padding between them.
    glPixelStorei (GL_UNPACK_ALIGNMENT, 4);
    // Texture row r (from v = 0) is history row r: age r.
    glTexSubImage2D (GL_TEXTURE_2D, 0, 0, 0, FluxEngineState::kHistoryWidth, rows, GL_RED, GL_FLOAT, history[0]);
}

void FluxGlEngine::useProgram (const GlProgram& program, const FluxUniforms& u) const
{
    program.use();
    // Sends 40 consecutive floats starting at bg, so the members of FluxUniforms must lie in the
    // order of the shader's ten vec4 values; a member put between them would shift all that
    // follow.
    glUniform4fv (program.getUniformLocation ("flux"), 10, u.bg);
}

void FluxGlEngine::drawInto (unsigned int texture, int width, int height) const
{
    // Leaves the framebuffer bound with its viewport set, which the passes that follow rely on.
    glBindFramebuffer (GL_FRAMEBUFFER, framebuffer);
    glFramebufferTexture2D (GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0);
    glViewport (0, 0, width, height);
}

void FluxGlEngine::render (const FluxFramePlan& plan, const float (*history)[FluxEngineState::kHistoryWidth], unsigned int target,
                           int targetWidth, int targetHeight)
{
    if (! ready || history == nullptr || targetWidth < 1 || targetHeight < 1)
        return;

    const int fw = plan.field.width, fh = plan.field.height;
    bool reseed = plan.reseed;
    if (fields[0] == 0 || plan.remakeFields || fw != fieldWidth || fh != fieldHeight)
    {
        makeFields (fw, fh);
        reseed = true; // new fields hold nothing yet
    }
    // At least one row keeps the texture from having zero height, and the upper limit keeps the
    // upload within kHistoryRows; a plan with 0 rows uploads 1.
    const int rows = plan.rows < 1 ? 1 : (plan.rows > FluxEngineState::kHistoryRows ? FluxEngineState::kHistoryRows : plan.rows);
    uploadHistory (history, rows);

    const auto& u = plan.uniforms;
    glBindVertexArray (emptyVertexArray);

    if (reseed)
    {
        // Only field A needs the background colour, since the fade reads it and then overwrites
        // all of field B.
        drawInto (fields[0], fw, fh);
        glDisable (GL_BLEND);
        glClearColor (u.bg[0], u.bg[1], u.bg[2], 1.0f);
        glClear (GL_COLOR_BUFFER_BIT);
    }

    // Fade: field A warped into field B, everything in GL's own row order (read upright).
    drawInto (fields[1], fw, fh);
    // Opaque, because field B still holds an older picture that must not show through. Field A is
    // no longer attached at this point, so sampling it does not read the texture being drawn.
    applyGlBlend (GlBlendMode::Opaque);
    useProgram (fade, u);
    glActiveTexture (GL_TEXTURE0);
    glBindTexture (GL_TEXTURE_2D, fields[0]);
    glUniform1i (fade.getUniformLocation ("field"), 0);
    glDrawArrays (GL_TRIANGLE_STRIP, 0, 4);

    // This blend stays on for both the ribbon and the inject pass, which add their light to the
    // warped field.
    applyGlBlend (GlBlendMode::Additive);
    if (plan.ribbonPass)
    {
        const bool fastRibbon = fastPasses;
        const auto& ribbon = fastRibbon ? ribbonBands : ribbonMesh;
        useProgram (ribbon, u);
        glActiveTexture (GL_TEXTURE0);
        glBindTexture (GL_TEXTURE_2D, historyTexture);
        glUniform1i (ribbon.getUniformLocation ("history"), 0);
        if (fastRibbon)
        {
            glUniform2f (ribbon.getUniformLocation ("targetSize"), (float) fw, (float) fh);
            // One instance for each history row, each a strip of 130 vertex pairs.
            glDrawArraysInstanced (GL_TRIANGLE_STRIP, 0, 2 * 130, rows);
        }
        else
        {
            glDrawArrays (GL_TRIANGLE_STRIP, 0, 4);
        }
    }

    const int symmetry = (int) u.misc[3];
    if (fastPasses && symmetry <= kMaxFastSymmetry)
    {
        // Each segment counts twice, once mirrored: a symmetry of 6 gives 12 copies and 108
        // squares, and anything below 1.5 gives one copy and 9 squares. At the limit of 64 it is
        // 1152 squares.
        const int copies = u.misc[3] >= 1.5f ? 2 * symmetry : 1;
        glClearStencil (0);
        glClear (GL_STENCIL_BUFFER_BIT);
        glEnable (GL_STENCIL_TEST);
        // Only pixels still at 0 pass, and drawing raises them to 1, so a later square that
        // overlaps them is rejected there instead of adding its light again.
        glStencilFunc (GL_EQUAL, 0, 0xff);
        glStencilOp (GL_KEEP, GL_KEEP, GL_INCR);
        useProgram (injectQuads, u);
        glUniform2f (injectQuads.getUniformLocation ("targetSize"), (float) fw, (float) fh);
        glDrawArraysInstanced (GL_TRIANGLE_STRIP, 0, 4, 9 * copies);
        // Has to be off before the composite, or the target's own stencil could reject pixels.
        glDisable (GL_STENCIL_TEST);
    }
    else
    {
        useProgram (inject, u);
        glDrawArrays (GL_TRIANGLE_STRIP, 0, 4);
    }

    // Composite onto the target, which the frame has cleared.
    glBindFramebuffer (GL_FRAMEBUFFER, target);
    glViewport (0, 0, targetWidth, targetHeight);
    applyGlBlend (GlBlendMode::Opaque);
    if (fastPasses)
    {
        useProgram (blit, u);
        glActiveTexture (GL_TEXTURE0);
        glBindTexture (GL_TEXTURE_2D, fields[1]);
        glUniform1i (blit.getUniformLocation ("field"), 0);
        glDrawArrays (GL_TRIANGLE_STRIP, 0, 4);

        // Screen blend of the newest line over the copy; the target's alpha stays.
        glEnable (GL_BLEND);
        glBlendEquation (GL_FUNC_ADD);
        // Colour becomes source + target * (1 - source): 0.5 over 0.5 gives 0.75, so the sum
        // cannot pass 1 while both are within 0 to 1. The alpha factors 0 and 1 keep the target's
        // alpha.
        glBlendFuncSeparate (GL_ONE, GL_ONE_MINUS_SRC_COLOR, GL_ZERO, GL_ONE);
        useProgram (frontBand, u);
        glBindTexture (GL_TEXTURE_2D, historyTexture);
        glUniform1i (frontBand.getUniformLocation ("history"), 0);
        glUniform2f (frontBand.getUniformLocation ("targetSize"), (float) targetWidth, (float) targetHeight);
        // A single instance draws row 0 alone, the newest line.
        glDrawArraysInstanced (GL_TRIANGLE_STRIP, 0, 2 * 130, 1);
        applyGlBlend (GlBlendMode::Opaque);
    }
    else
    {
        useProgram (composite, u);
        glActiveTexture (GL_TEXTURE0);
        glBindTexture (GL_TEXTURE_2D, fields[1]);
        glUniform1i (composite.getUniformLocation ("field"), 0);
        // This pass reads the field and the history together, hence the second texture unit.
        glActiveTexture (GL_TEXTURE1);
        glBindTexture (GL_TEXTURE_2D, historyTexture);
        glUniform1i (composite.getUniformLocation ("history"), 1);
        glDrawArrays (GL_TRIANGLE_STRIP, 0, 4);
    }
    // makeTexture() and uploadHistory() bind on whichever unit is active, so the next frame should
    // start on unit 0.
    glActiveTexture (GL_TEXTURE0);

    // The next frame warps what this frame drew.
    std::swap (fields[0], fields[1]);
}

bool FluxGlEngine::readField (std::vector<std::uint32_t>& argb, int& width, int& height) const
{
    // After the swap in render(), field A is the picture drawn last. Without one, the output
    // arguments stay untouched.
    if (fields[0] == 0 || framebuffer == 0)
        return false;
    GLint previous = 0;
    // The caller's framebuffer binding is put back once the field is attached; the attachment
    // itself may stay, as drawInto() sets it anew for each pass.
    glGetIntegerv (GL_FRAMEBUFFER_BINDING, &previous);
    glBindFramebuffer (GL_FRAMEBUFFER, framebuffer);
    glFramebufferTexture2D (GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, fields[0], 0);
    glBindFramebuffer (GL_FRAMEBUFFER, (GLuint) previous);
    width = fieldWidth;
    height = fieldHeight;
    GlRenderTarget::readFramebuffer (framebuffer, width, height, argb);
    return true;
}
} // namespace lumenoid
