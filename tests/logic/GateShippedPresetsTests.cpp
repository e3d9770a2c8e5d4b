// The preset files that ship with the plug-in: every one is listed, in the catalogue's order, and
// the four Flux files draw what the built-in rows draw.
#include "layers/gate/logic/GatePresetManager.h"
#include "layers/gate/logic/LinePatch.h"

#include <gtest/gtest.h>

namespace lumenoid
{
namespace
{
// Scans the presets folder of the source tree and holds the result against the code's built-in
// presets and a table of expected numbers. Both tests start from a fresh manager and read the list
// by position: places 0 to 3 hold the Flux presets and places 4 to 7 the Line presets. A new,
// missing or moved preset therefore shows first in the joined id string, and the comparisons by
// index only mean something while that order holds.
struct FluxRow
{
    const char* id;
    float palette[5][3];
    int flow, symmetry;
    float rot, zoomBass, hueDrift, centerDrift, turbulence;
    // Exact floats, while the file can only give bytes. 0.01 is 2.55 of 255, so it comes back as 3
    // / 255 = 0.01176, which is 0.00176 off and within the 0.00196 that half a byte allows.
    float bg[3];
};
// The built-in Flux rows, drawn for presets that name no engine.
// clang-format off
const FluxRow kRows[] = {
    { "flux",  { { 0.93f, 0.2f, 0.78f }, { 0.55f, 0.25f, 0.9f }, { 0.2f, 0.8f, 0.85f }, { 0.3f, 0.85f, 0.45f }, { 0.95f, 0.7f, 0.25f } }, 0, 0, 0.06f, 0.3f, 0.04f, 0.1f, 0.2f, { 0.012f, 0.01f, 0.027f } },
    { "tide",  { { 0.2f, 0.85f, 0.55f }, { 0.18f, 0.72f, 0.78f }, { 0.3f, 0.55f, 0.92f }, { 0.45f, 0.4f, 0.85f }, { 0.6f, 0.85f, 0.7f } }, 1, 0, 0.03f, 0.18f, 0.03f, 0.14f, 0.12f, { 0.008f, 0.018f, 0.022f } },
    { "ember", { { 0.95f, 0.3f, 0.1f }, { 0.9f, 0.5f, 0.12f }, { 0.98f, 0.72f, 0.2f }, { 0.8f, 0.18f, 0.3f }, { 0.95f, 0.4f, 0.55f } }, 2, 0, 0.05f, 0.4f, 0.05f, 0.08f, 0.3f, { 0.024f, 0.008f, 0.006f } },
    { "prism", { { 0.95f, 0.2f, 0.3f }, { 0.95f, 0.75f, 0.2f }, { 0.3f, 0.85f, 0.35f }, { 0.2f, 0.7f, 0.92f }, { 0.65f, 0.3f, 0.92f } }, 0, 6, 0.07f, 0.3f, 0.06f, 0.05f, 0.22f, { 0.01f, 0.01f, 0.02f } },
};
// clang-format on

juce::File shippedPresets() { return juce::File (LUMENOID_SOURCE_DIR).getChildFile ("presets"); }

TEST (GateShippedPresets, AllListedInOrder)
{
    GatePresetManager m;
    m.scanPresetsFolder (shippedPresets(), false);
    EXPECT_TRUE (m.getSkipMessages().empty());
    std::string ids;
    // Joined into one string so that a failure prints the whole order at once.
    for (const auto& p : m.presets)
        ids += (ids.empty() ? "" : ",") + p.id;
    EXPECT_EQ (ids, "flux,tide,ember,prism,ribbon,contour,burst,triad");

    std::vector<GatePresetManifest> builtIns;
    GatePresetManager::appendBuiltIns (builtIns);
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_EQ (m.presets[(size_t) i].name, builtIns[(size_t) i].name);
        EXPECT_EQ (m.presets[(size_t) i].accent, builtIns[(size_t) i].accent);
    }
    for (int style = 0; style < 4; ++style)
    {
        // The Line presets follow the four Flux ones in the order of their style numbers: place 4
        // is ribbon with style 0, place 7 is triad with style 3.
        const auto& p = m.presets[(size_t) (4 + style)];
        EXPECT_TRUE (p.isLines);
        EXPECT_EQ (LinePatch::fromManifest (p).style, style) << p.id;
    }
}

TEST (GateShippedPresets, FluxFilesMatchTheBuiltInRows)
{
    GatePresetManager m;
    m.scanPresetsFolder (shippedPresets(), false);
    // Stops here when the scan found too few, since the loop indexes four entries.
    ASSERT_GE (m.presets.size(), 4u);
    for (int r = 0; r < 4; ++r)
    {
        const auto& row = kRows[r];
        const auto& p = m.presets[(size_t) r];
        SCOPED_TRACE (row.id);
        ASSERT_TRUE (p.isFlux);
        EXPECT_EQ (p.id, row.id);
        for (int i = 0; i < 5; ++i)
            for (int c = 0; c < 3; ++c)
                EXPECT_NEAR (p.fluxPalette[i][c], row.palette[i][c], 1e-6f);
        EXPECT_EQ (p.flow, row.flow);
        EXPECT_EQ (p.symmetry, row.symmetry);
        EXPECT_FLOAT_EQ (p.rot, row.rot);
        EXPECT_FLOAT_EQ (p.zoomBass, row.zoomBass);
        EXPECT_FLOAT_EQ (p.hueDrift, row.hueDrift);
        EXPECT_FLOAT_EQ (p.centerDrift, row.centerDrift);
        EXPECT_FLOAT_EQ (p.turbulence, row.turbulence);
        // A colour text holds whole bytes: the background is the nearest one.
        for (int c = 0; c < 3; ++c)
            EXPECT_NEAR (p.fluxBg[c], row.bg[c], 0.5f / 255.0f);
    }
}
} // namespace
} // namespace lumenoid
