#pragma once

#include <cstdint>

namespace lumenoid
{
struct GatePresetManifest;

/** The Line engine's parameters, taken from a Lines preset. Plain value record, copied whole. */
struct LinePatch
{
    /** 0 ribbon, 1 contour, 2 burst, 3 triad; any other value draws as ribbon. */
    std::int32_t style = 0;
    float bg[3] = { 0.0392f, 0.0392f, 0.0392f };
    float ink[3] = { 0.9569f, 0.9569f, 0.949f };
    float tint[3] = { 1.0f, 1.0f, 1.0f };
    bool hasTint = false;
    /** Lines, rings or triangles; each style clamps it. */
    std::int32_t count = 18;
    /** Core stroke width in canvas units, 0.4 to 4. */
    float lineWidth = 0.9f;
    /** Persistence of the picture, 0 to 1; 0.02 or less draws straight into the window. */
    float trail = 0.2f;

    /** The patch of a Lines preset ("contour", "burst", "triad" compared exactly; anything else
        ribbon), or the defaults for any other record. */
    static LinePatch fromManifest (const GatePresetManifest& manifest);
};
} // namespace lumenoid
