#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace lumenoid
{
/** How a preset behaves while the mix is silent. */
enum class GateIdleBehavior : std::int32_t
{
    Dormant = 0,
    Ambient = 1,
    Frozen = 2
};

/** One named binding of a preset without an engine: a source expression and how its value is
    bounded and smoothed. */
struct GateBinding
{
    std::string source;
    float min = 0.0f;
    float max = 1.0f;
    float responseTauE_ms = 60.0f;
    float threshold = 0.0f;
    std::string rule;
};

//==============================================================================
/** One Gate preset as read from its file (or one of the built-in presets).
    Plain value record: moved into the catalogue, then only read. [message thread] */
struct GatePresetManifest
{
    GatePresetManifest() = default;
    GatePresetManifest (GatePresetManifest&&) = default;
    GatePresetManifest& operator= (GatePresetManifest&&) = default;
    GatePresetManifest (const GatePresetManifest&) = delete;
    GatePresetManifest& operator= (const GatePresetManifest&) = delete;

    /** The palette to apply: the one "defaults" names under "palette" when it exists, else the
        first palette in byte order, else the empty text. */
    std::string activePaletteId() const;

    /** Replaces `colors` by the named palette and fills missing roles from related ones
        ("line" from "mid", "node" from "hi", "line" from "dot", "node" from "hot", "rim" from
        "warn"). An unknown id changes nothing. */
    void applyPalette (const std::string& paletteId);

    std::string id;
    std::string name;
    std::string author;
    std::string version;
    GateIdleBehavior idleBehavior = GateIdleBehavior::Ambient;
    std::vector<std::string> tags;
    std::string accent;
    std::string thumbnail;
    std::vector<std::pair<std::string, GateBinding>> bindings;
    std::map<std::string, float> numberDefaults;
    std::map<std::string, std::string> colors;
    std::map<std::string, std::map<std::string, std::string>> palettes;
    std::map<std::string, std::string> stringDefaults;
    std::string sourcePath;
    bool showInGate = true;

    bool isFlux = false;
    std::int32_t flow = 0;     // 0 orbit, 1 rise, 2 convect
    std::int32_t symmetry = 0; // 0 to 12
    float rot = 0.0f;
    float zoomBass = 0.0f;
    float hueDrift = 0.0f;
    float centerDrift = 0.0f;
    float turbulence = 0.0f;
    float fluxBg[3] = { 0.0f, 0.0f, 0.0f };
    float fluxInk[3] = { 0.0f, 0.0f, 0.0f };
    float fluxPalette[5][3] = {};

    bool isLines = false;
    std::string lineStyle;
    float lineBg[3] = { 0.0392f, 0.0392f, 0.0392f };
    float lineInk[3] = { 0.9569f, 0.9569f, 0.949f };
    float lineTint[3] = { 1.0f, 1.0f, 1.0f };
    bool lineHasTint = false;
    std::int32_t lineCount = 18; // 4 to 40
    float lineWidth = 0.9f;      // 0.4 to 4
    float lineTrail = 0.2f;      // 0 to 1
};
} // namespace lumenoid
