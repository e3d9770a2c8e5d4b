/*
 * Owns an RGBA8 texture with a framebuffer around it for drawing off screen, and reads
 * framebuffers back as 0xAARRGGBB words, top row first. After create(), bind() directs drawing
 * into it and read() fetches the result. Calling create() again frees the earlier pair first.
 */
#include "platform/GlRenderTarget.h"

#include "platform/linux/GlHeaders.h"

#include <cstddef>

namespace lumenoid
{
bool GlRenderTarget::create (int w, int h)
{
    release();
    glGenTextures (1, &texture);
    glBindTexture (GL_TEXTURE_2D, texture);
    // The null pointer reserves storage without filling it, so the contents are undefined until
    // something is drawn or cleared.
    glTexImage2D (GL_TEXTURE_2D, 0, GL_RGBA8, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    glGenFramebuffers (1, &framebuffer);
    glBindFramebuffer (GL_FRAMEBUFFER, framebuffer);
    glFramebufferTexture2D (GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0);
    const bool complete = glCheckFramebufferStatus (GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    glBindFramebuffer (GL_FRAMEBUFFER, 0);
    width = w;
    height = h;
    // An incomplete framebuffer keeps its objects until release() or the next create().
    return complete;
}

void GlRenderTarget::bind() const
{
    glBindFramebuffer (GL_FRAMEBUFFER, framebuffer);
    glViewport (0, 0, width, height);
}

void GlRenderTarget::read (std::vector<std::uint32_t>& argb) const { readFramebuffer (framebuffer, width, height, argb); }

void GlRenderTarget::release()
{
    if (framebuffer != 0)
        glDeleteFramebuffers (1, &framebuffer);
    if (texture != 0)
        glDeleteTextures (1, &texture);
    framebuffer = texture = 0;
    width = height = 0;
}

void GlRenderTarget::readFramebuffer (unsigned int fb, int w, int h, std::vector<std::uint32_t>& argb)
{
    GLint previous = 0;
    // Kept and bound again below, so a readback in the middle of a frame does not redirect the
    // draws after it.
    glGetIntegerv (GL_FRAMEBUFFER_BINDING, &previous);
    glBindFramebuffer (GL_FRAMEBUFFER, fb);
    std::vector<std::uint8_t> rgba ((std::size_t) w * (std::size_t) h * 4);
    glPixelStorei (GL_PACK_ALIGNMENT, 1);
    glReadPixels (0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
    glBindFramebuffer (GL_FRAMEBUFFER, (GLuint) previous);
    argb.resize ((std::size_t) w * (std::size_t) h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
        {
            // GL delivers the bottom row first: with h = 4, output row 0 comes from GL row 3.
            // Bytes 10 20 30 FF (hex) become the word 0xFF102030.
            const auto* p = &rgba[((std::size_t) (h - 1 - y) * (std::size_t) w + (std::size_t) x) * 4];
            argb[(std::size_t) y * (std::size_t) w + (std::size_t) x] = (std::uint32_t) p[3] << 24 | (std::uint32_t) p[0] << 16 | (std::uint32_t) p[1] << 8 | p[2];
        }
}
} // namespace lumenoid
