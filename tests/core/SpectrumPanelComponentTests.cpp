// The Spectrum panel as a component, without a display: where its children go, the buttons and
// the freeze key, the meter, and the track rows against an isolated hub.
#include "support/SpectrumViewTestSupport.h"

#include "layers/spectrum/view/SpectrumPanelComponent.h"
#include "plugin/hub/LumenoidInstanceHub.h"
#include "ui/LookSymbols.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace lumenoid
{
namespace
{
using Panel = SpectrumPanelComponent;
// The ink helpers compare pixels with this ground: whatever differs enough from it counts as
// drawn.
constexpr std::uint32_t kPanelGround = 0xff05090b;

// Gives each test its own hub and a panel that is never put on a desktop. Both callbacks record
// what they receive, so a test can check how often the panel reported and in what order.
class SpectrumPanelTest : public ::testing::Test
{
protected:
    SpectrumPanelTest()
    {
        // The same size as the "Full" layout case; the meter test computes its layout for 260 by
        // 640 too, so the two must change together.
        panel->setSize (260, 640);
        panel->onSettingsChanged = [this] (const SpectrumV11Settings& s) {
            // The two vectors grow together, so frozenSeen[i] is the freeze state at the moment
            // reported[i] arrived. That is how a test can tell that the panel had already flipped
            // its state when it called back.
            reported.push_back (s);
            frozenSeen.push_back (panel->isFrozen());
        };
        panel->onTracksChanged = [this] { ++tracksChanged; };
    }

    // triggerClick() posts a message instead of acting at once, so the message loop has to run
    // briefly before the click takes effect. Without that, the checks after a click would still
    // see the old state.
    void click (juce::TextButton& b)
    {
        b.triggerClick();
        juce::MessageManager::getInstance()->runDispatchLoopUntil (1);
    }

    // Declared first so that JUCE is running before the panel is built and is shut down after the
    // panel is gone.
    juce::ScopedJuceInitialiser_GUI juce;
    // Must stay above the panel, which is constructed with a reference to this hub; members are
    // destroyed in reverse order, so the hub outlives it.
    std::unique_ptr<LumenoidInstanceHub> hub = std::make_unique<LumenoidInstanceHub>();
    std::unique_ptr<Panel> panel = std::make_unique<Panel> (*hub);
    std::vector<SpectrumV11Settings> reported;
    std::vector<bool> frozenSeen;
    int tracksChanged = 0;
};

//==============================================================================
struct LayoutCase
{
    const char* name;
    int width, height;
    // Whether the sub zone is clicked on before measuring. The meter then takes 76 pixels from the
    // viewport's height: 458 becomes 382 at full height, and 118 becomes 42 in the short panel.
    bool subZone;
    // Expected bounds in the panel's coordinates. The freeze button keeps 12 pixels to the right
    // edge: 260 - 12 - 66 = 182, and 72 in the 150-pixel panel. The viewport starts at y 182 and
    // takes the rest of the height.
    juce::Rectangle<int> live, rms, peak, peakHold, subZoneToggle, freeze, viewport;
    // Rows follow the panel's width but do not shrink below 200, so in the narrow case they are
    // wider than the viewport.
    int rowWidth;
    friend void PrintTo (const LayoutCase& c, std::ostream* os) { *os << c.name; }
};
// clang-format off
const LayoutCase layoutCases[] = {
    { "Full",       260, 640, false, { 12, 56, 78, 28 }, { 91, 56, 76, 28 }, { 169, 56, 78, 28 }, { 12, 92, 236, 26 }, { 12, 122, 236, 26 }, { 182, 8, 66, 22 }, { 0, 182, 260, 458 }, 260 },
    { "FullMeter",  260, 640, true,  { 12, 56, 78, 28 }, { 91, 56, 76, 28 }, { 169, 56, 78, 28 }, { 12, 92, 236, 26 }, { 12, 122, 236, 26 }, { 182, 8, 66, 22 }, { 0, 182, 260, 382 }, 260 },
    { "Short",      260, 300, false, { 12, 56, 78, 28 }, { 91, 56, 76, 28 }, { 169, 56, 78, 28 }, { 12, 92, 236, 26 }, { 12, 122, 236, 26 }, { 182, 8, 66, 22 }, { 0, 182, 260, 118 }, 260 },
    { "ShortMeter", 260, 300, true,  { 12, 56, 78, 28 }, { 91, 56, 76, 28 }, { 169, 56, 78, 28 }, { 12, 92, 236, 26 }, { 12, 122, 236, 26 }, { 182, 8, 66, 22 }, { 0, 182, 260, 42 },  260 },
    { "Narrow",     150, 640, false, { 12, 56, 42, 28 }, { 55, 56, 40, 28 }, { 97, 56, 40, 28 },  { 12, 92, 126, 26 }, { 12, 122, 126, 26 }, { 72, 8, 66, 22 },  { 0, 182, 150, 458 }, 200 },
};
// clang-format on
class SpectrumPanelLayoutTest : public SpectrumPanelTest,
                                public ::testing::WithParamInterface<LayoutCase>
{
};

TEST_P (SpectrumPanelLayoutTest, PlacesTheChildren)
{
    const auto& c = GetParam();
    // Two tracks, because the second row's position is what reveals the row height.
    hub->claimSlot ("Track");
    hub->claimSlot ("Track");
    panel->setSize (c.width, c.height);
    // Clicked after the resize, so the toggle itself has to lay the panel out again.
    if (c.subZone)
        click (panel->subZoneButton);
    // Rows are made from the hub's slots here; a claimed slot has no row before a tick.
    panel->tick();

    EXPECT_EQ (panel->liveButton.getBounds(), c.live);
    EXPECT_EQ (panel->rmsButton.getBounds(), c.rms);
    EXPECT_EQ (panel->peakButton.getBounds(), c.peak);
    EXPECT_EQ (panel->peakHoldButton.getBounds(), c.peakHold);
    EXPECT_EQ (panel->subZoneButton.getBounds(), c.subZoneToggle);
    EXPECT_EQ (panel->freezeButton.getBounds(), c.freeze);
    EXPECT_EQ (panel->viewport.getBounds(), c.viewport);
    ASSERT_EQ (panel->getRows().size(), 2u);
    EXPECT_EQ (panel->getRows()[1]->getBounds(), juce::Rectangle<int> (0, 34, c.rowWidth, 34));
    // The list is as tall as its rows or the viewport, whichever is more. Two rows need 68 pixels:
    // with a 42-pixel viewport the list stays at 68 and scrolls, with 118 it fills the viewport.
    EXPECT_EQ (panel->rowList.getHeight(), std::max (68, c.viewport.getHeight()));
}
INSTANTIATE_TEST_SUITE_P (Table, SpectrumPanelLayoutTest, ::testing::ValuesIn (layoutCases),
                          [] (const auto& info) { return std::string (info.param.name); });

//==============================================================================
TEST_F (SpectrumPanelTest, ModeButtonsLightOneAndNeverSwitchOff)
{
    EXPECT_TRUE (panel->liveButton.getToggleState());
    EXPECT_TRUE (panel->getWantsKeyboardFocus());

    click (panel->rmsButton);
    EXPECT_FALSE (panel->liveButton.getToggleState());
    EXPECT_TRUE (panel->rmsButton.getToggleState());
    EXPECT_FALSE (panel->peakButton.getToggleState());
    click (panel->rmsButton); // again: stays on, still reported
    EXPECT_TRUE (panel->rmsButton.getToggleState());
    click (panel->peakButton);
    EXPECT_FALSE (panel->rmsButton.getToggleState());
    EXPECT_TRUE (panel->peakButton.getToggleState());
    // Peak hold is a switch of its own beside the three modes: it gives the fourth report, and the
    // change to Live after it must leave it on.
    click (panel->peakHoldButton);
    click (panel->liveButton);

    // One report for each click, including the second one on RMS, which changed nothing.
    ASSERT_EQ (reported.size(), 5u);
    EXPECT_EQ (reported[0].energyMode, SpectrumEnergyMode::Rms);
    EXPECT_EQ (reported[1].energyMode, SpectrumEnergyMode::Rms);
    EXPECT_EQ (reported[2].energyMode, SpectrumEnergyMode::Peak);
    EXPECT_TRUE (reported[3].peakHold);
    EXPECT_EQ (reported[4].energyMode, SpectrumEnergyMode::Live);
    EXPECT_TRUE (panel->getSettings().peakHold);
}

TEST_F (SpectrumPanelTest, FreezeReportsTheSettingsUnchanged)
{
    click (panel->freezeButton);
    ASSERT_EQ (reported.size(), 1u);
    // Already true inside the callback, so a listener that asks isFrozen() when it is called gets
    // the new state.
    EXPECT_TRUE (frozenSeen[0]);
    EXPECT_EQ (reported[0].energyMode, SpectrumEnergyMode::Live);
    EXPECT_TRUE (panel->isFrozen());
    click (panel->freezeButton);
    EXPECT_FALSE (panel->isFrozen());
}

//==============================================================================
struct KeyCase
{
    const char* name;
    int keyCode;
    // The character that comes with the key. It may be 0 or a control code, so the shortcut has to
    // be recognised by key code and modifiers.
    juce::juce_wchar text;
    int modifiers;
    // Also the expected freeze state, button state and number of reports after one press: a key
    // that is not consumed must leave the panel untouched.
    bool consumed;
    friend void PrintTo (const KeyCase& c, std::ostream* os) { *os << c.name; }
};
constexpr int kAlt = juce::ModifierKeys::altModifier, kCtrl = juce::ModifierKeys::ctrlModifier, kShift = juce::ModifierKeys::shiftModifier;
// clang-format off
const KeyCase keyCases[] = {
    { "AltF",            'F', 'f', kAlt,          true },
    { "CtrlAltF",        'F', 'f', kAlt | kCtrl,  true },
    { "AltFNoText",      'F', 0,   kAlt,          true },  // X11 may send no character with Alt
    { "CtrlAltFCtrlText",'F', 6,   kAlt | kCtrl,  true },  // and Ctrl-F with Control
    { "PlainF",          'F', 'f', 0,             false },
    { "AltShiftF",       'F', 'F', kAlt | kShift, false },
    { "AltShiftFNoText", 'F', 0,   kAlt | kShift, false },
    { "AltG",            'G', 'g', kAlt,          false },
};
// clang-format on
class SpectrumPanelKeyTest : public SpectrumPanelTest,
                             public ::testing::WithParamInterface<KeyCase>
{
};

TEST_P (SpectrumPanelKeyTest, AltFTogglesFreeze)
{
    const auto& c = GetParam();
    const juce::KeyPress key (c.keyCode, juce::ModifierKeys (c.modifiers), c.text);
    EXPECT_EQ (panel->keyPressed (key), c.consumed);
    EXPECT_EQ (panel->isFrozen(), c.consumed);
    EXPECT_EQ (panel->freezeButton.getToggleState(), c.consumed);
    EXPECT_EQ (reported.size(), c.consumed ? 1u : 0u);
    if (c.consumed)
    {
        // The second press must be consumed as well, although it switches the freeze off.
        EXPECT_TRUE (panel->keyPressed (key)); // and back
        EXPECT_FALSE (panel->isFrozen());
    }
}
INSTANTIATE_TEST_SUITE_P (Table, SpectrumPanelKeyTest, ::testing::ValuesIn (keyCases),
                          [] (const auto& info) { return std::string (info.param.name); });

//==============================================================================
struct MeterCase
{
    const char* name;
    float db;
    // When false, a dash stands in place of the number and the status must not be hot.
    bool valid;
    // The limit itself is not hot: -12.0 reads as ok, -11.9 as hot.
    bool hot;
    // Counted in pixel columns that hold ink, which tells a number from a dash without reading the
    // text: at least 25 columns against at most 14.
    int valueColumnsAtLeast, valueColumnsAtMost; // the inked width of the value line
    friend void PrintTo (const MeterCase& c, std::ostream* os) { *os << c.name; }
};
// clang-format off
const MeterCase meterCases[] = {
    { "Minus12",     -12.0f, true,  false, 30, 90 }, // "-12.0 dB", "headroom ok"
    { "Minus11_9",   -11.9f, true,  true,  30, 90 }, // "-11.9 dB", "hot — watch headroom"
    { "Minus7",       -7.0f, true,  true,  25, 90 },
    { "NoValue",     -90.0f, false, false, 4,  14 },  // "—"
};
// clang-format on
class SpectrumPanelMeterTest : public SpectrumPanelTest,
                               public ::testing::WithParamInterface<MeterCase>
{
};

TEST_P (SpectrumPanelMeterTest, ValueAndStatus)
{
    const auto& c = GetParam();
    // Computed with the sub zone on, so the meter's boxes are known even while the panel does not
    // draw them yet.
    const auto l = SpectrumPanelLayout::forPanel (260, 640, true, 0);
    auto rect = [] (const SpectrumPanelRect& r) { return juce::Rectangle<int> ((int) r.x, (int) r.y, (int) r.width, (int) r.height); };

    // No meter while the sub zone is off.
    panel->subZoneDb = c.db;
    // Level and validity are written straight into the panel, so no audio has to be analysed to
    // reach the limit exactly.
    panel->subZoneValid = c.valid;
    auto image = test::paintedImage (*panel);
    // The value is already set at this point, so an empty box shows that the toggle, not a missing
    // value, hides the meter.
    EXPECT_EQ (test::inkedColumns (image, rect (l.meterValue), kPanelGround, 60), 0);

    click (panel->subZoneButton);
    image = test::paintedImage (*panel);
    const int hot = test::countInk (image, rect (l.meterStatus), SpectrumSubZoneTexts::kHotColour, kPanelGround, 0.4f);
    EXPECT_EQ (hot > 0, c.hot) << hot;
    EXPECT_GT (test::inkedColumns (image, rect (l.meterStatus), kPanelGround, 20), 40); // a status either way
    const int value = test::inkedColumns (image, rect (l.meterValue), kPanelGround, 60);
    EXPECT_GE (value, c.valueColumnsAtLeast);
    EXPECT_LE (value, c.valueColumnsAtMost);
}
INSTANTIATE_TEST_SUITE_P (Table, SpectrumPanelMeterTest, ::testing::ValuesIn (meterCases),
                          [] (const auto& info) { return std::string (info.param.name); });

//==============================================================================
TEST_F (SpectrumPanelTest, RowClicksFlipTheTrackInAllLayersAndDimItsEye)
{
    // Three tracks, so that the clicked row is the middle one and a row that confused its index
    // with a neighbour's would show.
    for (int i = 0; i < 3; ++i)
        hub->claimSlot ("Track");
    panel->tick();
    ASSERT_EQ (panel->getRows().size(), 3u);
    auto& row = *panel->getRows()[1];
    EXPECT_EQ (row.getHubSlot(), 1);
    EXPECT_EQ (row.getColour(), juce::Colour (hub->slots[1].colour));

    auto eyeInk = [&] {
        // The row is transparent: the dimmed "◉" has at most alpha 0x47.
        return test::countOpaque (test::paintedImage (row), row.getEyeArea().withTrimmedBottom (1), 0x80);
    };
    // Kept as the reference: after two clicks the eye must come back to exactly this count.
    const int bright = eyeInk();
    EXPECT_GT (bright, 10);

    // "◉" comes from the symbol typeface (the mono one has no such glyph).
    {
        const auto eye = row.getEyeArea();
        // As large as the row and transparent like it, so both images can be compared pixel by
        // pixel at the same coordinates.
        juce::Image expected (juce::Image::ARGB, row.getWidth(), row.getHeight(), true);
        juce::Graphics g (expected);
        g.setColour (juce::Colour (0xe0d6e8dc));
        g.setFont (LookSymbols::font (11.0f));
        g.drawText (juce::String::fromUTF8 ("\xe2\x97\x89"), eye.toFloat(), juce::Justification::centred, true);
        const auto painted = test::paintedImage (row);
        int differing = 0;
        // Leaves out the bottom pixel line of the eye's area, as the ink count above does.
        for (int y = 0; y < eye.getBottom() - 1; ++y)
            for (int x = eye.getX(); x < eye.getRight(); ++x)
                differing += painted.getPixelAt (x, y) != expected.getPixelAt (x, y) ? 1 : 0;
        EXPECT_EQ (differing, 0);
    }

    // Handed directly to the row in its own coordinates, since there is no window to deliver a
    // mouse event.
    row.mouseUp (test::spectrumMouseAt (row, { 100.0f, 10.0f }));
    EXPECT_FALSE (hub->slots[1].shownInLayers.load());
    EXPECT_TRUE (hub->slots[0].shownInLayers.load());
    EXPECT_FALSE (row.isShown());
    EXPECT_EQ (tracksChanged, 1);
    // The dimmed eye is still drawn, but its alpha of at most 0x47 stays under the 0x80 threshold,
    // so nothing is counted.
    EXPECT_EQ (eyeInk(), 0);

    row.mouseUp (test::spectrumMouseAt (row, { 100.0f, 10.0f }));
    EXPECT_TRUE (hub->slots[1].shownInLayers.load());
    EXPECT_EQ (tracksChanged, 2);
    EXPECT_EQ (eyeInk(), bright);
}

TEST_F (SpectrumPanelTest, LabelCountsTheRowsAndNamesFollowTheHub)
{
    panel->tick();
    EXPECT_TRUE (panel->getRows().empty());
    const int slot = hub->claimSlot ("Track");
    panel->tick();
    ASSERT_EQ (panel->getRows().size(), 1u);
    // Kept to compare identity: the next tick has to update this same row object, not replace it
    // with a new one.
    const auto* first = panel->getRows()[0].get();
    hub->setName (slot, "Bass", true);
    panel->tick();
    EXPECT_EQ (panel->getRows()[0].get(), first); // no rebuild for a new name
    EXPECT_EQ (first->getName(), "Bass");
}

// Guards against noticing changes by the number of tracks alone. Between the last two ticks the
// count stays at two while the occupied slots go from 0 and 2 to 0 and 1, so the rows must be
// compared by slot.
TEST_F (SpectrumPanelTest, ALeaveAndAJoinBetweenTwoTicksRebuildTheRows)
{
    for (int i = 0; i < 3; ++i)
        hub->claimSlot ("Track");
    panel->tick();
    hub->releaseSlot (1);
    panel->tick();
    ASSERT_EQ (panel->getRows().size(), 2u);

    // In one message: slot 2's instance goes, a new one comes and takes slot 1.
    hub->releaseSlot (2);
    // Slots 1 and 2 are both free now and the claim gets the lower one, which is what makes the
    // set of slots differ from the one the rows were built for.
    ASSERT_EQ (hub->claimSlot ("Track"), 1);
    hub->setColour (1, 0xff123456, true);
    panel->tick();

    // Fetched after the tick, because the rebuild may replace the row objects.
    const auto& rows = panel->getRows();
    ASSERT_EQ (rows.size(), 2u);
    EXPECT_EQ (rows[0]->getHubSlot(), 0);
    EXPECT_EQ (rows[1]->getHubSlot(), 1);
    EXPECT_EQ (rows[1]->getColour(), juce::Colour (0xff123456));
    EXPECT_EQ (rows[1]->getBounds().getY(), 34);

    // A click reaches the new track.
    rows[1]->mouseUp (test::spectrumMouseAt (*rows[1], { 50.0f, 10.0f }));
    // A row still bound to the departed slot 2 would flip that slot's flag and leave this one set.
    EXPECT_FALSE (hub->slots[1].shownInLayers.load());
}

} // namespace
} // namespace lumenoid
