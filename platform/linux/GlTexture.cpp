/*
 * Keeps one texture filled from 0xAARRGGBB words, created at the first upload and given new
 * storage only when the size changes. release() also clears the stored size, so that the next
 * upload() allocates again.
 */
#include "platform/GlTexture.h"

#include "platform/linux/GlHeaders.h"

namespace lumenoid
{
void GlTexture::upload (const std::uint32_t* argb, int w, int h, int strideBytes)
{
    if (argb == nullptr || w <= 0 || h <= 0 || strideBytes < w * 4)
        return;

    if (texture == 0)
        glGenTextures (1, &texture);
    glBindTexture (GL_TEXTURE_2D, texture);
    glPixelStorei (GL_UNPACK_ALIGNMENT, 4);
    // GL counts the row length in pixels: a stride of 48 bytes gives 12, even when only 10 are
    // used.
    glPixelStorei (GL_UNPACK_ROW_LENGTH, strideBytes / 4);
    // 0xAARRGGBB words are B, G, R, A bytes in memory on little-endian machines.
    if (w != width || h != height)
    {
        // The default minifying filter expects mipmaps, and this texture has only one level.
        glTexParameteri (GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glTexParameteri (GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        glTexParameteri (GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri (GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        glTexImage2D (GL_TEXTURE_2D, 0, GL_RGBA8, w, h, 0, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, argb);
        width = w;
        height = h;
    }
    else
    {
        glTexSubImage2D (GL_TEXTURE_2D, 0, 0, 0, w, h, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, argb);
    }
    // This is context state, not texture state; left set, it would skew other uploads.
    glPixelStorei (GL_UNPACK_ROW_LENGTH, 0);
}

void GlTexture::bind (int unit) const
{
    glActiveTexture ((GLenum) (GL_TEXTURE0 + unit));
    glBindTexture (GL_TEXTURE_2D, texture);
}

void GlTexture::release()
{
    if (texture != 0)
        glDeleteTextures (1, &texture);
    texture = 0;
    width = height = 0;
}
} // namespace lumenoid
