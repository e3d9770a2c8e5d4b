// The Aggregator's sidebar, track rows and scope overlays end to end: the installed plug-in in the
// test host with three instances (a kick on every beat, a bass note 240 samples after each beat and
// the 1 kHz sine at -20 dBFS), 4/4 at 120 BPM and 48 kHz. The scenario comes from a restored saved
// state, as a project would bring it; everything else is real pointer and keyboard input (XTEST)
// on the Aggregator window, checked on in-process captures of the window and through the hub probe.
//
// The window is placed at the screen's top-left corner; in window points the sidebar's rows start at
// y 170, 34 points each, their children 8 points in: colour dot 8..24, name 24..102, meter 108..142,
// gain 146..184, "eye" 185..209, "Ø" 211..235 (the pick badge 181..209 in pick mode).
#include "AggregatorSession.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <vector>

using namespace lumenoid;
using namespace lumenoid::integration;

namespace
{

constexpr int kSidebarRowsTop = 170, kSidebarRowHeight = 34, kSidebarRowX = 8;
int rowTop (int i) { return kSidebarRowsTop + kSidebarRowHeight * i; }
int sidebarRowMid (int i) { return rowTop (i) + kSidebarRowHeight / 2; }

bool near (juce::Colour c, juce::Colour want, int tolerance)
{
    return std::abs (c.getRed() - want.getRed()) <= tolerance && std::abs (c.getGreen() - want.getGreen()) <= tolerance
           && std::abs (c.getBlue() - want.getBlue()) <= tolerance;
}

/** `colour` at `alpha` (0..1) over the sidebar's 0xff121212. */
juce::Colour overSidebar (juce::Colour colour, float alpha)
{
    return juce::Colour (0xff121212).interpolatedWith (colour.withAlpha (1.0f), alpha);
}

//==============================================================================
/** Our own saved state inside what the host saved: the VST3 host wraps it (base64 in an
    IComponent element), the LV2 host saves a Turtle text whose one long string literal holds it
    in base64. */
struct SavedState
{
    explicit SavedState (const juce::MemoryBlock& saved)
    {
        outer = juce::AudioProcessor::getXmlFromBinary (saved.getData(), (int) saved.getSize());
        if (outer != nullptr && outer->hasTagName ("VST3PluginState"))
        {
            if (auto* c = outer->getChildByName ("IComponent"))
                own = decode (c->getAllSubText().trim());
            return;
        }
        if (outer != nullptr)
        {
            own = std::make_unique<juce::XmlElement> (*outer);
            return;
        }
        turtle = saved.toString();
        for (int from = turtle.indexOfChar ('"'); from >= 0;)
        {
            const int to = turtle.indexOfChar (from + 1, '"');
            if (to < 0)
                break;
            const auto literal = turtle.substring (from + 1, to);
            if (literal.length() > 16 && (own = decode (literal)) != nullptr)
            {
                literalStart = from + 1;
                literalEnd = to;
                break;
            }
            from = turtle.indexOfChar (to + 1, '"');
        }
    }

    static std::unique_ptr<juce::XmlElement> decode (const juce::String& base64)
    {
        juce::MemoryBlock block;
        if (! block.fromBase64Encoding (base64))
            return nullptr;
        return juce::AudioProcessor::getXmlFromBinary (block.getData(), (int) block.getSize());
    }

    /** The element that holds the measurement preferences. */
    juce::XmlElement* measurement() const
    {
        if (own == nullptr)
            return nullptr;
        for (auto* e : own->getChildIterator())
            if (e->hasAttribute ("scenario"))
                return e;
        return nullptr;
    }

    juce::MemoryBlock toBinary() const
    {
        juce::MemoryBlock inner;
        juce::AudioProcessor::copyXmlToBinary (*own, inner);
        if (outer == nullptr)
        {
            const auto text = turtle.substring (0, literalStart) + inner.toBase64Encoding() + turtle.substring (literalEnd);
            return juce::MemoryBlock (text.toRawUTF8(), text.getNumBytesAsUTF8());
        }
        if (! outer->hasTagName ("VST3PluginState"))
            return inner;
        juce::XmlElement wrapper (*outer);
        if (auto* c = wrapper.getChildByName ("IComponent"))
        {
            c->deleteAllChildElements();
            c->addTextElement (inner.toBase64Encoding());
        }
        juce::MemoryBlock out;
        juce::AudioProcessor::copyXmlToBinary (wrapper, out);
        return out;
    }

    std::unique_ptr<juce::XmlElement> outer, own;
    juce::String turtle;
    int literalStart = 0, literalEnd = 0;
};

//==============================================================================
class AggregatorSidebar : public AggregatorSession
{
protected:
    void SetUp() override
    {
        SignalGenerator kick (SignalGenerator::Kind::kick), bass (SignalGenerator::Kind::bass), sine (SignalGenerator::Kind::sine);
        bass.setDelaySamples (240);
        startSession ({ &kick, &bass, &sine });
        if (IsSkipped() || HasFatalFailure())
            return;

        // The first 128 samples tell the slots apart: the kick swings near full scale at once, the
        // sine stays at 0.1 and the bass has not started.
        host.renderBlock (128);
        for (int s = 0; s < 128; ++s)
        {
            LumenoidHubProbeSlot info {};
            if (! host.getProbe().readSlot (s, info))
                continue;
            const float p = std::max (info.peakL, info.peakR);
            auto& slot = p > 0.5f ? kickSlot : (p > 0.05f ? sineSlot : bassSlot);
            slot = s;
            colourOf[s] = juce::Colour (info.colour);
        }
        ASSERT_TRUE (kickSlot >= 0 && bassSlot >= 0 && sineSlot >= 0) << "three active slots told apart by their first samples";
        std::printf ("[ slots    ] kick %d, bass %d, sine %d\n", kickSlot, bassSlot, sineSlot);

        // Nine bars, so that the rings hold the eight bars a frozen capture takes.
        while (host.getTransport().getPositionSamples() < 9 * kSamplesPerBar)
            host.renderBlock (kBlock);

        setScenario ("timing", -1, -1);
    }

    /** Restores track 0's own saved state with another measurement scenario and compare pair. */
    void setScenario (const char* scenario, int a, int b)
    {
        SavedState state (host.getTrack (0).saveState());
        auto* m = state.measurement();
        ASSERT_NE (m, nullptr) << "the saved state holds the measurement preferences";
        m->setAttribute ("scenario", scenario);
        m->setAttribute ("compareA", a);
        m->setAttribute ("compareB", b);
        host.getTrack (0).restoreState (state.toBinary());
        pumpMessages (200);
    }

    juce::Image capture (const char* step) { return AggregatorSession::capture ("aggregator_sidebar", step); }
    juce::Image captureStill (const char* step) { return AggregatorSession::captureStill ("aggregator_sidebar", step); }

    /** Hub slots in ascending order: the rows' order when the instances came in that order. */
    std::vector<int> slotsInOrder() const
    {
        std::vector<int> s { kickSlot, bassSlot, sineSlot };
        std::sort (s.begin(), s.end());
        return s;
    }

    int rowOf (int slot) const
    {
        const auto s = slotsInOrder();
        return (int) (std::find (s.begin(), s.end(), slot) - s.begin());
    }

    /** The row's colour dot: the 12-point square at (4, 11) of the row. */
    static juce::Colour dotPixel (const juce::Image& shot, int row) { return shot.getPixelAt (kSidebarRowX + 10, rowTop (row) + 17); }

    int kickSlot = -1, bassSlot = -1, sineSlot = -1;
    std::map<int, juce::Colour> colourOf;
};

//==============================================================================
TEST_P (AggregatorSidebar, RowsFollowTheInstancesAndTheSineMeterFillsItsShare)
{
    openAggregator (1100, 720);
    if (HasFatalFailure())
        return;

    auto shot = capture ("1_three_rows");
    ASSERT_TRUE (shot.isValid());
    const auto order = slotsInOrder();
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE (near (dotPixel (shot, i), colourOf[order[(size_t) i]], 3))
            << "row " << i << " is slot " << order[(size_t) i] << ": dot " << dotPixel (shot, i).toDisplayString (true);

    // The sine at -20 dBFS fills (48 - 20) / 48 = 58.3 % of the 34-point meter: 19.8 points.
    // The meter is 5 points high at row y 14; the white hold mark is 2 points wide, centred there.
    {
        const int row = rowOf (sineSlot), y = rowTop (row) + 16, meterX = kSidebarRowX + 108;
        int whitest = -1;
        float best = 0.0f;
        for (int px = meterX; px < meterX + 34; ++px)
        {
            const auto c = shot.getPixelAt (px, y);
            const float w = (float) std::min ({ c.getRed(), c.getGreen(), c.getBlue() });
            if (w > best)
            {
                best = w;
                whitest = px;
            }
        }
        std::printf ("[ meter    ] sine row %d: hold mark at column %d (%.0f), expected %.1f\n", row, whitest, best, meterX + 19.83);
        EXPECT_GT (best, 200.0f) << "a white hold mark";
        EXPECT_NEAR (whitest, meterX + 19.83, 1.2) << "the hold mark at 58.3 % of the meter";
        EXPECT_GT (shot.getPixelAt (meterX + 10, y).getBrightness(), 0.25f) << "the bar is filled up to there";
        const auto beyond = shot.getPixelAt (meterX + 27, y);
        EXPECT_LT (std::max ({ beyond.getRed(), beyond.getGreen(), beyond.getBlue() }), 0x40) << "and empty beyond its glow";
    }

    // The bass instance goes: its row goes within a tick, the rows below move up.
    const int bassTrack = 1;
    host.removeTrack (bassTrack);
    pumpMessages (100);
    shot = capture ("2_bass_removed");
    ASSERT_TRUE (shot.isValid());
    std::vector<int> left;
    for (int s : order)
        if (s != bassSlot)
            left.push_back (s);
    for (int i = 0; i < 2; ++i)
        EXPECT_TRUE (near (dotPixel (shot, i), colourOf[left[(size_t) i]], 3)) << "row " << i << " after the bass went";
    EXPECT_TRUE (near (dotPixel (shot, 2), juce::Colour (0xff121212), 3)) << "no third row";

    // A new, silent instance: its row comes last, whatever slot it took, and its meter is empty.
    juce::String error;
    ASSERT_NE (host.addTrack (SignalGenerator (SignalGenerator::Kind::silence), error), nullptr) << error;
    ASSERT_TRUE (host.getTrack (host.getNumTracks() - 1).prepare (kRate, kBlock, 2));
    host.renderBlock (kBlock);
    int newSlot = -1;
    for (int s = 0; s < 128; ++s)
    {
        LumenoidHubProbeSlot info {};
        if (host.getProbe().readSlot (s, info) && s != kickSlot && s != sineSlot)
        {
            newSlot = s;
            colourOf[s] = juce::Colour (info.colour);
        }
    }
    ASSERT_GE (newSlot, 0);
    pumpMessages (100);
    shot = capture ("3_silent_added");
    ASSERT_TRUE (shot.isValid());
    EXPECT_TRUE (near (dotPixel (shot, 2), colourOf[newSlot], 3)) << "the new instance (slot " << newSlot << ") is the last row";
    for (int px = kSidebarRowX + 108; px < kSidebarRowX + 142; ++px)
    {
        const auto c = shot.getPixelAt (px, rowTop (2) + 16);
        ASSERT_LT (std::max ({ c.getRed(), c.getGreen(), c.getBlue() }), 0x40) << "the silent row's meter is empty at column " << px;
    }
}

//==============================================================================
TEST_P (AggregatorSidebar, RowControlsReachTheScopeAndTheHub)
{
    openAggregator (1100, 1000);
    if (HasFatalFailure())
        return;
    captureStill ("0_opened");
    click (190, 60); // LANES
    parkAt (nextBarEnd());

    const ScopePlot oneBar = ScopePlot::forLiveOneBar (4.0);
    const int kickRow = rowOf (kickSlot), bassRow = rowOf (bassSlot);
    const int kickLane = kickRow; // the lanes come in slot order, like the rows
    const auto kickColour = colourOf[kickSlot].getARGB(), bassColour = colourOf[bassSlot].getARGB();

    auto shot = captureStill ("1_lanes");
    ASSERT_TRUE (shot.isValid());
    auto g = oneBar.geometry (shot, 3);
    const float excursion = peakExcursion (shot, g, kickLane, kickColour);
    std::printf ("[ kick     ] peak excursion %.1f px\n", excursion);
    ASSERT_GT (excursion, 20.0f) << "the kick is drawn in its lane";

    // Ø on the kick row: the kick's first swing after a beat turns below the lane's centre line.
    // Four wheel notches over the plot's centre spread the beat-2 line's first milliseconds over
    // many pixels (a bar's 96,000 samples would put the kick's first half cycle in one column).
    const int centreX = g.left + g.width / 2, centreY = g.top + g.height / 2;
    wheel (centreX, centreY, 4);
    shot = captureStill ("2a_zoomed_on_beat_2");
    const int beat2 = g.beatLineColumn (0.5);
    const int sideBefore = onsetSide (shot, g, kickLane, kickColour, beat2);
    click (kSidebarRowX + 223, sidebarRowMid (kickRow));
    shot = captureStill ("2b_kick_inverted");
    const int sideAfter = onsetSide (shot, g, kickLane, kickColour, beat2);
    std::printf ("[ polarity ] the kick's first swing after beat 2: %+d, inverted %+d\n", sideBefore, sideAfter);
    EXPECT_EQ (sideBefore, 1) << "above the centre line";
    EXPECT_EQ (sideAfter, -1) << "below it once inverted";
    click (kSidebarRowX + 223, sidebarRowMid (kickRow));
    wheel (centreX, centreY, -4);

    // One wheel notch on the kick row's gain: x exp(1.4 * 50 / 256) = 1.3145; a double click resets.
    wheel (kSidebarRowX + 165, sidebarRowMid (kickRow), 1);
    shot = captureStill ("3_kick_gain_up");
    const float raised = peakExcursion (shot, g, kickLane, kickColour);
    std::printf ("[ gain     ] peak excursion %.1f px -> %.1f px: x %.4f\n", excursion, raised, raised / excursion);
    EXPECT_NEAR (raised / excursion, 1.3145f, 0.03f * 1.3145f);
    click (kSidebarRowX + 165, sidebarRowMid (kickRow), 2);
    shot = captureStill ("4_kick_gain_reset");
    EXPECT_NEAR (peakExcursion (shot, g, kickLane, kickColour) / excursion, 1.0f, 0.03f) << "the double click brings the gain back to 1";

    // The eye on the bass row: its lane leaves the scope and the row dims.
    click (kSidebarRowX + 197, sidebarRowMid (bassRow));
    shot = captureStill ("5_bass_hidden");
    g = oneBar.geometry (shot, 2);
    EXPECT_LT (countColourPixels (shot, g, 0, bassColour) + countColourPixels (shot, g, 1, bassColour), 10) << "no bass trace";
    EXPECT_TRUE (near (dotPixel (shot, bassRow), overSidebar (colourOf[bassSlot], 0.45f), 4))
        << "the hidden row at 0.45: " << dotPixel (shot, bassRow).toDisplayString (true);
    EXPECT_TRUE (near (dotPixel (shot, kickRow), colourOf[kickSlot], 3)) << "the other rows keep their full colour";

    // Rename the kick row: double click the name, type, Return.
    EXPECT_TRUE (renameRow (kSidebarRowX + 60, sidebarRowMid (kickRow), kickSlot, "Kick")) << "the hub reads the new name";
    if (GetParam() == TestHost::Format::vst3)
    {
        // The host names its track later: the colour follows the host, the user's name stays.
        juce::AudioProcessor::TrackProperties props;
        props.name = "Audio 1";
        props.colour = juce::Colour (0xff3366aa);
        host.getTrack (0).getInstance().updateTrackProperties (props);
        EXPECT_TRUE (host.getProbe().waitForSlot (
            kickSlot, [] (const auto& s) { return s.colour == 0xff3366aau; }, 3000));
        LumenoidHubProbeSlot info {};
        ASSERT_TRUE (host.getProbe().readSlot (kickSlot, info));
        EXPECT_EQ (juce::String (info.name), "Kick");
    }

    // Frozen at eight bars: four wheel notches over the plot's centre spread the beat lines
    // exp(4 * 3 * 50 / 256) = 10.42 times wider.
    host.getTransport().setPlaying (false);
    host.renderBlock (16);
    pumpMessages (300);
    for (int i = 0; i < 3; ++i)
        click (193, 118); // 2, 4, 8 bars
    auto spacing = [&] (const juce::Image& s) {
        const auto geo = ScopePlot::forFrozen (8).geometry (s, 2);
        const auto lines = gridLineColumns (s, geo, geo.laneTop (0) + 4);
        // The mean distance between neighbouring lines (each lands on a whole pixel).
        return lines.size() < 2 ? 0.0 : (double) (lines.back() - lines.front()) / (double) (lines.size() - 1);
    };
    shot = captureStill ("6_frozen_8_bars");
    const double before = spacing (shot);
    const auto geo = ScopePlot::forFrozen (8).geometry (shot, 2);
    wheel (geo.left + geo.width / 2, geo.top + geo.height / 2, 4);
    shot = captureStill ("7_zoomed");
    const double after = spacing (shot);
    std::printf ("[ zoom     ] beat lines %.1f px apart -> %.1f px: x %.2f\n", before, after, after / std::max (before, 1.0));
    EXPECT_NEAR (before, 816.0 / 32.0, 1.0);
    EXPECT_NEAR (after, 816.0 / 32.0 * 10.42, 0.03 * 265.7);
}

//==============================================================================
TEST_P (AggregatorSidebar, HoverReadoutFollowsThePointer)
{
    openAggregator (1100, 720);
    if (HasFatalFailure())
        return;
    parkAt (nextBarEnd());

    // In window points the scope area starts at (260, 118); its plot at (272, 164), 816 x 546.
    const auto greenIn = [] (const juce::Image& s, juce::Rectangle<int> r) {
        int n = 0;
        for (int yy = r.getY(); yy < r.getBottom(); ++yy)
            for (int xx = r.getX(); xx < r.getRight(); ++xx)
                n += near (s.getPixelAt (xx, yy), juce::Colour (0xff6ee5a0), 40) ? 1 : 0;
        return n;
    };

    const int px = 260 + 214, py = 118 + 296;
    x.server().raise (window);
    captureStill ("0_parked");
    ASSERT_TRUE (x.server().pointerMove (window, px, py, [] { pumpMessages (40); }));
    auto shot = captureStill ("1_hover");
    ASSERT_TRUE (shot.isValid());
    // The cursor line, white at 0x73, on the pointer's column: brighter and grey against its
    // neighbours in the plot's top rows, where no trace runs.
    int lineRows = 0;
    for (int yy = 164 + 4; yy < 164 + 24; ++yy)
    {
        const auto c = shot.getPixelAt (px, yy), left = shot.getPixelAt (px - 3, yy);
        lineRows += (c.getRed() > left.getRed() + 60 && std::abs (c.getRed() - c.getBlue()) < 24) ? 1 : 0;
    }
    EXPECT_GE (lineRows, 18) << "the cursor line on the pointer's column";
    // The box's first line (green) right of and below the pointer, at (x + 14 + 8, y + 14 + 6).
    EXPECT_GT (greenIn (shot, { px + 22, py + 20, 168, 15 }), 20) << "the readout box at (x + 14, y + 14)";

    // Near the bottom-right corner the box flips to the upper left of the pointer.
    const int qx = 1100 - 12 - 20, qy = 720 - 10 - 20;
    ASSERT_TRUE (x.server().pointerMove (window, qx, qy, [] { pumpMessages (40); }));
    shot = captureStill ("2_hover_corner");
    ASSERT_TRUE (shot.isValid());
    const int boxH = 15 * 5 + 12;
    EXPECT_GT (greenIn (shot, { qx - 198 + 8, qy - 14 - boxH + 6, 168, 15 }), 20) << "the box flipped above and left";
    EXPECT_LT (greenIn (shot, { px + 22, py + 20, 168, 15 }), 5) << "and gone from where it was";
}

//==============================================================================
TEST_P (AggregatorSidebar, AlignBadgesPickTheComparePairAndTheStateKeepsIt)
{
    openAggregator (1100, 720);
    if (HasFatalFailure())
        return;
    setScenario ("align", -1, -1);
    pumpMessages (300);
    auto shot = capture ("1_pick_mode");
    ASSERT_TRUE (shot.isValid());
    const int kickRow = rowOf (kickSlot), bassRow = rowOf (bassSlot);
    // The badges replace eye, gain and meter: no meter bar, a dark "+" badge at (181, 9, 28, 16).
    for (int mx = kSidebarRowX + 108; mx < kSidebarRowX + 142; ++mx)
        ASSERT_TRUE (near (shot.getPixelAt (mx, rowTop (kickRow) + 16), juce::Colour (0xff121212), 6)) << "no meter at " << mx;
    EXPECT_TRUE (near (shot.getPixelAt (kSidebarRowX + 184, sidebarRowMid (kickRow)), juce::Colour (0xff0c100f), 8)) << "a dark badge";

    click (kSidebarRowX + 195, sidebarRowMid (kickRow));
    click (kSidebarRowX + 195, sidebarRowMid (bassRow));
    pumpMessages (200);
    shot = capture ("2_a_and_b");
    ASSERT_TRUE (shot.isValid());
    for (const auto& [row, slot] : { std::pair { kickRow, kickSlot }, std::pair { bassRow, bassSlot } })
    {
        const auto badge = shot.getPixelAt (kSidebarRowX + 184, sidebarRowMid (row));
        EXPECT_TRUE (near (badge, overSidebar (colourOf[slot], 0xeb / 255.0f), 6))
            << "row " << row << "'s badge in its colour at 0xeb: " << badge.toDisplayString (true);
    }

    SavedState saved (host.getTrack (2).saveState());
    auto* m = saved.measurement();
    ASSERT_NE (m, nullptr);
    EXPECT_EQ (m->getIntAttribute ("compareA", -2), kickSlot) << "A saved";
    EXPECT_EQ (m->getIntAttribute ("compareB", -2), bassSlot) << "B saved";
}

INSTANTIATE_TEST_SUITE_P (Built, AggregatorSidebar, ::testing::Values (TestHost::Format::vst3, TestHost::Format::lv2),
                          [] (const auto& info) { return std::string (formatName (info.param)); });
} // namespace
