/*
 * Labels become small ARGB pictures here, and a finished set replaces the previous one in a single
 * pointer swap. prepare() does the slow drawing outside the lock, and a reader's shared pointer
 * keeps an older set alive after the swap. rasterise() writes the key fields that matches()
 * compares, so whoever looks a picture up must take its size from the same two pixel-size
 * functions.
 */
#include "layers/spectrum/view/SpectrumLabelStore.h"

#include <juce_graphics/juce_graphics.h>

#include <cmath>
#include <cstring>

namespace lumenoid
{
namespace
{
const char* const kLabelTypeface = "DejaVu Sans Mono";
constexpr float kEdgeInset = 8.0f;   // from the box's left or right edge
constexpr float kBaselineGap = 2.0f; // the baseline sits size + 2 below the top
} // namespace

bool SpectrumLabelImage::matches (const char* labelText, int w, int h, float a) const noexcept
{
    return width == w && height == h && std::abs (alpha - a) < 0.001f && std::strncmp (text, labelText, sizeof (text)) == 0;
}

// The fraction is cut off, not rounded: 40.9 gives 40, and 0.4 gives 0, which is raised to 1.
int labelPixelWidth (const SpectrumDrawList::Label& label) noexcept { return std::max (1, (int) label.box.width); }

int labelPixelHeight (const SpectrumDrawList::Label& label) noexcept { return std::max (1, (int) label.box.height); }

bool SpectrumLabelStore::rasterise (const SpectrumDrawList::Label& label, SpectrumLabelImage& out)
{
    const auto text = juce::String::fromUTF8 (label.text);
    // Returns before the output is touched, so a failed call leaves the caller's picture as it
    // was.
    if (text.isEmpty() || label.box.width <= 0.0f || label.box.height <= 0.0f)
        return false;

    const int w = labelPixelWidth (label), h = labelPixelHeight (label);
    juce::Image image (juce::Image::ARGB, w, h, true);
    {
        // The inner block ends the Graphics before the pixels are read back below.
        juce::Graphics g (image);
        // The 10 is only a starting value. withPointHeight sets the em size, whereas a JUCE font's
        // plain height spans ascent and descent.
        const auto font = juce::Font (kLabelTypeface, 10.0f, juce::Font::plain).withPointHeight (label.size);
        const float textWidth = font.getStringWidthFloat (text);
        float x = kEdgeInset;
        // A text wider than its box gets a negative x and is cut equally on both sides: box 40 and
        // text 50 give -5.
        if (label.align == LabelAlign::Centre)
            x = ((float) w - textWidth) / 2.0f;
        else if (label.align == LabelAlign::Right)
            x = (float) w - textWidth - kEdgeInset;
        juce::GlyphArrangement glyphs;
        glyphs.addLineOfText (font, text, x, label.size + kBaselineGap);
        g.setColour (juce::Colour::fromFloatRGBA (label.red, label.green, label.blue, label.alpha));
        glyphs.draw (g);
    }

    // At most size - 1 bytes are copied into the zeroed buffer, so the key always ends in a null.
    std::memset (out.text, 0, sizeof (out.text));
    std::memcpy (out.text, label.text, strnlen (label.text, sizeof (out.text) - 1));
    out.width = w;
    out.height = h;
    out.alpha = label.alpha;
    out.argb.assign ((size_t) w * (size_t) h, 0u);
    const juce::Image::BitmapData data (image, juce::Image::BitmapData::readOnly);
    // Copied row by row, because an image's rows may lie further apart in memory than width times
    // four bytes.
    for (int y = 0; y < h; ++y)
        std::memcpy (out.argb.data() + (size_t) y * (size_t) w, data.getLinePointer (y), (size_t) w * sizeof (std::uint32_t));
    return true;
}

void SpectrumLabelStore::prepare (float newScale)
{
    // Written as a negated test so that NaN falls back to 1 along with zero and negative scales.
    if (! (newScale > 0.0f))
        newScale = 1.0f;
    {
        const std::lock_guard<std::mutex> lock (mutex);
        if (set != nullptr && scale == newScale)
            return;
    }

    std::vector<SpectrumDrawList::Label> labels;
    SpectrumDrawList::labelsForScale (newScale, labels);
    auto next = std::make_shared<Set>();
    next->reserve (labels.size());
    for (const auto& l : labels)
    {
        SpectrumLabelImage image;
        // Labels that give no picture are skipped, so positions in the set do not line up with the
        // label list; look pictures up by key.
        if (rasterise (l, image))
            next->push_back (std::move (image));
    }

    const std::lock_guard<std::mutex> lock (mutex);
    set = std::move (next);
    scale = newScale;
}

std::shared_ptr<const SpectrumLabelStore::Set> SpectrumLabelStore::current() const
{
    const std::lock_guard<std::mutex> lock (mutex);
    return set;
}

float SpectrumLabelStore::currentScale() const
{
    const std::lock_guard<std::mutex> lock (mutex);
    return scale;
}
} // namespace lumenoid
