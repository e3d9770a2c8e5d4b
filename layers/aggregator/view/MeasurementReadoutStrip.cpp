/*
 * Paints the measurement strip and turns clicks on it into callbacks to its owner. TIMING and TUNE
 * show text built here from the preferences, while ALIGN and PHASE show the model the owner hands
 * to setModel, for which a timer asks through onRefreshRequest. Painting and hit testing both work
 * from the width, the scenario and the model, so a control is pressed where it is drawn only while
 * the two agree on the layout. Changes of preferences, model or copied state are also published to
 * the probe.
 */
#include "layers/aggregator/view/MeasurementReadoutStrip.h"

#include "layers/aggregator/logic/MeasurementStripLayout.h"
#include "layers/aggregator/view/MeasurementReadoutStripProbe.h"
#include "ui/Look.h"
#include "ui/LookFonts.h"

#include <cmath>

namespace lumenoid
{
namespace
{
using C = MeasurementStripColours;
using L = MeasurementStripLayout;

// clang-format off
constexpr std::uint32_t kTabFill     = Look::withAlpha (Look::kGreen, 0x29); // the current tab
constexpr std::uint32_t kChosenFill  = Look::withAlpha (Look::kGreen, 0x24); // the chosen DAW chip
constexpr std::uint32_t kChosenRule  = Look::withAlpha (Look::kRule, 0x28); // outline of the current tab and chosen chip
constexpr std::uint32_t kAmberFill   = Look::withAlpha (Look::kAmber, 0x28); // snap on, polarity inverted
constexpr std::uint32_t kAmberRule   = Look::withAlpha (Look::kAmber, 0x48);
constexpr std::uint32_t kMeterTrack  = 0xff0a0f0e;
constexpr std::uint32_t kTickWhite   = 0x40ffffff;
constexpr std::uint32_t kScaleWhite  = 0x73ffffff;
// clang-format on

const char* const kTabNames[] = { "TIMING", "ALIGN", "TUNE", "PHASE" };

juce::Font readoutFont (float height, int style = juce::Font::plain, float kerning = 0.0f)
{
    return LookFonts::monoFont (height, style, kerning);
}

juce::Rectangle<float> rect (const PtRect& b) { return { (float) b.x, (float) b.y, (float) b.w, (float) b.h }; }
juce::Rectangle<int> irect (const PtRect& b) { return { b.x, b.y, b.w, b.h }; }

// Draws a single line and ends it with an ellipsis when the box is too narrow.
void text (juce::Graphics& g, const juce::String& s, juce::Rectangle<int> box, juce::Justification j, std::uint32_t colour, const juce::Font& f)
{
    g.setColour (juce::Colour (colour));
    g.setFont (f);
    g.drawText (s, box, j, true);
}

// Wraps over at most the given number of lines and squeezes the letters to fit, for sentences that
// one cut line would spoil.
void fittedReadoutText (juce::Graphics& g, const juce::String& s, juce::Rectangle<int> box, juce::Justification j, int lines,
                        std::uint32_t colour, const juce::Font& f)
{
    g.setColour (juce::Colour (colour));
    g.setFont (f);
    g.drawFittedText (s, box, j, lines);
}

/** A rounded control: optional fill, a 1-pixel outline and a centred label. */
void roundedControl (juce::Graphics& g, const PtRect& b, float corner, bool filled, std::uint32_t fill,
                     std::uint32_t outline, const juce::String& label, std::uint32_t labelColour, const juce::Font& f)
{
    if (filled)
    {
        g.setColour (juce::Colour (fill));
        g.fillRoundedRectangle (rect (b), corner);
    }
    g.setColour (juce::Colour (outline));
    g.drawRoundedRectangle (rect (b), corner, 1.0f);
    text (g, label, irect (b), juce::Justification::centred, labelColour, f);
}

/** The darker tone the meter's gradient starts from, per band colour. */
std::uint32_t meterShade (std::uint32_t band) noexcept
{
    if (band == Look::kGreen)
        return 0xff2a6f5b;
    if (band == Look::kAmber)
        return 0xff7a5a1a;
    // Any band colour other than the two above takes this tone.
    return 0xff7a2420;
}
} // namespace

//==============================================================================
juce::Font MeasurementReadoutStrip::StripLaf::getTextButtonFont (juce::TextButton&, int)
{
    return readoutFont (10.0f, juce::Font::plain, 0.06f);
}

MeasurementReadoutStrip::MeasurementReadoutStrip()
{
    setLookAndFeel (&laf);
    setOpaque (true);
    // Builds the text for the starting scenario first, so that the probe's first model is already
    // filled if that scenario is a static one.
    refreshStaticModel();
    MeasurementReadoutStripProbe::get().setStrip (true);
    publishToProbe();
}

MeasurementReadoutStrip::~MeasurementReadoutStrip()
{
    // laf is a member and is destroyed before the Component base, so the strip must let go of it
    // first.
    setLookAndFeel (nullptr);
    stopTimer();
    MeasurementReadoutStripProbe::get().setStrip (false);
}

// Hands the probe the preferences, the model with its height at the current width, and the copied
// flag. It has to be called after a change, since the probe is only told and does not look.
void MeasurementReadoutStrip::publishToProbe() const
{
    auto& probe = MeasurementReadoutStripProbe::get();
    probe.publishPrefs (prefs);
    probe.publishModel (model, preferredHeight());
    probe.publishCopied (copied);
}

//==============================================================================
void MeasurementReadoutStrip::setPrefs (const AggregatorMeasurementPrefs& p)
{
    // The preferences are stored first because both calls below read the scenario from them.
    // onPrefsChanged is not called, so the owner can answer that callback with setPrefs without
    // starting a loop.
    prefs = p;
    refreshStaticModel();
    restartTimerForScenario();
    publishToProbe();
    repaint();
}

// Only ALIGN and PHASE ask for fresh readouts, so the timer rests in the other two scenarios.
void MeasurementReadoutStrip::restartTimerForScenario()
{
    if (prefs.scenario == MeasurementScenario::Align || prefs.scenario == MeasurementScenario::Phase)
        startTimer (kRefreshMs);
    else
        stopTimer();
}

// A hidden window asks for nothing. On showing, the scenario decides again whether the timer runs.
void MeasurementReadoutStrip::updateRefreshTimer (bool windowShown)
{
    if (windowShown)
        restartTimerForScenario();
    else
        stopTimer();
}

void MeasurementReadoutStrip::setModel (const MeasurementReadoutModel& m)
{
    // The height depends on the model, so the old one is taken before the model is replaced.
    const int before = preferredHeight();
    model = m;
    publishToProbe();
    repaint();
    // Comes last, so a handler that asks for preferredHeight gets the height of the new model. A
    // readout of equal height causes no new layout.
    if (preferredHeight() != before && onHeightChanged)
        onHeightChanged();
}

int MeasurementReadoutStrip::preferredHeight() const noexcept { return preferredHeightFor (getWidth()); }

// Takes the width as an argument, so a height can be asked for before the strip has that width.
int MeasurementReadoutStrip::preferredHeightFor (int width) const noexcept
{
    return measurementStripPreferredHeight (model, width, prefs.scenario);
}

void MeasurementReadoutStrip::refreshStaticModel()
{
    // The live scenarios keep the model they have until the owner sends one through setModel.
    if (prefs.scenario != MeasurementScenario::Timing && prefs.scenario != MeasurementScenario::Tune)
        return;
    ScenarioReadoutInput in;
    in.scenario = prefs.scenario;
    in.daw = prefs.daw;
    model = buildScenarioReadout (in);
}

void MeasurementReadoutStrip::timerCallback()
{
    // The strip measures nothing itself; the owner is expected to answer with setModel.
    if (onRefreshRequest)
        onRefreshRequest();
}

//==============================================================================
void MeasurementReadoutStrip::mouseUp (const juce::MouseEvent& e)
{
    // The test gets the same width, scenario and model that paint uses, since the controls present
    // and their places depend on all three.
    const auto hit = hitTestMeasurementStrip (e.getPosition().x, e.getPosition().y, getWidth(), prefs.scenario, model);
    using K = StripHit::Kind;
    switch (hit.kind)
    {
        case K::Tab:
        {
            // The tab's index is the scenario's number, as in paintHeader: index 2 is the tab
            // labelled TUNE.
            prefs.scenario = (MeasurementScenario) hit.index;
            // The owner hears of the new scenario before it is asked for a readout, so its answer
            // can already be for the new tab.
            if (onPrefsChanged)
                onPrefsChanged (prefs);
            refreshStaticModel();
            restartTimerForScenario();
            // Asks at once, so the body of a live tab does not wait for the first timer step.
            if ((prefs.scenario == MeasurementScenario::Align || prefs.scenario == MeasurementScenario::Phase) && onRefreshRequest)
                onRefreshRequest();
            repaint();
            break;
        }
        case K::FlipLane:
        {
            const auto& lane = hit.index == 0 ? model.flipA : model.flipB;
            // Sends the wanted state, not a request to toggle: a lane shown as inverted sends
            // false. The model is left as it is, so the button changes when a new model arrives. A
            // lane without a slot is ignored.
            if (lane.slot >= 0 && onFlipLane)
                onFlipLane (lane.slot, ! lane.inverted);
            break;
        }
        case K::DawChip:
            prefs.daw = (MeasurementDaw) hit.index;
            if (onPrefsChanged)
                onPrefsChanged (prefs);
            // The readout depends on the DAW, so a new one is requested straight away in every
            // scenario.
            if (onRefreshRequest)
                onRefreshRequest();
            repaint();
            break;
        case K::Copy:
            copyValueToClipboard();
            break;
        case K::LaneChip:
        {
            // The index is checked before the two lanes are read; a bad index becomes -1, which
            // the next test drops just like a lane without a slot.
            const int slot = hit.index >= 0 && hit.index < 2 ? model.lanes[hit.index].slot : -1;
            if (slot >= 0 && onMarkSlot)
                onMarkSlot (slot);
            break;
        }
        case K::ClearMarks:
            if (onClearMarks)
                onClearMarks();
            break;
        case K::SnapToggle:
            // Unlike the tab and the DAW chip, this leaves the strip's own preferences alone. The
            // owner gets the wanted value, and the button changes once setPrefs brings it back.
            if (onSnapChanged)
                onSnapChanged (! prefs.alignSnapLowEnd);
            break;
        case K::None:
            break;
    }
    // Runs after every click, one that hit nothing included.
    publishToProbe();
}

void MeasurementReadoutStrip::copyValueToClipboard()
{
    // The X11 selections are served by this process's message thread; without a display there is
    // no clipboard to own (JUCE's X11 clipboard needs one), and the button still answers.
    if (! juce::Desktop::getInstance().getDisplays().displays.isEmpty())
        juce::SystemClipboard::copyTextToClipboard (model.copyValue);
    // Switches the button to its copied look, whether or not there was a clipboard to write to.
    copied = true;
    publishToProbe();
    repaint();
    // The strip may be destroyed before the delay ends. The safe pointer then turns null and the
    // callback does nothing, where a captured this would dangle.
    juce::Component::SafePointer<MeasurementReadoutStrip> self (this);
    juce::Timer::callAfterDelay (kCopiedMs, [self] {
        if (auto* s = self.getComponent())
        {
            s->copied = false;
            s->publishToProbe();
            s->repaint();
        }
    });
}

//==============================================================================
void MeasurementReadoutStrip::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (C::kBg));
    const auto header = L::header (getWidth(), prefs.scenario);
    paintHeader (g, header);
    // The body is laid out from the one-row header's foot; a second header row moves it down.
    juce::Graphics::ScopedSaveState body (g);
    // All y values in paintInstruct assume a header of one row. With a bodyShift of 24, the title
    // box at y 44 is drawn at 68.
    g.setOrigin (0, header.bodyShift);
    paintInstruct (g);
}

// Draws the header from its computed layout. A box of zero width is a piece that has no room or no
// place in this scenario, so the optional pieces are tested before they are drawn.
void MeasurementReadoutStrip::paintHeader (juce::Graphics& g, const StripHeaderLayout& h)
{
    const int W = getWidth();
    g.setColour (juce::Colour (C::kPanel));
    g.fillRect (0, 0, W, h.height);
    if (W > 0)
    {
        g.setColour (juce::Colour (C::kRule));
        // The rule lies on the row just below the panel, outside the header's own height.
        g.fillRect (0, h.height, W, 1);
    }

    const int current = (int) prefs.scenario;
    for (int i = 0; i < 4; ++i)
    {
        const auto box = h.tabs[(size_t) i];
        const bool on = i == current;
        if (on)
        {
            g.setColour (juce::Colour (kTabFill));
            g.fillRoundedRectangle (rect (box), 5.0f);
        }
        g.setColour (juce::Colour (on ? kChosenRule : C::kRule));
        g.drawRoundedRectangle (rect (box), 5.0f, 1.0f);
        text (g, kTabNames[i], irect (h.tabLabels[(size_t) i]), juce::Justification::centredLeft, on ? C::kInk : C::kDim,
              readoutFont (10.0f, juce::Font::plain, 0.08f));
    }

    if (h.hint.w > 0)
        fittedReadoutText (g, stripHeaderHintText (prefs.scenario, model.frozen), irect (h.hint), juce::Justification::centredLeft, 2,
                           C::kMute, readoutFont (10.0f));

    // The snap button and its separator belong to ALIGN alone, and share the header with the DAW
    // chips drawn further down.
    if (prefs.scenario == MeasurementScenario::Align)
    {
        const bool on = prefs.alignSnapLowEnd;
        if (h.snap.w > 0)
            roundedControl (g, h.snap, 4.0f, on, kAmberFill, on ? kAmberRule : C::kRule, snapToggleLabel(),
                            on ? Look::kAmber : C::kMute, readoutFont (10.0f));
        if (h.separator.w > 0)
        {
            g.setColour (juce::Colour (C::kRule));
            g.fillRect (irect (h.separator));
        }
    }

    if (prefs.scenario == MeasurementScenario::Phase)
    {
        // PHASE shows up to two polarity buttons in place of the DAW chips, hence the return after
        // the loop. A lane without a slot is skipped, and the other button keeps its place.
        const ReadoutFlipLane* lanes[] = { &model.flipA, &model.flipB };
        for (int i = 0; i < 2; ++i)
        {
            const auto& lane = *lanes[i];
            if (lane.slot < 0 || h.flips[(size_t) i].w <= 0)
                continue;
            roundedControl (g, h.flips[(size_t) i], 4.0f, lane.inverted, kAmberFill, lane.inverted ? kAmberRule : C::kRule,
                            flipButtonLabel (lane), lane.inverted ? C::kInk : C::kMute, readoutFont (10.0f));
        }
        return;
    }

    if (h.dawLabel.w > 0)
        text (g, "DAW", irect (h.dawLabel), juce::Justification::centredRight, C::kMute, readoutFont (9.0f));
    for (int i = 0; i < 4; ++i)
    {
        if (h.dawChips[(size_t) i].w <= 0)
            continue;
        // The chip's index is the DAW's number, the same value that mouseUp stores on a click.
        const bool chosen = i == (int) prefs.daw;
        roundedControl (g, h.dawChips[(size_t) i], 4.0f, chosen, kChosenFill, chosen ? kChosenRule : C::kRule,
                        measurementDawName ((MeasurementDaw) i), chosen ? C::kInk : C::kMute, readoutFont (10.0f));
    }
}

// Draws the button without asking whether there are marks; the callers test hasMarks first. The
// font height is passed in so that the label matches the text around it.
void MeasurementReadoutStrip::paintClearButton (juce::Graphics& g, float fontHeight)
{
    const auto box = L::clearButton (getWidth());
    g.setColour (juce::Colour (C::kMute));
    g.drawRoundedRectangle (rect (box), 5.0f, 1.0f);
    text (g, "clear marks", irect (box), juce::Justification::centred, C::kMute, readoutFont (fontHeight));
}

// Paints the body by the kind of model: a hint, an ALIGN result, or otherwise the PHASE meter. The
// first two return when done. The kind decides, not the scenario, so until a new model arrives the
// previous body stays under the new tab.
void MeasurementReadoutStrip::paintInstruct (juce::Graphics& g)
{
    const int W = getWidth();
    const int top = L::kHeaderHeight;
    // A hint has its own body height; the two kinds of result share the other.
    const int B = model.kind != ReadoutKind::Hint ? L::kValueBodyHeight : L::kHintBodyHeight;
    g.setColour (juce::Colour (C::kBg));
    g.fillRect (0, top, W, B);
    const auto titleFont = readoutFont (9.0f, juce::Font::plain, 0.16f);
    text (g, model.title, { 16, 44, std::max (W - 32, 0), 16 }, juce::Justification::centredLeft, C::kMute, titleFont);
    if (model.markNote.isNotEmpty())
    {
        // Right of the title, on its row: markers that are measured but not in view.
        const int left = 16 + (int) std::ceil (titleFont.getStringWidthFloat (model.title)) + 12;
        // The note starts 12 pixels after the measured title. A title 80.3 wide is rounded up to
        // 81, so left is 109, and in a strip 400 wide the note has 275 pixels, ending 16 before
        // the edge.
        fittedReadoutText (g, model.markNote, { left, 44, std::max (W - 16 - left, 0), 16 }, juce::Justification::centredRight, 1,
                           Look::kAmber, readoutFont (9.0f));
    }

    const auto topLeft = juce::Justification::topLeft;
    if (model.kind == ReadoutKind::Hint)
    {
        // With lane chips, the row under the title holds two places 82 pixels apart and the label
        // after them, at x 184; the hint then moves down from y 64 to 108.
        if (stripShowsLaneChips (model))
        {
            // The label follows the two chip places on their row, where it covers neither chip
            // nor the title above them.
            text (g, "mark track", { 16 + 82 * 2 + 4, 66, 96, 14 }, juce::Justification::centredLeft, C::kMute, readoutFont (9.0f));
            // There are places for two chips only, so a larger lane count is cut. An empty lane
            // leaves its place blank and the other does not move.
            for (int i = 0; i < std::min (model.laneCount, 2); ++i)
            {
                const auto& lane = model.lanes[i];
                if (lane.slot < 0)
                    continue;
                // The chosen lane is the one whose slot takes the marks; it gets a tint and an
                // outline in its own colour.
                const bool selected = lane.slot == model.alignMarkSlot;
                const auto box = L::laneChip (i);
                const auto colour = juce::Colour (lane.colour);
                if (selected)
                {
                    g.setColour (colour.withAlpha ((juce::uint8) 0x38));
                    g.fillRoundedRectangle (rect (box), 5.0f);
                }
                g.setColour (selected ? colour.withAlpha ((juce::uint8) 0xd9) : juce::Colour (C::kRule));
                g.drawRoundedRectangle (rect (box), 5.0f, 1.0f);
                g.setColour (colour);
                // The swatch and label follow the chip's place: for the second chip they lie at x
                // 104 and 116.
                g.fillRect (22 + 82 * i, 69, 8, 8);
                text (g, laneChipLabel (lane), { 34 + 82 * i, 65, 52, 16 }, juce::Justification::centredLeft,
                      selected ? C::kInk : C::kDim, readoutFont (10.0f));
            }
            fittedReadoutText (g, model.hint, { 16, 108, std::max (W - 32, 0), B - 68 }, topLeft, 4, C::kDim, readoutFont (12.0f));
        }
        else
        {
            fittedReadoutText (g, model.hint, { 16, 64, std::max (W - 32, 0), 50 }, topLeft, 4, C::kDim, readoutFont (12.0f));
        }
        if (model.hasMarks)
            paintClearButton (g, 12.0f);
        return;
    }

    if (model.kind == ReadoutKind::AlignResult)
    {
        // The columns come from the width and the model together, so the texts on the right start
        // clear of the large value.
        const auto cols = alignResultColumns (W, model);
        text (g, model.valueText, { 16, 64, cols.valueBoxWidth, 44 }, juce::Justification::bottomLeft, model.valueColour,
              readoutFont (36.0f, juce::Font::bold));
        if (model.unitText.isNotEmpty())
            text (g, model.unitText, { 16, 108, cols.valueBoxWidth, 18 }, topLeft, C::kDim, readoutFont (13.0f));

        // The advice moves with what is above it: at y 68 without a verdict, or at 116, just below
        // the verdict's 48 pixels. The clear button takes the smaller font when there is advice.
        float bodyFont = 12.0f;
        int y = 68;
        if (model.verdict.isNotEmpty())
        {
            fittedReadoutText (g, model.verdict, { cols.valueColumn, 68, cols.detailWidth, 48 }, topLeft, 4, model.valueColour, readoutFont (12.0f));
            y = 116;
        }
        if (model.dawAdvice.isNotEmpty())
        {
            bodyFont = 10.0f;
            fittedReadoutText (g, model.dawAdvice, { cols.valueColumn, y, cols.detailWidth, 36 }, topLeft, 3, C::kMute, readoutFont (10.0f));
            // The copy button goes with the advice and needs a value to copy; its label and colour
            // follow the copied flag.
            if (model.copyValue.isNotEmpty())
            {
                const auto look = copyButtonLook (copied);
                const auto box = L::copyButton (W);
                g.setColour (juce::Colour (look.colour));
                g.drawRoundedRectangle (rect (box), 5.0f, 1.0f);
                text (g, look.label, irect (box), juce::Justification::centred, look.colour, readoutFont (10.0f));
            }
        }
        if (model.hasMarks)
            paintClearButton (g, bodyFont);
        return;
    }

    // PHASE meter
    const auto m = phaseMeterGeometry (W, model.correlation);
    text (g, model.valueText, { 16, 64, m.valueBoxWidth, 44 }, juce::Justification::bottomLeft, model.valueColour,
          readoutFont (36.0f, juce::Font::bold));
    g.setColour (juce::Colour (kMeterTrack));
    g.fillRoundedRectangle (rect (m.track), 7.0f);
    // Silence has no correlation to show, so the track stays empty, as it does when the fill has
    // no width.
    if (m.fill.w > 0 && ! model.correlationSilent)
    {
        // The gradient's stops lie at the strip's x 0 and 1, so the bar shows the band colour.
        g.setGradientFill (juce::ColourGradient (juce::Colour (meterShade (m.bandColour)), 0.0f, 0.0f,
                                                 juce::Colour (m.bandColour), 1.0f, 0.0f, false));
        g.fillRoundedRectangle (rect (m.fill), 7.0f);
    }
    g.setColour (juce::Colour (kTickWhite));
    // Drawn after the fill, so the bar does not cover the tick; the needle goes on top of both.
    g.fillRect (irect (m.tick));
    if (! model.correlationSilent) // silence has no place on the scale
    {
        g.setColour (juce::Colours::white);
        g.fillRect (irect (m.needle));
    }
    // The scale starts 14 pixels after the value and ends 14 before the edge: with W 400 and a
    // value width of 120 it runs from 134 to 386.
    const juce::Rectangle<int> scale (m.valueWidth + 14, 68, std::max (W - m.valueWidth - 28, 0), 14);
    text (g, "cancel", scale, juce::Justification::centredLeft, kScaleWhite, readoutFont (8.0f));
    text (g, "reinforce", scale, juce::Justification::centredRight, kScaleWhite, readoutFont (8.0f));
    // The verdict and the hint stack without a gap under the scale: 68 plus 14 is 82, and 82 plus
    // 22 is 104.
    fittedReadoutText (g, model.verdict, { m.track.x, 82, m.track.w, 22 }, topLeft, 2, model.valueColour, readoutFont (12.0f));
    fittedReadoutText (g, model.hint, { m.track.x, 104, m.track.w, 52 }, topLeft, 3, C::kMute, readoutFont (10.0f));
}
} // namespace lumenoid
