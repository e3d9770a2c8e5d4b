/*
 * Holds the fixed table of colour schemes and looks one up by index. The table is built by a
 * lambda on the first call and shared from then on, so returned references stay valid while the
 * program runs.
 */
#include "layers/vectorscope/logic/VectPalette.h"

#include "ui/Look.h"

#include "layers/common/logic/ArgbColour.h"

namespace lumenoid
{
const std::array<VectPalette, VectPaletteCatalog::kNumPalettes>& VectPaletteCatalog::all()
{
    // Initialising a function-local static runs once, even if two threads arrive together.
    static const auto palettes = [] {
        constexpr std::uint32_t kClear = 0x00000000;
        // Background, trace and highlight share one type, as do grid and axis, so two swapped
        // values in a row below still compile.
        const auto make = [] (const char* name, std::uint32_t background, std::uint32_t trace, std::uint32_t highlight,
                              const char* grid, const char* axis, std::uint32_t antiPhase, std::uint32_t accent,
                              std::uint32_t swatch) {
            VectPalette p;
            p.name = name;
            p.background = background;
            p.trace = trace;
            p.highlight = highlight;
            // Guide colours are written as text because their alpha is a fraction; kClear is the
            // fallback handed to the parser.
            p.grid = colourFromToken (grid, kClear);
            p.axis = colourFromToken (axis, kClear);
            p.antiPhase = antiPhase;
            p.accent = accent;
            p.swatch = swatch;
            return p;
        };
        // clang-format off
        return std::array<VectPalette, kNumPalettes> {
            make ("phosphor", Look::kPanel, Look::kGreen, 0xffe6fff2, "rgba(110,229,160,0.16)", "rgba(110,229,160,0.34)", Look::kRed, Look::kGreen, 0xff46e6a0),
            make ("ice",      0xff03060c, Look::kIce, 0xffeafcff, "rgba(94,212,255,0.16)",  "rgba(94,212,255,0.34)",  Look::kRed, Look::kIce, Look::kIce),
            make ("ember",    0xff0a0503, 0xffff8a3c, 0xfffff0d6, "rgba(255,138,60,0.16)",  "rgba(255,138,60,0.34)",  0xffff3b6b, 0xffff8a3c, 0xffff8a3c),
            make ("violet",   0xff06030e, 0xffa98cff, 0xfff1ebff, "rgba(169,140,255,0.18)", "rgba(169,140,255,0.36)", Look::kRed, 0xffa98cff, 0xffa98cff),
            make ("magma",    0xff0a0408, 0xffff4d8d, 0xffffe0ec, "rgba(255,77,141,0.18)",  "rgba(255,77,141,0.36)",  0xffffd23c, 0xffff4d8d, 0xffff4d8d),
        };
        // clang-format on
    }();
    return palettes;
}

const VectPalette& VectPaletteCatalog::at (int index)
{
    // An index out of range picks the nearest end: -1 gives "phosphor" and 9 gives "magma".
    return all()[(size_t) juce::jlimit (0, kNumPalettes - 1, index)];
}
} // namespace lumenoid
