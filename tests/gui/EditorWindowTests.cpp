// The editor in a real window under Xvfb, hosted in-process: a screenshot of the whole screen
// (kept in the build folder as test-artifacts/editor-*.png) and pixel probes at known places.
// No whole-image comparisons: fonts differ from machine to machine.
#include "plugin/editor/DidizaWidgets.h"
#include "plugin/LumenoidAudioProcessor.h"
#include "plugin/editor/LumenoidAudioProcessorEditor.h"
#include "plugin/hub/LumenoidInstanceHub.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace lumenoid;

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
        if (juce::Desktop::getInstance().getDisplays().displays.isEmpty())
            GTEST_SKIP() << "no display (run under xvfb-run)";
        processor = std::make_unique<LumenoidAudioProcessor>();
        processor->prepareToPlay (kSampleRate, kBlock);
        editor = static_cast<LumenoidAudioProcessorEditor*> (processor->createEditor());
        window = std::make_unique<HostWindow> (editor);
        if (editor->perfOverlay.shown) // LUMENOID_PERF set: the probes below want the overlay hidden
            editor->keyPressed (juce::KeyPress ('p', juce::ModifierKeys::altModifier, 0));
        pump (300);
    }

    void TearDown() override
    {
        window.reset();
        pump (50);
        processor.reset();
    }

    static void pump (int ms) { juce::MessageManager::getInstance()->runDispatchLoopUntil (ms); }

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

    /** Grabs the whole screen with imagemagick's import and keeps the file. */
    juce::Image screenshot (const juce::String& name)
    {
        const auto dir = juce::File (LUMENOID_BUILD_DIR).getChildFile ("test-artifacts");
        dir.createDirectory();
        const auto file = dir.getChildFile ("editor-" + name + ".png");
        file.deleteFile();
        juce::ChildProcess import;
        if (! import.start (juce::StringArray { "import", "-window", "root", file.getFullPathName() }))
            return {};
        import.waitForProcessToFinish (20000);
        return juce::ImageFileFormat::loadFrom (file);
    }

    /** A screen pixel of the shot at a point given in editor coordinates. */
    juce::Colour at (const juce::Image& shot, juce::Point<int> inEditor) const
    {
        const auto p = editor->localPointToGlobal (inEditor);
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
    pump (200);
    const auto quiet = screenshot ("silent");
    ASSERT_TRUE (quiet.isValid()) << "imagemagick's import failed";

    const auto meters = editor->meters.getBounds();
    const juce::Point<int> insideLeftFill (meters.getX() + 200, meters.getY() + 5);
    EXPECT_LT (at (quiet, insideLeftFill).getGreen(), 60) << "no signal: the fill must be empty";
    EXPECT_EQ (editor->lufsLabel.getText(), "LUFS  S --   M --");

    play (0.5f, 3.5); // -6 dBFS peak, RMS about -9 dBFS: the fill reaches 85% of the bar
    pump (300);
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

TEST_F (EditorWindow, TheTileOfAVisibleWindowLights)
{
    const auto faceOf = [this] (int tile)
    {
        return editor->launcherRail.getPosition() + editor->launcherRail.tiles[(size_t) tile].getBounds().getPosition() + juce::Point<int> (4, 32);
    };
    const auto before = screenshot ("tiles-idle");
    ASSERT_TRUE (before.isValid());

    editor->windowVisible[0] = [] { return true; }; // as if the Aggregator window were open
    pump (200);
    const auto after = screenshot ("tile-lit");
    ASSERT_TRUE (after.isValid());

    const auto idle = at (before, faceOf (0));
    const auto lit = at (after, faceOf (0));
    EXPECT_GT (lit.getGreen(), idle.getGreen() + 8) << "the AGG tile face should take its green accent";
    EXPECT_EQ (at (after, faceOf (3)), at (before, faceOf (3))) << "the CUBE tile stays idle";
}

TEST_F (EditorWindow, NameFieldWithFocusIgnoresHubRenamesAndLeavingItWritesTheName)
{
    auto& hub = LumenoidInstanceHub::get();
    const int slot = processor->hubSlot;
    editor->nameEditor.grabKeyboardFocus();
    pump (100);
    if (! editor->nameEditor.hasKeyboardFocus (true))
        GTEST_SKIP() << "the X server gave the window no keyboard focus";

    hub.setName (slot, "From the host", false);
    pump (150);
    EXPECT_NE (editor->nameEditor.getText(), "From the host");

    editor->nameEditor.setText ("Lead vox", false);
    editor->titleLabel.grabKeyboardFocus(); // focus leaves the field
    editor->unfocusAllComponents();
    pump (100);
    EXPECT_EQ (hub.getName (slot), "Lead vox");
    const juce::ScopedLock lock (hub.mutex);
    EXPECT_TRUE (hub.slots[(size_t) slot].nameOverridden);
}

TEST_F (EditorWindow, ClosingTheEditorWithItsColourSelectorOpenIsSafe)
{
    auto* swatch = editor->colourSwatch.get();
    ASSERT_NE (swatch, nullptr);
    pressOn (*swatch);
    pump (200);
    juce::Component::SafePointer<juce::ColourSelector> selector (swatch->getOpenSelector());
    ASSERT_NE (selector.getComponent(), nullptr);
    EXPECT_EQ (selector->getName(), "Track colour");
    screenshot ("colour-selector");

    // A change message is on its way when the host closes the editor.
    selector->setCurrentColour (juce::Colour (0xff10a0f0), juce::sendNotification);
    window.reset();
    pump (200);

    EXPECT_EQ (selector.getComponent(), nullptr) << "the selector must go with the swatch";
    for (int i = 0; i < juce::Desktop::getInstance().getNumComponents(); ++i)
        EXPECT_EQ (dynamic_cast<juce::CallOutBox*> (juce::Desktop::getInstance().getComponent (i)), nullptr);
}

TEST_F (EditorWindow, ColourChosenInTheSelectorReachesTheSlotOverridden)
{
    auto* swatch = editor->colourSwatch.get();
    pressOn (*swatch);
    pump (100);
    auto* selector = swatch->getOpenSelector();
    ASSERT_NE (selector, nullptr);
    selector->setCurrentColour (juce::Colour (0xffe03070), juce::sendNotification);
    pump (100);

    auto& hub = LumenoidInstanceHub::get();
    const juce::ScopedLock lock (hub.mutex);
    EXPECT_EQ (hub.slots[(size_t) processor->hubSlot].colour, 0xffe03070u);
    EXPECT_TRUE (hub.slots[(size_t) processor->hubSlot].colourOverridden);
}

TEST_F (EditorWindow, DismissingTheBoxDeletesTheSelector)
{
    auto* swatch = editor->colourSwatch.get();
    pressOn (*swatch);
    pump (100);
    juce::Component::SafePointer<juce::ColourSelector> selector (swatch->getOpenSelector());
    ASSERT_NE (selector.getComponent(), nullptr);
    auto* box = dynamic_cast<juce::CallOutBox*> (selector->getParentComponent());
    ASSERT_NE (box, nullptr);

    box->inputAttemptWhenModal(); // what a click outside the box does
    pump (200);
    EXPECT_EQ (selector.getComponent(), nullptr);
    EXPECT_EQ (swatch->getOpenSelector(), nullptr);
}

TEST_F (EditorWindow, AltPShowsThePerformanceOverlayOverTheMeters)
{
    EXPECT_TRUE (editor->keyPressed (juce::KeyPress ('p', juce::ModifierKeys::altModifier, 0)));
    pump (200);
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
