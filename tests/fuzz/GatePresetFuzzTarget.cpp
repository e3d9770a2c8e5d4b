// libFuzzer entry for Gate preset files: any bytes a preset folder might hold, through the checks
// before JUCE's parser, the parser and the format reader.
// Properties checked besides "no crash, no sanitizer report, no hang":
// - a valid record keeps every field within its clamp, with finite numbers;
// - a record has at most one engine, and bindings exactly when it has none;
// - its Lines patch builds a frame within the vertex cap, and its accent reads without fault.
#include "layers/gate/logic/GateHexColour.h"
#include "layers/gate/logic/GatePresetReader.h"
#include "layers/gate/logic/LineGeometry.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace
{
void require (bool condition)
{
    if (! condition)
        std::abort();
}

bool within (float v, float lo, float hi) { return std::isfinite (v) && v >= lo && v <= hi; }
bool finite3 (const float* v) { return std::isfinite (v[0]) && std::isfinite (v[1]) && std::isfinite (v[2]); }
bool colour3 (const float* v) { return within (v[0], 0, 1) && within (v[1], 0, 1) && within (v[2], 0, 1); }
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    using namespace lumenoid;
    if (size > GatePresetReader::kMaxFileBytes)
        return 0;
    static const juce::File presetFile ("/presets/p/p.params.json");

    GatePresetManifest m;
    const auto result = GatePresetReader::readText (reinterpret_cast<const char*> (data), size, presetFile, m);
    if (! result.ok)
    {
        require (! result.reason.empty());
        return 0;
    }

    require (! (m.isFlux && m.isLines));
    require (m.bindings.empty() == (m.isFlux || m.isLines));
    for (const auto& [name, b] : m.bindings)
        require (! b.rule.empty() && std::isfinite (b.min) && std::isfinite (b.max) && std::isfinite (b.responseTauE_ms)
                 && std::isfinite (b.threshold));
    for (const auto& [key, value] : m.numberDefaults)
        require (std::isfinite (value));
    require (m.sourcePath == presetFile.getFullPathName().toStdString());
    require (m.thumbnail.empty() || m.thumbnail.rfind ("/presets/p/", 0) == 0);

    if (m.isFlux)
    {
        require (m.flow >= 0 && m.flow <= 2 && m.symmetry >= 0 && m.symmetry <= 12);
        require (within (m.rot, 0, 1) && within (m.zoomBass, 0, 1) && within (m.hueDrift, 0, 1)
                 && within (m.centerDrift, 0, 1) && within (m.turbulence, 0, 1));
        require (colour3 (m.fluxBg) && colour3 (m.fluxInk));
        for (const auto& entry : m.fluxPalette)
            require (finite3 (entry));
    }
    if (m.isLines)
    {
        require (m.lineCount >= 4 && m.lineCount <= 40);
        require (within (m.lineWidth, 0.4f, 4.0f) && within (m.lineTrail, 0, 1));
        require (colour3 (m.lineBg) && colour3 (m.lineInk) && colour3 (m.lineTint));

        const auto patch = LinePatch::fromManifest (m);
        require (patch.style >= 0 && patch.style <= 3);
        static LineGeometry geometry;
        geometry.buildFrame ({}, patch, 320, 180);
        require (geometry.vertexCount() <= LineGeometry::kMaxVertices);
        for (const float v : geometry.getVertices())
            require (std::isfinite (v));
    }
    (void) hexToColour (m.accent);
    return 0;
}
