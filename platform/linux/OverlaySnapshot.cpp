#include "platform/OverlaySnapshot.h"

#include <cstring>

namespace lumenoid
{
void OverlaySnapshot::publish (const std::uint32_t* argb, int width, int height, int strideBytes)
{
    const bool empty = argb == nullptr || width <= 0 || height <= 0 || strideBytes < width * 4;
    const int w = empty ? 0 : width, h = empty ? 0 : height;

    // The copy is made before the lock: the frame thread, which may hold the lock while the
    // machine gives it no processor, never makes the message thread wait for a copy.
    auto picture = std::make_shared<std::vector<std::uint32_t>>();
    if (strideBytes == w * 4)
    {
        picture->assign (argb, argb + (size_t) w * (size_t) h); // rows back to back: one copy
    }
    else
    {
        picture->resize ((size_t) w * (size_t) h);
        for (int y = 0; y < h; ++y)
            std::memcpy (picture->data() + (size_t) y * (size_t) w,
                         reinterpret_cast<const char*> (argb) + (size_t) y * (size_t) strideBytes, (size_t) w * 4);
    }

    Picture old;
    {
        const std::lock_guard<std::mutex> lock (mutex);
        old = std::move (pixels);
        pixels = std::move (picture);
        pictureWidth = w;
        pictureHeight = h;
        ++published;
    }
    // The picture it replaced goes here, outside the lock, or with the frame thread's next take.
}

bool OverlaySnapshot::takeIfNewer (std::uint64_t& generation, Picture& out, int& width, int& height) const
{
    const std::lock_guard<std::mutex> lock (mutex);
    if (published == generation)
        return false;
    out = pixels;
    width = pictureWidth;
    height = pictureHeight;
    generation = published;
    return true;
}

std::uint64_t OverlaySnapshot::getGeneration() const
{
    const std::lock_guard<std::mutex> lock (mutex);
    return published;
}
} // namespace lumenoid
