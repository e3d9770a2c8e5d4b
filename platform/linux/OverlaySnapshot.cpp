#include "platform/OverlaySnapshot.h"

#include <cstring>

namespace lumenoid
{
void OverlaySnapshot::publish (const std::uint32_t* argb, int width, int height, int strideBytes)
{
    const bool empty = argb == nullptr || width <= 0 || height <= 0 || strideBytes < width * 4;
    const std::lock_guard<std::mutex> lock (mutex);
    pictureWidth = empty ? 0 : width;
    pictureHeight = empty ? 0 : height;
    if (! empty && strideBytes == width * 4)
    {
        // Rows back to back: one copy, and no zeroing of a buffer that has just grown.
        pixels.assign (argb, argb + (size_t) width * (size_t) height);
    }
    else
    {
        pixels.resize ((size_t) pictureWidth * (size_t) pictureHeight);
        for (int y = 0; y < pictureHeight; ++y)
            std::memcpy (pixels.data() + (size_t) y * (size_t) width,
                         reinterpret_cast<const char*> (argb) + (size_t) y * (size_t) strideBytes, (size_t) width * 4);
    }
    ++published;
}

bool OverlaySnapshot::takeIfNewer (std::uint64_t& generation, std::vector<std::uint32_t>& out, int& width, int& height) const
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
