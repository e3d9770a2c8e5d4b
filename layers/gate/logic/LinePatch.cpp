/*
 * Turns a Lines preset into the bounded parameter record of the line drawing; a manifest of any
 * other kind yields the defaults.
 */
#include "layers/gate/logic/LinePatch.h"

#include "layers/gate/logic/GatePresetManifest.h"

#include <algorithm>

namespace lumenoid
{
LinePatch LinePatch::fromManifest (const GatePresetManifest& m)
{
    LinePatch p;
    if (! m.isLines)
        return p;
    p.style = m.lineStyle == "contour" ? 1 : m.lineStyle == "burst" ? 2
                                         : m.lineStyle == "triad"   ? 3
                                                                    : 0;
    std::copy (m.lineBg, m.lineBg + 3, p.bg);
    std::copy (m.lineInk, m.lineInk + 3, p.ink);
    std::copy (m.lineTint, m.lineTint + 3, p.tint);
    p.hasTint = m.lineHasTint;
    p.count = m.lineCount;
    // Keeps both numbers inside the header's ranges, so a width of 9 becomes 4; count passes
    // unclamped.
    p.lineWidth = std::clamp (m.lineWidth, 0.4f, 4.0f);
    p.trail = std::clamp (m.lineTrail, 0.0f, 1.0f);
    return p;
}
} // namespace lumenoid
