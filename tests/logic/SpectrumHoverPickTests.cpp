/*
 * Checks how a pointer position over the spectrum becomes a picked peak: its frequency, level,
 * marker position and texts. The first tests write levels by hand into a Snap and pick on a fixed
 * plot, so the expected column is known beforehand. Later ones feed sines through a test hub and
 * SpectrumFrame and pick from the resulting snapshot. The last ones drive SpectrumAnalyser
 * directly, filling its input, analysing it and then asking for column frequencies, which are
 * compared with the known tone or with a plain reference walk.
 */
#include "SpectrumTestHub.h"

#include "layers/spectrum/logic/SpectrumFrame.h"
#include "layers/spectrum/logic/SpectrumHoverPick.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace lumenoid
{
namespace
{
using Texts = SpectrumHoverTexts;

// The margins take 80 off the overlay's width and 100 off its height, so the plot runs from x 58
// to 818 and from y 66 to 606.
const auto kPlot = SpectrumHoverGeometry::forOverlay (840, 640); // plot 760 x 540 at (58, 66)
// Lies between the plot's top and bottom, so a pick at this height depends on x and the levels
// alone.
constexpr float kMidY = 300.0f;

/** The pointer x whose column is `column` (x = 58 + width * column / 255). */
float xOfColumn (int column)
{
    // Column 0 lands on the left edge and column 255 on the right edge, hence 255 and not 256 as
    // the divisor; column 128 lands at about 439.5.
    return SpectrumHoverGeometry::kPlotLeft + kPlot.plotWidth * (float) column / 255.0f;
}

float xOfHzOnPlot (double hz)
{
    // Three decades, 20 Hz to 20 kHz, fill the width: 200 Hz lies one third across, at about
    // 311.3.
    return SpectrumHoverGeometry::kPlotLeft + kPlot.plotWidth * (float) std::log10 (hz / 20.0) / 3.0f;
}

float hoverLevelOfAmplitude (double a)
{
    return (float) ((20.0 * std::log10 (a) + 114.0) / 120.0);
}

// A snapshot filled by hand: add makes a trace, the test writes levels through the returned
// reference, and pickAt reads the result on the shared plot.
struct Snap
{
    std::unique_ptr<SpectrumHoverSnapshot> s = std::make_unique<SpectrumHoverSnapshot>();

    // Takes the next entry and returns it for the caller to fill. The count is not checked against
    // the size of the array, so a test must not add more traces than the snapshot holds. Traces
    // keep the order of the calls, which matters for ties.
    SpectrumHoverSnapshot::Trace& add (const char* name, bool visible = true)
    {
        auto& t = s->traces[s->count++];
        // A name too long for the field is cut and still terminated.
        std::snprintf (t.name, sizeof (t.name), "%s", name);
        t.visible = visible;
        return t;
    }

    /** Three columns around the column nearest `hz`, shaped so that the refinement lands on hz. */
    void peakAt (SpectrumHoverSnapshot::Trace& t, double hz)
    {
        // Column j is centred (j + 0.5) / 256 of the way from 20 Hz to 20 kHz on the log scale,
        // hence the half taken off. 440 Hz gives about 114.05, so j is 114 and the offset o is
        // about 0.05.
        const double position = std::log (hz / 20.0) / std::log (1000.0) * 256.0 - 0.5;
        // The columns j - 1 and j + 1 are written below, so hz must put j between 1 and 254.
        const int j = (int) std::lround (position);
        // The wanted offset o = 0.5 (l - r) / (l - 2m + r), with m = 1 and the neighbour on the far
        // side of o at 0.5; the near neighbour solves it (swapping the neighbours negates o).
        const double o = position - j, a = std::fabs (o);
        // Rounding keeps a at 0.5 or less, so near runs from 0.5 (peak on the column's centre) to
        // 1 (peak half way to the neighbour) and does not exceed the centre column. For 440 Hz, a
        // = 0.053 gives about 0.597, and 0.5 * (0.5 - 0.597) / (0.5 - 2 + 0.597) leads back to
        // about 0.053.
        const double near = (0.25 + 1.5 * a) / (0.5 + a);
        const double l = o < 0 ? near : 0.5, r = o < 0 ? 0.5 : near;
        // The offset was solved for amplitudes but levels are stored, so the pick lands on hz only
        // if it turns levels back into amplitudes before refining.
        t.levels[j - 1] = hoverLevelOfAmplitude (l);
        t.levels[j] = hoverLevelOfAmplitude (1.0);
        t.levels[j + 1] = hoverLevelOfAmplitude (r);
        column = j;
    }

    SpectrumHoverPick pickAt (float x, float y = kMidY) const { return SpectrumHoverPick::pick (*s, kPlot, x, y); }

    // Set by the latest peakAt, so that a test can aim the pointer at the shaped peak.
    int column = 0;
};

//==============================================================================
TEST (SpectrumHoverPick, Geometry)
{
    EXPECT_EQ (kPlot.plotWidth, 760.0f);
    EXPECT_EQ (kPlot.plotHeight, 540.0f);
    EXPECT_EQ (kPlot.plotBottom(), 606.0f);
    // The margins would leave -40 for both sides here, so the minimum applies. The far edges count
    // as inside: 58 + 8 = 66 and 66 + 8 = 74.
    const auto tiny = SpectrumHoverGeometry::forOverlay (40, 60);
    EXPECT_EQ (tiny.plotWidth, 8.0f) << "never under 8 x 8";
    EXPECT_EQ (tiny.plotHeight, 8.0f);
    EXPECT_TRUE (tiny.contains (58, 66));
    EXPECT_TRUE (tiny.contains (66, 74));
    EXPECT_FALSE (tiny.contains (66.5f, 74));
}

TEST (SpectrumHoverPick, NoPickOutsideThePlotOrWithoutTraces)
{
    Snap snap;
    EXPECT_FALSE (snap.pickAt (400).valid) << "empty snapshot";
    auto& t = snap.add ("a");
    t.levels[128] = 0.8f;
    // Shows that this snapshot does give a pick inside the plot, so the misses below come from the
    // pointer's position.
    EXPECT_TRUE (snap.pickAt (xOfColumn (128)).valid);
    EXPECT_FALSE (snap.pickAt (xOfColumn (128), 30).valid) << "over the strip";
    EXPECT_FALSE (snap.pickAt (57.9f).valid);
    EXPECT_FALSE (snap.pickAt (xOfColumn (128), kPlot.plotBottom() + 0.5f).valid);

    Snap silent;
    auto& s = silent.add ("s");
    std::fill (std::begin (s.levels), std::end (s.levels), -0.1f);
    EXPECT_FALSE (silent.pickAt (400).valid) << "levels below 0 are no peak";
}

TEST (SpectrumHoverPick, EdgesSearchFourColumnsAndAreNotRefined)
{
    Snap snap;
    auto& t = snap.add ("a");
    t.levels[5] = 0.9f; // out of reach from the left edge
    t.levels[0] = 0.5f;
    t.levels[1] = 0.4f;
    t.levels[250] = 0.9f; // out of reach from the right edge
    t.levels[255] = 0.5f;
    t.levels[254] = 0.4f;

    // From column 0 the search reaches columns 0 to 4, so the 0.9 in column 5 must not beat the
    // 0.5 under the pointer. The right edge mirrors this with columns 251 to 255.
    const auto left = snap.pickAt (SpectrumHoverGeometry::kPlotLeft);
    ASSERT_TRUE (left.valid);
    // Column 0 has no left neighbour to refine with, so its centre is reported and the 0.4 beside
    // it must not pull the frequency.
    EXPECT_NEAR (left.hz, SpectrumColumns::centreHz (0), 0.001) << "column 0, not refined";
    const auto right = snap.pickAt (SpectrumHoverGeometry::kPlotLeft + kPlot.plotWidth);
    ASSERT_TRUE (right.valid);
    EXPECT_NEAR (right.hz, SpectrumColumns::centreHz (255), 0.5) << "column 255, not refined";
}

// A tone some cents away from A4 with the texts and colour expected for it. The rows sit at the
// limits of the colour bands: 5 cents is still in tune, 10 is still near, 11 is off.
struct TuneCase
{
    const char* name;
    double hz;
    const char* note;
    const char* cents;
    std::uint32_t colour;
    // GoogleTest finds this by argument-dependent lookup and prints the case name instead of the
    // raw bytes of the struct.
    friend void PrintTo (const TuneCase& c, std::ostream* os) { *os << c.name; }
};
// clang-format off
const TuneCase tuneCases[] = {
    { "A440InTune",       440.0,                              "A4",  "+0\xc2\xa2",  Texts::kInTune },
    { "EightCentsSharp",  440.0 * std::pow (2.0, 8 / 1200.0),  "A4",  "+8\xc2\xa2",  Texts::kNearTune },
    { "TwelveCentsFlat",  440.0 * std::pow (2.0, -12 / 1200.0), "A4", "-12\xc2\xa2", Texts::kOffTune },
    { "FiveCentsFlat",    440.0 * std::pow (2.0, -5 / 1200.0),  "A4", "-5\xc2\xa2",  Texts::kInTune },
    { "TenCentsSharp",    440.0 * std::pow (2.0, 10 / 1200.0),  "A4", "+10\xc2\xa2", Texts::kNearTune },
    { "ElevenCentsSharp", 440.0 * std::pow (2.0, 11 / 1200.0),  "A4", "+11\xc2\xa2", Texts::kOffTune },
};
// clang-format on
class SpectrumHoverTune : public ::testing::TestWithParam<TuneCase>
{};

TEST_P (SpectrumHoverTune, NoteCentsAndColour)
{
    const auto& c = GetParam();
    Snap snap;
    // Must run before the pointer is placed, because it sets snap.column.
    snap.peakAt (snap.add ("a"), c.hz);
    const auto pick = snap.pickAt (xOfColumn (snap.column));
    ASSERT_TRUE (pick.valid);
    // One part in ten thousand is about 0.17 cents, well under the half cent that could change the
    // cents text.
    EXPECT_NEAR (pick.hz, c.hz, c.hz * 1e-4);
    const auto texts = Texts::forPick (pick);
    EXPECT_EQ (texts.note, c.note);
    EXPECT_EQ (texts.cents, c.cents);
    EXPECT_EQ (texts.tuneColour, c.colour);
}
// The lambda supplies the test name's suffix. GoogleTest accepts letters, digits and underscores
// there and needs unique names, so new rows must keep to that.
INSTANTIATE_TEST_SUITE_P (Table, SpectrumHoverTune, ::testing::ValuesIn (tuneCases),
                          [] (const auto& info) { return std::string (info.param.name); });

TEST (SpectrumHoverPick, FrequencyTexts)
{
    // The unit is chosen before rounding: 999.9 stays in Hz and rounds up to "1000 Hz", while
    // 1000.0 already switches to "1.0k".
    const std::pair<float, const char*> cases[] = { { 999.9f, "1000 Hz" }, { 1000.0f, "1.0k" }, { 20.27f, "20 Hz" }, { 19940.0f, "19.9k" }, { 1479.9f, "1.5k" } };
    for (const auto& [hz, text] : cases)
    {
        SpectrumHoverPick p;
        p.valid = true;
        p.hz = hz;
        p.db = -114.0f;
        EXPECT_EQ (Texts::forPick (p).hz, text) << hz;
        EXPECT_EQ (Texts::forPick (p).db, "-114.0 dB");
    }
    // The space after \xb7 also ends the hex escape; without it the d of "dB" would be read as one
    // more hex digit.
    EXPECT_STREQ (Texts::hint(), "hover a peak \xe2\x86\x92 Hz \xc2\xb7 dB \xc2\xb7 note \xc2\xb7 cents");
}

TEST (SpectrumHoverPick, EarlierTraceWinsATieAndHiddenTracesAreNeverPicked)
{
    Snap snap;
    auto& hidden = snap.add ("hidden", false);
    hidden.levels[100] = 1.0f;
    snap.add ("first").levels[101] = 0.7f;
    snap.add ("second").levels[101] = 0.7f;
    // The pointer is on the hidden trace's column, which has the highest level, so a pick that
    // ignored visibility would return it. The two visible traces tie at 0.7 one column away.
    const auto pick = snap.pickAt (xOfColumn (100));
    ASSERT_TRUE (pick.valid);
    EXPECT_STREQ (pick.track, "first");
}

TEST (SpectrumHoverPick, MarkerSitsOnThePeakAndALevelAboveOneAtTheTop)
{
    Snap snap;
    auto& t = snap.add ("a");
    t.red = 0.5f;
    t.levels[128] = 0.5f;
    auto pick = snap.pickAt (xOfColumn (128));
    // The marker's x follows the picked frequency, not the pointer.
    EXPECT_NEAR (pick.markerX, 58.0f + 760.0f * std::log10 (pick.hz / 20.0f) / 3.0f, 1e-3f);
    EXPECT_NEAR (pick.markerY, 606.0f - 0.5f * 540.0f, 1e-3f);
    EXPECT_EQ (pick.red, 0.5f);

    // Unlimited, 1.4 would read 1.4 * 120 - 114 = 54 dB; the marker and the dB value both stop at
    // level 1, which is +6 dB.
    t.levels[128] = 1.4f;
    pick = snap.pickAt (xOfColumn (128));
    EXPECT_EQ (pick.markerY, kPlot.plotBottom() - kPlot.span());
    EXPECT_EQ (pick.db, 6.0f);
}

//==============================================================================
struct SineCase
{
    const char* name;
    double hz;
    // The tone is played at -6 dBFS and reads lower the farther it lies from a bin. With bins
    // 11.71875 Hz apart, G#5 lies at bin 70.88 and loses 0.1 dB, while A4 at 37.55, nearly half
    // way, loses 1.2 dB.
    const char *hzText, *db, *note, *cents;
    std::uint32_t colour;
    friend void PrintTo (const SineCase& c, std::ostream* os) { *os << c.name; }
};
// clang-format off
const SineCase sineCases[] = {
    // The frequency is refined between the FFT's bins, not read off the 256 columns (each about
    // 47 cents wide): a pure tone reads its own note in tune wherever it falls between bins.
    { "Fs6",  1479.98, "1.5k",   "-6.5 dB", "F#6", "+0\xc2\xa2",  Texts::kInTune },
    { "Gs5",   830.61, "831 Hz", "-6.1 dB", "G#5", "+0\xc2\xa2",  Texts::kInTune },
    { "A2",    110.0,  "110 Hz", "-7.0 dB", "A2",  "+0\xc2\xa2",  Texts::kInTune },
    { "A4",    440.0,  "440 Hz", "-7.2 dB", "A4",  "+0\xc2\xa2",  Texts::kInTune },
};
// clang-format on
class SpectrumHoverAnalysed : public ::testing::TestWithParam<SineCase>
{};

TEST_P (SpectrumHoverAnalysed, ReadsTheSineUnderThePointer)
{
    const auto& c = GetParam();
    test::SpectrumTestHub hub;
    hub.addTone ({ c.hz, -6 });
    auto frame = std::make_unique<SpectrumFrame>();
    test::runFrames (*frame, hub.get(), test::viewOf(), 40);
    const auto& snapshot = frame->getHoverSnapshot();
    ASSERT_EQ (snapshot.count, 1);
    const auto& row = snapshot.traces[0].levels;
    // Aims at the highest analysed column, the first one if several are equal, instead of
    // computing a column from c.hz.
    const int peak = (int) (std::max_element (std::begin (row), std::end (row)) - std::begin (row));

    const auto pick = SpectrumHoverPick::pick (snapshot, kPlot, xOfColumn (peak), kMidY);
    ASSERT_TRUE (pick.valid);
    const auto texts = Texts::forPick (pick);
    EXPECT_EQ (texts.hz, c.hzText);
    EXPECT_EQ (texts.db, c.db);
    EXPECT_EQ (texts.note, c.note);
    EXPECT_EQ (texts.cents, c.cents);
    EXPECT_EQ (texts.tuneColour, c.colour);
    // The name carried by a slot that was fed but not named.
    EXPECT_STREQ (pick.track, "Track");
}
INSTANTIATE_TEST_SUITE_P (Table, SpectrumHoverAnalysed, ::testing::ValuesIn (sineCases),
                          [] (const auto& info) { return std::string (info.param.name); });

// The last two rows are tied to 48 kHz, where 80 bins make 937.5 Hz. At 44.1 kHz a bin is about
// 10.77 Hz wide and that same tone falls between bins, near 87.07.
struct AccuracyCase
{
    const char* name;
    double hz;
    friend void PrintTo (const AccuracyCase& c, std::ostream* os) { *os << c.name; }
};
// Between bins and on them, low where the columns are narrower than a bin and high where they are
// wider, at 48 and 44.1 kHz.
const AccuracyCase accuracyCases[] = {
    { "Hz100", 100.0 },
    { "Hz440", 440.0 },
    { "Hz1000", 1000.0 },
    { "Hz3000", 3000.0 },
    { "Hz2637", 2637.0 },
    { "Hz60", 60.0 },
    { "Hz12k", 12000.0 },
    { "OnABin", 11.71875 * 80 },
    { "HalfWayBetweenBins", 11.71875 * 80.5 },
};

class SpectrumHoverAccuracy : public ::testing::TestWithParam<AccuracyCase>
{};

TEST_P (SpectrumHoverAccuracy, PureTonesReadWithinAHalfPercentAndThreeCents)
{
    const auto& c = GetParam();
    for (const double rate : { 48000.0, 44100.0 })
    {
        SCOPED_TRACE ("rate " + std::to_string (rate));
        test::SpectrumTestHub hub;
        hub.addTone ({ c.hz, -6, rate });
        auto frame = std::make_unique<SpectrumFrame>();
        test::runFrames (*frame, hub.get(), test::viewOf(), 20);
        const auto& snapshot = frame->getHoverSnapshot();
        ASSERT_EQ (snapshot.count, 1);
        // The pointer anywhere within the four columns either side of the peak column.
        const auto& row = snapshot.traces[0].levels;
        const int peak = (int) (std::max_element (std::begin (row), std::end (row)) - std::begin (row));
        for (const int offset : { -3, 0, 3 })
        {
            const auto pick = SpectrumHoverPick::pick (snapshot, kPlot, xOfColumn (std::clamp (peak + offset, 0, 255)), kMidY);
            ASSERT_TRUE (pick.valid);
            // Half a percent is about 8.6 cents, so the 3-cent limit below is the tighter one: at
            // 1000 Hz it allows about 1.7 Hz.
            EXPECT_NEAR (pick.hz, c.hz, c.hz * 0.005) << "pointer " << offset << " columns from the peak";
            const double cents = 1200.0 * std::log2 (pick.hz / c.hz);
            EXPECT_LE (std::fabs (cents), 3.0) << pick.hz << " Hz";
            // One pixel is about 15.7 cents on this plot.
            EXPECT_NEAR (pick.markerX, xOfHzOnPlot (c.hz), 1.0f) << "the marker on the tone";
        }
    }
}
INSTANTIATE_TEST_SUITE_P (Table, SpectrumHoverAccuracy, ::testing::ValuesIn (accuracyCases),
                          [] (const auto& info) { return std::string (info.param.name); });

TEST (SpectrumHoverPick, RefinedPeakBinOfAHannWindowedSine)
{
    // Whole and fractional bin positions of a sine, from its own 4096-point Hann spectrum.
    for (const double bin : { 20.0, 20.25, 20.5, 20.75, 37.9, 100.01 })
    {
        SpectrumAnalyser analyser;
        ASSERT_TRUE (analyser.isReady());
        auto* in = analyser.getInput();
        for (int n = 0; n < SpectrumAnalyser::kFftSize; ++n)
            in[n] = (float) std::sin (2.0 * M_PI * bin * n / SpectrumAnalyser::kFftSize);
        SpectrumAnalyser::Levels levels {}, hz {};
        // Computes the spectrum that columnPeakFrequencies reads, so the two calls must stay in
        // this order.
        analyser.analyse (48000.0, levels);
        analyser.columnPeakFrequencies (hz);
        const int column = (int) (std::max_element (std::begin (levels), std::end (levels)) - std::begin (levels));
        // Dividing by the bin width of 11.71875 Hz turns the frequency back into a bin position;
        // 0.01 bin is about 0.12 Hz.
        EXPECT_NEAR (hz[column] / (48000.0 / SpectrumAnalyser::kFftSize), bin, 0.01) << "bin " << bin;
    }
    const float flat[4] = { 1, 1, 1, 1 };
    // A negative result means that no peak could be refined: a neighbour is missing, the power is
    // zero or it is not finite.
    EXPECT_LT (SpectrumAnalyser::refinedPeakBin (flat, 4, 0), 0.0f) << "no neighbour below";
    EXPECT_LT (SpectrumAnalyser::refinedPeakBin (flat, 4, 3), 0.0f) << "no neighbour above";
    const float silent[3] = { 0, 0, 0 };
    EXPECT_LT (SpectrumAnalyser::refinedPeakBin (silent, 3, 1), 0.0f);
    const float infinite[3] = { 1, INFINITY, 1 };
    EXPECT_LT (SpectrumAnalyser::refinedPeakBin (infinite, 3, 1), 0.0f);
}
/** Each column's peak frequency the plain way: the column's first loudest bin, uphill bin by bin
    to its peak, refined there. The analyser's own walk shares slopes between columns and must
    give the same frequencies bit for bit. */
void plainColumnPeakFrequencies (const SpectrumAnalyser& analyser, double rate, SpectrumAnalyser::Levels& hz)
{
    constexpr int kBins = SpectrumColumnTable::kBins;
    SpectrumColumnTable table;
    table.build (rate);
    const float* power = analyser.getBinPower();
    for (int l = 0; l < SpectrumAnalyser::kColumns; ++l)
    {
        const auto& c = table.getColumn (l);
        hz[l] = 0.0f;
        if (c.silent || c.first >= kBins)
            continue;
        int m = c.first;
        // A narrow column includes its end bin, a wider one stops before it: with end = 10 the
        // last bin is 10 or 9. Both are held to the last bin of the spectrum.
        const int last = c.narrow ? std::min ((int) c.end, kBins - 1) : std::min ((int) c.end, kBins) - 1;
        for (int b = c.first + 1; b <= last; ++b)
            if (power[b] > power[m])
                m = b;
        // Bin 0 has no neighbour below and cannot be refined, so the walk starts at bin 1 or above
        // and does not go back under it.
        m = std::max (m, 1);
        while (m + 1 < kBins && power[m + 1] > power[m])
            ++m;
        // Runs only if the walk to the right did not move, since after a step uphill the bin on
        // the left is lower.
        while (m - 1 >= 1 && power[m - 1] > power[m])
            --m;
        const float bin = SpectrumAnalyser::refinedPeakBin (power, kBins, m);
        // The product is formed in double and rounded to float once; another order of rounding
        // could break the exact comparison.
        if (bin > 0.0f)
            hz[l] = (float) ((double) bin * (table.getSampleRate() / (double) SpectrumAnalyser::kFftSize));
    }
}

TEST (SpectrumHoverPick, ColumnPeakFrequenciesMatchAPlainWalkBitForBit)
{
    struct Case
    {
        const char* name;
        double rate;
        std::function<float (int)> sample;
    };
    // A fixed seed, so repeated runs get the same noise.
    std::mt19937 random (77);
    std::uniform_real_distribution<float> uniform (-1.0f, 1.0f);
    std::vector<float> noise ((size_t) SpectrumAnalyser::kFftSize);
    for (auto& x : noise)
        x = uniform (random);
    // The inner lambda copies its parameters, so the returned function stays valid after this
    // call.
    const auto sine = [] (double hz, double rate, double amplitude) {
        return [=] (int n) { return (float) (amplitude * std::sin (2.0 * M_PI * hz * n / rate)); };
    };
    const Case cases[] = {
        { "silence", 48000.0, [] (int) { return 0.0f; } },
        { "an off-bin sine, whose skirt falls over hundreds of columns", 48000.0, sine (1003.7, 48000.0, 0.5) },
        { "two tones and quiet noise", 44100.0,
          [&] (int n) { return sine (80.0, 44100.0, 0.5) (n) + sine (5210.3, 44100.0, 0.3) (n) + 1e-4f * noise[(size_t) n]; } },
        { "a low tone at 96 kHz", 96000.0, sine (31.1, 96000.0, 1.0) },
        { "noise", 48000.0, [&] (int n) { return noise[(size_t) n]; } },
        { "a click", 48000.0, [] (int n) { return n == 2048 ? 1.0f : 0.0f; } },
        { "an infinite sample", 48000.0, [&] (int n) { return n == 100 ? INFINITY : sine (440.0, 48000.0, 0.5) (n); } },
    };
    for (const auto& c : cases)
    {
        SpectrumAnalyser analyser;
        ASSERT_TRUE (analyser.isReady());
        for (int n = 0; n < SpectrumAnalyser::kFftSize; ++n)
            analyser.getInput()[n] = c.sample (n);
        SpectrumAnalyser::Levels levels {}, hz {}, expected {};
        analyser.analyse (c.rate, levels);
        analyser.columnPeakFrequencies (hz);
        plainColumnPeakFrequencies (analyser, c.rate, expected);
        // The comparison is exact and NaN equals nothing, so the case with an infinite sample also
        // requires a real number in each column.
        for (int l = 0; l < SpectrumAnalyser::kColumns; ++l)
            ASSERT_EQ (hz[l], expected[l]) << c.name << ", column " << l;
    }
}
} // namespace
} // namespace lumenoid
