// The Gate chrome without JUCE: layout at the window's usual and smallest sizes, the bar's and
// the picker's fades, presses on the bar and the picker, and the key table with what it consumes.
#include "layers/gate/logic/GateChromeState.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace lumenoid
{
namespace
{
using Kind = GateChromeCommand::Kind;

// The expected numbers fit together by simple sums. The panel is the window less 128 in each
// direction, 1280 - 128 = 1152 and 720 - 128 = 592. Columns lie 279 apart, a tile of 259 and a gap
// of 20, and rows 221 apart, 201 and 20. A change to one gap or margin therefore moves several of
// these values at once.
TEST (GateChromeLayout, TilesAndBarAt1280x720)
{
    const auto l = GateChromeLayout::forSize (1280, 720);
    EXPECT_EQ (l.panelWidth, 1152);
    EXPECT_EQ (l.panelHeight, 592);
    EXPECT_EQ (l.tileWidth, 259);
    EXPECT_EQ (l.tileHeight, 145);
    const int columns[] = { 92, 371, 650, 929 };
    for (int k = 0; k < 8; ++k)
    {
        const auto t = l.tile (k);
        EXPECT_EQ (t.x, columns[k % 4]);
        EXPECT_EQ (t.y, k < 4 ? 206 : 427);
        EXPECT_EQ (t.w, 259);
        // The whole tile is 56 taller than tileHeight: 145 + 56 = 201. Hit tests use this full
        // height, not tileHeight alone.
        EXPECT_EQ (t.h, 201);
    }
    const auto bar = l.bar();
    EXPECT_EQ (bar.x, 16);
    EXPECT_EQ (bar.x + bar.w, 1264);
    EXPECT_EQ (bar.y, 648);
    EXPECT_EQ (bar.y + bar.h, 704);
    // BROWSE keeps its distance from the left edge, while full screen, CLOSE and the slider keep
    // theirs from the right: 1280 - 209, 1280 - 126 and 1280 - 446. That is why they run into each
    // other in a narrow window.
    EXPECT_EQ (l.browseButton().x, 374);
    EXPECT_EQ (l.fullscreenButton().x, 1071);
    EXPECT_EQ (l.closeButton().x, 1154);
    EXPECT_EQ (l.slider().x, 834);
    // The press at (779, 278) lands on tile 2; one past the right edge of the tile does not.
    EXPECT_EQ (l.presetTileAt (779, 278, 3), 2);
    // The same point gives -1 when there are only two presets, because tile 2 then has no preset
    // behind it.
    EXPECT_EQ (l.presetTileAt (779, 278, 2), -1);
    // Tile 2 covers x from 650 up to but not including 650 + 259 = 909. The next tile starts at
    // 929, so 909 falls in the gap and belongs to neither.
    EXPECT_EQ (l.presetTileAt (650 + 259, 278, 4), -1);
}

TEST (GateChromeLayout, OverlapsAtTheSmallestWindow)
{
    const auto l = GateChromeLayout::forSize (640, 360);
    EXPECT_EQ (l.tileWidth, 99);
    // tileHeight is 55 here, and the 56 below it stay fixed however small the window gets, so a
    // tile ends up taller than it is wide.
    EXPECT_EQ (l.tileHeight + 56, 111);
    EXPECT_EQ (l.tile (1).x, 211);
    EXPECT_EQ (l.tile (2).x, 330);
    EXPECT_EQ (l.tile (3).x, 449);

    // BROWSE (374-470) and full screen (431-507) overlap: full screen is tested first.
    GateChromeState s;
    // At H = 360 the bar runs from y = 304 to 344, so y = 316 is inside it, and x = 440 lies in
    // both buttons. The picker staying closed shows that BROWSE did not also act on the same
    // press.
    auto c = s.mouseDown (440, 360 - 44, l, 4);
    EXPECT_EQ (c.kind, Kind::toggleFullscreen);
    EXPECT_FALSE (s.isPickerOpen());
    // The slider (194-374) overlaps the next arrow (324-350) in rows H - 50 to H - 38.
    c = s.mouseDown (330, 360 - 45, l, 4);
    EXPECT_EQ (c.kind, Kind::setActivePreset);
    EXPECT_EQ (c.preset, 1);
    // The same x at y = 330 is below the arrow's rows, so the press reaches the slider.
    c = s.mouseDown (330, 360 - 30, l, 4);
    EXPECT_EQ (c.kind, Kind::setIntensity);
}

TEST (GateChromeLayout, SliderValueAcrossItsWidth)
{
    const auto l = GateChromeLayout::forSize (1280, 720);
    EXPECT_EQ (l.sliderValueAt (1280 - 446), 0.0f);
    // The slider is 180 wide and starts at 834, so its last pixel, 1013, gives 179 / 180. Exactly
    // 1 needs an x at or beyond 1014, which the clamp below covers.
    EXPECT_FLOAT_EQ (l.sliderValueAt (1280 - 267), 179.0f / 180.0f);
    EXPECT_EQ (l.sliderValueAt (0), 0.0f);
    EXPECT_EQ (l.sliderValueAt (2000), 1.0f);
    // 924 - 834 = 90, half of the 180.
    EXPECT_FLOAT_EQ (l.sliderValueAt (924), 0.5f);
}

TEST (GateChromeState, BarHidesAfterThreeIdleSecondsAndWakesOnInput)
{
    GateChromeState s;
    int ticks = 0;
    // The limit of 1000 ticks ends the loop even if the bar never starts to hide, so that mistake
    // shows up as a failed count and not as a hang.
    while (s.getBarTarget() == 1.0f && ticks < 1000)
    {
        s.tick();
        ++ticks;
    }
    EXPECT_NEAR (ticks, 180, 1); // 1/60 s summed in single precision
    float previous = s.getBarAlpha();
    s.tick();
    // Each tick moves the alpha by a fixed share of the distance left to the target. With a target
    // of 0 the distance is the alpha itself. Reading previous after the loop keeps the check
    // independent of what the tick that changed the target did to the alpha.
    EXPECT_NEAR (s.getBarAlpha(), previous - previous * GateChromeState::kBarOut, 1e-6f);
    for (int i = 0; i < 60; ++i)
        s.tick();
    EXPECT_LT (s.getBarAlpha(), 0.2f);

    // A press while the bar is faded only wakes it: CLOSE does not act.
    const auto l = GateChromeLayout::forSize (1280, 720);
    // The point (1200, 670) is inside CLOSE, which starts at x = 1154, so with a visible bar this
    // press would give requestClose.
    const auto c = s.mouseDown (1200, 670, l, 4);
    EXPECT_EQ (c.kind, Kind::none);
    EXPECT_EQ (s.getBarTarget(), 1.0f);
    previous = s.getBarAlpha();
    s.tick();
    // Waking sets only the target. The alpha climbs from wherever the fade had brought it, by
    // kBarIn of the remaining distance, so there is no jump.
    EXPECT_NEAR (s.getBarAlpha(), previous + (1.0f - previous) * GateChromeState::kBarIn, 1e-6f);
}

TEST (GateChromeState, PickerFadesAndKeepsTheBarAwake)
{
    GateChromeState s;
    // The third modifier is Alt. The last three arguments are the number of presets, whether the
    // window is open and whether it is full screen.
    auto c = s.keyPressed (GateChromeKey::g, { false, false, true, false }, 4, true, false);
    EXPECT_TRUE (c.consumed);
    EXPECT_TRUE (s.isPickerOpen());
    EXPECT_TRUE (s.tick());
    // The picker starts at 0 with a target of 1, so the first step equals kPickerIn itself.
    EXPECT_NEAR (s.getPickerAlpha(), GateChromeState::kPickerIn, 1e-6f);
    // 400 ticks are more than twice the 180 after which an idle bar would hide, and also enough
    // for both fades to settle before the repaint check.
    for (int i = 0; i < 400; ++i)
        s.tick();
    EXPECT_EQ (s.getBarTarget(), 1.0f) << "no idle time while the picker is open";
    EXPECT_FALSE (s.tick()) << "settled fades ask for no repaint";
    s.keyPressed (GateChromeKey::escape, {}, 4, true, false);
    const float before = s.getPickerAlpha();
    s.tick();
    EXPECT_NEAR (s.getPickerAlpha(), before - before * GateChromeState::kPickerOut, 1e-6f);
}

TEST (GateChromeState, ClosingPickerRepaintsOnceItIsNoLongerPainted)
{
    // Small last steps would leave the picker painted at a faint opacity for good.
    GateChromeState s;
    s.keyPressed (GateChromeKey::g, { false, false, true, false }, 4, true, false);
    s.settleFades();
    s.keyPressed (GateChromeKey::escape, {}, 4, true, false);
    // painted stands for what is on the screen: it follows the alpha only on ticks that return
    // true. If the ticks stopped asking at an alpha of 0.05, painted would stay at 0.05 and the
    // check would fail, even if the alpha itself went on to 0.
    float painted = s.getPickerAlpha();
    for (int i = 0; i < 200; ++i)
        if (s.tick())
            painted = s.getPickerAlpha();
    EXPECT_LE (painted, 0.01f);
}

TEST (GateChromeState, EveryFadeEndsPaintedExactlyAtItsTarget)
{
    // The value last painted (the one of the last tick that asked for a repaint) is the target
    // itself: a bar woken by a mouse move is painted fully opaque, not at 98.8 %.
    const auto l = GateChromeLayout::forSize (1280, 720);
    GateChromeState s;
    // About 180 ticks pass before the bar starts to hide, which leaves some 120 for the fade.
    for (int i = 0; i < 300; ++i)
        s.tick(); // idle: the bar fades out
    // Starting from the current alpha covers the case where the fade has already ended and no
    // later tick asks for a repaint.
    float painted = s.getBarAlpha();
    for (int i = 0; i < 300; ++i)
        if (s.tick())
            painted = s.getBarAlpha();
    EXPECT_EQ (painted, 0.0f) << "faded out";

    // The point is above the bar, so a move anywhere in the window is enough to wake it.
    s.mouseMove (640, 300, l, 4); // wakes the bar
    ASSERT_EQ (s.getBarTarget(), 1.0f);
    int repaints = 0;
    // 100 ticks are about 1.7 s, short of the three idle seconds, so no fade out can begin and
    // disturb the count of repaints.
    for (int i = 0; i < 100; ++i) // within the idle time: the bar stays up
        if (s.tick())
        {
            painted = s.getBarAlpha();
            ++repaints;
        }
    EXPECT_EQ (painted, 1.0f) << "the last repaint reaches full opacity";
    EXPECT_EQ (s.getBarAlpha(), 1.0f);
    // A fade by shares of the distance never lands on its target by itself. The low count shows
    // that the last step is cut short and set to the target exactly, after which tick() returns
    // false.
    EXPECT_LT (repaints, 20) << "and then the ticks stop asking for repaints";
    EXPECT_FALSE (s.tick());

    s.keyPressed (GateChromeKey::g, { false, false, true, false }, 4, true, false);
    for (int i = 0; i < 100; ++i)
        if (s.tick())
            painted = s.getPickerAlpha();
    EXPECT_EQ (painted, 1.0f) << "the picker too";
}

TEST (GateChromeState, StartsFromTheWindowsIntensity)
{
    EXPECT_EQ (GateChromeState (0.25f).getIntensity(), 0.25f);
    EXPECT_EQ (GateChromeState (3.0f).getIntensity(), 1.0f);
    // Clamping alone does not deal with NaN, since its comparisons are all false and std::clamp
    // would hand it back. It is replaced by 0.7, while numbers out of range go to the nearest end,
    // 3 to 1.
    EXPECT_EQ (GateChromeState (std::nanf ("")).getIntensity(), 0.7f);
}

TEST (GateChromeState, PickerPressesAndHover)
{
    const auto l = GateChromeLayout::forSize (1280, 720);
    GateChromeState s;
    s.mouseDown (400, 670, l, 3); // BROWSE
    ASSERT_TRUE (s.isPickerOpen());

    // mouseMove() returns true when the move changed something to paint, here the hover arriving
    // on tile 0, which spans x 92 to 350 and y 206 to 406.
    EXPECT_TRUE (s.mouseMove (100, 300, l, 3));
    EXPECT_EQ (s.getHoveredTile(), 0);
    // Tile 3 is the marketplace with three presets: hovered, and a press on it does nothing.
    s.mouseMove (1000, 300, l, 3);
    // The marketplace is the tile whose number equals the preset count, 3 here. It has its own
    // flag, so a hovered index other than -1 can be used as a preset index directly.
    EXPECT_EQ (s.getHoveredTile(), -1);
    EXPECT_TRUE (s.isMarketplaceHovered());
    auto c = s.mouseDown (1000, 300, l, 3);
    EXPECT_EQ (c.kind, Kind::none);
    EXPECT_TRUE (s.isPickerOpen());
    // A chip and the search field are pictures only.
    EXPECT_EQ (s.mouseDown (110, 160, l, 3).kind, Kind::none);
    EXPECT_TRUE (s.isPickerOpen());

    // A press on tile 2 activates it and closes the picker.
    c = s.mouseDown (779, 278, l, 3);
    EXPECT_EQ (c.kind, Kind::setActivePreset);
    EXPECT_EQ (c.preset, 2);
    // The state takes the new index itself as it returns the command, so the next arrow press
    // counts from 2 without waiting for an answer from the receiver.
    EXPECT_EQ (s.getActiveIndex(), 2);
    EXPECT_FALSE (s.isPickerOpen());
    s.mouseMove (100, 300, l, 3);
    EXPECT_EQ (s.getHoveredTile(), -1) << "no hover while closed";

    // Outside the panel closes it without a choice.
    s.mouseDown (400, 670, l, 3);
    // The panel is centred with 64 on each side, so x = 20 is outside it.
    c = s.mouseDown (20, 40, l, 3);
    EXPECT_EQ (c.kind, Kind::none);
    EXPECT_FALSE (s.isPickerOpen());
}

TEST (GateChromeState, FullscreenHoverNeedsAVisibleBar)
{
    const auto l = GateChromeLayout::forSize (1280, 720);
    GateChromeState s;
    EXPECT_TRUE (s.mouseMove (1100, 670, l, 4));
    EXPECT_TRUE (s.isFullscreenHovered());
    // y = 600 is above the bar, which starts at 648. Leaving the button changes the picture as
    // well, so the move returns true again.
    EXPECT_TRUE (s.mouseMove (1100, 600, l, 4));
    EXPECT_FALSE (s.isFullscreenHovered());
}

//==============================================================================
struct KeyCase
{
    const char* name;
    GateChromeKey key;
    GateChromeModifiers mods;
    bool pickerOpen;
    int hovered; // tile under the pointer while the picker is open
    int numPresets;
    // Both are handed to keyPressed() as they are. Escape depends on them: it closes an open
    // picker first, then leaves full screen, then asks to close, and with the window closed it is
    // consumed without a command.
    bool open, fullscreen;
    bool consumed;
    Kind kind;
    // For setActivePreset this is also the preset the command has to carry. In the other rows it
    // stays at the starting 1.
    int activeAfter;
    bool pickerOpenAfter;
    // GoogleTest finds this by argument-dependent lookup and prints the row's name in a failure
    // instead of the bytes of the struct.
    friend void PrintTo (const KeyCase& c, std::ostream* os) { *os << c.name; }
};

// The order is Shift, Ctrl, Alt and a fourth flag that stays false here. Shift beside Alt does not
// matter to F and G, but Shift alone stops Return and the arrows.
constexpr GateChromeModifiers kNone {};
constexpr GateChromeModifiers kAlt { false, false, true, false };
constexpr GateChromeModifiers kAltShift { true, false, true, false };
constexpr GateChromeModifiers kShift { true, false, false, false };
constexpr GateChromeModifiers kCtrl { false, true, false, false };

// The active index starts at 1 of n.
// clang-format off
const KeyCase keyCases[] = {
    { "ReturnOverTile",            GateChromeKey::returnKey, kNone,     true,  2,  4, true,  false, true,  Kind::setActivePreset,  2, false },
    { "ReturnWithoutTile",         GateChromeKey::returnKey, kNone,     true,  -1, 4, true,  false, false, Kind::none,             1, true  },
    { "ReturnPickerClosed",        GateChromeKey::returnKey, kNone,     false, -1, 4, true,  false, false, Kind::none,             1, false },
    { "ShiftReturn",               GateChromeKey::returnKey, kShift,    true,  2,  4, true,  false, false, Kind::none,             1, true  },
    { "EscapeClosesPicker",        GateChromeKey::escape,    kNone,     true,  -1, 4, true,  true,  true,  Kind::none,             1, false },
    { "EscapeLeavesFullscreen",    GateChromeKey::escape,    kNone,     false, -1, 4, true,  true,  true,  Kind::toggleFullscreen, 1, false },
    { "EscapeCloses",              GateChromeKey::escape,    kNone,     false, -1, 4, true,  false, true,  Kind::requestClose,     1, false },
    { "EscapeWhenClosed",          GateChromeKey::escape,    kNone,     false, -1, 4, false, false, true,  Kind::none,             1, false },
    { "CtrlEscape",                GateChromeKey::escape,    kCtrl,     false, -1, 4, true,  false, false, Kind::none,             1, false },
    { "AltF",                      GateChromeKey::f,         kAlt,      false, -1, 4, true,  false, true,  Kind::toggleFullscreen, 1, false },
    { "AltShiftF",                 GateChromeKey::f,         kAltShift, false, -1, 4, true,  false, true,  Kind::toggleFullscreen, 1, false },
    { "PlainF",                    GateChromeKey::f,         kNone,     false, -1, 4, true,  false, false, Kind::none,             1, false },
    { "AltGOpens",                 GateChromeKey::g,         kAlt,      false, -1, 4, true,  false, true,  Kind::none,             1, true  },
    { "AltShiftGCloses",           GateChromeKey::g,         kAltShift, true,  -1, 4, true,  false, true,  Kind::none,             1, false },
    { "PlainG",                    GateChromeKey::g,         kNone,     false, -1, 4, true,  false, false, Kind::none,             1, false },
    { "Left",                      GateChromeKey::left,      kNone,     false, -1, 4, true,  false, true,  Kind::setActivePreset,  0, false },
    { "RightInPickerKeepsItOpen",  GateChromeKey::right,     kNone,     true,  -1, 4, true,  false, true,  Kind::setActivePreset,  2, true  },
    { "RightWrapsWithTwo",         GateChromeKey::right,     kNone,     false, -1, 2, true,  false, true,  Kind::setActivePreset,  0, false },
    { "LeftWithNoPresets",         GateChromeKey::left,      kNone,     false, -1, 0, true,  false, true,  Kind::none,             1, false },
    { "ShiftLeft",                 GateChromeKey::left,      kShift,    false, -1, 4, true,  false, false, Kind::none,             1, false },
    { "UpDownAndOthers",           GateChromeKey::other,     kNone,     true,  2,  4, true,  false, false, Kind::none,             1, true  },
};
// clang-format on

class GateChromeKeys : public ::testing::TestWithParam<KeyCase>
{};

TEST_P (GateChromeKeys, ActAndConsumeAsTheTableSays)
{
    const auto& k = GetParam();
    const auto l = GateChromeLayout::forSize (1280, 720);
    GateChromeState s;
    // Starting at 1 makes both directions visible: Left goes to 0, Right goes to 2 of four, and
    // with two presets Right wraps from 1 to 0.
    s.setActiveIndex (1);
    if (k.pickerOpen)
    {
        // This is a press on BROWSE, so the picker is opened the way a user does it. The hover has
        // to come after it, because moves over a closed picker set no tile.
        s.mouseDown (400, 670, l, k.numPresets);
        if (k.hovered >= 0)
        {
            const auto t = l.tile (k.hovered);
            s.mouseMove (t.x + 5, t.y + 5, l, k.numPresets);
        }
    }
    for (int i = 0; i < 200; ++i)
        s.tick(); // idle, so the key's wake is seen
    const auto c = s.keyPressed (k.key, k.mods, k.numPresets, k.open, k.fullscreen);
    EXPECT_EQ (c.consumed, k.consumed);
    EXPECT_EQ (c.kind, k.kind);
    if (c.kind == Kind::setActivePreset)
    {
        EXPECT_EQ (c.preset, k.activeAfter);
    }
    EXPECT_EQ (s.getActiveIndex(), k.activeAfter);
    EXPECT_EQ (s.isPickerOpen(), k.pickerOpenAfter);
    // This holds in every row, also for keys that are not consumed, such as a plain F: any key
    // counts as activity. No tick follows the key, so the idle time is exactly 0.
    EXPECT_EQ (s.getIdleSeconds(), 0.0f);
    EXPECT_EQ (s.getBarTarget(), 1.0f);
}

// The row names become parts of the test names, so they must be unique and contain only letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P (Table, GateChromeKeys, ::testing::ValuesIn (keyCases),
                          [] (const auto& info) { return std::string (info.param.name); });

TEST (GateChromeState, OnePresetStaysAtZeroAndStillApplies)
{
    GateChromeState s;
    // With one preset both directions wrap from 0 to 0. The command is still sent, so the receiver
    // must accept the preset that is already active.
    for (auto key : { GateChromeKey::left, GateChromeKey::right })
    {
        const auto c = s.keyPressed (key, {}, 1, true, false);
        EXPECT_EQ (c.kind, Kind::setActivePreset);
        EXPECT_EQ (c.preset, 0);
    }
}

TEST (GateChromeState, BarButtonsInOrder)
{
    const auto l = GateChromeLayout::forSize (1280, 720);
    GateChromeState s;
    // The state only reports the request. It does not close or lock itself, so the presses that
    // follow act as usual.
    EXPECT_EQ (s.mouseDown (1160, 670, l, 4).kind, Kind::requestClose);
    EXPECT_EQ (s.mouseDown (1100, 670, l, 4).kind, Kind::toggleFullscreen);
    // The previous arrow wraps from 0 to 3 of four, and the next arrow below brings 3 back to 0.
    // These two presses depend on each other's order.
    auto c = s.mouseDown (40, 670, l, 4);
    EXPECT_EQ (c.kind, Kind::setActivePreset);
    EXPECT_EQ (c.preset, 3);
    c = s.mouseDown (330, 670, l, 4);
    EXPECT_EQ (c.preset, 0);
    c = s.mouseDown (924, 680, l, 4);
    EXPECT_EQ (c.kind, Kind::setIntensity);
    EXPECT_FLOAT_EQ (c.intensity, 0.5f);
    // The slider's value is in the command and is kept in the state too, so the picture does not
    // wait for the receiver.
    EXPECT_FLOAT_EQ (s.getIntensity(), 0.5f);
    // x = 600 lies between the end of BROWSE and the start of the slider, on the bar but on no
    // control.
    EXPECT_EQ (s.mouseDown (600, 670, l, 4).kind, Kind::none);
    // Arrows with no presets change nothing.
    EXPECT_EQ (s.mouseDown (40, 670, l, 0).kind, Kind::none);
}

} // namespace
} // namespace lumenoid
