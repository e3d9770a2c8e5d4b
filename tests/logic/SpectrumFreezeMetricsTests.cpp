/*
 * Tests the analysis of a frozen spectrum: key, peaks, dominant frequency, fundamentals, interval
 * text and render traces. The first group builds snapshots by hand, silent apart from a few raised
 * columns, and passes them to computeFromSnapshot, so each result follows from known levels. The
 * analysis takes its levels from the live row of the used entries and ranks peaks and fundamentals
 * by loudness. The last tests analyse tones through shared helpers instead and check the musical
 * result.
 */
#include "SpectrumTestHub.h"
#include "support/SpectrumTriadExample.h"

#include "layers/spectrum/logic/SpectrumFrame.h"
#include "layers/spectrum/logic/SpectrumFreezeMetrics.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>

namespace lumenoid
{
namespace
{
using test::SpectrumTestHub;
using test::viewOf;

/** The level that stands for a linear amplitude (1 = 0 dB). */
float levelOfAmplitude (double amplitude)
{
    // Level 0 is -114 dB and level 1 is +6 dB: amplitude 1 gives 114 / 120 = 0.95, and 0.5 gives
    // (114 - 6.02) / 120 = 0.90. The amplitude must be above 0 for the logarithm to be finite.
    return (float) ((20.0 * std::log10 (amplitude) + 114.0) / 120.0);
}

/** A snapshot of silent entries (level 0 everywhere); entries are filled with spikes by the tests. */
struct Snapshot
{
    std::unique_ptr<SpectrumFrozenSnapshot> s = std::make_unique<SpectrumFrozenSnapshot>();

    // Returns a reference so that a test can set levels, colour or the used flag right in the
    // snapshot. snprintf cuts the name to fit and terminates it. The count includes entries that a
    // test later marks as unused.
    SpectrumFrozenSnapshot::Entry& add (const char* name = "")
    {
        auto& e = s->entries[s->count++];
        e.used = true;
        std::snprintf (e.name, sizeof (e.name), "%s", name);
        s->valid = true;
        return e;
    }
    const SpectrumFrozenSnapshot& get() const { return *s; }
};

/** Semitones between two column centres: 12 log2 (1000) / 256 per column. */
constexpr double kSemitonesPerColumn = 12.0 * 9.965784284662087 / 256.0;

//==============================================================================
TEST (SpectrumFreezeMetrics, EmptySnapshotReadsAsSilence)
{
    Snapshot snap;
    // Even without entries the result is marked valid and holds defaults, C major with a score of
    // 0. It is SpectrumFrame that shows no analysis for an empty list.
    const auto m = SpectrumFreezeMetrics::computeFromSnapshot (snap.get());
    EXPECT_TRUE (m.valid);
    EXPECT_STREQ (m.key, "C");
    EXPECT_FALSE (m.minor);
    EXPECT_EQ (m.keyScore, 0.0f);
    EXPECT_EQ (m.peakCount, 0);
    // With every column at level 0 the first one counts as dominant; its centre is 20 * 1000^(0.5
    // / 256) = 20.27 Hz.
    EXPECT_NEAR (m.dominantHz, 20.27f, 0.005f);
    EXPECT_EQ (m.centroidHz, 0.0f);
    EXPECT_EQ (m.slopeDbPerOctave, 0.0f);
    EXPECT_EQ (m.crestDb, 0.0f);
    EXPECT_EQ (m.fundamentalCount, 0);
    EXPECT_STREQ (m.clashText, "");
}

TEST (SpectrumFreezeMetrics, OneTrackHasOneFundamentalAndNoInterval)
{
    Snapshot snap;
    snap.add ("bass").levels[0][100] = 0.8f;
    const auto m = SpectrumFreezeMetrics::computeFromSnapshot (snap.get());
    EXPECT_EQ (m.fundamentalCount, 1);
    EXPECT_STREQ (m.fundamentals[0].name, "bass");
    EXPECT_NEAR (m.fundamentals[0].hz, SpectrumColumns::centreHz (100), 0.01);
    EXPECT_STREQ (m.clashText, "");
}

TEST (SpectrumFreezeMetrics, UnusedEntriesAreLeftOut)
{
    Snapshot snap;
    snap.add ("a").levels[0][100] = 0.8f;
    auto& skipped = snap.add ("b");
    skipped.levels[0][160] = 0.9f;
    // The entry still counts towards the snapshot's size, and its spike is the louder one, so it
    // would lead the peaks if the flag were not checked.
    skipped.used = false;
    const auto m = SpectrumFreezeMetrics::computeFromSnapshot (snap.get());
    EXPECT_EQ (m.fundamentalCount, 1);
    EXPECT_EQ (m.peakCount, 1);
    EXPECT_EQ (m.peaks[0].column, 100);
}

struct IntervalCase
{
    const char* name;
    int loudColumn, quietColumn;
    const char* expected; // the clash text's interval name
    // gtest prints a parameter through this friend, so a failure shows the case name instead of
    // raw bytes.
    friend void PrintTo (const IntervalCase& c, std::ostream* os) { *os << c.name; }
};
// Spikes in single columns (not refined away from their centres): 15 columns are 7.007 semitones.
// clang-format off
const IntervalCase intervalCases[] = {
    { "Fifth",               100, 115, "5th" },
    { "FifthDownwards",      115, 100, "5th" },
    { "Unison",              100, 100, "unison" },
    { "Octave",              100, 126, "octave" },               // 12.15 semitones
    { "FifthAndAnOctave",    100, 141, "5th + 1 oct" },          // 19.15
    { "TwoOctaves",          100, 151, "octave + 1 oct" },       // 23.8 rounds to 24
    { "MinorSecondAboveTwo", 100, 154, "min 2nd + 2 oct" },      // 25.2
    { "WholeRange",            0, 255, "maj 7th + 9 oct" },      // 119.1
};
// clang-format on
class SpectrumFreezeIntervals : public ::testing::TestWithParam<IntervalCase>
{};

TEST_P (SpectrumFreezeIntervals, NamesTheIntervalOfTheTwoLoudestTracks)
{
    const auto& c = GetParam();
    Snapshot snap;
    // The quieter track is added before the loud one, so the expected order can come only from
    // sorting by level. The third track checks that no more than two fundamentals are kept.
    snap.add ("quiet").levels[0][c.quietColumn] = 0.7f;
    snap.add ("loud").levels[0][c.loudColumn] = 0.8f;
    snap.add ("quietest").levels[0][30] = 0.5f;
    const auto m = SpectrumFreezeMetrics::computeFromSnapshot (snap.get());
    ASSERT_EQ (m.fundamentalCount, 2);
    EXPECT_STREQ (m.fundamentals[0].name, "loud");
    EXPECT_STREQ (m.fundamentals[1].name, "quiet");
    // For the octave case the columns are 26 apart: 26 * 0.467 = 12.15, rounded to 12 semitones.
    // The escaped bytes are a dash in UTF-8.
    EXPECT_EQ (std::string (m.clashText), std::string ("interval ~ ") + c.expected + " \xe2\x80\x94 watch shared harmonics");
    EXPECT_LT (std::strlen (m.clashText), 80u);
}
INSTANTIATE_TEST_SUITE_P (Table, SpectrumFreezeIntervals, ::testing::ValuesIn (intervalCases),
                          [] (const auto& info) { return std::string (info.param.name); });

struct NameCase
{
    int semitones;
    const char* expected;
};
// clang-format off
const NameCase nameCases[] = {
    { 0, "unison" }, { 3, "min 3rd" }, { 11, "maj 7th" }, { 12, "octave" }, { 13, "min 2nd + 1 oct" },
    { 19, "5th + 1 oct" }, { 24, "octave + 1 oct" }, { 39, "min 3rd + 3 oct" }, { 120, "octave + 9 oct" },
    { -7, "5th" },
};
// clang-format on

TEST (SpectrumFreezeMetrics, IntervalNamesAboveAnOctaveCountOctaves)
{
    // Whole octaves come off until 1 to 12 semitones remain: 13 is a min 2nd plus one octave,
    // while 24 is an octave plus one. Only 0 is a unison, and the sign is dropped, so -7 reads as
    // 7.
    for (const auto& c : nameCases)
    {
        char text[32] {};
        SpectrumFreezeMetrics::intervalName (c.semitones, text, (int) sizeof (text));
        EXPECT_STREQ (text, c.expected) << c.semitones;
    }
}

TEST (SpectrumFreezeMetrics, EquallyLoudTracksKeepTheirOrder)
{
    Snapshot snap;
    snap.add ("first").levels[0][100] = 0.8f;
    snap.add ("second").levels[0][115] = 0.8f;
    snap.add ("third").levels[0][130] = 0.8f;
    const auto m = SpectrumFreezeMetrics::computeFromSnapshot (snap.get());
    EXPECT_STREQ (m.fundamentals[0].name, "first");
    EXPECT_STREQ (m.fundamentals[1].name, "second");
    ASSERT_EQ (m.peakCount, 3);
    EXPECT_EQ (m.peaks[0].column, 100) << "equal peaks in column order";
    EXPECT_EQ (m.peaks[1].column, 115);
    EXPECT_EQ (m.peaks[2].column, 130);
}

TEST (SpectrumFreezeMetrics, LongNamesAreCutTo63Bytes)
{
    Snapshot snap;
    auto& e = snap.add();
    // With every byte filled there is no terminator to find, so the reader has to stop at the
    // field's size and end the text itself.
    std::memset (e.name, 'n', sizeof (e.name)); // not even terminated
    e.levels[0][100] = 0.8f;
    const auto m = SpectrumFreezeMetrics::computeFromSnapshot (snap.get());
    EXPECT_EQ (std::string (m.fundamentals[0].name), std::string (63, 'n'));
}

TEST (SpectrumFreezeMetrics, EdgeColumnsAreNoPeaksAndAFlatTopCountsOnce)
{
    Snapshot snap;
    auto& e = snap.add();
    // Columns 0 and 255 have a neighbour on one side only, so they are no peaks even at level 1.
    e.levels[0][0] = 1.0f;
    e.levels[0][255] = 1.0f;
    const double top[] = { 0.25, 0.5, 0.5, 0.25 }; // amplitudes 1, 2, 2, 1 up to a factor
    // Columns 100 to 103 get about 0.85, 0.90, 0.90 and 0.85, so the flat top spans 101 and 102.
    for (int i = 0; i < 4; ++i)
        e.levels[0][100 + i] = levelOfAmplitude (top[i]);
    const auto m = SpectrumFreezeMetrics::computeFromSnapshot (snap.get());
    ASSERT_EQ (m.peakCount, 1);
    EXPECT_EQ (m.peaks[0].column, 101) << "the first column of the flat top";
}

TEST (SpectrumFreezeMetrics, PeaksOutside30To8000HzOnlyDominate)
{
    for (const int column : { 10, 240 }) // 26.6 Hz, 13.4 kHz
    {
        Snapshot snap;
        auto& e = snap.add();
        // The louder spike lies outside the range of the peak list. It still sets dominantHz,
        // while the quieter column 150 is the one peak listed.
        e.levels[0][column] = 0.95f;
        e.levels[0][150] = 0.6f;
        const auto m = SpectrumFreezeMetrics::computeFromSnapshot (snap.get());
        ASSERT_EQ (m.peakCount, 1) << column;
        EXPECT_EQ (m.peaks[0].column, 150);
        EXPECT_NEAR (m.dominantHz, SpectrumColumns::centreHz (column), 0.01) << column;
    }
}

TEST (SpectrumFreezeMetrics, EnergyBelow40HzDoesNotMoveTheKey)
{
    Snapshot snap;
    auto& e = snap.add();
    e.levels[0][91] = 0.85f; // about 220 Hz
    e.levels[0][108] = 0.8f; // about 400 Hz
    const auto before = SpectrumFreezeMetrics::computeFromSnapshot (snap.get());
    e.levels[0][20] = 1.0f; // 34.8 Hz, the loudest of all
    // The score must be exactly equal, so the low column has to be left out of the key altogether
    // and not just given a small weight.
    const auto after = SpectrumFreezeMetrics::computeFromSnapshot (snap.get());
    EXPECT_STREQ (after.key, before.key);
    EXPECT_EQ (after.minor, before.minor);
    EXPECT_EQ (after.keyScore, before.keyScore);
    EXPECT_NEAR (after.dominantHz, SpectrumColumns::centreHz (20), 0.01);
}

TEST (SpectrumFreezeMetrics, NoteNames)
{
    // 27.5 Hz is 440 Hz four octaves down, hence A0. Notes between the naturals are written as
    // sharps, and 0 Hz has no note, so its text is empty.
    const std::pair<float, const char*> cases[] = { { 440.0f, "A4" }, { 277.2f, "C#4" }, { 27.5f, "A0" }, { 1479.98f, "F#6" }, { 0.0f, "" } };
    for (const auto& [hz, name] : cases)
    {
        char text[12] {};
        SpectrumFreezeMetrics::noteName (hz, text);
        EXPECT_STREQ (text, name) << hz;
    }
}

TEST (SpectrumFreezeMetrics, RenderTracesOfTheUsedEntries)
{
    // The vector starts with three traces to show that the old content is replaced, even when the
    // snapshot has nothing to give.
    std::vector<LayerSpectrumRenderer::TraceSpectrum> out (3);
    Snapshot snap;
    SpectrumFreezeMetrics::snapshotToRenderTraces (snap.get(), 0.35f, out);
    EXPECT_TRUE (out.empty());

    snap.add ("a").red = 0.5f;
    // An unused entry is skipped without leaving a gap, so the third entry becomes out[1].
    snap.add ("b").used = false;
    auto& c = snap.add ("c");
    c.levels[2][7] = 0.25f;
    SpectrumFreezeMetrics::snapshotToRenderTraces (snap.get(), 0.35f, out);
    ASSERT_EQ (out.size(), 2u);
    EXPECT_EQ (out[0].red, 0.5f);
    EXPECT_EQ (out[1].levels[2][7], 0.25f);
    EXPECT_EQ (out[1].alpha, 0.35f);
    EXPECT_TRUE (out[1].visible);
}

//==============================================================================
using test::analyseFrozen;

// The worked example: the one place its numbers are asserted.
TEST (SpectrumFreezeMetricsAnalysed, AMinorTriad)
{
    const auto m = test::analyseFrozenTriad();
    EXPECT_STREQ (m.key, "A");
    EXPECT_TRUE (m.minor);
    EXPECT_NEAR (m.keyScore, 0.877f, 0.0005f);
    ASSERT_GE (m.peakCount, 3);
    EXPECT_STREQ (m.peaks[0].note, "A3");
    EXPECT_STREQ (m.peaks[1].note, "C4");
    EXPECT_STREQ (m.peaks[2].note, "E4");
    // A3 and C4 are the two loudest: 12 * log2 (261.63 / 220) = 3.0 semitones, a minor third.
    EXPECT_STREQ (m.clashText, "interval ~ min 3rd \xe2\x80\x94 watch shared harmonics");
}

TEST (SpectrumFreezeMetricsAnalysed, FifthAndWideIntervals)
{
    const struct
    {
        double loudHz, quietHz;
        const char* interval;
    } cases[] = {
        { 1000.0, 1498.3, "5th" },
        { 100.0, 1000.0, "min 3rd + 3 oct" },
    };
    for (const auto& c : cases)
    {
        // For the first pair 12 * log2 (1.4983) = 7.0 semitones, a fifth. The levels of -6 and -9
        // dB fix which tone ranks first.
        const auto m = analyseFrozen ({ { c.loudHz, -6 }, { c.quietHz, -9 } });
        EXPECT_EQ (std::string (m.clashText), std::string ("interval ~ ") + c.interval + " \xe2\x80\x94 watch shared harmonics")
            << c.loudHz << " against " << c.quietHz;
    }
}
} // namespace
} // namespace lumenoid
