#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

namespace lumenoid
{
/** Hands the pixels of the JUCE overlays above a GPU area from the message thread, which paints
    them only when they change, to the frame thread, which uploads them when they are newer than
    what it has and blends them over its frame (premultiplied). Each picture is a buffer of its own,
    never changed once published; the mutex is held only to hand a buffer over, and every copy
    is made outside it. */
class OverlaySnapshot
{
public:
    /** Stores a copy of premultiplied 0xAARRGGBB pixels, top row first. A size of 0 x 0 clears the
        overlay. [message thread] */
    void publish (const std::uint32_t* argb, int width, int height, int strideBytes);

    /** A published picture: width x height pixels, never changed once published (null when empty). */
    using Picture = std::shared_ptr<const std::vector<std::uint32_t>>;

    /** When the stored picture is newer than `generation`, shares it into `out` (no copy), updates
        the three outputs and returns true; otherwise leaves them alone. [frame thread] */
    bool takeIfNewer (std::uint64_t& generation, Picture& out, int& width, int& height) const;

    /** How many pictures have been published. [any thread] */
    std::uint64_t getGeneration() const;

private:
    mutable std::mutex mutex;
    Picture pixels; // guarded by mutex
    int pictureWidth = 0, pictureHeight = 0;
    std::uint64_t published = 0;
};
} // namespace lumenoid
