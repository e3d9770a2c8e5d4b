#include "layers/gate/logic/GatePresetManifest.h"

namespace lumenoid
{
std::string GatePresetManifest::activePaletteId() const
{
    const auto chosen = stringDefaults.find ("palette");
    if (chosen != stringDefaults.end() && palettes.count (chosen->second) != 0)
        return chosen->second;
    if (! palettes.empty())
        return palettes.begin()->first; // std::map orders its keys byte by byte
    return {};
}

void GatePresetManifest::applyPalette (const std::string& paletteId)
{
    const auto palette = palettes.find (paletteId);
    if (palette == palettes.end())
        return;
    colors = palette->second;

    // Earlier pairs win: "mid" over "dot" for "line", "hi" over "hot" for "node".
    static const std::pair<const char*, const char*> kFillFrom[] = {
        { "line", "mid" },
        { "node", "hi" },
        { "line", "dot" },
        { "node", "hot" },
        { "rim", "warn" },
    };
    for (const auto& [target, source] : kFillFrom)
    {
        const auto from = colors.find (source);
        if (from != colors.end() && colors.count (target) == 0)
            colors[target] = from->second;
    }
}
} // namespace lumenoid
