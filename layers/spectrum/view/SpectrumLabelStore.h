#pragma once

#include "layers/spectrum/logic/SpectrumDrawList.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

namespace lumenoid
{
/** One label's picture: premultiplied 0xAARRGGBB pixels of its whole box, top row first, with the
    key it is found by (text, box size in whole pixels, alpha). */
struct SpectrumLabelImage
{
    char text[SpectrumDrawList::kLabelTextBytes] {};
    int width = 0, height = 0;
    float alpha = -1.0f;
    std::vector<std::uint32_t> argb;

    /** True when the label would show this picture: same text, same box size, alpha within 0.001. */
    bool matches (const char* labelText, int w, int h, float a) const noexcept;
};

/** The box of a label in whole pixels, as its picture is made: at least 1 x 1. */
int labelPixelWidth (const SpectrumDrawList::Label& label) noexcept;
int labelPixelHeight (const SpectrumDrawList::Label& label) noexcept;

//==============================================================================
/** The Spectrum's label pictures, rasterised with JUCE on the message thread (JUCE's fonts are not
    safe to use from the frame thread while the message thread paints) and handed to the frame
    thread whole: prepare() makes every label a scale can show (SpectrumDrawList::labelsForScale)
    and publishes them as one immutable set; the frame takes the current set under a mutex held
    only for the pointer copy, and uploads a picture when a label's key changes.

    Text is "DejaVu Sans Mono" at the label's size in pixels (its em size), the baseline size + 2
    pixels below the box's top, 8 pixels in from the left or right edge (or centred); around the
    glyphs the picture is transparent. */
class SpectrumLabelStore
{
public:
    using Set = std::vector<SpectrumLabelImage>;

    /** Rasterises every label of that scale unless the current set is of that scale. [message thread] */
    void prepare (float scale);

    /** The current set (null before the first prepare()). [any thread] */
    std::shared_ptr<const Set> current() const;

    /** The scale of the current set, 0 before the first prepare(). [any thread] */
    float currentScale() const;

    /** One label's picture. False (picture left empty) for an empty text. [message thread] */
    static bool rasterise (const SpectrumDrawList::Label& label, SpectrumLabelImage& out);

private:
    mutable std::mutex mutex;
    std::shared_ptr<const Set> set; // guarded by mutex
    float scale = 0.0f;             // guarded by mutex
};
} // namespace lumenoid
