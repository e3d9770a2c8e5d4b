#pragma once

#include <cstdint>
#include <vector>

namespace lumenoid
{
/** An off-screen RGBA8 colour target (texture and framebuffer) that frames can draw into and
    tests and benchmarks read back. [frame thread, context current] */
class GlRenderTarget
{
public:
    GlRenderTarget() = default;

    /** Makes the texture and framebuffer of width x height pixels (replacing earlier ones). */
    bool create (int width, int height);

    /** Binds the framebuffer and sets the viewport to the whole target. */
    void bind() const;

    unsigned int getFramebuffer() const noexcept { return framebuffer; }
    int getWidth() const noexcept { return width; }
    int getHeight() const noexcept { return height; }

    /** Reads the target back as 0xAARRGGBB, top row first. */
    void read (std::vector<std::uint32_t>& argb) const;

    /** Deletes the GL objects. */
    void release();

    /** Reads width x height pixels of the framebuffer bound to `framebuffer` as 0xAARRGGBB, top
        row first (GL's row 0 is the bottom); the binding is restored afterwards. */
    static void readFramebuffer (unsigned int framebuffer, int width, int height, std::vector<std::uint32_t>& argb);

private:
    unsigned int texture = 0, framebuffer = 0;
    int width = 0, height = 0;

    GlRenderTarget (const GlRenderTarget&) = delete;
    GlRenderTarget& operator= (const GlRenderTarget&) = delete;
};
} // namespace lumenoid
