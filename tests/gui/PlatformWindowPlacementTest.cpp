/*
 * Checks where a layer window reopens, given its saved rectangle and the screens present. A table
 * drives one parameterised test: each row goes through placeLayerWindow() and the result is
 * compared field by field. A separate test feeds the result back in, to show that repeated saving
 * and reopening does not move the window.
 */
#include "platform/WindowPlacement.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace lumenoid
{
namespace
{
// One table row; PrintTo makes gtest show the row's name in place of a dump of its bytes.
struct PlacementCase
{
    // Becomes the test's name suffix, so it must be unique in the table and hold only letters,
    // digits or underscores.
    const char* name;
    PlacementRect saved;
    std::vector<PlacementRect> screens;
    PlacementRect expected;
    friend void PrintTo (const PlacementCase& c, std::ostream* os) { *os << c.name; }
};

// Centring is worked out from this size: an 800 x 600 window lands at ((1920 - 800) / 2, (1080 -
// 600) / 2) = (560, 240).
const PlacementRect kMain { 0, 0, 1920, 1080 };
// Begins where kMain ends, so a saved x of 2000 is on a screen only while this one is listed.
const PlacementRect kRight { 1920, 0, 1280, 1024 };

// clang-format off
const PlacementCase placementCases[] = {
    { "NegativeOriginCentresOnMain",      { -1, -1, 1100, 720 },  { kMain },         { 410, 180, 1100, 720 } },
    { "SavedOriginIsKept",                { 100, 200, 800, 600 }, { kMain },         { 100, 200, 800, 600 } },
    { "WidthAtMinimumTakesDefault",       { 100, 200, 520, 900 }, { kMain },         { 100, 200, 1100, 900 } },
    { "HeightAtMinimumTakesDefault",      { 100, 200, 800, 320 }, { kMain },         { 100, 200, 800, 720 } },
    { "NegativeYAloneCentres",            { 100, -5, 800, 600 },  { kMain },         { 560, 240, 800, 600 } },
    { "OnSecondScreenIsKept",             { 2000, 100, 800, 600 },{ kMain, kRight }, { 2000, 100, 800, 600 } },
    { "ScreenGoneCentresOnMain",          { 2000, 100, 800, 600 },{ kMain },         { 560, 240, 800, 600 } },
    { "FarAwayBelowCentresOnMain",        { 10, 5000, 800, 600 }, { kMain },         { 560, 240, 800, 600 } },
    { "PartlyOnScreenIsKept",             { 1800, 900, 800, 600 },{ kMain },         { 1800, 900, 800, 600 } },
    { "NoScreensCentresInDefaultArea",    { -1, -1, 1100, 720 },  {},                { 170, 90, 1100, 720 } },
    { "NoScreensOutsideDefaultCentres",   { 3000, 3000, 800, 600 },{},               { 320, 150, 800, 600 } },
    { "MainNotAtOriginCentresInsideIt",   { -1, -1, 1100, 720 },  { { 0, 40, 1920, 1040 } }, { 410, 200, 1100, 720 } },
};
// clang-format on

class WindowPlacementCases : public ::testing::TestWithParam<PlacementCase>
{
};

TEST_P (WindowPlacementCases, OpensWhereExpected)
{
    const auto& c = GetParam();
    const auto r = placeLayerWindow (c.saved, c.screens);
    EXPECT_EQ (r.x, c.expected.x);
    EXPECT_EQ (r.y, c.expected.y);
    EXPECT_EQ (r.w, c.expected.w);
    EXPECT_EQ (r.h, c.expected.h);
}

INSTANTIATE_TEST_SUITE_P (Table, WindowPlacementCases, ::testing::ValuesIn (placementCases),
                          [] (const auto& info) { return std::string (info.param.name); });

TEST (WindowPlacement, PlacedRectangleIsAFixedPoint)
{
    // What a window reports and saves is what it reopens at: placing the placed rectangle again
    // changes nothing, however many times it goes round.
    PlacementRect r { 37, 61, 900, 500 };
    // Each result is the next input, so even a one-pixel shift per placement would add up to five.
    for (int cycle = 0; cycle < 5; ++cycle)
        r = placeLayerWindow (r, { kMain });
    EXPECT_EQ (r, (PlacementRect { 37, 61, 900, 500 }));
}
} // namespace
} // namespace lumenoid
