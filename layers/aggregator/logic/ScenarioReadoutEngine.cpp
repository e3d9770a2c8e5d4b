/*
 * Turns one gathered measurement state into the texts, numbers and colours of the measurement
 * strip. buildScenarioReadout starts a fresh model with title and frozen flag, then sets a fixed
 * hint or hands the model to the PHASE or ALIGN builder; ALIGN goes on to buildOffset when the
 * pick's status is 2. A builder fills just the fields its case needs and leaves the others at the
 * model's defaults, with kind telling the strip which set to draw. The name helpers keep labels
 * short while still telling two tracks apart.
 */
#include "layers/aggregator/logic/ScenarioReadoutEngine.h"

#include "ui/Look.h"

#include <cmath>

namespace lumenoid
{
namespace
{
/** Texts with characters beyond ASCII are written as UTF-8 in this file and must reach the
    strings as those code points. */
juce::String utf8 (const char* text)
{
    // The plain const char* constructor of juce::String expects ASCII, so a dash or middle dot has
    // to come through fromUTF8. The u8 literals passed in are const char only up to C++17; as
    // char8_t they would not convert to this parameter.
    return juce::String::fromUTF8 (text);
}

juce::String twoDecimals (double v)
{
    return juce::String (v, 2);
}

// A negative value brings its own minus from the number text, so a sign is added only above zero:
// 0.38 gives "+0.38", -0.38 gives "-0.38" and 0 gives "0.00".
juce::String signedTwoDecimals (double v)
{
    return (v > 0.0 ? "+" : "") + twoDecimals (v);
}

// PHASE bands: above the first the pair reinforces, above the second it partly cancels.
constexpr float kPhaseInPhase = 0.4f;
constexpr float kPhasePartial = -0.1f;

// Shared by two ALIGN cases: frozen without traces, and pick status 0.
const char* const kClickInstruction = u8"Click each waveform to set your measure points \u2014 one mark per lane, then read the delta.";

void buildPhaseMeter (const ScenarioReadoutInput& in, MeasurementReadoutModel& m)
{
    const float c = in.correlation;
    m.kind = ReadoutKind::PhaseMeter;
    m.frozen = false; // the meter reads live and frozen scopes alike
    m.hint = utf8 (u8"Kick + Bass overlaid. Flip \u2205 polarity and watch the bar \u2014 green means more punch, no thin low-end.");
    // Both short names are compared before use, so "Bass DI" and "Bass Amp" do not both end up as
    // "Bass" on the two polarity buttons.
    const auto [nameA, nameB] = keepNamesApart (in.compareNameA, in.compareNameB, shortTrackName (in.compareNameA),
                                                shortTrackName (in.compareNameB));
    m.flipA = { in.compareSlotA, nameA, in.invertedA };
    m.flipB = { in.compareSlotB, nameB, in.invertedB };
    if (in.correlationSilent)
    {
        // Silence neither cancels nor reinforces: no number, no verdict.
        m.correlationSilent = true;
        m.valueText = utf8 (u8"\u2014");
        m.valueColour = Look::kInk;
        return;
    }
    m.correlation = c;
    // phaseBandColour tests the same two constants as the verdict below, so colour and sentence
    // change at the same values; a new band has to go into both.
    m.valueColour = phaseBandColour (c);
    if (c > kPhaseInPhase)
        m.verdict = utf8 (u8"mostly in phase \u2014 low-end reinforcing");
    else if (c > kPhasePartial)
        m.verdict = utf8 (u8"partial \u2014 some cancellation");
    else
        m.verdict = utf8 (u8"out of phase \u2014 low-end cancelling");
    m.valueText = signedTwoDecimals ((double) c);
}

// Shows the offset with its sign but words the advice by its size. With the names Kick and Bass,
// +2.5 ms reads "Your Bass mark is 2.50 ms after your Kick mark"; -2.5 ms swaps the two names and
// still says 2.50.
void buildOffset (const ScenarioReadoutInput& in, MeasurementReadoutModel& m)
{
    const double ms = in.pick.offsetMs;
    const int smp = in.pick.offsetSamples;
    juce::String earlier = in.earlierName.isEmpty() ? juce::String ("ref") : in.earlierName;
    juce::String later = in.laterName.isEmpty() ? juce::String ("cmp") : in.laterName;
    // The advice moves the lane marked later; a non-positive offset makes the earlier one later.
    if (ms <= 0.0)
        std::swap (earlier, later);

    m.kind = ReadoutKind::AlignResult;
    m.valueText = signedTwoDecimals (ms);
    m.unitText = utf8 (u8"ms \u00b7 ") + (smp > 0 ? "+" : "") + juce::String (smp) + " smp";
    m.verdict = "Your " + later + " mark is " + twoDecimals (std::fabs (ms)) + " ms after your " + earlier
                + " mark. Nudge it back, then check PHASE to confirm the low-end reinforces.";

    // The later lane is passed first, so .first is the label of the lane to move; the other name
    // matters only when both short forms are equal.
    const juce::String s = keepNamesApart (later, earlier, shortTrackName (later), shortTrackName (earlier)).first;
    // The lane that is late has to come forward, so the amounts are negated sizes: offsets of 2.5
    // and -2.5 ms both give "-2.50".
    const juce::String amountMs = twoDecimals (-std::fabs (ms));
    const juce::String amountSmp (-std::abs (smp));
    juce::String location, amount;
    switch (in.daw)
    {
        case MeasurementDaw::Logic:
            location = s + utf8 (u8"\u2014 Track Header \u2014 Delay");
            amount = amountMs + " ms";
            m.copyValue = amountMs;
            break;
        case MeasurementDaw::Bitwig:
            location = s + utf8 (u8" \u2014 track delay");
            amount = amountMs + " ms";
            m.copyValue = amountMs;
            break;
        case MeasurementDaw::FL:
            location = utf8 (u8"Mixer \u2014 ") + s + utf8 (u8" \u2014 time shift");
            amount = amountSmp + " smp";
            m.copyValue = amountSmp;
            break;
        case MeasurementDaw::Ableton:
        default:
            location = "Track Delay on " + s;
            amount = amountMs + " ms";
            m.copyValue = amountMs;
            break;
    }
    m.dawAdvice = "or compensate in " + measurementDawName (in.daw) + ": " + location + " " + amount;
    // buildAlignMeasurement judged hasMarks from the first two lanes alone; a finished result sets
    // it regardless.
    m.hasMarks = true;
}

void buildAlignMeasurement (const ScenarioReadoutInput& in, MeasurementReadoutModel& m)
{
    m.laneCount = in.laneCount;
    m.lanes[0] = in.lanes[0];
    m.lanes[1] = in.lanes[1];
    m.hasMarks = in.laneCount > 0 && (in.lanes[0].hasMarker || in.lanes[1].hasMarker);
    if (in.pick.marksOutsideView == 1)
        m.markNote = utf8 (u8"a mark lies outside the view \u00b7 still measured");
    else if (in.pick.marksOutsideView > 1)
        m.markNote = utf8 (u8"both marks lie outside the view \u00b7 still measured");

    // Lanes and mark note are filled by now, whatever the status. A status outside 0 to 3 leaves
    // the kind at Hint with an empty hint.
    switch (in.pick.status)
    {
        case 0:
            m.hint = utf8 (kClickInstruction);
            break;
        case 1:
            m.hint = in.missingLaneName.isNotEmpty()
                         ? in.missingLaneName + utf8 (u8" marker not set \u2014 click that waveform where you want to measure.")
                         : utf8 (u8"One marker set \u2014 click a second lane to complete the measurement.");
            break;
        case 2:
            buildOffset (in, m);
            break;
        case 3:
            m.kind = ReadoutKind::AlignResult;
            m.valueText = "< 0.1 ms";
            m.valueColour = Look::kGreen;
            m.verdict = utf8 (u8"your marks line up \u2713 \u2014 now check PHASE \u2192");
            m.hasMarks = true;
            break;
        default:
            break;
    }
}
} // namespace

//==============================================================================
std::uint32_t phaseBandColour (float c) noexcept
{
    // Both comparisons are strict, so exactly 0.4f is amber and exactly -0.1f is red; NaN fails
    // both and is red as well.
    return c > kPhaseInPhase ? Look::kGreen : (c > kPhasePartial ? Look::kAmber : Look::kRed);
}

juce::String trackNameFirstWord (const juce::String& name, int maxCodePoints)
{
    const auto t = name.trim();
    if (t.isEmpty())
        return "Track";
    // The length limit applies just to names without a space: with a limit of 10, "Synthesizer
    // Lead" gives "Synthesizer", but "Synthesizer" alone gives "Synthesize".
    const int space = t.indexOfChar (' ');
    if (space > 0)
        return t.substring (0, space);
    return maxCodePoints < 0 || t.length() <= maxCodePoints ? t : t.substring (0, maxCodePoints);
}

std::pair<juce::String, juce::String> keepNamesApart (const juce::String& nameA, const juce::String& nameB,
                                                      const juce::String& shortA, const juce::String& shortB)
{
    const auto a = nameA.trim(), b = nameB.trim();
    // When the trimmed names are equal, the full forms would read the same too, so the short ones
    // stay.
    if (shortA != shortB || a == b)
        return { shortA, shortB };
    return { a.isEmpty() ? juce::String ("Track") : a, b.isEmpty() ? juce::String ("Track") : b };
}

juce::String shortTrackName (const juce::String& name)
{
    // A name without a space is cut to this many code points.
    constexpr int kMaxCodePoints = 10;
    return trackNameFirstWord (name, kMaxCodePoints);
}

std::string utf8Prefix (const juce::String& text, size_t maxBytes)
{
    const char* s = text.toRawUTF8();
    size_t end = 0;
    while (s[end] != 0)
    {
        const auto lead = (unsigned char) s[end];
        // The lead byte gives the length of the sequence, and a character is taken whole or not at
        // all: "aé" is three bytes, so a limit of 2 keeps just "a".
        const size_t len = lead < 0xc0 ? 1 : (lead < 0xe0 ? 2 : (lead < 0xf0 ? 3 : 4));
        if (end + len > maxBytes)
            break;
        size_t k = 1;
        // Stops at the terminator as well, so a sequence that ends early does not carry the read
        // past the text.
        while (k < len && s[end + k] != 0)
            ++k;
        end += k;
    }
    return std::string (s, end);
}

MeasurementReadoutModel buildScenarioReadout (const ScenarioReadoutInput& in)
{
    MeasurementReadoutModel m;
    m.title = measurementScenarioName (in.scenario);
    m.frozen = in.frozen;

    switch (in.scenario)
    {
        case MeasurementScenario::Timing:
            m.hint = utf8 (u8"Hover the scope\u2014 cursor readout shows t, bar\u00b7beat, sample, and grid offset.");
            break;
        case MeasurementScenario::Tune:
            m.hint = "Solo one track, then FREEZE on a sustained note to read pitch.";
            break;
        case MeasurementScenario::Phase:
            m.title = utf8 (u8"PHASE \u00b7 CORRELATION");
            // The meter needs a pair; a slot of -1 on either side leads to the two-lanes hint.
            if (in.tracesReady && in.compareSlotA >= 0 && in.compareSlotB >= 0)
                buildPhaseMeter (in, m);
            else
                m.hint = "Need two visible lanes (kick + bass). Switch to OVERLAY, then check correlation.";
            break;
        case MeasurementScenario::Align:
            m.title = utf8 (u8"ALIGN \u00b7 MANUAL MARKERS");
            // Frozen is tested before the traces, so a running scope gets the freeze hint whatever
            // traces or markers it has.
            if (! in.frozen)
                m.hint = "Freeze to place measurement marks";
            else if (! in.tracesReady)
                m.hint = utf8 (kClickInstruction);
            else
                buildAlignMeasurement (in, m);
            break;
        default:
            break;
    }
    return m;
}
} // namespace lumenoid
