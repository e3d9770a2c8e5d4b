/*
 * The panel holds six buttons, a scrolling list of track rows and an optional level meter. User
 * clicks, the freeze key and applySettings() all end in click(), which updates the state, lights
 * the mode buttons to match and reports the settings to the owner. tick() refreshes the rows
 * through the model and recreates their components only when refresh() returns true. The layout is
 * not stored: resized(), layoutRows() and paint() each work it out from the same size, sub-zone
 * setting and row count, and those inputs must stay the same in all three for drawing and children
 * to line up.
 */
#include "layers/spectrum/view/SpectrumPanelComponent.h"

#include "ui/Look.h"

#include "plugin/hub/LumenoidInstanceHub.h"
#include "ui/LookFonts.h"
#include "ui/LookSymbols.h"

#include <algorithm>

namespace lumenoid
{
namespace
{
using Button = SpectrumPanelButtons::Button;

// clang-format off
constexpr std::uint32_t kSpectrumPanelBackground = Look::kDeepBackground;
constexpr std::uint32_t kTitleDot        = Look::withAlpha (Look::kGreen, 0x8c);
constexpr std::uint32_t kTitleText       = Look::withAlpha (Look::kMist, 0x8f);
constexpr std::uint32_t kLabelText       = Look::withAlpha (Look::kMist, 0x4c);
// Colours are 0xAARRGGBB, so this is white at alpha 10 of 255, about 4 percent.
constexpr std::uint32_t kRule            = 0x0affffff;
// Fill, outline and title of the meter share one RGB value and differ only in alpha: 0x0f, 0x38
// and 0xe0. A change of hue has to be made in all of them.
constexpr std::uint32_t kMeterFill       = 0x0fff7ad0;
constexpr std::uint32_t kMeterOutline    = 0x38ff7ad0;
constexpr std::uint32_t kMeterTitle      = 0xe0ff7ad0;
constexpr std::uint32_t kMeterValue      = Look::withAlpha (Look::kMist, 0xeb);
constexpr std::uint32_t kRowText         = Look::withAlpha (Look::kMist, 0xe0);
constexpr std::uint32_t kRowEyeHidden    = Look::withAlpha (Look::kMist, 0x47);
// clang-format on

juce::Rectangle<int> toSpectrumPanelRect (const SpectrumPanelRect& r)
{
    // Position and size are truncated separately, so the right edge can move by more than a pixel:
    // x 10.6 with width 20.6 ends at 30, not 31.2.
    return { (int) r.x, (int) r.y, (int) r.width, (int) r.height };
}

juce::Rectangle<float> toRectF (const SpectrumPanelRect& r)
{
    return { r.x, r.y, r.width, r.height };
}

juce::Font spectrumMono (float height, int style = juce::Font::plain)
{
    return LookFonts::monoFont (height, style);
}
} // namespace

//==============================================================================
juce::Font SpectrumPanelComponent::SidebarButtonLaf::getTextButtonFont (juce::TextButton&, int)
{
    // The button height is ignored, so the labels keep one size however the panel is laid out.
    // drawButtonText() takes its font from here too, which keeps labels with and without a symbol
    // alike.
    return LookFonts::monoFont (9.0f, juce::Font::bold, 0.06f);
}

void SpectrumPanelComponent::SidebarButtonLaf::drawButtonText (juce::Graphics& g, juce::TextButton& button, bool over, bool down)
{
    const auto text = button.getButtonText();
    bool hasSymbol = false;
    // Steps through whole characters, not bytes, and stops at the first symbol found.
    for (auto p = text.getCharPointer(); ! p.isEmpty() && ! hasSymbol;)
        hasSymbol = LookSymbols::isSymbol (p.getAndAdvance());
    if (! hasSymbol)
    {
        LookAndFeel_V4::drawButtonText (g, button, over, down);
        return;
    }

    // The insets of LookAndFeel_V2::drawButtonText, with the symbol in its own typeface.
    const auto font = getTextButtonFont (button, button.getHeight());
    const auto colour = button.findColour (button.getToggleState() ? juce::TextButton::textColourOnId : juce::TextButton::textColourOffId)
                            .withMultipliedAlpha (button.isEnabled() ? 1.0f : 0.5f);
    // With a 22 by 80 button and a font height of 9: yIndent is min(4, 7) = 4, cornerSize 11 and
    // fontHeight 5. An unconnected side is indented by min(5, 2 + 5) = 5 and a connected one by
    // min(5, 2 + 2) = 4. With both sides unconnected the text gets a box 70 wide and 14 high.
    const int yIndent = juce::jmin (4, button.proportionOfHeight (0.3f));
    const int cornerSize = juce::jmin (button.getHeight(), button.getWidth()) / 2;
    const int fontHeight = juce::roundToInt (font.getHeight() * 0.6f);
    const int leftIndent = juce::jmin (fontHeight, 2 + cornerSize / (button.isConnectedOnLeft() ? 4 : 2));
    const int rightIndent = juce::jmin (fontHeight, 2 + cornerSize / (button.isConnectedOnRight() ? 4 : 2));
    const int textWidth = button.getWidth() - leftIndent - rightIndent;
    // On a very narrow button the indents can use up the whole width, and then no text is drawn.
    if (textWidth > 0)
        LookSymbols::drawText (g, text, juce::Rectangle<int> (leftIndent, yIndent, textWidth, button.getHeight() - yIndent * 2).toFloat(),
                               juce::Justification::centred, font, colour);
}

//==============================================================================
SpectrumPanelComponent::SpectrumPanelComponent (LumenoidInstanceHub& h) : hub (h)
{
    setOpaque (true);
    setWantsKeyboardFocus (true);

    peakHoldButton.setButtonText (juce::String::fromUTF8 ("\xe2\x9d\x84 peak hold"));
    // The literal is split because a hex escape takes in every hex digit that follows: unsplit,
    // the 60 would be read as part of \x94. The meter's title in paint() is split for the same
    // reason.
    subZoneButton.setButtonText (juce::String::fromUTF8 ("sub zone 20\xe2\x80\x94"
                                                         "60"));

    const std::pair<juce::TextButton*, Button> buttons[] = {
        { &liveButton, Button::Live },
        { &rmsButton, Button::Rms },
        { &peakButton, Button::Peak },
        { &peakHoldButton, Button::PeakHold },
        { &subZoneButton, Button::SubZone },
        { &freezeButton, Button::Freeze },
    };
    for (auto [b, which] : buttons)
    {
        // The buttons refer to this look-and-feel without owning it, so the destructor has to
        // detach each of them.
        b->setLookAndFeel (&buttonLaf);
        b->setColour (juce::TextButton::buttonColourId, juce::Colour (Look::kButton));
        b->setColour (juce::TextButton::buttonOnColourId, juce::Colour (Look::kButtonOn));
        b->setColour (juce::TextButton::textColourOffId, juce::Colour (Look::withAlpha (Look::kMist, 0x8c)));
        b->setColour (juce::TextButton::textColourOnId, juce::Colour (Look::withAlpha (Look::kGreen, 0xeb)));
        // The mode buttons light themselves through the state; the three toggles flip on a click.
        const bool toggles = which == Button::PeakHold || which == Button::SubZone || which == Button::Freeze;
        b->setClickingTogglesState (toggles);
        // The buttons stay out of keyboard focus, so clicking one does not take key presses away
        // from the panel.
        b->setWantsKeyboardFocus (false);
        // The init-captures copy the pointer and the enum; C++17 does not allow a structured
        // binding to be captured by its name alone.
        b->onClick = [this, b = b, which = which] { click (which, *b); };
        addAndMakeVisible (*b);
    }
    // Lit without a notification, so that building the panel does not run click().
    liveButton.setToggleState (true, juce::dontSendNotification);

    // The false tells the viewport not to delete the row list, which is a member of this panel.
    viewport.setViewedComponent (&rowList, false);
    viewport.setScrollBarsShown (true, false);
    // Drag scrolling is off, so that a press on a row that moves a little still counts as a click
    // on it.
    viewport.setScrollOnDragMode (juce::Viewport::ScrollOnDragMode::never);
    viewport.setWantsKeyboardFocus (false);
    addAndMakeVisible (viewport);

    startTimer (kTickMs);
}

SpectrumPanelComponent::~SpectrumPanelComponent()
{
    stopTimer();
    // keyWindow turns null by itself when the window is deleted first; otherwise the window would
    // be left with a dangling listener.
    if (keyWindow != nullptr)
        keyWindow->removeKeyListener (this);
    // JUCE asserts when a LookAndFeel is destroyed while components still use it, so the buttons
    // let go of it before the members are destroyed.
    for (auto* b : { &liveButton, &rmsButton, &peakButton, &peakHoldButton, &subZoneButton, &freezeButton })
        b->setLookAndFeel (nullptr);
    onSettingsChanged = nullptr;
    onTracksChanged = nullptr;
    onFreezeSlotChanged = nullptr;
    onTick = nullptr;
    // The list is taken out of the viewport before its rows go, so removing them does not disturb
    // a live view.
    viewport.setViewedComponent (nullptr, false);
    while (! rows.empty())
        rows.pop_back();
}

//==============================================================================
void SpectrumPanelComponent::click (Button which, juce::TextButton& button)
{
    // For the three toggles the button has already flipped, so its state is the wanted value. The
    // mode buttons do not flip by themselves and are set from the state right after. A true result
    // means the layout has changed.
    const bool relayout = state.click (which, button.getToggleState());
    showModeButtons();
    // New bounds come before the callback, so the owner finds the panel already laid out for the
    // new settings.
    if (relayout)
        resized();
    if (onSettingsChanged)
        onSettingsChanged (state.settings);
    if (relayout || which == Button::Freeze)
        repaint();
}

// Sent without notification: these buttons' onClick leads back to click(), which calls this
// method.
void SpectrumPanelComponent::showModeButtons()
{
    liveButton.setToggleState (state.liveOn, juce::dontSendNotification);
    rmsButton.setToggleState (state.rmsOn, juce::dontSendNotification);
    peakButton.setToggleState (state.peakOn, juce::dontSendNotification);
}

bool SpectrumPanelComponent::keyPressed (const juce::KeyPress& key)
{
    const auto mods = key.getModifiers();
    if (! isSpectrumFreezeKey (key.getKeyCode(), (std::uint32_t) key.getTextCharacter(), mods.isAltDown(), mods.isShiftDown()))
        return false;
    // Setting the toggle with a synchronous notification runs the button's onClick, so the key
    // takes the same path as a mouse click. Returning true consumes the key, and false lets it
    // travel on.
    freezeButton.setToggleState (! state.frozen, juce::sendNotificationSync);
    return true;
}

//==============================================================================
bool SpectrumPanelComponent::keyPressed (const juce::KeyPress& key, juce::Component*)
{
    // Reached through the window's listener list when the focus is elsewhere in the window. With
    // the focus inside the panel, the overload above consumes the key before it gets to the
    // window, so one press does not toggle twice.
    return keyPressed (key);
}

void SpectrumPanelComponent::parentHierarchyChanged()
{
    auto* top = getTopLevelComponent();
    // A component without a parent is its own top level, which here means that there is no window
    // to listen to.
    if (top == this)
        top = nullptr;
    // Moves within the same window end here, with the listener still registered.
    if (top == keyWindow.getComponent())
        return;
    if (keyWindow != nullptr)
        keyWindow->removeKeyListener (this);
    keyWindow = top;
    if (keyWindow != nullptr)
        keyWindow->addKeyListener (this);
}

//==============================================================================
void SpectrumPanelComponent::applySettings (const SpectrumV11Settings& next, bool nextFrozen)
{
    // Differences are applied as if the user had clicked, so the state, the lights and the owner's
    // callback all follow. Fields that already match cause no click.
    if (next.energyMode != state.settings.energyMode)
    {
        const auto mode = next.energyMode;
        auto& b = mode == SpectrumEnergyMode::Rms ? rmsButton : (mode == SpectrumEnergyMode::Peak ? peakButton : liveButton);
        // Called directly because the mode buttons are not click-toggling; click() lights the
        // right one afterwards. A mode that is neither Rms nor Peak counts as Live.
        click (mode == SpectrumEnergyMode::Rms ? Button::Rms : (mode == SpectrumEnergyMode::Peak ? Button::Peak : Button::Live), b);
    }
    const std::pair<juce::TextButton*, bool> toggles[] = {
        { &peakHoldButton, next.peakHold },
        { &subZoneButton, next.subZone },
        { &freezeButton, nextFrozen },
    };
    // Each toggle that differs sends its own click, so onSettingsChanged can run several times
    // with intermediate settings: a new mode plus three changed toggles makes four calls.
    for (auto [b, on] : toggles)
        if (b->getToggleState() != on)
            b->setToggleState (on, juce::sendNotificationSync);
}

void SpectrumPanelComponent::tick()
{
    // Runs first, so that whatever the owner updates in it is in the rows and the repaint below.
    if (onTick)
        onTick();
    rebuildRows();
    repaint();
}

void SpectrumPanelComponent::rebuildRows()
{
    // When refresh() returns false, the existing components are updated in place. That keeps them
    // alive between ticks, so a mouse press on a row can still end in a click.
    if (! model.refresh (hub))
    {
        const auto& data = model.getRows();
        for (size_t i = 0; i < rows.size() && i < data.size(); ++i)
            rows[i]->show (data[i]);
        return;
    }

    while (! rows.empty())
        rows.pop_back(); // last first
    for (const auto& r : model.getRows())
        rows.push_back (std::make_unique<TrackRow> (r));
    for (auto& row : rows)
    {
        // The raw pointer is captured by the row's own callback; rowClicked() looks it up in the
        // list before anything is done with it.
        row->onClicked = [this, r = row.get()] { rowClicked (*r); };
        rowList.addAndMakeVisible (*row);
    }
    layoutRows();
}

void SpectrumPanelComponent::rowClicked (const TrackRow& row)
{
    // Only addresses are compared, so a row that is not in the list is ignored. The position found
    // doubles as the model's index, which relies on rows being built in the model's order.
    const auto it = std::find_if (rows.begin(), rows.end(), [&row] (const auto& r) { return r.get() == &row; });
    if (it == rows.end())
        return;
    const auto index = (int) (it - rows.begin());
    // The row is shown again at once from the model, so the eye changes with the click and not at
    // the next tick.
    model.toggle (hub, index);
    (*it)->show (model.getRows()[(size_t) index]);
    if (onTracksChanged)
        onTracksChanged();
}

//==============================================================================
void SpectrumPanelComponent::resized()
{
    const auto l = SpectrumPanelLayout::forPanel (getWidth(), getHeight(), state.settings.subZone, (int) rows.size());
    liveButton.setBounds (toSpectrumPanelRect (l.live));
    rmsButton.setBounds (toSpectrumPanelRect (l.rms));
    peakButton.setBounds (toSpectrumPanelRect (l.peak));
    peakHoldButton.setBounds (toSpectrumPanelRect (l.peakHold));
    subZoneButton.setBounds (toSpectrumPanelRect (l.subZone));
    freezeButton.setBounds (toSpectrumPanelRect (l.freeze));
    viewport.setBounds (toSpectrumPanelRect (l.viewport));
    layoutRows();
}

void SpectrumPanelComponent::layoutRows()
{
    const auto l = SpectrumPanelLayout::forPanel (getWidth(), getHeight(), state.settings.subZone, (int) rows.size());
    // The list's size gives the viewport its scroll range. The rows are its children, so their
    // bounds are relative to the list and do not change with scrolling.
    rowList.setSize (l.rowWidth, l.rowListHeight);
    for (size_t i = 0; i < rows.size(); ++i)
        rows[i]->setBounds (toSpectrumPanelRect (l.row ((int) i)));
}

//==============================================================================
void SpectrumPanelComponent::paint (juce::Graphics& g)
{
    const int w = getWidth(), h = getHeight();
    const auto l = SpectrumPanelLayout::forPanel (w, h, state.settings.subZone, (int) rows.size());

    g.fillAll (juce::Colour (kSpectrumPanelBackground));

    g.setColour (juce::Colour (kTitleDot));
    g.fillEllipse (12.0f, 14.0f, 7.0f, 7.0f);
    g.setColour (juce::Colour (kTitleText));
    g.setFont (spectrumMono (11.0f, juce::Font::bold));
    // The title starts at 26 and leaves 26 free on the right: width 200 gives 148, and anything
    // under 52 is held at 0.
    g.drawText ("spectrum", juce::Rectangle<int> (26, 0, std::max (w - 52, 0), l.headerHeight), juce::Justification::centredLeft, false);

    g.setColour (juce::Colour (kLabelText));
    g.setFont (spectrumMono (9.0f, juce::Font::bold));
    g.drawText ("LAYERS", toSpectrumPanelRect (l.label), juce::Justification::centredLeft, false);
    // Shares its box with the label, which is aligned left while the count is aligned right.
    g.drawText (juce::String ((int) rows.size()), toSpectrumPanelRect (l.label), juce::Justification::centredRight, false);

    if (w > 0)
    {
        g.setColour (juce::Colour (kRule));
        g.fillRect (toSpectrumPanelRect (l.rule));
    }

    // Everything below belongs to the meter, so new drawing that does not depend on the sub zone
    // has to go above this line.
    if (! state.settings.subZone)
        return;

    const auto box = toRectF (l.meterBox);
    g.setColour (juce::Colour (kMeterFill));
    g.fillRoundedRectangle (box, 6.0f);
    g.setColour (juce::Colour (kMeterOutline));
    g.drawRoundedRectangle (box, 6.0f, 1.0f);

    // Level and validity are read at paint time from atomics, so a new value shows with the next
    // repaint, which tick() asks for.
    const auto texts = SpectrumSubZoneTexts::forLevel (subZoneDb.load (std::memory_order_relaxed), // a value on its own
                                                       subZoneValid.load (std::memory_order_relaxed));
    g.setColour (juce::Colour (kMeterTitle));
    g.setFont (spectrumMono (9.0f));
    g.drawText (juce::String::fromUTF8 ("sub 20\xe2\x80\x94"
                                        "60 Hz"),
                toSpectrumPanelRect (l.meterTitle), juce::Justification::centredLeft, false);
    g.setColour (juce::Colour (kMeterValue));
    g.setFont (spectrumMono (18.0f));
    g.drawText (juce::String::fromUTF8 (texts.value), toSpectrumPanelRect (l.meterValue), juce::Justification::centredLeft, false);
    g.setColour (juce::Colour (texts.statusColour));
    g.setFont (spectrumMono (9.0f));
    g.drawText (juce::String::fromUTF8 (texts.status), toSpectrumPanelRect (l.meterStatus), juce::Justification::centredLeft, false);
}

//==============================================================================
SpectrumPanelComponent::TrackRow::TrackRow (const SpectrumPanelRows::Row& r)
{
    setOpaque (false);
    setInterceptsMouseClicks (true, false);
    setWantsKeyboardFocus (false);
    // A click on a row leaves the keyboard focus where it is.
    setMouseClickGrabsKeyboardFocus (false);
    show (r);
}

void SpectrumPanelComponent::TrackRow::show (const SpectrumPanelRows::Row& r)
{
    const auto nextName = juce::String::fromUTF8 (r.name.c_str());
    const juce::Colour nextColour (r.colour);
    // show() runs for each row on ticks that keep the list, so unchanged data must not cost a
    // repaint. A colour or name edited in place is caught here without a rebuild.
    if (r.hubSlot == hubSlot && nextName == name && nextColour == colour && r.shown == shown)
        return;
    hubSlot = r.hubSlot;
    name = nextName;
    colour = nextColour;
    shown = r.shown;
    repaint();
}

void SpectrumPanelComponent::TrackRow::mouseUp (const juce::MouseEvent&)
{
    // A copy: what the click sets off may remove this row (its track's instance went).
    if (auto clicked = onClicked)
        clicked();
}

void SpectrumPanelComponent::TrackRow::paint (juce::Graphics& g)
{
    const int w = getWidth(), h = getHeight();
    if (w > 0)
    {
        g.setColour (juce::Colour (kRule));
        g.fillRect (0, h - 1, w, 1);
    }

    // cy is the top of the 11-pixel square, not its centre. At height 30 it is 9.5, the halo runs
    // from 7.5 to 22.5, and both are centred on 15.
    const float cy = (float) h / 2.0f - 5.5f;
    g.setColour (colour.withAlpha ((juce::uint8) 0x59));
    g.fillRoundedRectangle (12.0f, cy - 2.0f, 15.0f, 15.0f, 4.0f);
    g.setColour (colour);
    g.fillRoundedRectangle (14.0f, cy, 11.0f, 11.0f, 3.0f);

    g.setColour (juce::Colour (kRowText));
    g.setFont (spectrumMono (12.0f));
    // Starting at 34 with width w - 50, the name ends 16 pixels before the right edge; longer
    // names get an ellipsis.
    g.drawText (name, juce::Rectangle<int> (34, 0, w - 50, h), juce::Justification::centredLeft, true);

    // The eye is drawn in both states and only its alpha differs: 0xe0 for a shown track, 0x47 for
    // a hidden one.
    LookSymbols::drawText (g, juce::String::fromUTF8 ("\xe2\x97\x89"), getEyeArea().toFloat(), juce::Justification::centred, spectrumMono (11.0f),
                           juce::Colour (shown ? kRowText : kRowEyeHidden));
}
} // namespace lumenoid
