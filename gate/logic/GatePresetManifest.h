#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace lumenoid
{
/** What a preset does while the music is silent. The values are saved in preset files as
    "dormant", "ambient" and "frozen". */
enum class GateIdleBehavior : std::int32_t
{
    Dormant = 0, ///< the picture fades toward black
    Ambient = 1, ///< the picture rests at a fifth of its brightness
    Frozen = 2,  ///< the idle level holds where it was
};

/** One binding of a preset without an engine: a feature expression mapped into a parameter. */
struct GateBinding
{
    std::string source;          ///< feature names, several joined by "+"
    float min = 0.0f;            ///< output at 0
    float max = 1.0f;            ///< output at 1
    float responseTauE_ms = 60.0f; ///< smoothing time constant; 0 or less: none
    float threshold = 0.0f;      ///< outputs below it read as `min` (0: no gate)
    std::string rule;            ///< "smoothed", "instant" or "max-decay"; the reader never leaves it empty
};

/** One Gate preset as read from its file (or one of the built-in presets). A plain value record:
    it is filled once, moved into the catalogue and only read afterwards. Records are moved,
    never copied. */
struct GatePresetManifest
{
    GatePresetManifest() = default;
    GatePresetManifest (GatePresetManifest&&) = default;
    GatePresetManifest& operator= (GatePresetManifest&&) = default;
    GatePresetManifest (const GatePresetManifest&) = delete;
    GatePresetManifest& operator= (const GatePresetManifest&) = delete;

    std::string id;
    std::string name;
    std::string author;
    std::string version;
    GateIdleBehavior idleBehavior = GateIdleBehavior::Ambient;
    std::vector<std::string> tags;
    std::string accent;    ///< colour text as written in the file
    std::string thumbnail; ///< full path of an accepted thumbnail
    std::vector<std::pair<std::string, GateBinding>> bindings;
    std::map<std::string, float> numberDefaults;
    std::map<std::string, std::string> colors;
    std::map<std::string, std::map<std::string, std::string>> palettes;
    std::map<std::string, std::string> stringDefaults;
    std::string sourcePath;
    bool showInGate = true;

    // Flux engine
    bool isFlux = false;
    std::int32_t flow = 0;     ///< 0 orbit, 1 rise, 2 convect
    std::int32_t symmetry = 0; ///< 0 to 12
    float rot = 0.0f;
    float zoomBass = 0.0f;
    float hueDrift = 0.0f;
    float centerDrift = 0.0f;
    float turbulence = 0.0f;
    float fluxBg[3] = { 0.0f, 0.0f, 0.0f };
    float fluxInk[3] = { 0.0f, 0.0f, 0.0f };
    float fluxPalette[5][3] = {};

    // Lines engine
    bool isLines = false;
    std::string lineStyle;
    float lineBg[3] = { 0.0392f, 0.0392f, 0.0392f };
    float lineInk[3] = { 0.9569f, 0.9569f, 0.949f };
    float lineTint[3] = { 1.0f, 1.0f, 1.0f };
    bool lineHasTint = false;
    std::int32_t lineCount = 18;
    float lineWidth = 0.9f;
    float lineTrail = 0.2f;
};
} // namespace lumenoid
