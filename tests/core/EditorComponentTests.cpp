// The editor as a component, without a display: layout, what each tick shows, the name field,
// shortcuts, tiles and the colour swatch's writes. Painting is checked on snapshots.
#include "tests/core/StateTestSupport.h"

#include "plugin/editor/LumenoidAudioProcessorEditor.h"
#include "support/HubFeed.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using namespace lumenoid;
using namespace lumenoid::test;

namespace
{
// The editors here work on the one hub shared by the whole process, through processors kept in
// `holders`. Tests call `timerCallback()` themselves, so each step shows exactly what one tick
// does.
class EditorComponent : public ::testing::Test
{
protected:
    // Lets the processors go after each test, since slots still held would carry over into the
    // next one through the shared hub.
    void TearDown() override { holders.clear(); }

    // `createEditor` gives the caller a new object to own, and the cast is unchecked, so the
    // processor must create exactly this type. Tests keep the editor in a local, so it is gone
    // before its processor.
    std::unique_ptr<LumenoidAudioProcessorEditor> editorFor (LumenoidAudioProcessor& p)
    {
        return std::unique_ptr<LumenoidAudioProcessorEditor> (static_cast<LumenoidAudioProcessorEditor*> (p.createEditor()));
    }

    // The right channel gets half of the left one's levels, so swapped channels show up in the
    // checks. With `numSamples` at 0 the levels are still filled in, which allows testing a block
    // that has values but no audio.
    static void publish (int slot, float peak, float rms, double shortTerm, double momentary, int numSamples = 512)
    {
        AudioDataSnapshot s;
        s.left.assign (4096, 0.0f);
        s.right.assign (4096, 0.0f);
        s.numSamples = numSamples;
        s.peakL = peak;
        s.peakR = peak / 2;
        s.rmsL = rms;
        s.rmsR = rms / 2;
        s.shortTermLufs = shortTerm;
        s.momentaryLufs = momentary;
        test::feedBlock (LumenoidInstanceHub::get(), slot, s);
    }

    static juce::Colour pixelAt (juce::Component& c, int x, int y)
    {
        return c.createComponentSnapshot (c.getLocalBounds(), true, 1.0f).getPixelAt (x, y);
    }

    juce::ScopedJuceInitialiser_GUI juce;
    SlotHolders holders;
};

struct LayoutCase
{
    // Serves as the test's name too, so it may hold only letters, digits and underscores.
    const char* name;
    bool withSlot;
    // A function and not a reference, because each case builds its own editor and the child exists
    // only then.
    std::function<juce::Component&(LumenoidAudioProcessorEditor&)> child;
    juce::Rectangle<int> expected;
    // Without this GoogleTest would describe a failing case by the raw bytes of the struct.
    friend void PrintTo (const LayoutCase& c, std::ostream* os) { *os << c.name; }
};

using E = LumenoidAudioProcessorEditor;

// clang-format off
const LayoutCase layoutCases[] = {
    { "Title",              true,  [] (E& e) -> juce::Component& { return e.titleLabel; },     { 10, 23, 92, 34 } },
    { "Swatch",             true,  [] (E& e) -> juce::Component& { return *e.colourSwatch; },  { 102, 29, 22, 22 } },
    { "NameWithSwatch",     true,  [] (E& e) -> juce::Component& { return e.nameEditor; },     { 135, 23, 275, 34 } },
    { "NameWithoutSwatch",  false, [] (E& e) -> juce::Component& { return e.nameEditor; },     { 113, 23, 297, 34 } },
    { "Meters",             true,  [] (E& e) -> juce::Component& { return e.meters; },         { 10, 82, 400, 22 } },
    { "LoudnessLine",       true,  [] (E& e) -> juce::Component& { return e.lufsLabel; },      { 10, 104, 400, 16 } },
    { "InstanceCount",      true,  [] (E& e) -> juce::Component& { return e.instancesLabel; }, { 210, 120, 200, 14 } },
    { "LauncherRail",       false, [] (E& e) -> juce::Component& { return e.launcherRail; },   { 10, 140, 400, 64 } },
};
// clang-format on

class EditorLayout : public EditorComponent,
                     public ::testing::WithParamInterface<LayoutCase>
{
};
} // namespace

TEST_P (EditorLayout, PlacesTheChildAt420By230)
{
    auto& p = holders.holding (0);
    // Set before the editor is built, because the constructor decides whether there is a swatch.
    // Without one the name field starts at 113 instead of 135 and is 22 wider, so its right edge
    // stays at 410.
    if (! GetParam().withSlot)
        p.hubSlot = -1;
    auto editor = editorFor (p);
    EXPECT_EQ (editor->getWidth(), 420);
    EXPECT_EQ (editor->getHeight(), 230);
    // The bounds are relative to the child's parent, which for these children is the editor.
    EXPECT_EQ (GetParam().child (*editor).getBounds(), GetParam().expected);
    // The number is put back so that the processor ends the test with the slot it began with.
    p.hubSlot = 0;
}

INSTANTIATE_TEST_SUITE_P (Table, EditorLayout, ::testing::ValuesIn (layoutCases),
                          [] (const auto& info) { return std::string (info.param.name); });

TEST_F (EditorComponent, IsAFixedOpaquePanelThatWantsKeys)
{
    auto editor = editorFor (holders.holding (0));
    EXPECT_FALSE (editor->isResizable());
    // JUCE paints nothing behind an opaque component, so the editor has to fill its whole area.
    // The pixel near the corner checks that fill.
    EXPECT_TRUE (editor->isOpaque());
    EXPECT_TRUE (editor->getWantsKeyboardFocus());
    EXPECT_EQ (pixelAt (*editor, 5, 5), juce::Colour (0xff0a0c0b));
    EXPECT_NE (pixelAt (*editor, 5, 70), juce::Colour (0xff0a0c0b)); // the hairline under the header
}

TEST_F (EditorComponent, LoudnessLineAndMetersFollowTheSlot)
{
    auto& p = holders.holding (0);
    auto editor = editorFor (p);
    // The first text has two spaces before the M and the text written by a tick has three, so the
    // two states without data can be told apart.
    EXPECT_EQ (editor->lufsLabel.getText(), "LUFS  S --  M --");

    editor->timerCallback(); // claimed but nothing published: no data
    EXPECT_EQ (editor->lufsLabel.getText(), "LUFS  S --   M --");

    publish (p.hubSlot, 0.8f, 0.5f, -14.0, -12.0);
    editor->timerCallback();
    EXPECT_EQ (editor->lufsLabel.getText(), "LUFS  S -14.0   M -12.0");
    EXPECT_FLOAT_EQ (editor->meters.peakL, 0.8f);
    // The right RMS is half of the 0.5 that was published for the left.
    EXPECT_FLOAT_EQ (editor->meters.rmsR, 0.25f);

    publish (p.hubSlot, 0.8f, 0.5f, -14.0, -12.0, 0); // a block without samples counts as no data
    editor->timerCallback();
    EXPECT_EQ (editor->lufsLabel.getText(), "LUFS  S --   M --");
    // The meters drop to zero and do not hold their last level, although the empty block still
    // carried a peak of 0.8.
    EXPECT_EQ (editor->meters.peakL, 0.0f);
    EXPECT_EQ (editor->meters.rmsL, 0.0f);
}

TEST_F (EditorComponent, WithoutSlotTheEditorShowsTheNoSlotState)
{
    auto& p = holders.holding (0);
    p.hubSlot = -1;
    auto editor = editorFor (p);
    EXPECT_EQ (editor->colourSwatch, nullptr);
    // The bytes are an em dash in UTF-8, shown in place of a name.
    EXPECT_EQ (editor->nameEditor.getText(), juce::String::fromUTF8 ("\xe2\x80\x94"));
    EXPECT_FALSE (editor->nameEditor.isEnabled());
    editor->timerCallback();
    EXPECT_EQ (editor->lufsLabel.getText(), "LUFS  S --   M --");
    // Slot 0 is the one this processor really holds, so it is where a stray write would most
    // likely land. The push has to be refused because `hubSlot` is -1.
    const auto before = LumenoidInstanceHub::get().getName (0);
    editor->nameEditor.setText ("Ignored", false);
    editor->pushNameToHub();
    EXPECT_EQ (LumenoidInstanceHub::get().getName (0), before);
    p.hubSlot = 0;
}

TEST_F (EditorComponent, TicksNeverShowATornBlockWhileTheRenderThreadPublishes)
{
    // Each block's four levels and two loudness values are tied to one number, so a copy that
    // mixes two blocks shows. Bounded by count; meaningful under ThreadSanitizer.
    auto& p = holders.holding (0);
    auto editor = editorFor (p);
    std::atomic<bool> done { false };
    std::thread render ([&] {
        for (int i = 1; i <= 20000; ++i)
        {
            // The value runs from 0.001 to 1.0 and is never 0, which leaves a peak of 0 free to
            // mean that the tick had no data.
            const float v = (float) (i % 1000) / 1000.0f + 0.001f;
            publish (p.hubSlot, v, v / 2, -(double) v, -(double) v);
        }
        done.store (true, std::memory_order_release);
    });

    int ticks = 0, torn = 0;
    // At least ten ticks run, even if the render thread has finished before the first one.
    while (! done.load (std::memory_order_acquire) || ticks < 10)
    {
        editor->timerCallback();
        ++ticks;
        const auto& m = editor->meters;
        if (m.peakL == 0.0f)
            continue; // four failed attempts count as no data for this tick
        // The levels are halves and quarters of one number, and halving is exact for floats of
        // this size, so plain comparison is right here and a tolerance would only hide mixed
        // blocks.
        torn += (m.rmsL != m.peakL / 2 || m.peakR != m.peakL / 2 || m.rmsR != m.peakL / 4) ? 1 : 0;
        // The loudness values were published as the negative of the same number, so the line of
        // text can be rebuilt from the peak alone. This catches levels and loudness that come from
        // different blocks.
        const auto expected = LumenoidAudioProcessorEditor::loudnessLine (-(double) m.peakL, -(double) m.peakL);
        torn += editor->lufsLabel.getText() != expected ? 1 : 0;
    }
    render.join();
    EXPECT_EQ (torn, 0);
}

TEST_F (EditorComponent, InstanceCountShowsFromTwoAndKeepsItsTextWhenHidden)
{
    // The count covers the whole process, so an instance left over from elsewhere would make every
    // number below wrong.
    const int othersActive = LumenoidInstanceHub::get().countActive();
    ASSERT_EQ (othersActive, 0) << "another test left instances alive";
    auto& p = holders.holding (0);
    auto editor = editorFor (p);
    editor->timerCallback();
    EXPECT_EQ (editor->instancesLabel.findColour (juce::Label::textColourId).getAlpha(), 0);

    // Constructing a processor is enough to take a slot, and destroying it gives the slot back.
    // The label follows on the next tick in both directions.
    auto extra1 = std::make_unique<LumenoidAudioProcessor>();
    auto extra2 = std::make_unique<LumenoidAudioProcessor>();
    editor->timerCallback();
    EXPECT_EQ (editor->instancesLabel.getText(), "3 instances");
    EXPECT_EQ (editor->instancesLabel.findColour (juce::Label::textColourId), juce::Colour (0xd96ee5a0));

    extra1.reset();
    extra2.reset();
    editor->timerCallback();
    EXPECT_EQ (editor->instancesLabel.getText(), "3 instances");
    // Hiding changes only the alpha, from 0xd9 to 0x00. The component stays visible in JUCE's
    // sense and the old text stays in place.
    EXPECT_EQ (editor->instancesLabel.findColour (juce::Label::textColourId), juce::Colour (0x006ee5a0));
}

TEST_F (EditorComponent, NameFieldFollowsTheHubUntilTheNameIsOverridden)
{
    auto& p = holders.holding (0);
    auto& hub = LumenoidInstanceHub::get();
    auto editor = editorFor (p);
    EXPECT_EQ (editor->nameEditor.getText(), juce::String (hub.getName (0)));

    // The last argument says whether the name counts as overridden. While it does not, each tick
    // copies the hub's name into the field.
    hub.setName (0, "Host name", false);
    editor->timerCallback();
    EXPECT_EQ (editor->nameEditor.getText(), "Host name");

    editor->nameEditor.setText ("Mine", false);
    // `setText` with `false` sends no notification, so the name reaches the hub only through this
    // call, which also sets the override flag.
    editor->pushNameToHub();
    EXPECT_EQ (hub.getName (0), "Mine");
    {
        const juce::ScopedLock lock (hub.mutex);
        EXPECT_TRUE (hub.slots[0].nameOverridden);
    }

    // The name is still overridden, so the open editor's tick does not copy it. A newly built
    // editor reads the hub's name whatever the flag says, which the second editor below shows.
    hub.setName (0, "Renamed elsewhere", true);
    editor->timerCallback();
    EXPECT_EQ (editor->nameEditor.getText(), "Mine"); // shows only when the editor opens again
    EXPECT_EQ (editorFor (p)->nameEditor.getText(), "Renamed elsewhere");
}

TEST_F (EditorComponent, AnEditLeftInTheFieldIsNotOverwrittenByTheHubBeforeItIsWritten)
{
    // Leaving the field posts its write as a message; a tick that runs first must keep the edit.
    auto& p = holders.holding (0);
    auto& hub = LumenoidInstanceHub::get();
    auto editor = editorFor (p);
    hub.setName (0, "Renamed by the host", false);
    editor->nameEditor.setText ("Typed", false); // the field has no focus here
    // At this tick both the hub and the field hold something new. The field has to win, or the
    // typed name would be lost before its posted write runs.
    editor->timerCallback();
    EXPECT_EQ (editor->nameEditor.getText(), "Typed");
    editor->pushNameToHub();
    EXPECT_EQ (hub.getName (0), "Typed");

    // Writing with `false` takes back the override that the push had set, so ticks follow the hub
    // again.
    hub.setName (0, "Host again", false); // the host takes the name back
    editor->timerCallback();
    EXPECT_EQ (editor->nameEditor.getText(), "Host again");
}

TEST_F (EditorComponent, ClearingTheFieldWritesAnEmptyNameAndLongHubNamesShowWhole)
{
    auto& p = holders.holding (0);
    auto& hub = LumenoidInstanceHub::get();
    const std::string longName (50, 'n');
    hub.setName (0, longName, false);
    auto editor = editorFor (p);
    EXPECT_EQ (editor->nameEditor.getText(), juce::String (longName)); // the 32-character limit is for typing

    // An empty field is a valid entry here and is stored as such, unlike a blank name committed in
    // a sidebar row, which is ignored.
    editor->nameEditor.setText ({}, false);
    editor->pushNameToHub();
    EXPECT_EQ (hub.getName (0), "");
}

TEST_F (EditorComponent, AltPTogglesTheOverlayAndOtherKeysTravelOn)
{
    auto& p = holders.holding (0);
    auto editor = editorFor (p);
    // Whether the overlay starts out shown is not fixed, so the checks compare with the state
    // found here.
    const bool startsShown = editor->perfOverlay.shown;
    EXPECT_EQ (editor->perfOverlay.isVisible(), startsShown);

    EXPECT_TRUE (editor->keyPressed (juce::KeyPress ('p', juce::ModifierKeys::altModifier, 0)));
    EXPECT_EQ (editor->perfOverlay.shown, ! startsShown);
    EXPECT_EQ (editor->perfOverlay.isVisible(), ! startsShown);
    EXPECT_EQ (editor->perfOverlay.getBounds(), (juce::Rectangle<int> (18, 82, 384, 88)));

    // The modifiers must match exactly: Shift added to Alt, or no Alt at all, is not the shortcut.
    // A result of false lets JUCE pass the key on.
    EXPECT_FALSE (editor->keyPressed (juce::KeyPress ('p', juce::ModifierKeys::altModifier | juce::ModifierKeys::shiftModifier, 0)));
    EXPECT_FALSE (editor->keyPressed (juce::KeyPress ('p')));
    EXPECT_EQ (editor->perfOverlay.shown, ! startsShown);

    for (char key : { 'o', 'l', 's', 'c', 'v', 'g' })
        EXPECT_TRUE (editor->keyPressed (juce::KeyPress (key, juce::ModifierKeys::altModifier, 0))) << key;
}

TEST_F (EditorComponent, OverlayIsFedOnEachTickWhileShown)
{
    auto& p = holders.holding (0);
    p.presetId = "nebula";
    auto editor = editorFor (p);
    // The overlay is switched on by its shortcut only when needed, because a second toggle would
    // hide it.
    if (! editor->perfOverlay.shown)
        editor->keyPressed (juce::KeyPress ('p', juce::ModifierKeys::altModifier, 0));
    // The first entry answers for the Aggregator's window. The others are left as they are, so the
    // Spectrum must be reported as not visible.
    editor->windowVisible[0] = [] { return true; };
    editor->timerCallback();
    EXPECT_EQ (editor->perfOverlay.presetId, "nebula");
    EXPECT_EQ (editor->perfOverlay.slot, 0);
    EXPECT_EQ (editor->perfOverlay.instanceCount, 1);
    EXPECT_TRUE (editor->perfOverlay.aggregatorVisible);
    EXPECT_FALSE (editor->perfOverlay.spectrumVisible);
    // The editor is never placed on a desktop in this test, so it does not count as showing.
    EXPECT_FALSE (editor->perfOverlay.editorShowing);
    // Both start as true, so the check fails if the call leaves either unchanged. With both false,
    // clicks pass through the overlay to the controls beneath.
    bool self = true, children = true;
    editor->perfOverlay.getInterceptsMouseClicks (self, children);
    EXPECT_FALSE (self || children);
}

TEST_F (EditorComponent, TileOfAVisibleWindowLightsOnTheNextTick)
{
    auto editor = editorFor (holders.holding (0));
    EXPECT_TRUE (editor->launcherRail.tiles[1].isEnabled());
    // The tile's position is relative to the rail and the rail's to the editor, so their sum is
    // the tile's place in the editor's snapshot.
    const auto tile = editor->launcherRail.getBounds().getPosition() + editor->launcherRail.tiles[1].getBounds().getPosition();
    const auto probe = tile + juce::Point<int> (4, 30); // inside the tile, left of the icon and label
    editor->timerCallback();
    // Taken after a tick with no window visible, so that the only difference in the later pixel is
    // the lit state.
    const auto idle = pixelAt (*editor, probe.x, probe.y);

    editor->windowVisible[1] = [] { return true; };
    editor->timerCallback();
    EXPECT_TRUE (editor->launcherRail.tiles[1].isLit());
    EXPECT_FALSE (editor->launcherRail.tiles[0].isLit());
    const auto lit = pixelAt (*editor, probe.x, probe.y);
    EXPECT_GT (lit.getBlue(), idle.getBlue() + 10) << "the SPEC tile's blue accent should tint its face";

    editor->windowVisible[1] = [] { return false; };
    editor->timerCallback();
    EXPECT_FALSE (editor->launcherRail.tiles[1].isLit());
}

TEST_F (EditorComponent, EmptyHandlerDisablesItsTile)
{
    ListenerLauncherRail rail;
    int clicks = 0;
    // Handlers have to be assigned before `bindHandlers`, which enables a tile only if its handler
    // is set.
    rail.handlers[0] = [&] { ++clicks; };
    rail.bindHandlers();
    EXPECT_TRUE (rail.tiles[0].isEnabled());
    EXPECT_FALSE (rail.tiles[1].isEnabled());
    rail.tiles[0].triggerClick();
    // Called directly, since a click on the disabled tile would not get this far. The forwarder
    // must check for the empty handler, which would throw if called.
    rail.tiles[1].onClick(); // the forwarding function itself does nothing without a handler
    // The click on the first tile was posted as a message and is counted only once the loop has
    // run.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
    EXPECT_EQ (clicks, 1);
}

//==============================================================================
TEST_F (EditorComponent, SwatchWritesAnOpaqueOverriddenColour)
{
    auto& p = holders.holding (0);
    auto& hub = LumenoidInstanceHub::get();
    ColourSwatch swatch (hub, p.hubSlot);
    int changes = 0;
    swatch.onChange = [&] { ++changes; };

    juce::ColourSelector selector (ColourSwatch::kSelectorFlags);
    // Sent without notification, so the single change counted below can come only from the
    // explicit callback.
    selector.setCurrentColour (juce::Colour (0x80123456), juce::dontSendNotification);
    swatch.getPicker().changeListenerCallback (&selector);
    {
        const juce::ScopedLock lock (hub.mutex);
        EXPECT_EQ (hub.slots[0].colour, 0xff123456u);
        EXPECT_TRUE (hub.slots[0].colourOverridden);
    }
    EXPECT_EQ (changes, 1);

    juce::ChangeBroadcaster notASelector;
    // The picker takes a colour only from a source that really is a selector. Another kind of
    // broadcaster and a null pointer are both ignored, and `onChange` does not run.
    swatch.getPicker().changeListenerCallback (&notASelector);
    swatch.getPicker().changeListenerCallback (nullptr);
    EXPECT_EQ (changes, 1);

    // A later host colour no longer replaces it.
    juce::AudioProcessor::TrackProperties props;
    props.colour = juce::Colour (0xff00ff00);
    p.updateTrackProperties (props);
    const juce::ScopedLock lock (hub.mutex);
    EXPECT_EQ (hub.slots[0].colour, 0xff123456u);
}

TEST_F (EditorComponent, SwatchPaintsTheSlotColour)
{
    auto& p = holders.holding (0);
    LumenoidInstanceHub::get().setColour (p.hubSlot, 0xff2040c0, false);
    ColourSwatch swatch (LumenoidInstanceHub::get(), p.hubSlot);
    swatch.setSize (22, 22);
    EXPECT_EQ (pixelAt (swatch, 11, 11), juce::Colour (0xff2040c0));

    // A slot number beyond the hub's range must paint nothing, so the centre of the snapshot stays
    // fully transparent.
    ColourSwatch outOfRange (LumenoidInstanceHub::get(), 200);
    outOfRange.setSize (22, 22);
    EXPECT_EQ (pixelAt (outOfRange, 11, 11).getAlpha(), 0);
}

TEST_F (EditorComponent, MetersPaintTicksAndFills)
{
    DidizaMeters meters;
    meters.setSize (400, 22);
    // Painted over solid black, so the faint parts of a meter come out as dark values and the
    // green channel can be compared against a simple limit.
    const auto onBlack = [&meters] {
        juce::Image image (juce::Image::RGB, meters.getWidth(), meters.getHeight(), true);
        juce::Graphics g (image);
        g.fillAll (juce::Colours::black);
        meters.paintEntireComponent (g, true);
        return image;
    };
    auto image = onBlack();
    // Silence: the tick sits centred on the left edge, so only its right pixel shows, green.
    EXPECT_EQ (image.getPixelAt (0, 5), juce::Colour (0xff6ee5a0));
    EXPECT_NE (image.getPixelAt (1, 5), juce::Colour (0xff6ee5a0));

    meters.peakL = 1.0f;
    meters.rmsL = 0.5f;
    image = onBlack();
    EXPECT_EQ (image.getPixelAt (399, 5), juce::Colour (0xffff0000)); // a full-scale peak is red
    // The fill's end is computed with the meter's own scale, since 0.5 need not lie half way
    // along. The pixels checked are five to either side, clear of any blended edge.
    const auto rmsEnd = (int) (DidizaMeters::positionFor (0.5f) * 400.0f);
    EXPECT_GT (image.getPixelAt (rmsEnd - 5, 5).getGreen(), 100);
    EXPECT_LT (image.getPixelAt (rmsEnd + 5, 5).getGreen(), 40);
    // The two channels share the height of 22: row 5 lies in the middle of the upper half and row
    // 16 in the middle of the lower one.
    EXPECT_LT (image.getPixelAt (200, 16).getGreen(), 40); // the right channel stayed silent
}
