#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <cmath>
#include <cstdint>

namespace lumenoid::test
{
/** A mouse event on `c` at `at`, in its coordinates. */
inline juce::MouseEvent spectrumMouseAt (juce::Component& c, juce::Point<float> at)
{
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), at, juce::ModifierKeys(), 0.0f, 0.0f, 0.0f,
                             0.0f, 0.0f, &c, &c, juce::Time(), at, juce::Time(), 1, false);
}

/** The component painted at scale 1, with its children. */
inline juce::Image paintedImage (juce::Component& c)
{
    return c.createComponentSnapshot (c.getLocalBounds(), true, 1.0f);
}

/** Pixels of `area` that are `ink` laid over `ground` with a coverage of at least `minCoverage`:
    what text or a shape in that colour leaves, anti-aliased, on that ground. */
inline int countInk (const juce::Image& image, juce::Rectangle<int> area, std::uint32_t ink, std::uint32_t ground,
                     float minCoverage = 0.5f, float tolerance = 12.0f)
{
    const juce::Colour c (ink), g (ground);
    const float dr = (float) c.getRed() - g.getRed(), dg = (float) c.getGreen() - g.getGreen(), db = (float) c.getBlue() - g.getBlue();
    const float len2 = dr * dr + dg * dg + db * db;
    int n = 0;
    area = area.getIntersection (image.getBounds());
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
        {
            const auto p = image.getPixelAt (x, y);
            const float pr = (float) p.getRed() - g.getRed(), pg = (float) p.getGreen() - g.getGreen(), pb = (float) p.getBlue() - g.getBlue();
            const float t = (pr * dr + pg * dg + pb * db) / len2; // coverage along ground -> ink
            const float er = pr - t * dr, eg = pg - t * dg, eb = pb - t * db;
            if (t >= minCoverage && std::sqrt (er * er + eg * eg + eb * eb) < tolerance)
                ++n;
        }
    return n;
}

/** Pixels of `area` whose alpha is at most `maxAlpha`. */
inline int countClear (const juce::Image& image, juce::Rectangle<int> area, int maxAlpha = 0)
{
    int n = 0;
    area = area.getIntersection (image.getBounds());
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            if (image.getPixelAt (x, y).getAlpha() <= maxAlpha)
                ++n;
    return n;
}

/** Pixels of `area` whose alpha is at least `minAlpha`. */
inline int countOpaque (const juce::Image& image, juce::Rectangle<int> area, int minAlpha)
{
    int n = 0;
    area = area.getIntersection (image.getBounds());
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            if (image.getPixelAt (x, y).getAlpha() >= minAlpha)
                ++n;
    return n;
}

/** Columns of `area` with at least one pixel brighter than `ground` by `by` in any channel. */
inline int inkedColumns (const juce::Image& image, juce::Rectangle<int> area, std::uint32_t ground, int by = 40)
{
    const juce::Colour g (ground);
    int columns = 0;
    area = area.getIntersection (image.getBounds());
    for (int x = area.getX(); x < area.getRight(); ++x)
        for (int y = area.getY(); y < area.getBottom(); ++y)
        {
            const auto p = image.getPixelAt (x, y);
            if (p.getRed() - g.getRed() > by || p.getGreen() - g.getGreen() > by || p.getBlue() - g.getBlue() > by)
            {
                ++columns;
                break;
            }
        }
    return columns;
}
} // namespace lumenoid::test
