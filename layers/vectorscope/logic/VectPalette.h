#pragma once

#include <juce_core/juce_core.h>

#include <array>
#include <cstdint>

namespace lumenoid
{
/** One of the Vectorscope's colour palettes (ARGB). */
struct VectPalette
{
    juce::String name;
    std::uint32_t background = 0xff000000; ///< the plot, and what the trail fades with
    std::uint32_t trace = 0;               ///< dots while the correlation is 0 or more; the mono-safe readout
    std::uint32_t highlight = 0;           ///< drawn nowhere
    std::uint32_t grid = 0;                ///< circles, diamonds, diagonals, "L" and "R"
    std::uint32_t axis = 0;                ///< mid and side axes, "M", "+S", "−S"
    std::uint32_t antiPhase = 0;           ///< dots and readout while the correlation is below 0
    std::uint32_t accent = 0;              ///< drawn nowhere
    std::uint32_t swatch = 0;              ///< the palette's swatch button
};

/** The Vectorscope's five palettes in swatch order. */
struct VectPaletteCatalog
{
    static constexpr int kNumPalettes = 5;

    /** Built on first use; grid and axis read from their texts, transparent when unreadable. */
    static const std::array<VectPalette, kNumPalettes>& all();

    /** The palette at the index limited to 0..4. */
    static const VectPalette& at (int index);
};
} // namespace lumenoid
