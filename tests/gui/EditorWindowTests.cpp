// The editor in a real window under Xvfb, hosted in-process: a capture of its window taken
// in-process (kept in the build folder as screenshots/editor-*.png) and pixel probes at known
// places. No whole-image comparisons: fonts differ from machine to machine.
#include "layers/aggregator/view/AggregatorWindowController.h"
#include "layers/aggregator/view/LayerAggregator.h"
#include "platform/LayerWindow.h"
#include "plugin/editor/DidizaWidgets.h"
#include "plugin/LumenoidAudioProcessor.h"
#include "plugin/editor/LumenoidAudioProcessorEditor.h"
#include "plugin/hub/LumenoidInstanceHub.h"
#include "support/MessagePump.h"
#include "support/XTestDisplay.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

using namespace lumenoid;
using lumenoid::testing::pumpMessages;

namespace
{
constexpr double kSampleRate = 48000.0;
constexpr int kBlock = 512;

/** A window that holds the editor at a known place of the screen (no window manager moves it). */
class HostWindow : public juce::DocumentWindow
{
public:
    explicit HostWindow (juce::AudioProcessorEditor* editor)
        : juce::DocumentWindow ("Lumenoid test host", juce::Colours::black, 0, true)
    {
        setUsingNativeTitleBar (false);
        setTitleBarHeight (0);
        setContentOwned (editor, true);
        setTopLeftPosition (40, 40);
        setVisible (true);
    }
    void closeButtonPressed() override { setVisible (false); }
};

class EditorWindow : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (! desktopHasScreen())
            FAIL() << "no display (run under xvfb-run)";
        processor = std::make_unique<LumenoidAudioProcessor>();
        processor->prepareToPlay (kSampleRate, kBlock);
        editor = static_cast<LumenoidAudioProcessorEditor*> (processor->createEditor());
        window = std::make_unique<HostWindow> (editor);
        if (editor->perfOverlay.shown) // LUMENOID_PERF set: the probes below want the overlay hidden
            editor->keyPressed (juce::KeyPress ('p', juce::ModifierKeys::altModifier, 0));
        ASSERT_TRUE (x.isOpen());
        ASSERT_TRUE (pumpUntil ([this] { return x.isViewable (windowId()); }, 3000)) << "the host window never mapped";
        pumpMessages (300);
    }

    void TearDown() override
    {
        LayerAggregator::get().releaseWindow(); // before JUCE goes with this fixture
        window.reset();
        pumpMessages (50);
        processor.reset();
    }

    /** Runs the message loop until `done` returns true or `timeoutMs` passes; returns done(). */
    static bool pumpUntil (const std::function<bool()>& done, int timeoutMs)
    {
        const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;
        while (! done() && juce::Time::getMillisecondCounter() < end)
            pumpMessages (10);
        return done();
    }

    lumenoid::testing::XTestDisplay::Window windowId() const { return (lumenoid::testing::XTestDisplay::Window) window->getWindowHandle(); }

    /** Gives `c` the keyboard focus, 3 s at most: asks until the X server has given the host
        window the input focus and `c` still has it once JUCE has handled the events that
        followed. (JUCE's idea of the focus lags behind the server's until it handles a focus
        event; when it handles the window's focus-in, it hands the focus to the component that
        had it last, or to the window.) */
    static bool takeFocus (juce::Component& c)
    {
        const auto end = juce::Time::getMillisecondCounter() + 3000;
        while (juce::Time::getMillisecondCounter() < end)
        {
            auto* peer = c.getPeer();
            if (peer == nullptr)
                return false;
            if (! peer->isFocused())
                peer->grabFocus();
            if (! c.hasKeyboardFocus (true))
                c.grabKeyboardFocus();
            lumenoid::testing::wakeJuceEvents ((unsigned long) peer->getNativeHandle());
            pumpMessages (50);
            if (peer->isFocused() && c.hasKeyboardFocus (true))
                return true;
        }
        return false;
    }

    /** Runs `seconds` of a sine of this amplitude on both channels through the processor. */
    void play (float amplitude, double seconds)
    {
        juce::AudioBuffer<float> buffer (2, kBlock);
        juce::MidiBuffer midi;
        const int blocks = (int) (seconds * kSampleRate / kBlock);
        for (int b = 0; b < blocks; ++b)
        {
            for (int i = 0; i < kBlock; ++i)
            {
                const auto t = (double) (phase++) / kSampleRate;
                const auto v = amplitude * (float) std::sin (2.0 * juce::MathConstants<double>::pi * 997.0 * t);
                buffer.setSample (0, i, v);
                buffer.setSample (1, i, v);
            }
            processor->processBlock (buffer, midi);
        }
    }

    /** A mouse press in the middle of a component, as the pointer would give it. */
    static void pressOn (juce::Component& c)
    {
        const auto centre = c.getLocalBounds().getCentre().toFloat();
        const auto now = juce::Time::getCurrentTime();
        c.mouseDown (juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), centre, {}, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f,
                                       &c, &c, now, centre, now, 1, false));
    }

    /** Captures the host window as the screen shows it (in-process) and keeps the file. */
    juce::Image screenshot (const juce::String& name)
    {
        const auto file = lumenoid::testing::screenshotDirectory().getChildFile ("editor-" + name + ".png");
        return x.capture ((lumenoid::testing::XTestDisplay::Window) window->getWindowHandle(), file, [] { pumpMessages (100); });
    }

    /** A pixel of the host window's capture at a point given in editor coordinates. */
    juce::Colour at (const juce::Image& shot, juce::Point<int> inEditor) const
    {
        const auto p = window->getLocalPoint (editor, inEditor);
        return shot.getPixelAt (p.x, p.y);
    }

    /** How many pixels of an editor rectangle differ clearly from the background. */
    int inkedPixels (const juce::Image& shot, juce::Rectangle<int> inEditor) const
    {
        int n = 0;
        for (int y = inEditor.getY(); y < inEditor.getBottom(); ++y)
            for (int x = inEditor.getX(); x < inEditor.getRight(); ++x)
            {
                const auto c = at (shot, { x, y });
                n += (c.getRed() + c.getGreen() + c.getBlue() > 120) ? 1 : 0;
            }
        return n;
    }

    juce::ScopedJuceInitialiser_GUI juce; // first in, last out
    lumenoid::testing::XTestDisplay x;
    std::unique_ptr<LumenoidAudioProcessor> processor;
    LumenoidAudioProcessorEditor* editor = nullptr; // owned by the window
    std::unique_ptr<HostWindow> window;
    juce::int64 phase = 0;
};
} // namespace

TEST_F (EditorWindow, MonoTextResolvesToJetBrainsMono)
{
    EXPECT_EQ (DidizaWidgets::monoTypefaceName(), "JetBrains Mono");
    const auto font = DidizaWidgets::monoFont (13.0f);
    EXPECT_GT (font.getStringWidthFloat ("LUMENOID"), 0.0f);
    EXPECT_FLOAT_EQ (font.getStringWidthFloat ("iiii"), font.getStringWidthFloat ("WWWW")); // monospaced
}

TEST_F (EditorWindow, ShowsEveryPartAndTheMetersMoveWithASignal)
{
    auto second = std::make_unique<LumenoidAudioProcessor>(); // the count shows from two instances
    pumpMessages (200);
    const auto quiet = screenshot ("silent");
    ASSERT_TRUE (quiet.isValid()) << "imagemagick's import failed";

    const auto meters = editor->meters.getBounds();
    const juce::Point<int> insideLeftFill (meters.getX() + 200, meters.getY() + 5);
    EXPECT_LT (at (quiet, insideLeftFill).getGreen(), 60) << "no signal: the fill must be empty";
    EXPECT_EQ (editor->lufsLabel.getText(), "LUFS  S --   M --");

    play (0.5f, 3.5); // -6 dBFS peak, RMS about -9 dBFS: the fill reaches 85% of the bar
    pumpMessages (300);
    const auto loud = screenshot ("playing");
    ASSERT_TRUE (loud.isValid());

    EXPECT_GT (at (loud, insideLeftFill).getGreen(), 100) << "the RMS fill should have moved past the middle";
    const juce::Point<int> insideRightFill (meters.getX() + 200, meters.getY() + 16);
    EXPECT_GT (at (loud, insideRightFill).getGreen(), 100);
    const juce::Point<int> beyondFill (meters.getX() + 385, meters.getY() + 5);
    EXPECT_LT (at (loud, beyondFill).getGreen(), 60);
    EXPECT_TRUE (editor->lufsLabel.getText().startsWith ("LUFS  S -")) << editor->lufsLabel.getText();

    // Title, name, swatch, loudness line, count and the rail all draw something.
    EXPECT_GT (inkedPixels (loud, editor->titleLabel.getBounds()), 20);
    EXPECT_GT (inkedPixels (loud, editor->nameEditor.getBounds().reduced (4)), 20);
    EXPECT_GT (inkedPixels (loud, editor->lufsLabel.getBounds()), 20);
    EXPECT_EQ (editor->instancesLabel.getText(), "2 instances");
    EXPECT_GT (inkedPixels (loud, editor->instancesLabel.getBounds()), 10);
    for (const auto& tile : editor->launcherRail.tiles)
        EXPECT_GT (inkedPixels (loud, tile.getBounds() + editor->launcherRail.getPosition()), 20) << tile.getButtonText();
    const auto swatchCentre = editor->colourSwatch->getBounds().getCentre();
    EXPECT_EQ (at (loud, swatchCentre), juce::Colour (LumenoidInstanceHub::get().slots[(size_t) processor->hubSlot].colour));
}

TEST_F (EditorWindow, TheAggTileLightsWhileTheAggregatorWindowIsShown)
{
    // The real Aggregator window, opened by the tile's click and closed by its close button;
    // the tile reads the window's own visibility. It opens beside the editor, not over it.
    auto& layer = LayerAggregator::get();
    LayerAggregator::setWindowState ({ 600, 80, 900, 600 });
    auto& agg = editor->launcherRail.tiles[0];
    const auto faceOf = [this] (int tile) {
        return editor->launcherRail.getPosition() + editor->launcherRail.tiles[(size_t) tile].getBounds().getPosition() + juce::Point<int> (4, 32);
    };
    const auto idle = screenshot ("tiles-idle");
    ASSERT_TRUE (idle.isValid());

    agg.triggerClick();
    ASSERT_TRUE (pumpUntil ([&] { return layer.isVisible(); }, 3000)) << "the AGG tile's click opens the Aggregator";
    pumpMessages (200);
    const auto lit = screenshot ("tile-lit");
    ASSERT_TRUE (lit.isValid());
    EXPECT_GT (at (lit, faceOf (0)).getGreen(), at (idle, faceOf (0)).getGreen() + 8) << "the AGG tile face takes its green accent";
    EXPECT_EQ (at (lit, faceOf (3)), at (idle, faceOf (3))) << "the CUBE tile stays idle";

    auto* doc = dynamic_cast<juce::DocumentWindow*> (&layer.controller->getWindow()->getComponent());
    ASSERT_NE (doc, nullptr);
    doc->closeButtonPressed();
    ASSERT_FALSE (layer.isVisible());
    pumpMessages (200);
    const auto closed = screenshot ("tile-after-close");
    ASSERT_TRUE (closed.isValid());
    EXPECT_EQ (at (closed, faceOf (0)), at (idle, faceOf (0))) << "a hidden window's tile goes back to idle";
}

TEST_F (EditorWindow, NameFieldWithFocusIgnoresHubRenamesAndLeavingItWritesTheName)
{
    // A window that opens in another program on the same display takes the keyboard focus, and
    // the field would leave focus mid-test: the server is held on this program's connection to
    // it (no other program's request runs) from before the focus is taken until the field is left.
    auto& hub = LumenoidInstanceHub::get();
    const int slot = processor->hubSlot;
    hub.setName (slot, "Track 1", false);
    pumpMessages (100);
    ASSERT_EQ (editor->nameEditor.getText(), "Track 1");
    {
        const lumenoid::testing::ServerHeldByJuce hold;
        lumenoid::testing::wakeJuceEvents ((unsigned long) window->getWindowHandle());
        pumpMessages (50); // a focus change from before the hold reaches JUCE now, not mid-test
        ASSERT_TRUE (takeFocus (editor->nameEditor)) << "the X server never gave the host window the keyboard focus";

        hub.setName (slot, "From the host", false);
        pumpMessages (150);
        EXPECT_TRUE (editor->nameEditor.hasKeyboardFocus (true));
        EXPECT_EQ (editor->nameEditor.getText(), "Track 1") << "the field keeps what the user sees while it has focus";

        editor->nameEditor.setText ("Lead vox", false);
        editor->unfocusAllComponents(); // focus leaves the field
        pumpMessages (100);
    }
    EXPECT_EQ (hub.getName (slot), "Lead vox");
    const juce::ScopedLock lock (hub.mutex);
    EXPECT_TRUE (hub.slots[(size_t) slot].nameOverridden);
}

TEST_F (EditorWindow, ClosingTheEditorWithItsColourSelectorOpenIsSafe)
{
    auto* swatch = editor->colourSwatch.get();
    ASSERT_NE (swatch, nullptr);
    pressOn (*swatch);
    pumpMessages (200);
    juce::Component::SafePointer<juce::ColourSelector> selector (swatch->getOpenSelector());
    ASSERT_NE (selector.getComponent(), nullptr);
    EXPECT_EQ (selector->getName(), "Track colour");
    screenshot ("colour-selector");

    // A change message is on its way when the host closes the editor.
    selector->setCurrentColour (juce::Colour (0xff10a0f0), juce::sendNotification);
    window.reset();
    pumpMessages (200);

    EXPECT_EQ (selector.getComponent(), nullptr) << "the selector must go with the swatch";
    for (int i = 0; i < juce::Desktop::getInstance().getNumComponents(); ++i)
        EXPECT_EQ (dynamic_cast<juce::CallOutBox*> (juce::Desktop::getInstance().getComponent (i)), nullptr);
}

TEST_F (EditorWindow, ColourChosenInTheSelectorReachesTheSlotOverridden)
{
    auto* swatch = editor->colourSwatch.get();
    pressOn (*swatch);
    pumpMessages (100);
    auto* selector = swatch->getOpenSelector();
    ASSERT_NE (selector, nullptr);
    selector->setCurrentColour (juce::Colour (0xffe03070), juce::sendNotification);
    pumpMessages (100);

    auto& hub = LumenoidInstanceHub::get();
    const juce::ScopedLock lock (hub.mutex);
    EXPECT_EQ (hub.slots[(size_t) processor->hubSlot].colour, 0xffe03070u);
    EXPECT_TRUE (hub.slots[(size_t) processor->hubSlot].colourOverridden);
}

TEST_F (EditorWindow, DismissingTheBoxDeletesTheSelector)
{
    auto* swatch = editor->colourSwatch.get();
    pressOn (*swatch);
    pumpMessages (100);
    juce::Component::SafePointer<juce::ColourSelector> selector (swatch->getOpenSelector());
    ASSERT_NE (selector.getComponent(), nullptr);
    auto* box = dynamic_cast<juce::CallOutBox*> (selector->getParentComponent());
    ASSERT_NE (box, nullptr);

    box->inputAttemptWhenModal(); // what a click outside the box does
    pumpMessages (200);
    EXPECT_EQ (selector.getComponent(), nullptr);
    EXPECT_EQ (swatch->getOpenSelector(), nullptr);
}

TEST_F (EditorWindow, AltPShowsThePerformanceOverlayOverTheMeters)
{
    EXPECT_TRUE (editor->keyPressed (juce::KeyPress ('p', juce::ModifierKeys::altModifier, 0)));
    pumpMessages (200);
    const auto shot = screenshot ("perf-overlay");
    ASSERT_TRUE (shot.isValid());
    const auto overlay = editor->perfOverlay.getBounds();
    EXPECT_EQ (overlay, (juce::Rectangle<int> (18, 82, 384, 88)));
    EXPECT_TRUE (editor->perfOverlay.editorShowing);
    EXPECT_GT (editor->perfOverlay.timerHz, 0.0);
    for (int line = 0; line < 4; ++line)
    {
        const auto y = (int) (7 + 11.5 * line);
        EXPECT_GT (inkedPixels (shot, { overlay.getX() + 8, overlay.getY() + y, 150, 11 }), 15) << "line " << line;
    }
    // The meters' fill and track are hidden under the panel.
    const auto panel = at (shot, { overlay.getX() + 300, overlay.getY() + 70 });
    EXPECT_LT (panel.getRed() + panel.getGreen() + panel.getBlue(), 60);
}
