/*
 * Builds the editor panel and keeps it current by polling: each timer tick reads the slot's levels
 * and name, the instance count and the window states, and writes them into the child components.
 * Input goes the other way: a tile click or a shortcut toggles a layer window, and return or focus
 * loss in the name field writes to the hub. A negative processor.hubSlot means there is no slot,
 * which disables the name field and leaves out the swatch. pushNameToHub() and syncNameFromHub()
 * share nameFromHub to tell a pending edit from text the hub already has.
 */
#include "plugin/editor/LumenoidAudioProcessorEditor.h"

#include "plugin/editor/EditorShortcuts.h"
#include "plugin/LumenoidAudioProcessor.h"
#include "plugin/LumenoidDebugFlags.h"
#include "plugin/LumenoidWindows.h"
#include "plugin/hub/LumenoidInstanceHub.h"
#include "plugin/hub/SlotLevels.h"
#include "ui/Look.h"

#include <cmath>

using namespace lumenoid;

namespace
{
constexpr int kMargin = 10;
constexpr int kHeaderHeight = 60;
constexpr int kTitleWidth = 92, kTitleInset = 13;
constexpr int kSwatchSize = 22;
constexpr int kNameGap = 11, kNameHeight = 34;
constexpr int kMetersGap = 12, kMetersHeight = 22, kLufsHeight = 16, kCountHeight = 14;
constexpr int kBottomGap = 16, kRailHeight = 64;
const juce::Rectangle<int> kPerfOverlayBounds (18, 82, 384, 88);
// Equal to kMargin + kHeaderHeight, so the line sits directly under the header; change them
// together.
constexpr int kHairlineY = 70;
constexpr float kMaxTickSeconds = 0.1f;
constexpr double kMinTickSeconds = 1.0e-6;
constexpr int kMaxNameChars = 32;

const juce::Colour kBackground (Look::kBackground);
const juce::Colour kHairline (0x0fffffff);
const juce::Colour kAccent (Look::kGreen);
const juce::Colour kCountShown (Look::withAlpha (Look::kGreen, 0xd9));
const juce::Colour kCountHidden (Look::withAlpha (Look::kGreen, 0x00));

double nowSeconds() { return juce::Time::getMillisecondCounterHiRes() / 1000.0; }

// Infinities and NaN both become dashes, so a level of minus infinity can stand for no reading.
juce::String oneDecimalOrDashes (double v) { return std::isfinite (v) ? juce::String (v, 1) : juce::String ("--"); }
} // namespace

//==============================================================================
juce::String LumenoidAudioProcessorEditor::loudnessLine (double shortTermLufs, double momentaryLufs)
{
    return "LUFS  S " + oneDecimalOrDashes (shortTermLufs) + "   M " + oneDecimalOrDashes (momentaryLufs);
}

juce::String LumenoidAudioProcessorEditor::initialLoudnessLine() { return "LUFS  S --  M --"; }

juce::String LumenoidAudioProcessorEditor::instanceCountText (int activeInstances)
{
    return juce::String (activeInstances) + " instances";
}

double LumenoidAudioProcessorEditor::timerHzFor (float d)
{
    // A tick of 0.033 s gives about 30.3. The threshold keeps two ticks at nearly the same time
    // from dividing by zero or giving a huge rate.
    return d > kMinTickSeconds ? 1.0 / (double) d : 0.0;
}

//==============================================================================
LumenoidAudioProcessorEditor::LumenoidAudioProcessorEditor (LumenoidAudioProcessor& p)
    : AudioProcessorEditor (p), processor (p)
{
    setResizable (false, false);
    // This already runs resized(), at a point where colourSwatch is still null, so resized() has
    // to cope with a missing swatch.
    setSize (kWidth, kHeight);
    setWantsKeyboardFocus (true);
    setOpaque (true);

    auto& hub = LumenoidInstanceHub::get();
    const int slot = processor.hubSlot;

    titleLabel.setText ("LUMENOID", juce::dontSendNotification);
    titleLabel.setFont (DidizaWidgets::monoFont (13.0f, juce::Font::bold));
    titleLabel.setColour (juce::Label::textColourId, kAccent);
    titleLabel.setJustificationType (juce::Justification::centredLeft);
    addAndMakeVisible (titleLabel);

    if (slot >= 0)
    {
        colourSwatch = std::make_unique<ColourSwatch> (hub, slot);
        addAndMakeVisible (*colourSwatch);
    }

    nameEditor.setMultiLine (false);
    nameEditor.setReturnKeyStartsNewLine (false);
    nameEditor.setInputRestrictions (kMaxNameChars);
    nameEditor.setText (slot >= 0 ? juce::String::fromUTF8 (hub.getName (slot).c_str())
                                  : juce::String::fromUTF8 ("\xe2\x80\x94"), // "—"
                        juce::dontSendNotification);
    nameEditor.setColour (juce::TextEditor::backgroundColourId, juce::Colour (0xff04070a));
    nameEditor.setColour (juce::TextEditor::textColourId, juce::Colour (Look::withAlpha (Look::kMist, 0xeb)));
    nameEditor.setColour (juce::TextEditor::outlineColourId, juce::Colour (0x1fffffff));
    nameEditor.applyFontToAllText (juce::Font (13.0f));
    // Sets the baseline to the text just shown, so the first tick does not mistake it for an edit
    // by the user.
    nameFromHub = nameEditor.getText();
    nameEditor.onReturnKey = [this] { pushNameToHub(); };
    nameEditor.onFocusLost = [this] { pushNameToHub(); };
    nameEditor.setEnabled (slot >= 0);
    addAndMakeVisible (nameEditor);

    addAndMakeVisible (meters);

    lufsLabel.setFont (DidizaWidgets::monoFont (12.0f));
    lufsLabel.setColour (juce::Label::textColourId, juce::Colour (Look::withAlpha (Look::kMist, 0x8c)));
    lufsLabel.setText (initialLoudnessLine(), juce::dontSendNotification);
    addAndMakeVisible (lufsLabel);

    // Each tile toggles its window and lights while it shows; a window made now opens on this
    // editor's screen where it places itself by its host.
    for (size_t i = 0; i < launcherRail.handlers.size(); ++i)
    {
        // Without a window the handler stays empty, and bindHandlers() then disables that tile.
        // The two query functions stay empty as well, which is why the timer tests them before
        // calling.
        if (const auto* window = lumenoidWindowForTile ((int) i))
        {
            launcherRail.handlers[i] = [this, window] { window->toggle (this); };
            windowVisible[i] = window->isVisible;
            windowFailed[i] = window->hasFailed;
        }
    }
    // Must follow the loop, since it enables tiles by the handlers set at this moment.
    launcherRail.bindHandlers();
    addAndMakeVisible (launcherRail);

    instancesLabel.setFont (juce::Font (11.0f));
    instancesLabel.setColour (juce::Label::textColourId, kCountHidden);
    instancesLabel.setJustificationType (juce::Justification::centredRight);
    addAndMakeVisible (instancesLabel);

    perfOverlay.shown = LumenoidDebugFlags::perfOverlayDefaultOn();
    perfOverlay.setInterceptsMouseClicks (false, false);
    // Added without being made visible, so that the shown flag alone decides whether it appears.
    addChildComponent (perfOverlay);
    perfOverlay.setVisible (perfOverlay.shown);

    // The layout done by setSize() came before the swatch existed and before perfOverlay.shown was
    // set, so both get their bounds only here.
    resized();
    lastTickSeconds = nowSeconds();
    startTimer (kTimerMs);
}

LumenoidAudioProcessorEditor::~LumenoidAudioProcessorEditor()
{
    // Members are destroyed before the Timer base class, so the timer is stopped here, while the
    // children that a tick writes to still exist.
    stopTimer();
}

//==============================================================================
void LumenoidAudioProcessorEditor::paint (juce::Graphics& g)
{
    g.fillAll (kBackground);
    if (getWidth() > 0)
    {
        g.setColour (kHairline);
        g.fillRect (0, kHairlineY, getWidth(), 1);
    }
}

void LumenoidAudioProcessorEditor::resized()
{
    auto area = getLocalBounds().reduced (kMargin);
    auto header = area.removeFromTop (kHeaderHeight);
    titleLabel.setBounds (header.removeFromLeft (kTitleWidth).reduced (0, kTitleInset));
    if (colourSwatch != nullptr)
        colourSwatch->setBounds (header.removeFromLeft (kSwatchSize).withSizeKeepingCentre (kSwatchSize, kSwatchSize));
    // The name field takes the rest of the header: 400 - 92 - 22 - 11 = 275 pixels with a swatch,
    // 297 without one.
    header.removeFromLeft (kNameGap);
    nameEditor.setBounds (header.withSizeKeepingCentre (header.getWidth(), kNameHeight));

    area.removeFromTop (kMetersGap);
    meters.setBounds (area.removeFromTop (kMetersHeight));
    lufsLabel.setBounds (area.removeFromTop (kLufsHeight));
    auto countRow = area.removeFromTop (kCountHeight);
    // Takes the right half of the row; subtracting the truncated half gives an odd pixel to the
    // label.
    instancesLabel.setBounds (countRow.removeFromRight (countRow.getWidth() - countRow.getWidth() / 2));
    area.removeFromBottom (kBottomGap);
    launcherRail.setBounds (area.removeFromBottom (kRailHeight));

    if (perfOverlay.shown)
    {
        perfOverlay.setBounds (kPerfOverlayBounds);
        // The overlay covers the meters and part of the rail, so it has to be in front; false
        // leaves the keyboard focus where it is.
        perfOverlay.toFront (false);
    }
}

//==============================================================================
bool LumenoidAudioProcessorEditor::keyPressed (const juce::KeyPress& key)
{
    const auto action = EditorShortcuts::actionFor (key);
    if (action == EditorShortcuts::Action::TogglePerfOverlay)
    {
        togglePerfOverlay();
        return true;
    }
    if (const auto* window = lumenoidWindowForShortcut (action))
    {
        window->toggle (this);
        return true;
    }
    return false;
}

void LumenoidAudioProcessorEditor::togglePerfOverlay()
{
    perfOverlay.shown = ! perfOverlay.shown;
    perfOverlay.setVisible (perfOverlay.shown);
    if (perfOverlay.shown)
        perfOverlay.toFront (false);
    // The overlay gets its bounds only in resized() and only while shown, so one opened for the
    // first time would have no area without this call.
    resized();
    repaint();
}

void LumenoidAudioProcessorEditor::toggleVectorscopeWindow()
{
    lumenoidWindowForShortcut (EditorShortcuts::Action::ToggleVectorscope)->toggle (this);
}

void LumenoidAudioProcessorEditor::pushNameToHub()
{
    if (processor.hubSlot < 0)
        return;
    // The last argument marks the name as overridden, and syncNameFromHub() leaves the field alone
    // while that flag is set.
    LumenoidInstanceHub::get().setName (processor.hubSlot, nameEditor.getText().toStdString(), true);
    // Records the text as known to the hub, so it no longer counts as a pending edit.
    nameFromHub = nameEditor.getText();
}

//==============================================================================
void LumenoidAudioProcessorEditor::timerCallback()
{
    const double now = nowSeconds();
    const double dt = now - lastTickSeconds;
    lastTickSeconds = now;

    updateMetersAndLoudness();
    syncNameFromHub();

    // The clamp also bounds the rate on the overlay: after a stall of 0.5 s, d is 0.1 and the
    // overlay reads 10.0 hz, never less.
    const float d = (float) juce::jlimit (0.0, (double) kMaxTickSeconds, dt);

    const int active = LumenoidInstanceHub::get().countActive();
    updateInstanceCount (active);

    for (size_t i = 0; i < launcherRail.tiles.size(); ++i)
    {
        // The first operand guards against an empty function. A failed window is also kept from
        // lighting its tile below, even if it reports itself visible.
        const bool failed = windowFailed[i] && windowFailed[i]();
        launcherRail.tiles[i].setNotRunning (failed);
        launcherRail.tiles[i].setLit (! failed && windowVisible[i] && windowVisible[i]());
    }

    if (perfOverlay.shown)
    {
        {
            // The inner scope releases the lock right after the copy, before the window queries
            // and the repaint.
            const juce::ScopedLock lock (processor.stateLock); // a host may restore on another thread
            perfOverlay.presetId = processor.presetId;
        }
        perfOverlay.slot = processor.hubSlot;
        perfOverlay.editorShowing = isShowing();
        perfOverlay.timerHz = timerHzFor (d);
        perfOverlay.instanceCount = LumenoidInstanceHub::get().countActive();
        // Indices 0 and 1 are the values of Kind::Aggregator and Kind::Spectrum.
        perfOverlay.aggregatorVisible = windowVisible[0] && windowVisible[0]();
        perfOverlay.spectrumVisible = windowVisible[1] && windowVisible[1]();
        perfOverlay.repaint();
    }
}

void LumenoidAudioProcessorEditor::updateMetersAndLoudness()
{
    SlotLevels levels;
    // A slot that cannot be read and one with no samples are treated alike: both fall through to
    // the reset below, so old levels do not stay on screen.
    if (SlotLevels::read (LumenoidInstanceHub::get(), processor.hubSlot, levels) && levels.numSamples > 0)
    {
        meters.peakL = levels.peakL;
        meters.peakR = levels.peakR;
        meters.rmsL = levels.rmsL;
        meters.rmsR = levels.rmsR;
        meters.repaint();
        lufsLabel.setText (loudnessLine (levels.shortTermLufs, levels.momentaryLufs), juce::dontSendNotification);
        return;
    }
    meters.peakL = meters.peakR = meters.rmsL = meters.rmsR = 0.0f;
    meters.repaint();
    // Minus infinity is not finite, so both values print as dashes.
    lufsLabel.setText (loudnessLine (-INFINITY, -INFINITY), juce::dontSendNotification);
}

void LumenoidAudioProcessorEditor::syncNameFromHub()
{
    const int slot = processor.hubSlot;
    if (slot < 0)
        return;
    auto& hub = LumenoidInstanceHub::get();
    if (! LumenoidInstanceHub::isValidIndex (slot))
        return;

    bool overridden = false;
    {
        // Held only to copy the flag; the name is fetched through getName() after the lock is
        // released.
        const juce::ScopedLock lock (hub.mutex);
        overridden = hub.slots[(size_t) slot].nameOverridden;
    }
    // The field is replaced only when nobody has claimed the name, the field is not focused and
    // its text is still what was last exchanged with the hub. If the hub gave "Track 1" and the
    // field now reads "Bass", the edit stays until pushNameToHub() has written it.
    if (overridden || nameEditor.hasKeyboardFocus (true) || nameEditor.getText() != nameFromHub)
        return;

    const auto name = juce::String::fromUTF8 (hub.getName (slot).c_str());
    // Setting the text only on a difference avoids resetting the field on each tick.
    if (name != nameEditor.getText())
        nameEditor.setText (name, juce::dontSendNotification);
    nameFromHub = name;
}

void LumenoidAudioProcessorEditor::updateInstanceCount (int activeInstances)
{
    if (activeInstances >= 2)
    {
        instancesLabel.setText (instanceCountText (activeInstances), juce::dontSendNotification);
        instancesLabel.setColour (juce::Label::textColourId, kCountShown);
    }
    else
    {
        // The old text stays in the label and is hidden by zero alpha, so the layout does not
        // change when the count drops below two.
        instancesLabel.setColour (juce::Label::textColourId, kCountHidden);
    }
}
