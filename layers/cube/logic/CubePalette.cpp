/*
 * Builds the table of colour palettes once and hands out references into it. Opaque colours come
 * in as ARGB numbers, the translucent edge, grid and label colours as rgba texts. The table's
 * order decides which palette an index means.
 */
#include "layers/cube/logic/CubePalette.h"

#include "ui/Look.h"

#include "layers/common/logic/ArgbColour.h"

namespace lumenoid
{
const std::array<CubePalette, CubePaletteCatalog::kNumPalettes>& CubePaletteCatalog::all()
{
    // A function-local static is initialised once even when several threads arrive together; later
    // calls return the same array.
    static const auto palettes = [] {
        constexpr std::uint32_t kClear = 0x00000000, kWhite = 0xffffffff;
        // The colours are positional and many share a type, so a swapped pair still compiles.
        const auto make = [] (const char* name, std::uint32_t background, std::uint32_t low, std::uint32_t mid,
                              std::uint32_t high, const char* edge, const char* grid, const char* label,
                              std::uint32_t accent, std::uint32_t swatch) {
            CubePalette p;
            p.name = name;
            p.background = background;
            p.low = low;
            p.mid = mid;
            p.high = high;
            p.edge = colourFromToken (edge, kClear);
            p.grid = colourFromToken (grid, kClear);
            p.label = colourFromToken (label, kWhite);
            // Kept equal by hand to the RGB in the edge and grid texts: ember's 0xffff8a3c is 255,
            // 138, 60.
            p.accent = accent;
            p.swatch = swatch;
            return p;
        };
        // clang-format off
        return std::array<CubePalette, kNumPalettes> {
            make ("phosphor", Look::kPanel, 0xff0c3b2b, 0xff46e6a0, 0xffe6fff2, "rgba(110,229,160,0.28)", "rgba(110,229,160,0.10)", "rgba(205,238,222,0.5)", Look::kGreen, 0xff46e6a0),
            make ("ice",      0xff03060c, 0xff0d3350, Look::kIce, 0xffeafcff, "rgba(94,212,255,0.28)",  "rgba(94,212,255,0.10)",  "rgba(210,235,255,0.5)", Look::kIce, Look::kIce),
            make ("ember",    0xff0a0503, 0xff5a2408, 0xffff8a3c, 0xfffff0d6, "rgba(255,138,60,0.28)",  "rgba(255,138,60,0.10)",  "rgba(255,224,194,0.5)", 0xffff8a3c, 0xffff8a3c),
            make ("violet",   0xff06030e, 0xff321e63, 0xffa98cff, 0xfff1ebff, "rgba(169,140,255,0.30)", "rgba(169,140,255,0.12)", "rgba(230,224,255,0.5)", 0xffa98cff, 0xffa98cff),
            make ("magma",    0xff0a0408, 0xff4a1248, 0xffff4d8d, 0xffffe0ec, "rgba(255,77,141,0.30)",  "rgba(255,77,141,0.12)",  "rgba(255,224,236,0.5)", 0xffff4d8d, 0xffff4d8d),
        };
        // clang-format on
    }();
    return palettes;
}

const CubePalette& CubePaletteCatalog::at (int index)
{
    // An index outside the table lands on the nearest end: -1 gives entry 0, 7 gives entry 4.
    return all()[(size_t) juce::jlimit (0, kNumPalettes - 1, index)];
}
} // namespace lumenoid
