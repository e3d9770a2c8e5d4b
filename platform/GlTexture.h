#pragma once

#include <cstdint>

namespace lumenoid
{
/** A 2-D RGBA texture uploaded from 0xAARRGGBB pixels (JUCE's ARGB image layout, premultiplied),
    linear filtering, clamped to its edges. Row 0 of the upload is the top row of the picture; the
    texture keeps it at v = 0, so draw with v running downwards. [frame thread, context current] */
class GlTexture
{
public:
    GlTexture() = default;

    /** Uploads width x height pixels; `strideBytes` is the distance between rows. Reallocates only
        when the size changes. */
    void upload (const std::uint32_t* argb, int width, int height, int strideBytes);

    /** Binds the texture to the texture unit. */
    void bind (int unit) const;

    /** True once something was uploaded. */
    bool isValid() const noexcept { return texture != 0; }
    /** The uploaded size in pixels (0 before the first upload). */
    int getWidth() const noexcept { return width; }
    int getHeight() const noexcept { return height; }

    /** Deletes the GL texture. */
    void release();

private:
    unsigned int texture = 0;
    int width = 0, height = 0;

    GlTexture (const GlTexture&) = delete;
    GlTexture& operator= (const GlTexture&) = delete;
};
} // namespace lumenoid
