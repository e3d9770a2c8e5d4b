// The Aggregator sidebar, its rows, the scope header and the Gate button as components, without
// a display: what the controls write, how rows follow the hub, and painted pixels on snapshots.
#include "layers/common/view/LumenoidGateButton.h"
#include "layers/aggregator/view/LayerPanelComponent.h"
#include "layers/aggregator/view/ScopeHeaderOverlay.h"
#include "layers/aggregator/view/ScopeReadoutOverlay.h"
#include "plugin/hub/LumenoidInstanceHub.h"
#include "support/HubFeed.h"

#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <cmath>
#include <string>
#include <vector>

namespace lumenoid
{
namespace
{
/** A mouse event on `c` at `at` (component coordinates) with a click count. */
juce::MouseEvent mouseAt (juce::Component& c, juce::Point<float> at, int clicks = 1)
{
    // The component is both event and original component, and `at` is both the current and the
    // press position, so a handler called directly sees a still pointer with no modifier keys. No
    // event passes through JUCE's own dispatch.
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), at, juce::ModifierKeys(), 0.0f, 0.0f, 0.0f,
                             0.0f, 0.0f, &c, &c, juce::Time(), at, juce::Time(), clicks, false);
}

// Joins one panel to a hub and a settings object owned by the fixture. A test works a control or
// writes the hub, calls `tick()` by hand where the rows must catch up, then reads the other side
// or a painted pixel.
class SidebarComponent : public ::testing::Test
{
protected:
    /** Claims slots until `wanted` is active; the others are released again. */
    void activate (int wanted)
    {
        // The hub picks the slot number, so a given slot is reached by claiming until it comes up.
        // On a fresh hub `activate (3)` claims 0, 1, 2 and 3, then gives back 0, 1 and 2.
        std::vector<int> extra;
        for (;;)
        {
            const int s = hub.claimSlot ("Track");
            // A negative result means that no slot could be claimed, which also ends the loop when
            // `wanted` was already taken. The assertion leaves only this helper: the test that
            // called it goes on.
            ASSERT_GE (s, 0);
            if (s == wanted)
                break;
            extra.push_back (s);
        }
        // Slots go back only after the loop. One released earlier could be handed out again at
        // once, and the claims might never reach `wanted`.
        for (int s : extra)
            if (s != wanted && ! isWanted (s))
                hub.releaseSlot (s);
        kept.push_back (wanted);
    }

    bool isWanted (int s) const { return std::find (kept.begin(), kept.end(), s) != kept.end(); }

    // The order is that of the panel's list, which is also the order down the screen, so the tests
    // can check sorting and membership in one comparison.
    std::vector<int> rowSlots() const
    {
        std::vector<int> out;
        for (const auto& r : panel->rows)
            out.push_back (r->getSlot());
        return out;
    }

    // At scale 1.0 one pixel is one component coordinate, so layout values can be used directly as
    // pixel positions. Each call paints the whole component afresh.
    static juce::Colour pixelAt (juce::Component& c, int x, int y)
    {
        return c.createComponentSnapshot (c.getLocalBounds(), true, 1.0f).getPixelAt (x, y);
    }

    // The samples stay at zero and only the peak fields are set, so a meter that moves must have
    // taken its value from the published levels and not from the audio.
    static void publishPeak (LumenoidInstanceHub& hub, int slot, float peak)
    {
        AudioDataSnapshot s;
        s.left.assign (4096, 0.0f);
        s.right.assign (4096, 0.0f);
        s.numSamples = 512;
        s.peakL = s.peakR = peak;
        test::feedBlock (hub, slot, s);
    }

    // The pixel positions in the tests rest on this size: a width of 260 gives rows of 244, and
    // the first row starts at (8, 170) in the panel.
    void SetUp() override
    {
        panel = std::make_unique<LayerPanelComponent> (settings, hub);
        panel->setBounds (0, 0, 260, 720);
    }

    // The order of these members matters. JUCE is started first and shut down last, and the panel
    // is destroyed before the settings and the hub it was built on.
    juce::ScopedJuceInitialiser_GUI juce;
    LumenoidInstanceHub hub;
    AggregatorDisplaySettings settings;
    std::unique_ptr<LayerPanelComponent> panel;
    std::vector<int> kept;
};

TEST_F (SidebarComponent, LanesSwitchesSumOffAndOverlayOnlyEnablesIt)
{
    // The synchronous notification runs the toggle's handler inside this call, so the setting can
    // be read on the next line without a message loop.
    panel->sumToggle.setToggleState (true, juce::sendNotificationSync);
    EXPECT_TRUE (settings.sum.load());

    // A press on the right half of the segment chooses LANES.
    auto& seg = *panel->modeSegment;
    seg.mouseDown (mouseAt (seg, { 200.0f, 10.0f }));
    EXPECT_EQ (settings.mode.load(), (int) LayerDisplayMode::Lanes);
    EXPECT_FALSE (settings.sum.load());
    EXPECT_FALSE (panel->sumToggle.getToggleState());
    EXPECT_FALSE (panel->sumToggle.isEnabled());

    // The arguments are mode, sum, freeze and bars. Overlay makes the toggle usable again, but SUM
    // stays off because this call asks for it off.
    panel->applyDisplay (LayerDisplayMode::Overlay, false, false, 1);
    EXPECT_EQ (settings.mode.load(), (int) LayerDisplayMode::Overlay);
    EXPECT_TRUE (panel->sumToggle.isEnabled());
    EXPECT_FALSE (panel->sumToggle.getToggleState());
}

TEST_F (SidebarComponent, ApplyDisplayActsAsTheControls)
{
    // One call has to move both sides together: the atomics in `settings` and what the buttons
    // show. The checks below therefore look at each side.
    panel->applyDisplay (LayerDisplayMode::Overlay, true, true, 8);
    EXPECT_TRUE (settings.sum.load());
    EXPECT_TRUE (settings.freeze.load());
    EXPECT_EQ (settings.bars.load(), 8);
    EXPECT_EQ (panel->barsButton.getButtonText(), "8 BARS");
    EXPECT_TRUE (panel->freezeButton.getToggleState());

    // LANES takes SUM away whatever is asked.
    panel->applyDisplay (LayerDisplayMode::Lanes, true, false, 2);
    EXPECT_FALSE (settings.sum.load());
    EXPECT_FALSE (settings.freeze.load());
    EXPECT_EQ (settings.bars.load(), 2);
    // The segment keeps the mode as a number, and LANES is 1 there.
    EXPECT_EQ (panel->modeSegment->mode, 1);
}

TEST_F (SidebarComponent, RowsFollowTheHubAndNewOnesComeLast)
{
    activate (3);
    activate (7);
    // Claiming a slot does not touch the panel. The list of rows is brought in line with the hub
    // on the tick.
    panel->tick();
    EXPECT_EQ (rowSlots(), (std::vector<int> { 3, 7 }));

    activate (5);
    panel->tick();
    // Slot 5 lies between 3 and 7 by number but goes to the end, so rows already on screen keep
    // their places when a track arrives.
    EXPECT_EQ (rowSlots(), (std::vector<int> { 3, 7, 5 }));

    hub.releaseSlot (7);
    panel->tick();
    EXPECT_EQ (rowSlots(), (std::vector<int> { 3, 5 }));
    // With slot 7 gone, the row of slot 5 moves up to index 1. Rows are 34 high, so its top is 1 *
    // 34 = 34 within the list.
    EXPECT_EQ (panel->rows[1]->getBounds(), juce::Rectangle<int> (0, 34, 244, 34));
}

TEST_F (SidebarComponent, RowControlsWriteTheHub)
{
    activate (0);
    panel->tick();
    auto& row = *panel->rows[0];
    auto& slot = hub.slots[0];

    row.eyeButton.triggerClick();
    row.polarityButton.triggerClick();
    // `triggerClick` posts its click as a message, so neither button has acted until the loop
    // runs. A new slot starts shown and not inverted, hence one click hides it and turns its
    // polarity.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
    EXPECT_FALSE (slot.shownInLayers.load());
    EXPECT_TRUE (slot.polarityInverted.load());

    // The hub's values come back on the next tick, whoever wrote them.
    slot.shownInLayers = true;
    slot.vGain = 2.5f;
    panel->tick();
    EXPECT_TRUE (row.eyeButton.getToggleState());
    EXPECT_FLOAT_EQ (row.getGain(), 2.5f);

    // The stored colour is made opaque: 0x80123456 goes in and 0xff123456 is kept. The same call
    // marks the colour as overridden.
    row.storeColour (juce::Colour (0x80123456));
    // The colour and its flag are read under the hub's mutex, whereas the shown flag, the polarity
    // and the gain above are atomics read without it.
    const juce::ScopedLock lock (hub.mutex);
    EXPECT_EQ (slot.colour, 0xff123456u);
    EXPECT_TRUE (slot.colourOverridden);
}

TEST_F (SidebarComponent, GainWheelAndDoubleClickReset)
{
    activate (0);
    panel->tick();
    auto& row = *panel->rows[0];
    const auto gainCentre = row.getLayout().gain;
    // The point is taken from the row's own layout, five pixels in from the top left corner of the
    // gain area, so the test follows the area if it moves.
    const juce::Point<float> at ((float) gainCentre.x + 5, (float) gainCentre.y + 5);
    auto event = [&] (int clicks) { return mouseAt (row, at, clicks); };

    juce::MouseWheelDetails notch {};
    notch.deltaY = 50.0f / 256.0f;
    row.mouseWheelMove (event (1), notch);
    // One notch upwards takes the gain from 1.0 to about 1.3145. The value is in the hub straight
    // away, with no tick between.
    EXPECT_NEAR (hub.slots[0].vGain.load(), 1.3145f, 1.0e-4f);

    // A single press must leave the gain alone, because a double click always begins with one.
    // Only the event with a click count of 2 resets it.
    row.mouseDown (event (1));
    EXPECT_NEAR (hub.slots[0].vGain.load(), 1.3145f, 1.0e-4f);
    row.mouseDown (event (2));
    EXPECT_EQ (hub.slots[0].vGain.load(), 1.0f);
    // The row shows the reset value at once and does not wait for the next tick to read it back
    // from the hub.
    EXPECT_EQ (row.getGain(), 1.0f);
}

TEST_F (SidebarComponent, NameCommitCutsAtACharacterInTheHub)
{
    activate (0);
    panel->tick();
    auto& row = *panel->rows[0];

    // The character takes two bytes in UTF-8, so 32 of them make 64 bytes. A plain cut at 63 bytes
    // would leave the first half of the last one behind.
    std::string e32;
    for (int i = 0; i < 32; ++i)
        e32 += "\xc3\xa9";
    row.commitName (juce::String::fromUTF8 (e32.c_str()));

    const auto stored = hub.getName (0);
    EXPECT_EQ (stored, e32.substr (0, 62)); // 31 characters: the 32nd would pass 63 bytes
    // The length alone would not show a broken character at the end, so the stored bytes are also
    // checked as UTF-8.
    EXPECT_TRUE (juce::CharPointer_UTF8::isValidString (stored.c_str(), (int) stored.size()));
    const juce::ScopedLock lock (hub.mutex);
    EXPECT_TRUE (hub.slots[0].nameOverridden);
}

// A name of spaces alone is dropped as a whole: neither the text nor the override flag changes.
// The editor's name field differs, as clearing that one stores an empty name.
TEST_F (SidebarComponent, BlankNameLeavesTheOldOne)
{
    activate (0);
    hub.setName (0, "Bass", false);
    panel->tick();
    panel->rows[0]->commitName ("   ");
    EXPECT_EQ (hub.getName (0), "Bass");
    const juce::ScopedLock lock (hub.mutex);
    EXPECT_FALSE (hub.slots[0].nameOverridden);
}

TEST_F (SidebarComponent, PickModeBadgesAndHint)
{
    activate (0);
    activate (1);
    activate (2);
    // The panel asks these callbacks for the pick state during its tick, so they have to be in
    // place before it. `pickIndexOf` gives a slot's position in the pick, or -1 for a slot that is
    // not picked.
    panel->isPickMode = [] { return true; };
    panel->pickIndexOf = [] (int s) { return s == 1 ? 0 : -1; };
    int picked = -1;
    panel->onRowPicked = [&] (int s) { picked = s; };
    panel->tick();

    auto& row = *panel->rows[2];
    EXPECT_TRUE (row.isInPickMode());
    // In pick mode the row's eye button gives way, and the badge area takes the press instead.
    EXPECT_FALSE (row.eyeButton.isVisible());
    EXPECT_EQ (panel->rows[1]->getPickIndex(), 0);

    const auto badge = row.getLayout().badge;
    const juce::Point<float> at ((float) badge.x + 4, (float) badge.y + 4);
    row.mouseDown (mouseAt (row, at));
    EXPECT_EQ (picked, 2);

    // The A badge is the track colour at 0xeb.
    auto& a = *panel->rows[1];
    const juce::Colour colour = a.getColour();
    const auto b = a.getLayout().badge;
    // The row is painted by itself and not as part of the panel. Over the sidebar's background the
    // badge would be blended and its alpha of 0xeb could no longer be read. The tolerance of 2
    // covers rounding in the alpha blending.
    const auto px = pixelAt (a, b.x + 3, b.y + b.h / 2);
    EXPECT_NEAR (px.getAlpha(), 0xeb, 2);
    EXPECT_NEAR (px.getRed(), colour.getRed(), 2);
    EXPECT_NEAR (px.getGreen(), colour.getGreen(), 2);
}

TEST_F (SidebarComponent, HiddenRowDrawsAtReducedOpacity)
{
    activate (0);
    hub.setColour (0, 0xffff0000, false);
    panel->tick();
    // The first row starts at (8, 170), so this point is 10 across and 17 down in it, half of the
    // row's height of 34. It falls on an area filled with the track's colour.
    const auto shown = pixelAt (*panel, 8 + 10, 170 + 17);
    EXPECT_EQ (shown, juce::Colour (0xffff0000));

    hub.slots[0].shownInLayers = false;
    panel->tick();
    const auto hidden = pixelAt (*panel, 8 + 10, 170 + 17);
    // 0.45 of red over the sidebar's 0xff121212.
    EXPECT_NEAR (hidden.getRed(), (int) std::lround (0.45 * 255 + 0.55 * 0x12), 3);
    // With 0x12 being 18, red comes to 0.45 * 255 + 0.55 * 18, about 125, and green to 0.55 * 18,
    // about 10.
    EXPECT_NEAR (hidden.getGreen(), (int) std::lround (0.55 * 0x12), 3);
}

TEST_F (SidebarComponent, MeterFollowsThePeakWithAHoldMark)
{
    activate (0);
    panel->tick();
    const float p = std::pow (10.0f, -20.0f / 20.0f); // -20 dBFS: (48 - 20) / 48 of the bar
    publishPeak (hub, 0, p);
    panel->tick();
    const auto& row = *panel->rows[0];
    // Level and hold both reach 28 / 48, about 0.583, on the first tick after the block: a rise is
    // taken over in full, without smoothing.
    EXPECT_NEAR (row.getMeter().level, 28.0f / 48.0f, 1.0e-4f);
    EXPECT_NEAR (row.getMeter().peakHold, 28.0f / 48.0f, 1.0e-4f);

    // The white hold mark stands at 58.3 % of the 34-point meter.
    const auto m = row.getLayout().meter;
    // For a meter 34 wide this is 28 / 48 * 34 = 19.8, rounded to 20 pixels from its left edge.
    const int markX = m.x + (int) std::lround (28.0 / 48.0 * m.w);
    const auto px = pixelAt (*panel, 8 + markX, 170 + m.y + m.h / 2);
    EXPECT_GT (px.getBrightness(), 0.85f);
}

//==============================================================================
TEST (ScopeHeaderOverlayPaint, LiveIsGreenAndFrozenIsNot)
{
    juce::ScopedJuceInitialiser_GUI juce;
    ScopeHeaderOverlay header;
    header.setBounds (0, 0, 840, 60);
    bool frozen = false, sum = false;
    // The header asks for its texts whenever it paints, so changing `frozen` or `sum` shows in the
    // next snapshot without any further call.
    header.getHeaderTexts = [&] (juce::String& title, juce::String& status, bool& chip) {
        title = juce::String::fromUTF8 ("oscilloscope \xc2\xb7 overlay \xc2\xb7 2000ms");
        status = juce::String::fromUTF8 (frozen ? "2 / 2 visible \xc2\xb7 frozen" : "2 / 2 visible \xc2\xb7 live");
        chip = sum;
    };

    // Counts clearly green pixels in the right part of the header, where the status stands. A
    // count is used because the exact pixels of a glyph depend on the font and its smoothing.
    auto greenPixels = [&] {
        const auto img = header.createComponentSnapshot (header.getLocalBounds(), true, 1.0f);
        int n = 0;
        for (int y = 14; y < 34; ++y)
            for (int x = 600; x < 840; ++x)
            {
                const auto c = img.getPixelAt (x, y);
                if (c.getAlpha() > 0x80 && c.getGreen() > 0xb0 && c.getRed() < 0x90)
                    ++n;
            }
        return n;
    };
    EXPECT_GT (greenPixels(), 10);
    frozen = true;
    EXPECT_EQ (greenPixels(), 0);

    // The SUM swatch's core is 0xffeafff3, left of the chip text.
    sum = true;
    const auto img = header.createComponentSnapshot (header.getLocalBounds(), true, 1.0f);
    const int chipW = (int) std::ceil (ScopeHeaderOverlay::headerFont().getStringWidthFloat (
                          juce::String::fromUTF8 ("sum \xc2\xb7 phase-aware")))
                      + 2;
    // The chip's text ends 16 pixels from the right edge, so its start depends on how wide the
    // text is. Measuring with the header's own font keeps the swatch's position right on systems
    // with other fonts.
    const int textX = 840 - 16 - chipW;
    EXPECT_EQ (img.getPixelAt (textX - 13, 41), juce::Colour (0xffeafff3));
}

// Without `getHeaderTexts` the overlay must neither call the empty function nor paint a
// background. Every third pixel each way is sampled, and the first one painted ends the test.
TEST (ScopeHeaderOverlayPaint, NoCallbackDrawsNothing)
{
    juce::ScopedJuceInitialiser_GUI juce;
    ScopeHeaderOverlay header;
    header.setBounds (0, 0, 400, 60);
    const auto img = header.createComponentSnapshot (header.getLocalBounds(), true, 1.0f);
    for (int y = 0; y < 60; y += 3)
        for (int x = 0; x < 400; x += 3)
            ASSERT_EQ (img.getPixelAt (x, y).getAlpha(), 0);
}

//==============================================================================
struct GateClickCase
{
    // This is also used as the test's name, so it must be unique and made of letters, digits and
    // underscores.
    const char* name;
    // The words `dragOut` and `dragIn` are accepted too. A word that the chain in the test does
    // not know runs nothing and raises no failure, so spelling matters here.
    std::vector<std::string> steps; // enter, exit, down, upIn, upOut, upAtWidth
    int clicks;
};

// clang-format off
const GateClickCase gateClickCases[] = {
    { "PressAndReleaseInside",   { "enter", "down", "upIn" },                   1 },
    { "DragOutAndReleaseOutside",{ "enter", "down", "exit", "upOut" },          0 },
    { "LeaveAndComeBack",        { "enter", "down", "exit", "enter", "upIn" },  0 },
    { "ReleaseAtTheWidth",       { "enter", "down", "upAtWidth" },              0 },
    { "ReleaseWithoutPress",     { "enter", "upIn" },                           0 },
    // What JUCE really sends while the button is held: drags, no exit and no enter.
    { "DragOutDragBackReleaseIn",{ "enter", "down", "dragOut", "dragIn", "upIn" }, 0 },
    { "DragWithinAndReleaseIn",  { "enter", "down", "dragIn", "upIn" },          1 },
    { "DragOutAndReleaseOut",    { "enter", "down", "dragOut", "upOut" },        0 },
};
// clang-format on

class GateButtonClicks : public ::testing::TestWithParam<GateClickCase>
{};

// Leaving the button while it is held cancels the click for good, whether the leaving is told by
// an exit or by a drag. Coming back before the release does not revive it.
TEST_P (GateButtonClicks, OnlyAReleaseInsideAfterAPressClicks)
{
    juce::ScopedJuceInitialiser_GUI juce;
    LumenoidGateButton button;
    button.setBounds (0, 0, 244, 36);
    int clicks = 0;
    button.onClick = [&] { ++clicks; };

    // The button is 244 wide, so its columns are 0 to 243: 20 and 30 lie inside, 300 outside, and
    // 244 is the first position past the edge.
    auto at = [&] (float x) { return mouseAt (button, { x, 10.0f }); };
    for (const auto& s : GetParam().steps)
    {
        if (s == "enter")
            button.mouseEnter (at (20));
        else if (s == "exit")
            button.mouseExit (at (300));
        else if (s == "down")
            button.mouseDown (at (20));
        else if (s == "upIn")
            button.mouseUp (at (20));
        else if (s == "upOut")
            button.mouseUp (at (300));
        else if (s == "upAtWidth")
            button.mouseUp (at (244));
        else if (s == "dragOut")
            button.mouseDrag (at (300));
        else if (s == "dragIn")
            button.mouseDrag (at (30));
    }
    EXPECT_EQ (clicks, GetParam().clicks);
    // The pressed state has to be cleared in the cases without a click as well, or the button
    // would stay drawn as held.
    EXPECT_FALSE (button.isPressed());
}

INSTANTIATE_TEST_SUITE_P (Steps, GateButtonClicks, ::testing::ValuesIn (gateClickCases),
                          [] (const auto& info) { return std::string (info.param.name); });

TEST (GateButton, EmptyCallbackAndHoverLook)
{
    juce::ScopedJuceInitialiser_GUI juce;
    LumenoidGateButton button;
    button.setBounds (0, 0, 244, 36);
    const auto e = mouseAt (button, { 20.0f, 10.0f });
    // Calling an empty `std::function` throws, so a full press and release shows that the button
    // checks `onClick` first.
    button.mouseDown (e);
    button.mouseUp (e); // no callback: nothing happens

    // The icon's dot brightens with hover.
    const auto idle = button.createComponentSnapshot (button.getLocalBounds(), true, 1.0f).getPixelAt (16, 18);
    button.mouseEnter (e);
    const auto hot = button.createComponentSnapshot (button.getLocalBounds(), true, 1.0f).getPixelAt (16, 18);
    // The snapshot starts out transparent, so a stronger dot shows as a higher alpha at the same
    // pixel.
    EXPECT_GT (hot.getAlpha(), idle.getAlpha());
    EXPECT_TRUE (button.isHovered());
    button.mouseExit (e);
    EXPECT_FALSE (button.isHovered());
}
} // namespace
} // namespace lumenoid

namespace lumenoid
{
namespace
{
//==============================================================================
class ReadoutOverlay : public ::testing::Test
{
protected:
    // The overlay's callbacks drive a real `ScopeViewState`, as an owner would, and count their
    // calls. The timebase is handed out anew on each request, so a test can change `tb` and simply
    // paint again.
    void SetUp() override
    {
        overlay.setBounds (0, 0, 824, 556);
        overlay.getTimebase = [this] { return tb; };
        overlay.onZoom = [this] (float f, double a) { view.zoomBy (f, a); ++calls; };
        overlay.onPan = [this] (double d) { view.panBy (d); ++calls; };
        overlay.onResetView = [this] { view.reset(); ++calls; };

        tb.hasTraces = true;
        // The values agree with each other: four beats at 120 bpm last 2 s, which is 96000 samples
        // at 48 kHz, and the view runs from beat 36, the bar anchor, to beat 40.
        tb.bpm = 120;
        tb.visibleBeats = 4;
        tb.endBeat = 40;
        tb.barAnchorBeat = 36;
        tb.visibleSamples = 96000;
        // Comes after the fields above and takes the same size as the overlay's bounds; with
        // another size the plot would not match the pixels tested.
        fillScopePlotLayout (tb, 824, 556);
    }

    juce::ScopedJuceInitialiser_GUI juce;
    ScopeReadoutOverlay overlay;
    ScopeTimebaseView tb;
    ScopeViewState view;
    int calls = 0;
};

TEST_F (ReadoutOverlay, WheelZoomsShiftWheelPansDoubleClickResets)
{
    juce::MouseWheelDetails notch {};
    notch.deltaY = 50.0f / 256.0f;
    // The pointer is at 412, the middle of the 824 wide overlay. Zooming about the middle leaves
    // the centre at 0.5, so only the zoom should change.
    overlay.mouseWheelMove (mouseAt (overlay, { 412.0f, 200.0f }), notch);
    EXPECT_NEAR (view.zoom, 1.7967f, 1e-4f);
    EXPECT_NEAR (view.centre, 0.5, 1e-9);

    // Shift + wheel is the horizontal wheel: a pan.
    const juce::Point<float> at (412.0f, 200.0f);
    const juce::MouseEvent shifted (juce::Desktop::getInstance().getMainMouseSource(), at,
                                    juce::ModifierKeys (juce::ModifierKeys::shiftModifier), 0, 0, 0, 0, 0, &overlay, &overlay,
                                    juce::Time(), at, juce::Time(), 1, false);
    overlay.mouseWheelMove (shifted, notch);
    // The same positive delta now moves the view towards its start. It acts on the view already
    // zoomed in above.
    EXPECT_LT (view.centre, 0.5);

    // Tiny deltas do nothing at all.
    const int before = calls;
    juce::MouseWheelDetails tiny {};
    tiny.deltaY = 0.00005f;
    overlay.mouseWheelMove (mouseAt (overlay, { 412.0f, 200.0f }), tiny);
    // Counting calls is stricter than comparing the view, since a zoom by 1.0 or a pan by 0 would
    // leave the view as it was.
    EXPECT_EQ (calls, before);

    overlay.mouseDoubleClick (mouseAt (overlay, { 412.0f, 200.0f }, 2));
    EXPECT_FLOAT_EQ (view.zoom, 1.0f);

    // Pinch: scale 0 changes nothing, 1.1 zooms.
    overlay.nativeMagnify (412, 200, 0.0f);
    EXPECT_FLOAT_EQ (view.zoom, 1.0f);
    overlay.nativeMagnify (412, 200, 1.1f);
    EXPECT_FLOAT_EQ (view.zoom, 1.1f);
    // No enter event was sent in this test, so the wheel and pinch input alone has made the
    // overlay treat the pointer as present.
    EXPECT_TRUE (overlay.isHovering());
}

TEST_F (ReadoutOverlay, PaintsTheCursorAndTheBoxOnlyWhileReadyAndInTiming)
{
    // With the pointer at (214, 296) the box begins at (228, 310). The second pixel below is 60
    // across and 40 down inside it.
    overlay.setHoverPoint ({ 214.0f, 296.0f }, true);
    auto img = overlay.createComponentSnapshot (overlay.getLocalBounds(), true, 1.0f);
    // The cursor line, white at 0x73, on the pointer's column; the box's outline at (x + 14, y + 14).
    EXPECT_NEAR (img.getPixelAt (214, 100).getAlpha(), 0x73, 2);
    EXPECT_GT (img.getPixelAt (228 + 60, 310 + 40).getAlpha(), 0xc0);
    EXPECT_EQ (img.getPixelAt (214, 20).getAlpha(), 0); // above the plot: nothing

    overlay.showTimingReadout = false; // PHASE and TUNE
    img = overlay.createComponentSnapshot (overlay.getLocalBounds(), true, 1.0f);
    EXPECT_EQ (img.getPixelAt (214, 100).getAlpha(), 0);

    overlay.showTimingReadout = true;
    // Timing is switched on again first, so that only the missing traces can be what hides the
    // line.
    tb.hasTraces = false;
    img = overlay.createComponentSnapshot (overlay.getLocalBounds(), true, 1.0f);
    EXPECT_EQ (img.getPixelAt (214, 100).getAlpha(), 0);

    // The second argument decides: with `false` the hover ends, whatever point is passed along.
    overlay.setHoverPoint ({}, false);
    EXPECT_FALSE (overlay.isHovering());
}

TEST (ScopeMouseView, ForwardsEveryEventAndHonoursTheExclusion)
{
    juce::ScopedJuceInitialiser_GUI juce;
    AggregatorScopeMouseView view;
    view.setBounds (0, 0, 400, 300);
    std::vector<std::string> seen;
    // Each callback adds one line of text to `seen`, so a single comparison checks which events
    // came through, in what order and with what values.
    view.onDown = [&] (float x, float y) { seen.push_back ("down " + std::to_string ((int) x) + "," + std::to_string ((int) y)); };
    view.onMoved = [&] (float x, float, bool inside) { seen.push_back (std::string ("moved ") + (inside ? "in " : "out ") + std::to_string ((int) x)); };
    view.onMagnify = [&] (float, float, float s) { seen.push_back ("magnify " + std::to_string (s).substr (0, 3)); };

    view.mouseEnter (mouseAt (view, { 10.0f, 20.0f }));
    view.mouseDown (mouseAt (view, { 10.0f, 20.0f }));
    view.mouseMagnify (mouseAt (view, { 10.0f, 20.0f }), 1.1f);
    view.mouseExit (mouseAt (view, { 10.0f, 20.0f }));
    // The exit is reported with x as 0 and not with the event's own 10, so receivers should look
    // at the inside flag and ignore the position.
    EXPECT_EQ (seen, (std::vector<std::string> { "moved in 10", "down 10,20", "magnify 1.1", "moved out 0" }));

    EXPECT_TRUE (view.hitTest (5, 5));
    view.gateExclusion = { 0.0f, 0.0f, 50.0f, 50.0f };
    // Inside the excluded rectangle the view refuses the hit, and JUCE then offers the mouse to
    // whatever lies beneath. At x = 60 the point is past the 50 wide rectangle and the view takes
    // it again.
    EXPECT_FALSE (view.hitTest (5, 5));
    EXPECT_TRUE (view.hitTest (60, 5));
}
} // namespace
} // namespace lumenoid
