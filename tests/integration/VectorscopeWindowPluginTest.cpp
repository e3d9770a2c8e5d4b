// The Vectorscope end to end, with the built plug-in in the test host under Xvfb: the window is
// opened by a real click on the editor's VECT tile at its default size (560 x 640: the plot
// (26, 34, 508, 508), centre (280, 288), full scale R = 0.4 x 508 = 203.2 px; the meter's track
// from x 26 to 534, its centre at 280, through row 573). The tracks play 750 Hz tones (whole
// periods in every 512-sample block, so the picture is 64 fixed points); after 2 s to settle
// three captures 300 ms apart must each show the expected picture and meter, while the window's
// ticks go on.
#include "AggregatorKickBassProbe.h"
#include "IntegrationSupport.h"
#include "plugin/editor/LumenoidAudioProcessorEditor.h"
#include "support/XTestDisplay.h"
#include "testhost/RenderThread.h"

#include <cmath>
#include <functional>
#include <memory>

using namespace lumenoid;
using namespace lumenoid::integration;

namespace
{
// At 48000 Hz a 750 Hz tone has 64 samples per period, and a 512-sample block holds exactly 8
// periods. Changing one of these three values alone can break that fit, and with it the fixed
// picture that the pixel checks rely on.
constexpr double kRate = 48000.0;
constexpr int kBlock = 512;
constexpr double kHz = 750.0;
constexpr double kHalfPi = 1.5707963267948966;
// The centre follows from the plot rectangle: 26 + 508 / 2 = 280 and 34 + 508 / 2 = 288. These
// must change together with the plot constants below.
constexpr float kCx = 280.0f, kCy = 288.0f, kR = 203.2f;
constexpr int kPlotLeft = 26, kPlotTop = 34, kPlotSide = 508;
constexpr int kMeterRow = 573, kMeterLeft = 26, kMeterRight = 534;
constexpr int kReadoutTop = 552, kBadgeTop = 600; // the readout's header and badge rows, 18 px each

// Phases are in radians; a right phase of kHalfPi puts the right channel a quarter period ahead of
// the left.
SignalGenerator tone (float gainL, float gainR, double phaseL = 0.0, double phaseR = 0.0)
{
    SignalGenerator g;
    g.setStereoTone (kHz, gainL, gainR, phaseL, phaseR);
    return g;
}

// The full trace colour has green 229 and red 110, so it passes both tests. The required lead of
// green over red also means that no pixel can pass this and isAntiPhasePixel.
bool isTracePixel (juce::Colour c) { return c.getGreen() > 140 && c.getGreen() > c.getRed() + 40; }   // 0xff6ee5a0
bool isAntiPhasePixel (juce::Colour c) { return c.getRed() > 150 && c.getRed() > c.getGreen() + 60; } // 0xffff5a55
// Text over the dark readout: amber 0xffffb547 keeps green near 0.7 of red, red 0xffff5a55 near 0.35.
bool isAmberText (juce::Colour c) { return c.getRed() > 110 && c.getGreen() > c.getRed() * 0.55f && c.getBlue() < c.getGreen() * 0.6f; }
// The ratio limit lies between the two text colours: red text has 90 / 255 = 0.35 and amber 181 /
// 255 = 0.71. Amber needs more than 0.55, so blended pixels between 0.45 and 0.55 count as
// neither.
bool isAntiPhaseText (juce::Colour c) { return c.getRed() > 110 && c.getGreen() < c.getRed() * 0.45f; }
// Taking the strongest channel lets one scan find the fill in green and in red alike; the tests
// check the hue separately.
bool isMeterFill (juce::Colour c) { return std::max ({ c.getRed(), c.getGreen(), c.getBlue() }) > 120; }

/** The lit pixels of the plot, relative to its centre (pixel centres). */
struct LitPixels
{
    // As in the image, y grows downward, so points above the centre have negative y. Column 279
    // becomes -0.5 and column 280 becomes +0.5, which makes a two-pixel line through the centre
    // symmetric.
    std::vector<juce::Point<float>> points;

    static LitPixels of (const juce::Image& shot, const std::function<bool (juce::Colour)>& lit)
    {
        LitPixels p;
        for (int y = kPlotTop; y < kPlotTop + kPlotSide; ++y)
            for (int x = kPlotLeft; x < kPlotLeft + kPlotSide; ++x)
                if (lit (shot.getPixelAt (x, y)))
                    p.points.push_back ({ (float) x + 0.5f - kCx, (float) y + 0.5f - kCy });
        return p;
    }

    int count() const { return (int) points.size(); }

    int countWhere (const std::function<bool (juce::Point<float>)>& in) const
    {
        return (int) std::count_if (points.begin(), points.end(), in);
    }

    // Gives the farthest reach in one direction as a positive distance: vertical with positive =
    // false means upward, so a point at y = -143.5 yields 143.5. The search starts at 0, so an
    // empty set, or one with no points on that side, returns 0.
    float extent (bool vertical, bool positive) const
    {
        float e = 0;
        for (const auto& p : points)
            e = std::max (e, (positive ? 1.0f : -1.0f) * (vertical ? p.y : p.x));
        return e;
    }

    /** Lit pixels in each of 16 sectors around the centre. */
    std::array<int, 16> sectors() const
    {
        std::array<int, 16> s {};
        for (const auto& p : points)
        {
            // atan2 gives -pi to pi, and adding pi moves that to 0 to 2 pi, cut into steps of 22.5
            // degrees. A point at (100.5, 0.5), just below the right-hand axis, lands in sector 8.
            // The clamp keeps an angle of exactly 2 pi in sector 15 instead of indexing past the
            // array.
            const double a = std::atan2 ((double) p.y, (double) p.x) + juce::MathConstants<double>::pi;
            s[(size_t) juce::jlimit (0, 15, (int) (a / (juce::MathConstants<double>::twoPi / 16.0)))]++;
        }
        return s;
    }
};

/** The meter's lit run on row 573: first and last lit column and the count. */
struct MeterRun
{
    // A first and last of -1 mean that no column was lit. The count holds lit columns only, so it
    // is smaller than the span from first to last if the run has gaps.
    int first = -1, last = -1, count = 0;

    static MeterRun of (const juce::Image& shot)
    {
        MeterRun m;
        // The scan goes two columns past each end of the track, so a fill that slightly overruns
        // it is measured too and not cut off at the expected edge.
        for (int x = kMeterLeft - 2; x <= kMeterRight + 2; ++x)
            if (isMeterFill (shot.getPixelAt (x, kMeterRow)))
            {
                m.first = m.first < 0 ? x : m.first;
                m.last = x;
                ++m.count;
            }
        return m;
    }
};

/** The mid axis shows at this height above the centre: the brightest green of columns 278..281
    stands clearly above the background's 8. */
int midAxisGreen (const juce::Image& shot, int aboveCentre)
{
    // Four columns around x 280 are searched, so the result doesn't depend on which of them the
    // thin line was drawn in. A height of 180 reads row 288 - 180 = 108.
    int best = 0;
    for (int x = 278; x <= 281; ++x)
        best = std::max (best, (int) shot.getPixelAt (x, (int) kCy - aboveCentre).getGreen());
    return best;
}

class VectorscopeWindowPlugin : public ::testing::TestWithParam<TestHost::Format>
{
protected:
    void SetUp() override
    {
        // FAIL is fatal, so GoogleTest skips the test body and no window is looked for without a
        // display.
        if (! haveDisplay())
            FAIL() << "needs an X display (run under xvfb-run)";
    }

    LumenoidLayerProbeState layers (TestHost& host)
    {
        // A failed read is recorded without ending the test, and the zero initialisation keeps the
        // returned fields defined for the checks that follow.
        LumenoidLayerProbeState s {};
        EXPECT_TRUE (host.getProbe().readLayers (s)) << "the binary's layer probe";
        return s;
    }

    /** Lets the window settle for 2 s, then captures three times 300 ms apart and runs `check` on
        each capture; the window's ticks must go on between the captures. */
    void settleAndProbe (TestHost& host, KickBassX11& x, unsigned long window, const char* step,
                         const std::function<void (const juce::Image&, const LumenoidLayerProbeState&)>& check)
    {
        // The checks run inside callbacks shared by several steps, so the trace is what ties a
        // failure message to its step.
        SCOPED_TRACE (step);
        // The messages must be pumped, not slept through, because the editor and its window work
        // on this thread. The wait also lets dots from the previous step fade before the first
        // capture.
        pumpMessages (2000);
        // Starting from 0 makes the first comparison demand at least one tick; the later ones
        // demand progress since the capture before.
        std::uint64_t lastTicks = 0;
        for (int k = 0; k < 3; ++k)
        {
            // Format, step and capture number are all part of the name, so the captures of one run
            // don't overwrite each other.
            const auto file = lumenoid::testing::screenshotDirectory().getChildFile (
                juce::String ("vectorscope_") + formatName (GetParam()) + "_" + step + "_" + juce::String (k) + ".png");
            file.getParentDirectory().createDirectory();
            const auto shot = x.capture (window, file);
            ASSERT_TRUE (shot.isValid()) << "the Vectorscope window could not be captured";
            // The checks read fixed pixel positions, so a window of another size would make their
            // results meaningless. These assertions leave only this helper; the test then goes on
            // with its next step.
            ASSERT_EQ (shot.getWidth(), 560);
            ASSERT_EQ (shot.getHeight(), 640);
            const auto state = layers (host);
            EXPECT_GT (state.vectTicks, lastTicks) << "the window ticks between captures";
            lastTicks = state.vectTicks;
            SCOPED_TRACE ("capture " + std::to_string (k));
            check (shot, state);
            pumpMessages (300);
        }
    }
};

// All steps share one host, one window and one set of tracks, and each starts from what the last
// one left. Step 5 needs the left-only tone from step 4, and step 7 silences both tracks of step
// 6, so steps can't be reordered or removed on their own.
TEST_P (VectorscopeWindowPlugin, GoniometerAndCorrelationMeterForStereoTones)
{
    TestHost host;
    juce::String error;
    ASSERT_TRUE (host.loadLumenoid (GetParam(), error)) << error;
    ASSERT_NE (host.addTrack (tone (0.5f, 0.5f), error), nullptr) << error;
    ASSERT_TRUE (host.prepareAll (kRate, kBlock, 2));
    // One block is rendered here on the test's own thread, before the render thread exists, so the
    // two never render at once.
    host.renderBlock (kBlock);

    ASSERT_TRUE (host.getTrack (0).openEditor());
    auto audio = std::make_unique<RenderThread> (host, kRate, kBlock);
    audio->startThread();
    pumpMessages (800);

    // Tracks change only while no block renders.
    const auto whileStopped = [&] (const std::function<void()>& change) {
        // The lambda holds `audio` by reference and replaces the object, so the final stop at the
        // end of the test reaches the thread that is running then. An assertion that fails inside
        // `change` leaves only that callback, and rendering still starts again.
        audio->stopThread (2000);
        change();
        audio = std::make_unique<RenderThread> (host, kRate, kBlock);
        audio->startThread();
    };

    KickBassX11 x;
    ASSERT_NE (x.display, nullptr);
    // The middle dot is outside ASCII, so the title has to be decoded explicitly as UTF-8 to match
    // the window's title.
    const auto title = juce::String::fromUTF8 ("Lumenoid \xc2\xb7 VECT");
    const auto window = x.openWindowFromTile (KickBassX11::vectTile, title, LumenoidAudioProcessorEditor::kWidth,
                                              LumenoidAudioProcessorEditor::kHeight);
    ASSERT_NE (window, 0u) << "no window titled \"Lumenoid \xc2\xb7 VECT\" after the VECT click";
    EXPECT_EQ (x.server().sizeOf (window), juce::Point<int> (560, 640)) << "the default content size";
    EXPECT_EQ (layers (host).vectVisible, 1);

    settleAndProbe (host, x, window, "1_mono", [] (const juce::Image& shot, const LumenoidLayerProbeState& s) {
        const auto lit = LitPixels::of (shot, isTracePixel);
        // The band of 4 px leaves room for dot size and smoothing. The later limit of 98 / 100
        // uses integer division: with 300 lit pixels, 294 must lie inside.
        const int inBand = lit.countWhere ([] (auto p) { return std::abs (p.x) <= 4.0f; });
        std::printf ("[ mono     ] %d lit, %d within 4 px of x 280, y from -%.1f to +%.1f, c %.4f\n", lit.count(),
                     inBand, lit.extent (true, false), lit.extent (true, true), s.vectCorrelation);
        EXPECT_GT (lit.count(), 150);
        EXPECT_GE (inBand, lit.count() * 98 / 100) << "a vertical line through x 279-280";
        // With both channels at 0.5 the expected reach is (0.5 + 0.5) / sqrt 2 x 203.2 = 143.7 px,
        // here and downward.
        EXPECT_NEAR (lit.extent (true, false), 144.0f, 4.0f);
        EXPECT_NEAR (lit.extent (true, true), 144.0f, 4.0f);
        const auto meter = MeterRun::of (shot);
        EXPECT_NEAR (meter.first, 280, 2) << "the fill starts at the centre";
        EXPECT_NEAR (meter.last, 533, 2) << "and reaches the right end";
        EXPECT_TRUE (isTracePixel (shot.getPixelAt (500, kMeterRow))) << "in the trace green";
        EXPECT_GE (s.vectCorrelation, 0.99f);
        // Row 180 lies above the line's end at 144 px, so the trace can't be mistaken for the
        // axis.
        EXPECT_GT (midAxisGreen (shot, 180), 23) << "the mid axis beyond the line";
    });

    // Inverting the right channel cancels the sum and leaves the difference, so the same 143.7 px
    // line lies flat.
    whileStopped ([&] { host.getTrack (0).setGenerator (tone (0.5f, -0.5f)); });
    settleAndProbe (host, x, window, "2_anti_phase", [] (const juce::Image& shot, const LumenoidLayerProbeState& s) {
        const auto lit = LitPixels::of (shot, isAntiPhasePixel);
        const int inBand = lit.countWhere ([] (auto p) { return std::abs (p.y) <= 4.0f; });
        std::printf ("[ anti     ] %d lit red, %d within 4 px of y 288, x from -%.1f to +%.1f, c %.4f\n", lit.count(),
                     inBand, lit.extent (false, false), lit.extent (false, true), s.vectCorrelation);
        EXPECT_GT (lit.count(), 150);
        EXPECT_GE (inBand, lit.count() * 98 / 100) << "a horizontal line through y 287-288";
        EXPECT_NEAR (lit.extent (false, false), 144.0f, 4.0f);
        EXPECT_NEAR (lit.extent (false, true), 144.0f, 4.0f);
        // The green line of the previous step must have faded during the settling time; a few
        // leftover pixels are tolerated.
        EXPECT_LT (LitPixels::of (shot, isTracePixel).count(), 10) << "no green dots left";
        const auto meter = MeterRun::of (shot);
        EXPECT_NEAR (meter.first, 27, 2) << "the fill reaches the left end";
        EXPECT_NEAR (meter.last, 280, 2) << "from the centre";
        EXPECT_TRUE (isAntiPhasePixel (shot.getPixelAt (60, kMeterRow))) << "in the anti-phase red";
        EXPECT_LE (s.vectCorrelation, -0.99f);
    });

    whileStopped ([&] { host.getTrack (0).setGenerator (tone (0.5f, 0.5f, 0.0, kHalfPi)); });
    // Builds the check for a given radius. The returned lambda must copy radius and label, because
    // it runs after this call has ended.
    const auto ringCheck = [] (float radius, const char* label) {
        return [radius, label] (const juce::Image& shot, const LumenoidLayerProbeState& s) {
            // The correlation is close to 0 here, so dots of either colour count; the next step is
            // the one that pins the colour.
            const auto lit = LitPixels::of (shot, [] (juce::Colour c) { return isTracePixel (c) || isAntiPhasePixel (c); });
            const int onRing = lit.countWhere ([radius] (auto p) { return std::abs (std::hypot (p.x, p.y) - radius) <= 4.0f; });
            const auto sectors = lit.sectors();
            const int litSectors = (int) std::count_if (sectors.begin(), sectors.end(), [] (int n) { return n > 0; });
            const auto meter = MeterRun::of (shot);
            std::printf ("[ %-8s ] %d lit, %d on the ring of %.1f px, %d of 16 sectors, meter %d px, c %+.6f\n", label, lit.count(),
                         onRing, radius, litSectors, meter.count, s.vectCorrelation);
            EXPECT_GT (lit.count(), 150);
            EXPECT_GE (onRing, lit.count() * 98 / 100) << "a ring of radius " << radius;
            EXPECT_EQ (litSectors, 16) << "all round";
            EXPECT_LE (meter.count, 3) << "no meter fill to speak of";
            EXPECT_LE (std::abs (s.vectCorrelation), 0.01f);
            EXPECT_GT (midAxisGreen (shot, 180), 23) << "the mid axis outside the ring";
        };
    };
    // Sine and cosine at 0.5 always have sqrt (L² + R²) = 0.5, which gives a ring of 0.5 x 203.2 =
    // 101.6 px.
    settleAndProbe (host, x, window, "3_quadrature", ringCheck (0.5f * kR, "ring"));

    // Just past 90 degrees the correlation is about -0.003: it shows as +0.00, so the readout and
    // the dots stay out of the phase warning (amber value and badge, green dots, nothing red).
    whileStopped ([&] { host.getTrack (0).setGenerator (tone (0.5f, 0.5f, 0.0, kHalfPi + 0.003)); });
    settleAndProbe (host, x, window, "3b_just_past_quadrature", [] (const juce::Image& shot, const LumenoidLayerProbeState& s) {
        int amber = 0, red = 0;
        // The two strips cover rows 552 to 569 and 600 to 617. Meter row 573 lies between them, so
        // its fill isn't counted as text.
        for (const int y0 : { kReadoutTop, kBadgeTop })
            for (int y = y0; y < y0 + 18; ++y)
                for (int x = kMeterLeft; x < kMeterRight; ++x)
                {
                    const auto c = shot.getPixelAt (x, y);
                    amber += isAmberText (c) ? 1 : 0;
                    red += isAntiPhaseText (c) ? 1 : 0;
                }
        const int redDots = LitPixels::of (shot, isAntiPhasePixel).count();
        std::printf ("[ past 90  ] c %+.6f, readout %d amber and %d red pixels, %d red dots\n", s.vectCorrelation, amber, red, redDots);
        // Together the two limits keep the value between -0.005 and 0, where it is negative but
        // rounds to zero at two decimals.
        EXPECT_LT (s.vectCorrelation, 0.0f) << "the tone must measure just below 0 for this step to mean anything";
        EXPECT_GT (s.vectCorrelation, -0.005f);
        EXPECT_GT (amber, 40) << "value and badge in amber";
        EXPECT_EQ (red, 0) << "no phase warning for a value shown as +0.00";
        EXPECT_LT (redDots, 10) << "the dots keep the trace colour";
    });

    // Two tracks: left only (sine) and right only (cosine), mixed at 1 / sqrt 2.
    whileStopped (
        [&] {
        host.getTrack (0).setGenerator (tone (0.5f, 0.0f));
        auto* second = host.addTrack (tone (0.0f, 0.5f, 0.0, kHalfPi), error);
        ASSERT_NE (second, nullptr) << error;
        // prepareAll ran before this track existed, so it has to be prepared on its own before
        // rendering resumes.
        ASSERT_TRUE (second->prepare (kRate, kBlock, 2));
    });
    // Each channel is 0.5 / sqrt 2 = 0.354 after the mix, so the ring shrinks to 71.8 px.
    settleAndProbe (host, x, window, "4_two_tracks", ringCheck (kR * 0.5f * std::sqrt (2.0f) * 0.5f, "two"));

    whileStopped ([&] { host.removeTrack (1); });
    settleAndProbe (host, x, window, "5_left_only", [] (const juce::Image& shot, const LumenoidLayerProbeState& s) {
        const auto lit = LitPixels::of (shot, isTracePixel);
        // With y growing downward, x = y is the diagonal from upper left to lower right.
        const int onDiagonal = lit.countWhere ([] (auto p) { return std::abs (p.x - p.y) <= 5.0f; });
        // The 20 px margin keeps dots near the centre out of both corner counts.
        const int upperLeft = lit.countWhere ([] (auto p) { return p.x < -20 && p.y < -20; });
        const int upperRight = lit.countWhere ([] (auto p) { return p.x > 20 && p.y < -20; });
        std::printf ("[ left     ] %d lit, %d on the L diagonal, %d upper left, %d upper right, c %.4f\n", lit.count(),
                     onDiagonal, upperLeft, upperRight, s.vectCorrelation);
        EXPECT_GE (onDiagonal, lit.count() * 98 / 100) << "the diagonal through the upper left, toward \"L\"";
        EXPECT_GT (upperLeft, 20);
        EXPECT_EQ (upperRight, 0);
        // One track isn't scaled down, so the line is 101.6 px long on each side of the centre,
        // and its vertical share is 101.6 / sqrt 2 = 71.8.
        EXPECT_NEAR (lit.extent (true, false), 71.8f, 4.0f);
        EXPECT_NEAR (MeterRun::of (shot).last, 533, 2) << "one channel alone reads +1";
    });

    whileStopped (
        [&] {
        host.getTrack (0).setGenerator (tone (0.5f, 0.5f));
        auto* second = host.addTrack (tone (0.5f, 0.5f), error);
        ASSERT_NE (second, nullptr) << error;
        ASSERT_TRUE (second->prepare (kRate, kBlock, 2));
    });
    settleAndProbe (host, x, window, "6_two_identical", [] (const juce::Image& shot, const LumenoidLayerProbeState& s) {
        const auto lit = LitPixels::of (shot, isTracePixel);
        const int inBand = lit.countWhere ([] (auto p) { return std::abs (p.x) <= 4.0f; });
        std::printf ("[ two same ] %d lit, %d within 4 px of x 280, y from -%.1f to +%.1f\n", lit.count(), inBand,
                     lit.extent (true, false), lit.extent (true, true));
        EXPECT_GE (inBand, lit.count() * 98 / 100);
        // Two equal tracks add up to (0.5 + 0.5) / sqrt 2 = 0.707 per channel, which puts the
        // line's end at full scale, 203.2 px.
        EXPECT_NEAR (lit.extent (true, false), kR, 4.0f) << "sqrt 2 times one track's line";
        EXPECT_NEAR (lit.extent (true, true), kR, 4.0f);
        EXPECT_NEAR (MeterRun::of (shot).last, 533, 2);
        EXPECT_GE (s.vectCorrelation, 0.99f);
    });

    // Silence: the trail fades toward transparent and the guides under it show again.
    whileStopped (
        [&] {
        host.getTrack (0).setGenerator (SignalGenerator (SignalGenerator::Kind::silence));
        host.getTrack (1).setGenerator (SignalGenerator (SignalGenerator::Kind::silence));
    });
    settleAndProbe (host, x, window, "7_silence", [] (const juce::Image& shot, const LumenoidLayerProbeState&) {
        // Silence belongs at the centre, so dots within 8 px of it are allowed.
        const int outside = LitPixels::of (shot, isTracePixel).countWhere ([] (auto p) { return std::hypot (p.x, p.y) > 8.0f; });
        std::printf ("[ silence  ] mid axis green at 100 / 180 px above the centre: %d / %d, lit away from the centre %d\n",
                     midAxisGreen (shot, 100), midAxisGreen (shot, 180), outside);
        EXPECT_EQ (outside, 0) << "the old line has faded";
        // Row 100 was covered by the line in step 6, so the axis can show there only once the
        // trail has gone; row 180 was covered as well.
        EXPECT_GT (midAxisGreen (shot, 100), 23) << "the mid axis shows where the line was";
        EXPECT_GT (midAxisGreen (shot, 180), 23);
    });

    // Rendering ends before the editor closes, so no block is processed while the editor is being
    // taken down.
    audio->stopThread (2000);
    host.getTrack (0).closeEditor();
}

INSTANTIATE_TEST_SUITE_P (Built, VectorscopeWindowPlugin, ::testing::Values (TestHost::Format::vst3, TestHost::Format::lv2),
                          [] (const auto& info) { return std::string (formatName (info.param)); });
} // namespace
