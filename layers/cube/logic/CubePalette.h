#pragma once

#include <juce_core/juce_core.h>

#include <array>
#include <cstdint>

namespace lumenoid
{
/** One of the Cube's colour palettes (ARGB). */
struct CubePalette
{
    juce::String name;
    std::uint32_t background = 0xff000000;    ///< the viewport's background
    std::uint32_t low = 0, mid = 0, high = 0; ///< the row ramp; `low` tints the background, `high` strokes and dots
    std::uint32_t edge = 0;                   ///< the cube's edges
    std::uint32_t grid = 0;                   ///< the floor grid
    std::uint32_t label = 0xffffffff;         ///< the viewport's texts
    std::uint32_t accent = 0;                 ///< the RGB of the edge and grid colours; drawn nowhere
    std::uint32_t swatch = 0;                 ///< the palette's swatch button
};

/** The Cube's five palettes in swatch order: "phosphor", "ice", "ember", "violet", "magma". */
struct CubePaletteCatalog
{
    static constexpr int kNumPalettes = 5;

    /** The palettes, built on first use (edge and grid colours read from their texts with a
        transparent fallback, the label colour with a white one). [any thread] */
    static const std::array<CubePalette, kNumPalettes>& all();

    /** The palette at the index limited to 0..4. */
    static const CubePalette& at (int index);
};
} // namespace lumenoid
