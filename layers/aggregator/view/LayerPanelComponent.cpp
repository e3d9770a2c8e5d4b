/*
 * Runs the sidebar: it stores the display settings its controls choose and keeps one row per
 * active hub slot. Clicks on the segment, SUM, FREEZE and bars write into the shared settings
 * object, while the rows write name, colour, gain and flags into the hub. A 33 ms timer calls
 * tick, which matches rows to slots, lays them out, lets each row read the hub back, runs onTick
 * and only then asks for the pick state. The rows paint from copies taken in that pass, so a
 * change made elsewhere shows at the next tick.
 */
#include "layers/aggregator/view/LayerPanelComponent.h"

#include "layers/gate/GateLauncher.h"
#include "ui/Look.h"
#include "ui/LookFonts.h"
#include "plugin/hub/HubReader.h"
#include "plugin/hub/LumenoidInstanceHub.h"
#include "plugin/hub/SlotLevels.h"

#include <algorithm>

namespace lumenoid
{
namespace
{
juce::Rectangle<int> toLayerPanelRect (const PtRect& r)
{
    return { r.x, r.y, r.w, r.h };
}

juce::Font layerPanelMono (float height, int style = juce::Font::plain, float kerning = 0.0f)
{
    return LookFonts::monoFont (height, style, kerning);
}

// The index is checked first, so a negative or too large slot gives false and never reaches the
// slots array.
bool slotIsActive (const LumenoidInstanceHub& hub, int slot)
{
    return LumenoidInstanceHub::isValidIndex (slot) && hub.slots[(size_t) slot].active.load();
}

// A JUCE button only refers to its look-and-feel and does not own it, so every button styled here
// must be reset in the destructor.
void colourButtons (juce::TextButton& b, juce::LookAndFeel& laf)
{
    b.setLookAndFeel (&laf);
    b.setColour (juce::TextButton::buttonColourId, juce::Colour (0xff0c100f));
    b.setColour (juce::TextButton::buttonOnColourId, juce::Colour (0xff142018));
    b.setColour (juce::TextButton::textColourOffId, juce::Colour (0x8cd6e8dc));
    b.setColour (juce::TextButton::textColourOnId, juce::Colour (0xeb6ee5a0));
}
} // namespace

//==============================================================================
juce::Font LayerPanelComponent::SidebarButtonLaf::getTextButtonFont (juce::TextButton&, int)
{
    return layerPanelMono (9.5f, juce::Font::bold);
}

LayerPanelComponent::LayerPanelComponent (AggregatorDisplaySettings& s, LumenoidInstanceHub& h)
    : settings (s), hub (h)
{
    // An opaque component must fill its whole area, which paint does with its first call. The Gate
    // button is not opaque, so the sidebar is drawn behind it.
    setOpaque (true);
    gateButton.setOpaque (false);

    modeSegment = std::make_unique<ViewModeSegment>();
    modeSegment->onChange = [this] (LayerDisplayMode m) { setModeFromSegment (m); };
    addAndMakeVisible (*modeSegment);

    sumToggle.setColour (juce::ToggleButton::textColourId, juce::Colour (0xc7d6e8dc));
    sumToggle.setColour (juce::ToggleButton::tickColourId, juce::Colour (Look::kGreen));
    sumToggle.setColour (juce::ToggleButton::tickDisabledColourId, juce::Colour (0x59808080));
    // The toggle has already changed when onClick runs, so its state is the new value.
    sumToggle.onClick = [this] { settings.sum = sumToggle.getToggleState(); };
    addAndMakeVisible (sumToggle);

    colourButtons (freezeButton, buttonLaf);
    // Without this a text button would not latch, and the handler below would store the same state
    // at each click.
    freezeButton.setClickingTogglesState (true);
    freezeButton.onClick = [this] { settings.freeze = freezeButton.getToggleState(); };
    addAndMakeVisible (freezeButton);

    colourButtons (barsButton, buttonLaf);
    barsButton.onClick = [this] { cycleBars(); };
    addAndMakeVisible (barsButton);

    // The Gate opens (or closes) with the sidebar as its host; an owner may take the click over.
    gateButton.onClick = [this] {
        if (onGate)
            onGate();
        else
            GateLauncher::get().toggle (this);
    };
    addAndMakeVisible (gateButton);

    // The false leaves ownership with this class: rowList is a member and the viewport must not
    // delete it. Only the vertical scroll bar is allowed.
    viewport.setViewedComponent (&rowList, false);
    viewport.setScrollBarsShown (true, false);
    addAndMakeVisible (viewport);

    startTimer (33);
}

LayerPanelComponent::~LayerPanelComponent()
{
    // No tick may run while the rows and controls are being taken down.
    stopTimer();
    // buttonLaf is declared after the buttons and so is destroyed before them; both must let go of
    // it here.
    freezeButton.setLookAndFeel (nullptr);
    barsButton.setLookAndFeel (nullptr);
    // The viewport lets go of rowList, and the rows are destroyed while their parent rowList still
    // exists. Members die in reverse order, so without the clear rowList would go first.
    viewport.setViewedComponent (nullptr, false);
    rows.clear();
}

// Stores the mode and ties SUM to it. LANES has no sum trace, so it clears the setting and the
// toggle and disables the toggle; OVERLAY only enables it again. SUM on, then LANES, then OVERLAY
// therefore ends with SUM off.
void LayerPanelComponent::setModeFromSegment (LayerDisplayMode m)
{
    settings.mode = (std::int32_t) m;
    if (m == LayerDisplayMode::Lanes)
    {
        settings.sum = false;
        // The setting is already written above, so the toggle changes silently.
        sumToggle.setToggleState (false, juce::dontSendNotification);
        sumToggle.setEnabled (false);
    }
    else
    {
        sumToggle.setEnabled (true);
    }
    repaint();
}

// Steps to the next bar count and labels the button from the same value, so setting and text
// change together.
void LayerPanelComponent::cycleBars()
{
    const int bars = nextBarsCount (settings.bars.load());
    settings.bars = bars;
    barsButton.setButtonText (barsButtonText (bars));
}

// The mode goes first because it decides whether SUM can be used; the other controls then follow
// through their own handlers.
void LayerPanelComponent::applyDisplay (LayerDisplayMode m, bool sum, bool freeze, int bars)
{
    // Setting the segment's field does not run its onChange, so the mode handler is called by
    // hand.
    modeSegment->mode = (int) m;
    modeSegment->repaint();
    setModeFromSegment (m);

    // In LANES the toggle is disabled and a request for SUM is dropped. The synchronous
    // notification runs onClick, which is what writes the setting; a toggle that already matches
    // is left alone.
    if (sumToggle.isEnabled() && sumToggle.getToggleState() != sum)
        sumToggle.setToggleState (sum, juce::sendNotificationSync);

    if (freezeButton.getToggleState() != freeze)
        freezeButton.setToggleState (freeze, juce::sendNotificationSync);

    // Presses the button until the wanted count shows, with none when it already does. The limit
    // of four, one for each accepted value, makes the loop end whatever order the counts come in.
    if (bars == 1 || bars == 2 || bars == 4 || bars == 8)
        for (int presses = 0; presses < 4 && getBars() != bars; ++presses)
            cycleBars();
}

//==============================================================================
void LayerPanelComponent::resized()
{
    const auto l = SidebarLayout::compute (getWidth(), getHeight());
    modeSegment->setBounds (toLayerPanelRect (l.segment));
    sumToggle.setBounds (toLayerPanelRect (l.sum));
    freezeButton.setBounds (toLayerPanelRect (l.freeze));
    barsButton.setBounds (toLayerPanelRect (l.bars));
    // The strip is not a component; paint draws it, so its rectangle is kept.
    pickStripArea = toLayerPanelRect (l.pickStrip);
    gateButton.setBounds (toLayerPanelRect (l.gate));
    viewport.setBounds (toLayerPanelRect (l.list));
    // Comes last, since the rows take their width from the viewport's new bounds.
    layoutRows();
}

// Stacks the rows from the top: row 0 at y 0, row 1 at rowH, row 2 at twice rowH. The list is at
// least as tall as the viewport and grows past it, which makes it scroll, once the rows need more.
void LayerPanelComponent::layoutRows()
{
    const int rowH = SidebarLayout::kRowHeight;
    rowList.setSize (std::max (viewport.getWidth(), 100), std::max (viewport.getHeight(), rowH * (int) rows.size()));
    for (size_t i = 0; i < rows.size(); ++i)
        rows[i]->setBounds (0, rowH * (int) i, rowList.getWidth(), rowH);
}

// Drops the rows of slots that went inactive, then appends a row for each active slot without one.
// Kept rows hold their place, so the order is that of arrival: with slots 0, 1, 2 shown, if 1
// leaves for a tick and returns, the list reads 0, 2, 1.
void LayerPanelComponent::rebuildRows()
{
    // Counts down so that an erase moves only rows that were already checked.
    for (auto i = (int) rows.size(); --i >= 0;)
    {
        if (! slotIsActive (hub, rows[(size_t) i]->getSlot()))
        {
            rowList.removeChildComponent (rows[(size_t) i].get());
            rows.erase (rows.begin() + i);
        }
    }

    for (int slot = 0; slot < LumenoidInstanceHub::kNumSlots; ++slot)
    {
        if (! slotIsActive (hub, slot))
            continue;
        const bool hasRow = std::any_of (rows.begin(), rows.end(), [slot] (const auto& r) { return r->getSlot() == slot; });
        if (hasRow)
            continue;
        auto row = std::make_unique<LayerRow> (hub, slot);
        // The callback is looked up at the click, not here, so the owner may set or replace
        // onRowPicked after the row exists.
        row->onPick = [this] (int s) {
            if (onRowPicked)
                onRowPicked (s);
        };
        rowList.addAndMakeVisible (*row);
        rows.push_back (std::move (row));
    }
}

// The order matters: rows must exist before they are laid out and refreshed, and onTick must run
// before the pick state is read.
void LayerPanelComponent::tick()
{
    rebuildRows();
    layoutRows();
    for (auto& row : rows)
        row->refreshFromHub();

    // The owner may change the compare pair here; asking for the roles afterwards shows the change
    // in this same tick.
    if (onTick)
        onTick();

    // Without an isPickMode callback the sidebar is never in pick mode, and outside pick mode
    // every row gets index -1.
    const bool pm = isPickMode ? isPickMode() : false;
    for (auto& row : rows)
        row->setPickState (pm, pm && pickIndexOf ? pickIndexOf (row->getSlot()) : -1);
    // The slot count and the pick hint are drawn by paint itself, so refreshing the rows does not
    // update them.
    repaint();
}

void LayerPanelComponent::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xff121212));

    g.setFont (layerPanelMono (13.0f, juce::Font::bold, 0.06f));
    g.setColour (juce::Colour (0xe6d6e8dc));
    g.drawText (juce::String::fromUTF8 ("LUMENOID \xc2\xb7 AGGREGATOR"), toLayerPanelRect (SidebarLayout::title (getWidth(), getHeight())),
                juce::Justification::centredLeft, false);

    g.setFont (layerPanelMono (9.5f, juce::Font::bold));
    g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 0x73));
    g.drawText ("VIEW", toLayerPanelRect (SidebarLayout::viewLabel (getWidth(), getHeight())), juce::Justification::centredLeft, false);

    // A layout that leaves no room for the strip ends the painting here, its label and hint
    // included.
    if (pickStripArea.getWidth() <= 0 || pickStripArea.getHeight() <= 0)
        return;

    // Insets the text by 8 pixels on both sides: a strip at x 10, 200 wide, gives text at x 18,
    // 184 wide.
    const juce::Rectangle<int> t (pickStripArea.getX() + 8, pickStripArea.getY(), std::max (pickStripArea.getWidth() - 16, 0),
                                  pickStripArea.getHeight());
    g.setFont (layerPanelMono (10.5f, juce::Font::bold));
    g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 0x8c));
    g.drawText ("TRACKS", t, juce::Justification::centredLeft, false);

    if (isPickMode && pickIndexOf && isPickMode())
    {
        // -1 stands for a place not yet filled. Only active slots are asked, so a role held by a
        // slot that has gone reads as unfilled in the hint.
        int a = -1, b = -1;
        for (int slot = 0; slot < LumenoidInstanceHub::kNumSlots; ++slot)
        {
            if (! slotIsActive (hub, slot))
                continue;
            const int i = pickIndexOf (slot);
            if (i == 0)
                a = slot;
            else if (i == 1)
                b = slot;
        }
        g.setColour (juce::Colour (0xe0ffe27a));
        g.drawText (juce::String::fromUTF8 (pickStripHint (a, b).c_str()), t, juce::Justification::centredRight, false);
    }
    else
    {
        g.setFont (layerPanelMono (10.5f));
        g.setColour (juce::Colour (0xd96ee5a0));
        g.drawText (juce::String (hub.countActive()), t, juce::Justification::centredRight, false);
    }
}

//==============================================================================
void LayerPanelComponent::ViewModeSegment::mouseDown (const juce::MouseEvent& e)
{
    // The middle pixel belongs to LANES: at a width of 101 the split is 50, so x 49 gives OVERLAY
    // and x 50 gives LANES.
    const int next = e.getPosition().x >= getWidth() / 2 ? 1 : 0;
    if (next != mode)
    {
        mode = next;
        repaint();
    }
    // Runs for a press on the half already chosen too, so the handler must bear being called with
    // the same mode.
    if (onChange)
        onChange ((LayerDisplayMode) next);
}

void LayerPanelComponent::ViewModeSegment::paint (juce::Graphics& g)
{
    // The half-pixel inset puts the 1-pixel outline on whole pixels, which keeps it sharp.
    const juce::Rectangle<float> r (0.5f, 0.5f, (float) std::max (getWidth() - 1, 0), (float) std::max (getHeight() - 1, 0));
    const float rw = r.getWidth(), rh = r.getHeight();
    g.setColour (juce::Colour (0xff0c100f));
    g.fillRoundedRectangle (r, 5.0f);
    g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 0x17));
    g.drawRoundedRectangle (r, 5.0f, 1.0f);
    g.setFont (layerPanelMono (10.0f, juce::Font::bold, 0.1f));

    // Each cell keeps 2 pixels from the outline and the middle. For a width of 201, rw is 200 and
    // the cells span 2.5 to 98.5 and 102.5 to 198.5.
    const juce::Rectangle<float> cells[2] = {
        { 2.5f, 2.5f, std::max (rw / 2 - 4, 0.0f), std::max (rh - 4, 0.0f) },
        { rw / 2 + 2.5f, 2.5f, std::max (rw - rw / 2 - 4, 0.0f), std::max (rh - 4, 0.0f) },
    };
    const char* labels[2] = { "OVERLAY", "LANES" };
    for (int i = 0; i < 2; ++i)
    {
        // Mode 0 lights the left cell and any other value the right one, so exactly one is lit.
        const bool selected = (i == 0) == (mode == 0);
        if (selected)
        {
            g.setColour (juce::Colour (0x1a6ee5a0));
            g.fillRoundedRectangle (cells[i], 4.0f);
            g.setColour (juce::Colour (0x8c6ee5a0));
            g.drawRoundedRectangle (cells[i], 4.0f, 1.0f);
        }
        g.setColour (juce::Colour (selected ? 0xf26ee5a0u : 0x6bd6e8dcu));
        g.drawText (labels[i], cells[i], juce::Justification::centred, false);
    }
}

//==============================================================================
void LayerPanelComponent::LayerRow::NameLabel::editorAboutToBeHidden (juce::TextEditor* editor)
{
    juce::Label::editorAboutToBeHidden (editor);
    // The editor holds the name as it closes: the typed text, or the old one after Escape.
    if (editor != nullptr && onEditorClosing)
        onEditorClosing (editor->getText());
}

LayerPanelComponent::LayerRow::LayerRow (LumenoidInstanceHub& h, int s) : hub (h), slot (s)
{
    setOpaque (false);

    // Double click edits, single click does not, and losing the focus keeps the typed text instead
    // of discarding it.
    nameLabel.setEditable (false, true, false);
    nameLabel.setColour (juce::Label::textColourId, juce::Colour (0xebd6e8dc));
    nameLabel.setColour (juce::Label::backgroundWhenEditingColourId, juce::Colour (0xff1a1a1a));
    nameLabel.setColour (juce::Label::outlineWhenEditingColourId, juce::Colour (Look::kGreen));
    nameLabel.setFont (layerPanelMono (13.0f, juce::Font::plain, 0.04f));
    nameLabel.onEditorClosing = [this] (const juce::String& text) { commitName (text); };
    addAndMakeVisible (nameLabel);

    polarityButton.setButtonText (juce::String::fromUTF8 ("\xc3\x98")); // Ø
    polarityButton.setClickingTogglesState (true);
    polarityButton.onClick = [this] {
        if (LumenoidInstanceHub::isValidIndex (slot))
            hub.slots[(size_t) slot].polarityInverted = polarityButton.getToggleState();
    };
    addAndMakeVisible (polarityButton);

    eyeButton.setClickingTogglesState (true);
    eyeButton.onClick = [this] {
        if (LumenoidInstanceHub::isValidIndex (slot))
            hub.slots[(size_t) slot].shownInLayers = eyeButton.getToggleState();
    };
    addAndMakeVisible (eyeButton);

    // Fills the row at once, so it does not show its default colour and gain until the next tick.
    refreshFromHub();
}

LayerPanelComponent::LayerRow::~LayerRow()
{
    // The picker's callback points at this row, so an open colour box is closed before the row
    // goes.
    picker.close();
}

// Copies the slot's state into the row. An inactive slot changes nothing, so the row keeps its
// last values until rebuildRows removes it.
void LayerPanelComponent::LayerRow::refreshFromHub()
{
    if (! slotIsActive (hub, slot))
        return;
    auto& s = hub.slots[(size_t) slot];

    colour = juce::Colour (HubReader (hub).colourOf (slot));
    // A name being typed must not be overwritten by the timer.
    if (! nameLabel.isBeingEdited())
        nameLabel.setText (juce::String::fromUTF8 (hub.getName (slot).c_str()), juce::dontSendNotification);

    // Silent updates: a notification would run onClick and write the value just read back into the
    // hub.
    polarityButton.setToggleState (s.polarityInverted.load(), juce::dontSendNotification);
    eyeButton.setToggleState (s.shownInLayers.load(), juce::dontSendNotification);
    gain = s.vGain.load();

    SlotLevels levels;
    // When the levels cannot be read the meter still gets its step, with 0 as input.
    const float v = SlotLevels::read (hub, slot, levels) ? rowMeterPosition (levels.peakL, levels.peakR) : 0.0f;
    meter.tick (v);

    // A track hidden from the layers is dimmed but stays in the list, so its eye can bring it
    // back.
    const float alpha = s.shownInLayers.load() ? 1.0f : 0.45f;
    if (getAlpha() != alpha)
        setAlpha (alpha);
    repaint();
}

void LayerPanelComponent::LayerRow::setPickState (bool pm, int index)
{
    pickMode = pm;
    pickIndex = index;
    eyeButton.setVisible (! pm);
    // JUCE calls resized only when the size changes, but the layout also depends on the pick mode,
    // so it is run by hand.
    resized();
    repaint();
}

void LayerPanelComponent::LayerRow::resized()
{
    // The layout is kept because paint and the mouse handlers read the same boxes; what is drawn
    // and what answers a press stay together.
    layout = SidebarRowLayout::compute (getWidth(), getHeight(), pickMode);
    polarityButton.setBounds (toLayerPanelRect (layout.polarity));
    if (! pickMode)
        eyeButton.setBounds (toLayerPanelRect (layout.eye));
    nameLabel.setBounds (toLayerPanelRect (layout.name));
}

void LayerPanelComponent::LayerRow::commitName (const juce::String& text)
{
    // A name that is empty after cleaning is not stored, and the next refresh puts the hub's name
    // back in the label.
    const auto name = committedRowName (text.toStdString());
    if (name.empty())
        return;
    // The hub keeps at most 63 bytes and never cuts a character in half.
    if (LumenoidInstanceHub::isValidIndex (slot))
        hub.setName (slot, name, true);
    nameLabel.setText (juce::String::fromUTF8 (name.c_str()), juce::dontSendNotification);
}

void LayerPanelComponent::LayerRow::storeColour (juce::Colour c)
{
    // Drops any transparency: 0x806ee5a0 is stored as 0xff6ee5a0. Paint sets its own alpha for the
    // glow and the meter.
    colour = c.withAlpha ((juce::uint8) 0xff);
    if (LumenoidInstanceHub::isValidIndex (slot))
        hub.setColour (slot, colour.getARGB(), true);
    repaint();
}

// Tests the areas in order: badge (pick mode only), then gain, then the rest of the row. The first
// two return, so a press there neither edits the name nor opens the colour box.
void LayerPanelComponent::LayerRow::mouseDown (const juce::MouseEvent& e)
{
    const auto p = e.getPosition();
    if (pickMode && layout.badge.contains (p.x, p.y))
    {
        if (onPick)
            onPick (slot);
        return;
    }

    if (layout.gain.contains (p.x, p.y))
    {
        // A double press resets the gain to 1; a single press here does nothing but is still used
        // up.
        if (e.getNumberOfClicks() >= 2)
        {
            if (LumenoidInstanceHub::isValidIndex (slot))
                hub.setVGain (slot, 1.0f);
            gain = 1.0f;
            repaint();
        }
        return;
    }

    if (e.getNumberOfClicks() >= 2)
        nameLabel.showEditor();
    // The dot spans x 4 to 16 and its widest glow ends at 22.72, so the press area covers the glow
    // as well.
    if (p.x <= 23)
        picker.open (colour, getScreenBounds());
}

void LayerPanelComponent::LayerRow::mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel)
{
    const auto p = e.getPosition();
    if (! layout.gain.contains (p.x, p.y))
    {
        // The base class hands the event to the parent, so the wheel still scrolls the list
        // outside the gain box.
        juce::Component::mouseWheelMove (e, wheel);
        return;
    }
    const float g = LumenoidInstanceHub::isValidIndex (slot) ? hub.slots[(size_t) slot].vGain.load() : 1.0f;
    // Undoes the system's reversed scrolling, so the same turn of the wheel has the same effect on
    // the gain either way.
    const float dy = wheel.isReversed ? -wheel.deltaY : wheel.deltaY;
    if (LumenoidInstanceHub::isValidIndex (slot))
    {
        hub.setVGain (slot, wheelGainStep (g, dy));
        // Reads the gain back, so the text shows what the hub holds and not what was asked for.
        gain = hub.slots[(size_t) slot].vGain.load();
    }
    else
    {
        gain = wheelGainStep (g, dy);
    }
    repaint();
}

void LayerPanelComponent::LayerRow::paint (juce::Graphics& g)
{
    if (pickMode && pickIndex >= 0)
        g.fillAll (colour.withAlpha ((juce::uint8) 0x14));

    // Colour dot with three glow steps.
    const juce::Rectangle<float> dot ((float) ((std::min (getWidth(), 20) - 12) / 2), (float) ((getHeight() - 12) / 2), 12.0f, 12.0f);
    // Drawn from the widest step inwards with the dot on top: the 12-pixel square grows to 25.44,
    // 20.96 and 16.48 pixels, and the overlaps build up towards the dot.
    const struct
    {
        float grow, corner;
        juce::uint8 alpha;
    } glow[] = { { 6.72f, 4.68f, 0x36 }, { 4.48f, 4.12f, 0x24 }, { 2.24f, 3.56f, 0x12 } };
    for (const auto& step : glow)
    {
        g.setColour (colour.withAlpha (step.alpha));
        g.fillRoundedRectangle (dot.expanded (step.grow), step.corner);
    }
    g.setColour (colour);
    g.fillRoundedRectangle (dot, 3.0f);
    g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 0x2e));
    g.drawRoundedRectangle (dot, 3.0f, 0.5f);

    if (! pickMode && ! layout.meter.isEmpty())
    {
        const auto& m = layout.meter;
        // Centres the 5-pixel bar in the meter box: a box 15 high puts it 5 below the box's top.
        const float bx = (float) m.x, by = (float) m.y + (float) (m.h - 5) / 2.0f, mw = (float) m.w;
        g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 0x0f));
        g.fillRoundedRectangle (bx, by, mw, 5.0f, 2.0f);
        if (meter.level > 0.001f)
        {
            // Each halo step goes d beyond the bar on all sides. A level of 0.5 on a 60-pixel
            // meter gives f 30; the widest step is then 39.6 wide and 14.6 high.
            const float f = std::max (meter.level * mw, 0.0f);
            const struct
            {
                float d, h, corner;
                juce::uint8 alpha;
            } halo[] = {
                { 4.8f, 14.6f, 3.2f, 0x36 }, { 3.2f, 11.4f, 2.8f, 0x24 }, { 1.6f, 8.2f, 2.4f, 0x12 }
            };
            for (const auto& step : halo)
            {
                g.setColour (colour.withAlpha (step.alpha));
                g.fillRoundedRectangle (bx - step.d, by - step.d, std::max (f + 2 * step.d, 0.0f), step.h, step.corner);
            }
            g.setGradientFill (juce::ColourGradient (colour.withAlpha ((juce::uint8) 0x8c), bx, 0.0f, colour, bx + f, 0.0f, false));
            g.fillRoundedRectangle (bx, by, f, 5.0f, 2.0f);
        }
        if (meter.peakHold > 0.01f)
        {
            g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 0xeb));
            // A 2-pixel mark centred on the held peak: 0.8 of 60 pixels is 48, so it covers 47 to
            // 49.
            g.fillRect (bx + meter.peakHold * mw - 1.0f, by - 0.5f, 2.0f, 6.0f);
        }
    }

    if (pickMode)
    {
        if (! layout.badge.isEmpty())
        {
            const auto b = toLayerPanelRect (layout.badge).toFloat();
            const bool picked = pickIndex >= 0;
            g.setColour (picked ? colour.withAlpha ((juce::uint8) 0xeb) : juce::Colour (0xff0c100f));
            g.fillRoundedRectangle (b, 6.0f);
            g.setColour (picked ? colour : juce::Colours::white.withAlpha ((juce::uint8) 0x2e));
            g.drawRoundedRectangle (b, 6.0f, 1.0f);
            g.setFont (juce::Font (12.0f, juce::Font::bold));
            g.setColour (picked ? juce::Colours::black.withAlpha ((juce::uint8) 0xe0) : juce::Colours::white.withAlpha ((juce::uint8) 0x8c));
            g.drawText (pickIndex == 0 ? "A" : pickIndex == 1 ? "B"
                                                              : "+",
                        b, juce::Justification::centred, false);
        }
    }
    else if (! layout.gain.isEmpty())
    {
        g.setFont (juce::Font (11.0f));
        g.setColour (gainIsAccented (gain) ? juce::Colour (0xf26ee5a0) : juce::Colours::white.withAlpha ((juce::uint8) 0x59));
        g.drawText (juce::String::fromUTF8 (gainText (gain).c_str()), toLayerPanelRect (layout.gain), juce::Justification::centred, false);
    }
}
} // namespace lumenoid
