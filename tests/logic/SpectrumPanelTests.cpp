/*
 * Checks the logic behind the spectrum panel without creating any widgets: where its parts are
 * placed, how button clicks change the settings, which key press toggles freeze, what the sub zone
 * meter says, and how the track rows follow the hub. The layout, key and meter tests compare
 * results with tables of expected values. The row tests share one live hub between feeder and
 * rows: they change its slots, call refresh and look at both the returned flag and the rows.
 */
#include "SpectrumTestHub.h"

#include "layers/spectrum/logic/SpectrumPanelLayout.h"
#include "layers/spectrum/logic/SpectrumPanelRows.h"

#include <gtest/gtest.h>

#include <string>

namespace lumenoid
{
namespace
{
using Rect = SpectrumPanelRect;

// A panel size with the rectangles expected for it. With the sub zone on, the viewport is 76
// shorter and the meter box starts 70 above the panel's bottom: at height 640 the viewport shrinks
// from 458 to 382 and the box starts at 570.
struct LayoutCase
{
    const char* name;
    int w, h;
    bool subZone;
    // The meter box is an empty rectangle when the sub zone is off.
    Rect live, rms, peak, peakHold, subZoneButton, freeze, label, viewport, meterBox;
    // Rows do not get narrower than 200, so a panel 150 wide has rows wider than its viewport.
    int rowWidth;
    friend void PrintTo (const LayoutCase& c, std::ostream* os) { *os << c.name; }
};
// clang-format off
const LayoutCase layoutCases[] = {
    { "Default",        260, 640, false, { 12, 56, 78, 28 }, { 91, 56, 76, 28 }, { 169, 56, 78, 28 },
      { 12, 92, 236, 26 }, { 12, 122, 236, 26 }, { 182, 8, 66, 22 }, { 14, 160, 232, 22 }, { 0, 182, 260, 458 }, {}, 260 },
    { "DefaultSubZone", 260, 640, true,  { 12, 56, 78, 28 }, { 91, 56, 76, 28 }, { 169, 56, 78, 28 },
      { 12, 92, 236, 26 }, { 12, 122, 236, 26 }, { 182, 8, 66, 22 }, { 14, 160, 232, 22 }, { 0, 182, 260, 382 }, { 10, 570, 240, 64 }, 260 },
    { "Short",          260, 300, false, { 12, 56, 78, 28 }, { 91, 56, 76, 28 }, { 169, 56, 78, 28 },
      { 12, 92, 236, 26 }, { 12, 122, 236, 26 }, { 182, 8, 66, 22 }, { 14, 160, 232, 22 }, { 0, 182, 260, 118 }, {}, 260 },
    { "ShortSubZone",   260, 300, true,  { 12, 56, 78, 28 }, { 91, 56, 76, 28 }, { 169, 56, 78, 28 },
      { 12, 92, 236, 26 }, { 12, 122, 236, 26 }, { 182, 8, 66, 22 }, { 14, 160, 232, 22 }, { 0, 182, 260, 42 }, { 10, 230, 240, 64 }, 260 },
    { "Narrow",         150, 640, false, { 12, 56, 42, 28 }, { 55, 56, 40, 28 }, { 97, 56, 40, 28 },
      { 12, 92, 126, 26 }, { 12, 122, 126, 26 }, { 72, 8, 66, 22 }, { 14, 160, 122, 22 }, { 0, 182, 150, 458 }, {}, 200 },
};
// clang-format on
class SpectrumPanelLayoutCases : public ::testing::TestWithParam<LayoutCase>
{};

TEST_P (SpectrumPanelLayoutCases, PlacesEveryChild)
{
    const auto& c = GetParam();
    const auto l = SpectrumPanelLayout::forPanel (c.w, c.h, c.subZone, 3);
    EXPECT_EQ (l.live, c.live);
    EXPECT_EQ (l.rms, c.rms);
    EXPECT_EQ (l.peak, c.peak);
    EXPECT_EQ (l.peakHold, c.peakHold);
    EXPECT_EQ (l.subZone, c.subZoneButton);
    EXPECT_EQ (l.freeze, c.freeze);
    EXPECT_EQ (l.label, c.label);
    EXPECT_EQ (l.viewport, c.viewport);
    EXPECT_EQ (l.meterBox, c.meterBox);
    EXPECT_EQ (l.rowWidth, c.rowWidth);
    // Rows are 34 high and stacked from 0, so row 2 starts at 68.
    EXPECT_EQ (l.row (2), (Rect { 0, 68, (float) c.rowWidth, 34 }));
    // The list fills the viewport when there are few rows: three rows need 102, which is used in
    // the 42 high viewport, while a 458 high viewport stretches the list to 458.
    EXPECT_EQ (l.rowListHeight, std::max (102, (int) c.viewport.height));
}
INSTANTIATE_TEST_SUITE_P (Table, SpectrumPanelLayoutCases, ::testing::ValuesIn (layoutCases),
                          [] (const auto& info) { return std::string (info.param.name); });

TEST (SpectrumPanelLayout, MeterLinesAndAListLongerThanTheViewport)
{
    const auto l = SpectrumPanelLayout::forPanel (260, 640, true, 20);
    // The three lines fill the meter box from top to bottom, 14 + 24 + 26 = 64, and are inset by 8
    // on both sides.
    EXPECT_EQ (l.meterTitle, (Rect { 18, 570, 224, 14 }));
    EXPECT_EQ (l.meterValue, (Rect { 18, 584, 224, 24 }));
    EXPECT_EQ (l.meterStatus, (Rect { 18, 608, 224, 26 }));
    // 20 rows of 34 exceed the viewport's 382, so the rows decide the height.
    EXPECT_EQ (l.rowListHeight, 680);
    EXPECT_EQ (l.rule, (Rect { 0, 181, 260, 1 }));
}

//==============================================================================
TEST (SpectrumPanelButtons, ModeButtonsLightOneAndNeverSwitchOff)
{
    SpectrumPanelButtons b;
    EXPECT_TRUE (b.liveOn);
    // The returned flag tells the caller whether the layout must be redone; a change of mode does
    // not need it.
    EXPECT_FALSE (b.click (SpectrumPanelButtons::Button::Rms));
    EXPECT_EQ (b.settings.energyMode, SpectrumEnergyMode::Rms);
    EXPECT_FALSE (b.liveOn);
    EXPECT_TRUE (b.rmsOn);
    EXPECT_FALSE (b.peakOn);
    b.click (SpectrumPanelButtons::Button::Rms);
    EXPECT_TRUE (b.rmsOn) << "clicking the lit one leaves it lit";
    EXPECT_EQ (b.settings.energyMode, SpectrumEnergyMode::Rms);
    b.click (SpectrumPanelButtons::Button::Peak);
    EXPECT_EQ (b.settings.energyMode, SpectrumEnergyMode::Peak);
    EXPECT_FALSE (b.rmsOn);
    EXPECT_TRUE (b.peakOn);
    b.click (SpectrumPanelButtons::Button::Live);
    EXPECT_TRUE (b.liveOn);
    EXPECT_FALSE (b.peakOn);
}

TEST (SpectrumPanelButtons, TogglesTakeTheButtonState)
{
    SpectrumPanelButtons b;
    // The second argument is the state the button now has. It is stored as given and not flipped,
    // so the settings cannot drift away from the button.
    EXPECT_FALSE (b.click (SpectrumPanelButtons::Button::PeakHold, true));
    EXPECT_TRUE (b.settings.peakHold);
    EXPECT_TRUE (b.click (SpectrumPanelButtons::Button::SubZone, true)) << "the layout follows the sub zone";
    EXPECT_TRUE (b.settings.subZone);
    // A copy taken before the click, to show that freezing is kept apart from the settings and
    // leaves them as they were.
    const auto before = b.settings;
    b.click (SpectrumPanelButtons::Button::Freeze, true);
    EXPECT_TRUE (b.frozen);
    EXPECT_EQ (b.settings.subZone, before.subZone);
    EXPECT_EQ (b.settings.peakHold, before.peakHold);
    b.click (SpectrumPanelButtons::Button::Freeze, false);
    EXPECT_FALSE (b.frozen);
}

//==============================================================================
TEST (SpectrumPanelKeys, AltFTogglesFreeze)
{
    // Alt must be down and Shift up. If the event carries a printable character, that character
    // must be a lower-case f; with no character or a control character the key code decides
    // instead.
    const struct
    {
        const char* name;
        int keyCode;
        // Zero means that the event brought no character. 0x06 is what Control makes of F, the
        // sixth letter.
        std::uint32_t text;
        bool alt, shift, consumed;
    } cases[] = {
        { "AltF", 'F', 'f', true, false, true },
        { "CtrlAltF", 'F', 'f', true, false, true }, // Control does not change the rule
        { "PlainF", 'F', 'f', false, false, false },
        { "AltShiftF", 'F', 'F', true, true, false },
        { "AltUpperCaseCharacter", 'F', 'F', true, false, false },
        { "AltOtherCharacter", 'G', 'g', true, false, false },
        { "AltFWithoutCharacter", 'F', 0, true, false, true },          // X11
        { "CtrlAltFAsControlCharacter", 'F', 0x06, true, false, true }, // X11 with Control: Ctrl-F
        { "CtrlAltShiftFAsControlCharacter", 'F', 0x06, true, true, false },
        { "AltShiftFWithoutCharacter", 'F', 0, true, true, false },
        { "AltOtherKeyWithoutCharacter", 'G', 0, true, false, false },
        { "FWithoutCharacterOrAlt", 'F', 0, false, false, false },
    };
    // The function has no parameter for Control, so the rows with and without it differ at most in
    // the character.
    for (const auto& c : cases)
        EXPECT_EQ (isSpectrumFreezeKey (c.keyCode, c.text, c.alt, c.shift), c.consumed) << c.name;
}

TEST (SpectrumPanelMeter, Texts)
{
    const struct
    {
        // The limit itself still counts as ok: -12.0 has headroom and -11.9 is hot.
        float db;
        // When false, the level is ignored: -5.0 would be hot, yet a dash and the calm status are
        // expected.
        bool valid;
        const char *value, *status;
        std::uint32_t colour;
    } cases[] = {
        { -12.0f, true, "-12.0 dB", "headroom ok", 0x61d6e8dc },
        { -11.9f, true, "-11.9 dB", "hot \xe2\x80\x94 watch headroom", 0xffffe27a },
        { -7.0f, true, "-7.0 dB", "hot \xe2\x80\x94 watch headroom", 0xffffe27a },
        { -21.0f, true, "-21.0 dB", "headroom ok", 0x61d6e8dc },
        { -5.0f, false, "\xe2\x80\x94", "headroom ok", 0x61d6e8dc },
    };
    for (const auto& c : cases)
    {
        const auto t = SpectrumSubZoneTexts::forLevel (c.db, c.valid);
        EXPECT_STREQ (t.value, c.value) << c.db;
        EXPECT_STREQ (t.status, c.status) << c.db;
        EXPECT_EQ (t.statusColour, c.colour) << c.db;
    }
}

//==============================================================================
std::vector<int> slotsOf (const SpectrumPanelRows& rows)
{
    // Keeps the slots in row order, so a test can tell which tracks are listed and not just how
    // many.
    std::vector<int> slots;
    for (const auto& r : rows.getRows())
        slots.push_back (r.hubSlot);
    return slots;
}

TEST (SpectrumPanelRows, EmptyHubHasNoRowsAndAFirstTrackGetsOne)
{
    test::SpectrumTestHub hub;
    SpectrumPanelRows rows;
    // The flag reports that the set of rows was rebuilt; an empty hub and an empty list already
    // agree.
    EXPECT_FALSE (rows.refresh (hub.get()));
    EXPECT_TRUE (rows.getRows().empty());
    const int slot = hub.feeder().add();
    EXPECT_TRUE (rows.refresh (hub.get()));
    ASSERT_EQ (rows.getRows().size(), 1u);
    EXPECT_EQ (rows.getRows()[0].name, "Track");
    // The colour is looked up by hub slot, not by the row's place in the list.
    EXPECT_EQ (rows.getRows()[0].colour, kLayerPalette[(size_t) slot]);

    hub.get().setName (slot, "kick", true);
    // The name is still updated in the existing row, although the flag is false.
    EXPECT_FALSE (rows.refresh (hub.get())) << "a new name needs no rebuild";
    EXPECT_EQ (rows.getRows()[0].name, "kick");
}

TEST (SpectrumPanelRows, ALeaveAndAJoinInOneTickRebuild)
{
    test::SpectrumTestHub hub;
    for (int i = 0; i < 3; ++i)
        hub.feeder().add();
    SpectrumPanelRows rows;
    rows.refresh (hub.get());
    ASSERT_EQ (slotsOf (rows), (std::vector<int> { 0, 1, 2 }));

    hub.get().releaseSlot (1);
    EXPECT_TRUE (rows.refresh (hub.get()));
    ASSERT_EQ (slotsOf (rows), (std::vector<int> { 0, 2 }));

    // One message: slot 2's instance goes, and a new one takes slot 1.
    hub.get().releaseSlot (2);
    // Slots 1 and 2 are both free by now and the new track must get slot 1; the expected rows
    // below rest on that.
    ASSERT_EQ (hub.feeder().add(), 1);
    EXPECT_TRUE (rows.refresh (hub.get())) << "as many active slots as rows, but not the same ones";
    ASSERT_EQ (slotsOf (rows), (std::vector<int> { 0, 1 }));
    // Row 1 showed slot 2 before, so its colour has to change along with the slot.
    EXPECT_EQ (rows.getRows()[1].colour, kLayerPalette[1]);
}

TEST (SpectrumPanelRows, ClicksFlipTheTrackInAllLayers)
{
    test::SpectrumTestHub hub;
    hub.feeder().add();
    const int second = hub.feeder().add();
    SpectrumPanelRows rows;
    rows.refresh (hub.get());

    // The argument is a row index, translated to the row's hub slot; the hub's flag and the row's
    // own copy change together, without a refresh.
    ASSERT_TRUE (rows.toggle (hub.get(), 1));
    EXPECT_FALSE (hub.get().slots[(size_t) second].shownInLayers.load());
    EXPECT_FALSE (rows.getRows()[1].shown) << "its mark dims";
    EXPECT_TRUE (rows.getRows()[0].shown);
    rows.toggle (hub.get(), 1);
    EXPECT_TRUE (hub.get().slots[(size_t) second].shownInLayers.load());
    EXPECT_TRUE (rows.getRows()[1].shown);
    // Two tracks make rows 0 and 1, so index 2 is refused.
    EXPECT_FALSE (rows.toggle (hub.get(), 2)) << "no such row";
}
} // namespace
} // namespace lumenoid
