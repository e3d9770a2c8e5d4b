/*
 * Turns a compile-time table of ids, names and accents into catalogue records, appended behind
 * whatever the list already holds; a second call would append the same ids again.
 */
#include "gate/logic/GatePresetManager.h"

namespace lumenoid
{
void GatePresetManager::appendBuiltinPresets()
{
    struct Builtin
    {
        const char* id;
        const char* name;
        const char* accent;
    };
    static constexpr Builtin kBuiltins[] = {
        { "flux", "FLUX", "#ff6ad5" },
        { "tide", "TIDE", "#33ccbf" },
        { "ember", "EMBER", "#ff7a33" },
        { "prism", "PRISM", "#d24dff" },
    };
    for (const auto& b : kBuiltins)
    {
        GatePresetManifest m;
        m.id = b.id;
        m.name = b.name;
        m.accent = b.accent;
        m.author = "Lumenoid";
        m.idleBehavior = GateIdleBehavior::Ambient;
        m.showInGate = true;
        // Manifests cannot be copied, so each pass moves its own.
        presets.push_back (std::move (m));
    }
}
} // namespace lumenoid
