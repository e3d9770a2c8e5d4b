/*
 * Drives real processors block by block and checks three places where results show up: the
 * processor's own fields, the snapshot published to its hub slot, and the slot's freeze ring. Most
 * tests go through preparedProcessor and processConstant, then read back with publishedSnapshot,
 * freezeWritten or readFreezeBuffer. The hub and the instance counter are shared by the whole
 * process, so a processor that outlives its test upsets slot numbers, serials and teardown counts
 * in later ones. Two tests compare the block pass bit for bit, once with the plain PlainAnalysis
 * loop and once with the baseline build of the scan. The last group needs a running message loop,
 * because teardown of the last instance is deferred to a message.
 */
#include "platform/Realtime.h"
#include "plugin/BlockScan.h"
#include "plugin/LoudnessMeter.h"
#include "plugin/LumenoidAudioProcessor.h"
#include "plugin/hub/LumenoidInstanceHub.h"
#include "support/MessagePump.h"
#include "support/ProcessorHarness.h"
#include "support/TestSignals.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

using lumenoid::LumenoidInstanceHub;
using lumenoid::test::freezeWritten;
using lumenoid::test::makeBuffer;
using lumenoid::test::process;
using lumenoid::test::publishedSnapshot;

namespace
{
constexpr double kRate = 48000.0;
// What the loudness fields read after a reset, before anything was measured. Infinities of one
// sign compare equal, so EXPECT_EQ works on it.
const double kProcessorMinusInf = -std::numeric_limits<double>::infinity();

LumenoidInstanceHub& hub() { return LumenoidInstanceHub::get(); }

// prepareToPlay has already run when this returns, so tests start with peaks, detector and meter
// reset. A rate of 0 is passed on as it is; the test of unmeasured levels depends on that.
std::unique_ptr<LumenoidAudioProcessor> preparedProcessor (double rate = kRate, int blockSize = 512)
{
    auto p = std::make_unique<LumenoidAudioProcessor>();
    p->prepareToPlay (rate, blockSize);
    return p;
}

// Feeds one block in which each channel holds a single value, so peak and RMS are known without
// computing: 0.5 gives a peak of 0.5. The buffer is local, so tests that check the output audio
// build their own.
void processConstant (LumenoidAudioProcessor& p, int n, float left, float right)
{
    auto buffer = makeBuffer ({ std::vector<float> ((size_t) n, left), std::vector<float> ((size_t) n, right) });
    process (p, buffer);
}

// Comparing bits is stricter than comparing floats: it tells 0.0 from -0.0 and lets a NaN equal
// itself. The copy through memcpy avoids reading a float through an integer pointer, which is
// undefined behaviour.
std::uint32_t bitsOf (float x)
{
    std::uint32_t b;
    std::memcpy (&b, &x, sizeof b);
    return b;
}

//==============================================================================
// Construction: serials, names and slots.
TEST (Processor, SerialsNameTheSlotsAndAFreedSlotIsReused)
{
    // The slot numbers 0 and 1 expected below hold only in an empty hub, so a leftover instance
    // stops the test here instead of giving confusing failures further down.
    ASSERT_EQ (hub().activeCount.load(), 0) << "another test left an instance alive";
    lumenoid::gInstanceCounter.store (0); // as in a fresh process

    auto first = std::make_unique<LumenoidAudioProcessor>();
    auto second = std::make_unique<LumenoidAudioProcessor>();
    EXPECT_EQ (first->instanceSerial, 1);
    EXPECT_EQ (second->instanceSerial, 2);
    EXPECT_EQ (first->hubSlot, 0);
    EXPECT_EQ (second->hubSlot, 1);
    EXPECT_EQ (hub().getName (0), "Track 1");
    EXPECT_EQ (hub().getName (1), "Track 2");
    EXPECT_EQ (hub().activeCount.load(), 2);

    first.reset();
    second.reset();
    EXPECT_EQ (hub().activeCount.load(), 0);

    // The default name follows the serial, not the slot: the third instance takes slot 0 again but
    // is called Track 3, since serials keep counting after instances are gone.
    auto third = std::make_unique<LumenoidAudioProcessor>();
    EXPECT_EQ (third->hubSlot, 0);
    EXPECT_EQ (hub().getName (0), "Track 3");
}

TEST (Processor, StartsWithTheDocumentedDefaults)
{
    LumenoidAudioProcessor p;
    EXPECT_EQ (p.getName(), "Lumenoid");
    EXPECT_EQ (p.getTailLengthSeconds(), 0.0);
    EXPECT_FALSE (p.acceptsMidi());
    EXPECT_FALSE (p.producesMidi());
    EXPECT_FALSE (p.isMidiEffect());
    EXPECT_TRUE (p.hasEditor());
    EXPECT_EQ (p.getNumPrograms(), 1);
    EXPECT_EQ (p.getCurrentProgram(), 0);
    EXPECT_EQ (p.getProgramName (0), "");

    ASSERT_EQ (p.getBusCount (true), 1);
    ASSERT_EQ (p.getBusCount (false), 1);
    EXPECT_EQ (p.getBus (true, 0)->getName(), "Input");
    EXPECT_EQ (p.getBus (false, 0)->getName(), "Output");
    EXPECT_EQ (p.getBus (true, 0)->getCurrentLayout(), juce::AudioChannelSet::stereo());
    EXPECT_EQ (p.getBus (false, 0)->getCurrentLayout(), juce::AudioChannelSet::stereo());
    EXPECT_TRUE (p.getBus (true, 0)->isEnabled());

    // Staging is sized in the constructor, before any prepareToPlay. 4096 is also the most samples
    // a snapshot shows of one block.
    EXPECT_EQ (p.staging.left.size(), 4096u);
    EXPECT_EQ (p.staging.right.size(), 4096u);
    // The rate held until the host calls prepareToPlay; after that the field takes whatever the
    // host gave, even 0 or a negative number.
    EXPECT_EQ (p.hostSampleRate, 44100.0);
    EXPECT_EQ (p.lowEndThreshold, 0.08f);
    EXPECT_EQ (p.bpm, 120.0);
    EXPECT_EQ (p.presetId, "orb");
    EXPECT_EQ (p.gateWindow.w, 1280);
    EXPECT_EQ (p.gateWindow.h, 720);
    EXPECT_EQ (p.gateWindow.x, -1);
    EXPECT_EQ (p.layerWindow.getTagName(), "LayerWindow");
    // The attributes are looked up by index as well as by name, so the order in which they are set
    // counts: x must come first and h last of the four.
    EXPECT_EQ (p.layerWindow.getNumAttributes(), 4);
    EXPECT_EQ (p.layerWindow.getAttributeName (0), "x");
    EXPECT_EQ (p.layerWindow.getAttributeName (3), "h");
    EXPECT_EQ (p.layerWindow.getStringAttribute ("w"), "220");
    EXPECT_EQ (p.layerWindow.getStringAttribute ("h"), "480");
}

//==============================================================================
// Bus layouts.
struct LayoutCase
{
    const char* name;
    // An empty list means that there is no bus at all, while a list holding a disabled set means
    // that the bus exists but is switched off. The table has both, and both are refused.
    std::vector<juce::AudioChannelSet> inputs, outputs;
    bool accepted;
    friend void PrintTo (const LayoutCase& c, std::ostream* os) { *os << c.name; }
};
const auto mono = juce::AudioChannelSet::mono();
const auto stereo = juce::AudioChannelSet::stereo();
const auto off = juce::AudioChannelSet::disabled();
// clang-format off
const LayoutCase layoutCases[] = {
    { "StereoToStereo",   { stereo }, { stereo }, true },
    { "MonoToMono",       { mono },   { mono },   true },
    { "MonoToStereo",     { mono },   { stereo }, false },
    { "StereoToMono",     { stereo }, { mono },   false },
    { "NoOutputBus",      { stereo }, {},         false },
    { "DisabledOutput",   { stereo }, { off },    false },
    { "DisabledInput",    { off },    { stereo }, false },
    { "NoBusesAtAll",     {},         {},         false },
    { "Surround",         { juce::AudioChannelSet::create5point1() }, { juce::AudioChannelSet::create5point1() }, false },
};
// clang-format on
class ProcessorLayout : public ::testing::TestWithParam<LayoutCase>
{
};

TEST_P (ProcessorLayout, AcceptsOnlyMatchingMonoOrStereo)
{
    // The layout is only put as a question to isBusesLayoutSupported; the processor keeps its own
    // stereo buses.
    LumenoidAudioProcessor p;
    juce::AudioProcessor::BusesLayout layout;
    for (const auto& s : GetParam().inputs)
        layout.inputBuses.add (s);
    for (const auto& s : GetParam().outputs)
        layout.outputBuses.add (s);
    EXPECT_EQ (p.isBusesLayoutSupported (layout), GetParam().accepted);
}
INSTANTIATE_TEST_SUITE_P (Table, ProcessorLayout, ::testing::ValuesIn (layoutCases),
                          [] (const auto& info) { return std::string (info.param.name); });

//==============================================================================
// Host track properties.
struct TrackCase
{
    const char* name;
    bool nameOverridden, colourOverridden;
    // What the host reports. An empty name or a colour of 0 counts as not given, and the slot then
    // keeps the value the test stored before.
    juce::String hostName;
    std::uint32_t hostColour;
    std::string expectedName;
    std::uint32_t expectedColour;
    friend void PrintTo (const TrackCase& c, std::ostream* os) { *os << c.name; }
};
// Stored in the slot before the host's properties arrive, so finding it afterwards proves that the
// host's colour was not taken.
constexpr std::uint32_t kUserColour = 0xff123456;
// clang-format off
const TrackCase trackCases[] = {
    { "HostNameAndColourReachTheSlot",  false, false, "Drums",  0xff00ff00, "Drums", 0xff00ff00 },
    { "OverriddenNameIsKept",           true,  false, "Drums",  0xff00ff00, "User",  0xff00ff00 },
    { "OverriddenColourIsKept",         false, true,  "Drums",  0xff00ff00, "Drums", kUserColour },
    { "EmptyHostNameIsIgnored",         false, false, "",       0xff00ff00, "User",  0xff00ff00 },
    { "TranslucentColourKeepsItsAlpha", false, false, "Drums",  0x8000ff00, "Drums", 0x8000ff00 },
    { "UnknownColourIsIgnored",         false, false, "Drums",  0x00000000, "Drums", kUserColour },
    { "LongHostNameIsCut",              false, false, juce::String::repeatedString ("n", 80), 0xff00ff00,
                                                                                      std::string (63, 'n'), 0xff00ff00 },
};
// clang-format on
class ProcessorTrackProperties : public ::testing::TestWithParam<TrackCase>
{
};

TEST_P (ProcessorTrackProperties, RespectTheOverriddenFlags)
{
    const auto& c = GetParam();
    LumenoidAudioProcessor p;
    ASSERT_GE (p.hubSlot, 0);
    // The slot gets a known name and colour first, with the override flags of the case. With a
    // flag set the host must not replace that value; without it the host's value wins unless it is
    // empty.
    hub().setName (p.hubSlot, "User", c.nameOverridden);
    hub().setColour (p.hubSlot, kUserColour, c.colourOverridden);

    juce::AudioProcessor::TrackProperties props;
    props.name = c.hostName;
    props.colour = juce::Colour (c.hostColour);
    p.updateTrackProperties (props);

    EXPECT_EQ (hub().getName (p.hubSlot), c.expectedName);
    // The slot's fields are read directly here, so the hub's mutex is held to the end of the test
    // body; the name was fetched through getName before that.
    const juce::ScopedLock lock (hub().mutex);
    const auto& slot = hub().slots[(size_t) p.hubSlot];
    EXPECT_EQ (slot.colour, c.expectedColour);
    EXPECT_EQ (slot.nameOverridden, c.nameOverridden) << "flags never change here";
    EXPECT_EQ (slot.colourOverridden, c.colourOverridden);
}
INSTANTIATE_TEST_SUITE_P (Table, ProcessorTrackProperties, ::testing::ValuesIn (trackCases),
                          [] (const auto& info) { return std::string (info.param.name); });

//==============================================================================
// prepareToPlay.
struct PrepareCase
{
    const char* name;
    double rate;
    // The rates that the detector and the meter end up with differ for odd input. At 0 or below
    // the detector falls back to 44100 and the meter to 8000; at 4000 the detector takes 4000 but
    // the meter still stops at its floor of 8000.
    double coefficientRate;
    double meterRate;
    // A tenth of the meter's rate in samples: 48000 gives 4800 and the floor of 8000 gives 800.
    // For an infinite rate it stops at the largest 32-bit integer instead of overflowing.
    int hopSize;
    friend void PrintTo (const PrepareCase& c, std::ostream* os) { *os << c.name; }
};
// clang-format off
const PrepareCase prepareCases[] = {
    { "At48000",   48000, 48000, 48000, 4800 },
    { "At44100",   44100, 44100, 44100, 4410 },
    { "ZeroRate",      0, 44100,  8000,  800 },
    { "Negative",     -1, 44100,  8000,  800 },
    { "VeryLow",    4000,  4000,  8000,  800 },
    { "Infinite", INFINITY, INFINITY, INFINITY, std::numeric_limits<std::int32_t>::max() },
};
// clang-format on
class ProcessorPrepare : public ::testing::TestWithParam<PrepareCase>
{
};

TEST_P (ProcessorPrepare, SetsDetectorCoefficientAndMeterRate)
{
    const auto& c = GetParam();
    LumenoidAudioProcessor p;
    p.prepareToPlay (c.rate, 512);
    EXPECT_EQ (p.hostSampleRate, c.rate);
    // The expected value is computed in double and narrowed once, and the comparison is exact, so
    // the processor must round in the same way. At 48000 this is about 0.01107; at an infinite
    // rate the exponent is zero and the coefficient becomes 0.
    EXPECT_EQ (p.lowEndCoeff, (float) (1.0 - std::exp (-534.0707511102648 / c.coefficientRate)));
    EXPECT_EQ (p.meter.sampleRate, c.meterRate);
    EXPECT_EQ (p.meter.hopSize, c.hopSize);

    processConstant (p, 512, 0.5f, 0.5f); // whatever the rate, a block is measured without harm
    EXPECT_FALSE (std::isnan (p.lastRmsL));
}
INSTANTIATE_TEST_SUITE_P (Table, ProcessorPrepare, ::testing::ValuesIn (prepareCases),
                          [] (const auto& info) { return std::string (info.param.name); });

TEST (Processor, PrepareAtRateZeroUsesTheFallbackCoefficient)
{
    LumenoidAudioProcessor p;
    p.prepareToPlay (0.0, 512);
    // A check against a written-out number, which does not repeat the formula: 534.07 / 44100 is
    // about 0.01211, and 1 - exp(-0.01211) is about 0.01204.
    EXPECT_NEAR (p.lowEndCoeff, 0.0120, 0.0001);
}

TEST (Processor, PrepareResetsPeaksButKeepsRmsLoudnessAndTransport)
{
    auto p = preparedProcessor();
    lumenoid::test::ScriptedPlayHead head;
    head.position = juce::AudioPlayHead::PositionInfo();
    head.position->setBpm (97.0);
    p->setPlayHead (&head);
    const auto tone = lumenoid::test::sine (kRate, 1000.0, 0.5f, 48000);
    // A full second of tone, so that RMS and momentary loudness hold real values; the asserts
    // below make sure that there is something to keep.
    lumenoid::test::processInBlocks (*p, tone, tone, 512);
    ASSERT_GT (p->lastRmsL, 0.0f);
    ASSERT_TRUE (std::isfinite (p->lastMomentaryLufs));
    const float rms = p->lastRmsL;
    const double momentary = p->lastMomentaryLufs;

    // The play head goes before prepareToPlay, so the 97 bpm found afterwards can only come from
    // the processor's own field. It also leaves no pointer to head, which is destroyed before the
    // processor.
    p->setPlayHead (nullptr);
    p->prepareToPlay (kRate, 512);
    EXPECT_EQ (p->heldPeakL, 0.0f);
    EXPECT_EQ (p->holdRemainingL, 0.0f);
    EXPECT_EQ (p->lastPeakL, 0.0f);
    EXPECT_EQ (p->lastPeakHoldR, 0.0f);
    EXPECT_EQ (p->lastRmsL, rms);
    EXPECT_EQ (p->lastMomentaryLufs, momentary);
    EXPECT_EQ (p->bpm, 97.0);
    // The meter itself starts afresh while lastMomentaryLufs keeps the old reading, so the last
    // published value and the meter's state differ until new audio is measured.
    EXPECT_EQ (p->meter.momentaryLufs, kProcessorMinusInf);
}

TEST (Processor, ReleaseResourcesResetsDetectorMeterAndHolds)
{
    auto p = preparedProcessor();
    // The constant input is there to trip the detector, which needs only 18 samples at this level.
    // The flag is sticky, so it is still set after the tone that follows.
    processConstant (*p, 2048, 0.5f, 0.5f);
    const auto tone = lumenoid::test::sine (kRate, 1000.0, 0.5f, 24000);
    lumenoid::test::processInBlocks (*p, tone, tone, 512);
    ASSERT_TRUE (p->lowEndHit);
    // The coefficient depends on the rate, not on the audio, so it must outlive the reset of the
    // detector's state; it is noted here for comparison below.
    const float coeff = p->lowEndCoeff;

    p->releaseResources();
    EXPECT_FALSE (p->lowEndHit);
    EXPECT_EQ (p->lowEndCounter, 0);
    EXPECT_EQ (p->lowEndHitSample, 0);
    EXPECT_EQ (p->lowEndEnv, 0.0f);
    EXPECT_EQ (p->lowEndCoeff, coeff);
    EXPECT_EQ (p->heldPeakL, 0.0f);
    EXPECT_EQ (p->holdRemainingR, 0.0f);
    EXPECT_EQ (p->meter.momentaryLufs, kProcessorMinusInf);
    EXPECT_EQ (p->meter.integratedLufs, kProcessorMinusInf);
}

//==============================================================================
// Peak hold.
TEST (Processor, PeakHoldLastsOneFloatStepAbove1Point5Seconds)
{
    // Blocks of a quarter second make every step exact: with a plain 1.5 s the held value would
    // start falling one block earlier.
    auto p = preparedProcessor (kRate, 12000);
    processConstant (*p, 12000, 0.9f, 0.0f);
    EXPECT_EQ (p->heldPeakL, 0.9f);
    // These bits are 1.5 plus one float step of 2^-23, about 1.50000012. The bit pattern is
    // checked because a decimal tolerance could not tell it from 1.5.
    EXPECT_EQ (bitsOf (p->holdRemainingL), 0x3fc00001u);

    // Each silent block takes off 0.25 s. After six blocks the one extra float step is still left,
    // so the seventh block only brings the hold to 0 and the peak stays. With a plain 1.5 the hold
    // would be 0 after six and the seventh would already fall.
    for (int block = 1; block <= 7; ++block)
    {
        processConstant (*p, 12000, 0.0f, 0.0f);
        EXPECT_EQ (p->heldPeakL, 0.9f) << "silent block " << block;
        EXPECT_EQ (publishedSnapshot (*p).peakHoldL, 0.9f);
    }
    EXPECT_EQ (p->holdRemainingL, 0.0f);

    processConstant (*p, 12000, 0.0f, 0.0f);
    // The eighth silent block is the first to fall, by 0.25 / 0.3 of the distance to the current
    // peak of 0: 0.9 - 0.75 leaves 0.15.
    EXPECT_FLOAT_EQ (p->heldPeakL, 0.9f - 0.9f * (0.25f / 0.3f));
    EXPECT_EQ (publishedSnapshot (*p).peakL, 0.0f);
}

TEST (Processor, HeldPeakFallsByDtOver0Point3PerBlock)
{
    auto p = preparedProcessor();
    processConstant (*p, 512, 0.0f, 0.9f);
    const float dt = (float) (512 / kRate);
    // A block lasts 512 / 48000, about 0.01067 s, so 1.5 s takes 140.6 blocks, rounded up to 141.
    // The block that uses up the hold does not lower the peak yet, which is why the full 0.9 is
    // expected after the loop.
    const int holdBlocks = (int) std::ceil (1.5000001 / dt);
    for (int i = 0; i < holdBlocks; ++i)
        processConstant (*p, 512, 0.0f, 0.0f);
    ASSERT_EQ (p->heldPeakR, 0.9f);
    ASSERT_EQ (p->holdRemainingR, 0.0f);

    for (int i = 0; i < 20; ++i)
    {
        const float before = p->heldPeakR;
        processConstant (*p, 512, 0.0f, 0.0f);
        // The step is a share of what is left, so the ratio between neighbouring blocks is
        // constant while the value itself falls exponentially: 1 - 0.01067 / 0.3 is about 0.9644,
        // and 20 blocks take 0.9 to about 0.44.
        EXPECT_NEAR (p->heldPeakR / before, 1.0f - dt / 0.3f, 1e-6) << "block " << i; // about 3.6 % per block
    }
    EXPECT_EQ (p->heldPeakL, 0.0f); // the left channel never had a peak
}

TEST (Processor, PeakEqualToTheHeldValueRestartsTheHold)
{
    auto p = preparedProcessor();
    processConstant (*p, 512, 0.9f, 0.0f);
    for (int i = 0; i < 50; ++i)
        processConstant (*p, 512, 0.0f, 0.0f);
    // 50 blocks of silence last about 0.53 s, which leaves about 0.97 s of hold. The hold is thus
    // clearly running down, but the peak has not started to fall when the equal one arrives.
    ASSERT_LT (p->holdRemainingL, 1.0f);

    processConstant (*p, 512, -0.9f, 0.0f); // the magnitude counts
    // A new peak that only equals the held one must count, so the comparison has to be
    // greater-or-equal. With a strict one the hold would go on running down.
    EXPECT_EQ (bitsOf (p->holdRemainingL), 0x3fc00001u);
    EXPECT_EQ (p->heldPeakL, 0.9f);
}

//==============================================================================
// Low-end detector.
TEST (Processor, ConstantHalfOnTheLeftFiresTheLowEndDetectorAtIndex17)
{
    auto p = preparedProcessor();
    // The 17 samples have indices 0 to 16. The low-pass climbs slowly towards 0.5 and the envelope
    // lags behind it, so the envelope is still just under the threshold of 0.08 here.
    processConstant (*p, 17, 0.5f, 0.0f);
    EXPECT_FALSE (p->lowEndHit);
    EXPECT_FALSE (publishedSnapshot (*p).lowEndHit);

    // One more sample, index 17, is enough: the low-pass stands near 0.091 and the envelope has
    // just passed 0.08. That the index goes on from the block before shows that filter state and
    // counter carry over between blocks.
    processConstant (*p, 1, 0.5f, 0.0f);
    EXPECT_TRUE (p->lowEndHit);
    EXPECT_EQ (p->lowEndHitSample, 17);
    EXPECT_TRUE (publishedSnapshot (*p).lowEndHit);
    EXPECT_EQ (publishedSnapshot (*p).lowEndHitSample, 17);

    processConstant (*p, 100, 0.5f, 0.0f);
    EXPECT_EQ (p->lowEndHitSample, 117); // follows the latest sample above the threshold
    // The counter is the index of the next sample, one past the last hit: 18 samples and 100 more
    // make 118.
    EXPECT_EQ (p->lowEndCounter, 118);

    processConstant (*p, 48000, 0.0f, 0.0f);
    EXPECT_TRUE (p->lowEndHit) << "the flag stays until the next prepare";
    EXPECT_LT (p->lowEndEnv, p->lowEndThreshold);
    const auto lastAbove = p->lowEndHitSample;
    // The envelope releases slowly, so it stays above the threshold for a while after the input
    // went silent. Those silent samples still move the hit index, and it stops somewhere inside
    // the long block.
    EXPECT_GT (lastAbove, 117);
    EXPECT_LT (lastAbove, 118 + 48000);
    processConstant (*p, 512, 0.0f, 0.0f);
    // Once the envelope is below the threshold, further samples raise the counter but leave the
    // hit index alone.
    EXPECT_EQ (p->lowEndHitSample, lastAbove);
}

TEST (Processor, LowEndDetectorListensToTheLeftChannelOnly)
{
    auto p = preparedProcessor();
    // Loud enough and long enough to trip the detector many times over if the right channel were
    // heard or mixed in.
    processConstant (*p, 4800, 0.0f, 0.9f);
    EXPECT_FALSE (p->lowEndHit);
}

//==============================================================================
// Transport.
TEST (Processor, WithoutAPlayHeadTheSnapshotKeepsTransportDefaults)
{
    auto p = preparedProcessor();
    processConstant (*p, 512, 0.1f, 0.1f);
    const auto s = publishedSnapshot (*p);
    EXPECT_EQ (s.bpm, 120.0);
    EXPECT_EQ (s.timeSigNumerator, 4);
    EXPECT_EQ (s.timeSigDenominator, 4);
    EXPECT_FALSE (s.isPlaying);
    EXPECT_EQ (s.ppqPosition, 0.0);
    EXPECT_EQ (s.ppqOfLastBarStart, 0.0);
    // No transient is marked in this block, and -1 says so; 0 would be a valid sample index.
    EXPECT_EQ (s.transientIndex, -1);
    EXPECT_EQ (s.sampleRate, kRate);
}

TEST (Processor, PlayHeadFieldsAreCopiedOnlyWhenGiven)
{
    auto p = preparedProcessor();
    lumenoid::test::ScriptedPlayHead head;
    p->setPlayHead (&head);

    juce::AudioPlayHead::PositionInfo full;
    full.setBpm (128.0);
    full.setPpqPosition (33.5);
    full.setPpqPositionOfLastBarStart (32.0);
    full.setTimeSignature (juce::AudioPlayHead::TimeSignature { 7, 8 });
    full.setIsPlaying (true);
    head.position = full;
    processConstant (*p, 256, 0.0f, 0.0f);
    auto s = publishedSnapshot (*p);
    EXPECT_EQ (s.bpm, 128.0);
    EXPECT_EQ (s.ppqPosition, 33.5);
    EXPECT_EQ (s.ppqOfLastBarStart, 32.0);
    EXPECT_EQ (s.timeSigNumerator, 7);
    EXPECT_EQ (s.timeSigDenominator, 8);
    EXPECT_TRUE (s.isPlaying);

    // Tempo, position and metre are optional in PositionInfo, so an empty one leaves the old
    // values. The playing flag is a plain bool that is false by default, so it is taken over and
    // reads as stopped.
    head.position = juce::AudioPlayHead::PositionInfo(); // stopped, nothing else known
    processConstant (*p, 256, 0.0f, 0.0f);
    s = publishedSnapshot (*p);
    EXPECT_EQ (s.bpm, 128.0);
    EXPECT_EQ (s.ppqPosition, 33.5);
    EXPECT_EQ (s.timeSigNumerator, 7);
    EXPECT_FALSE (s.isPlaying);

    full.setIsPlaying (true);
    head.position = full;
    processConstant (*p, 256, 0.0f, 0.0f);
    // Here the whole answer is missing, not just its fields, so there is no playing flag to copy
    // either and the earlier true stays.
    head.position.reset(); // the play head answers nothing: everything stays, playing included
    processConstant (*p, 256, 0.0f, 0.0f);
    EXPECT_TRUE (publishedSnapshot (*p).isPlaying);
    // The head was declared after the processor and is destroyed first, so it is detached before
    // the test ends.
    p->setPlayHead (nullptr);
}

struct BarStartCase
{
    const char* name;
    double ppq;
    // A numerator of 0 would make a bar of no length and a division by zero, so it counts as four
    // quarters: position 9 then gives a bar start at 8.
    int numerator, denominator;
    // The song position rounded down to a whole bar, a bar being numerator * 4 / denominator
    // quarters. In 7/8 that is 3.5 quarters: 33.5 / 3.5 is 9.57, so bar start 9 * 3.5 = 31.5. At
    // -1 the rounding must go down to -4, not towards 0.
    double expected;
    friend void PrintTo (const BarStartCase& c, std::ostream* os) { *os << c.name; }
};

// clang-format off
const BarStartCase barStartCases[] = {
    { "TenPercentIntoBarThirteen",  48.4, 4, 4, 48.0 },
    { "OnTheBarLine",               48.0, 4, 4, 48.0 },
    { "SevenEight",                 33.5, 7, 8, 31.5 },
    { "PreRollBeforeTheSongStart",  -1.0, 4, 4, -4.0 },
    { "NumeratorZeroIsFourBeats",   9.0,  0, 4, 8.0 },
};
// clang-format on

class ProcessorBarStart : public ::testing::TestWithParam<BarStartCase>
{};

TEST_P (ProcessorBarStart, CountedFromTheSongStartWhenTheHostLeavesItOut)
{
    // As JUCE's LV2 wrapper does: song position and metre, no bar start.
    const auto& c = GetParam();
    auto p = preparedProcessor();
    lumenoid::test::ScriptedPlayHead head;
    p->setPlayHead (&head);
    juce::AudioPlayHead::PositionInfo pos;
    pos.setPpqPosition (c.ppq);
    pos.setTimeSignature (juce::AudioPlayHead::TimeSignature { c.numerator, c.denominator });
    pos.setIsPlaying (true);
    head.position = pos;
    processConstant (*p, 256, 0.0f, 0.0f);
    EXPECT_DOUBLE_EQ (publishedSnapshot (*p).ppqOfLastBarStart, c.expected);

    // The given value is far from what counting would yield in these cases, so finding exactly 2
    // shows that the count is skipped when the host supplies a bar start.
    pos.setPpqPositionOfLastBarStart (2.0); // a host that gives it is believed
    head.position = pos;
    processConstant (*p, 256, 0.0f, 0.0f);
    EXPECT_DOUBLE_EQ (publishedSnapshot (*p).ppqOfLastBarStart, 2.0);

    // Without a song position there is nothing to count from, so the last bar start has to stay as
    // it was and not drop to 0.
    head.position = juce::AudioPlayHead::PositionInfo(); // no position at all: it stays
    processConstant (*p, 256, 0.0f, 0.0f);
    EXPECT_DOUBLE_EQ (publishedSnapshot (*p).ppqOfLastBarStart, 2.0);
    p->setPlayHead (nullptr);
}
INSTANTIATE_TEST_SUITE_P (Table, ProcessorBarStart, ::testing::ValuesIn (barStartCases),
                          [] (const auto& info) { return std::string (info.param.name); });

//==============================================================================
// Channels and block sizes.

/** Lets a test put the processor into a configuration no host gets through isBusesLayoutSupported. */
class AnyLayoutProcessor : public LumenoidAudioProcessor
{
public:
    bool isBusesLayoutSupported (const BusesLayout&) const override { return true; }
};

TEST (Processor, WithoutInputChannelsNothingIsPublishedButTransportMoves)
{
    AnyLayoutProcessor p;
    // Zero inputs and two outputs. prepareToPlay comes after this call, so that the processor is
    // prepared for the configuration that it then runs with.
    p.setPlayConfigDetails (0, 2, kRate, 512);
    ASSERT_EQ (p.getTotalNumInputChannels(), 0);
    p.prepareToPlay (kRate, 512);
    const auto before = publishedSnapshot (p);
    // The slot's sequence number moves with each publish, so an unchanged number proves that
    // nothing was written, even where a rewrite would have left the same values.
    const auto seqBefore = hub().slots[(size_t) p.hubSlot].seq.load();

    lumenoid::test::ScriptedPlayHead head;
    head.position = juce::AudioPlayHead::PositionInfo();
    head.position->setBpm (140.0);
    p.setPlayHead (&head);
    auto buffer = makeBuffer ({ std::vector<float> (512, 0.7f), std::vector<float> (512, 0.7f) });
    process (p, buffer);
    p.setPlayHead (nullptr);

    // The transport is read before the processor gives up on a block without inputs, so its own
    // bpm moves while the published one stays behind.
    EXPECT_EQ (p.bpm, 140.0);
    EXPECT_EQ (hub().slots[(size_t) p.hubSlot].seq.load(), seqBefore);
    EXPECT_EQ (publishedSnapshot (p).bpm, before.bpm);
    EXPECT_EQ (freezeWritten (p), 0u);
    EXPECT_EQ (p.lastPeakL, 0.0f);
    // Outputs without a matching input carry whatever the host left there: they are cleared.
    EXPECT_EQ (buffer.getMagnitude (0, 512), 0.0f);
}

TEST (Processor, OutputsBeyondTheInputsAreCleared)
{
    AnyLayoutProcessor p;
    p.setPlayConfigDetails (1, 2, kRate, 512);
    ASSERT_EQ (p.getTotalNumInputChannels(), 1);
    p.prepareToPlay (kRate, 512);
    auto buffer = makeBuffer ({ std::vector<float> (512, 0.25f), std::vector<float> (512, 0.7f) });
    process (p, buffer);
    // The channel that has an input passes through untouched; only the second one, which has no
    // input behind it, is silenced.
    EXPECT_EQ (buffer.getMagnitude (0, 0, 512), 0.25f);
    EXPECT_EQ (buffer.getMagnitude (1, 0, 512), 0.0f);
}

TEST (Processor, BufferWithFewerChannelsThanTheLayoutIsReadSafely)
{
    auto p = preparedProcessor();
    // The layout has two inputs but the buffer only one channel, so channel 1 must not be read.
    // The left channel stands in for the right one, which is why right[100] is 0.5.
    auto buffer = makeBuffer ({ std::vector<float> (256, 0.5f) });
    process (*p, buffer);
    const auto s = publishedSnapshot (*p);
    EXPECT_EQ (s.numSamples, 256);
    EXPECT_EQ (s.right[100], 0.5f);
    EXPECT_EQ (buffer.getSample (0, 10), 0.5f);
}

TEST (Processor, EmptyBlockRepublishesThePreviousLevels)
{
    auto p = preparedProcessor();
    const auto tone = lumenoid::test::sine (kRate, 1000.0, 0.5f, 24000);
    lumenoid::test::processInBlocks (*p, tone, tone, 512);
    const auto before = publishedSnapshot (*p);
    const auto written = freezeWritten (*p);
    const auto seq = hub().slots[(size_t) p->hubSlot].seq.load();
    ASSERT_GT (before.peakL, 0.0f);

    juce::AudioBuffer<float> empty (2, 0);
    process (*p, empty);
    const auto after = publishedSnapshot (*p);
    // One publish moves the sequence number by two, so this means exactly one publish for the
    // empty block.
    EXPECT_EQ (hub().slots[(size_t) p->hubSlot].seq.load(), seq + 2);
    EXPECT_EQ (after.numSamples, 0);
    // A block without samples has no peak or mean of its own. The levels of the last real block
    // are shown again, so a reader sees no drop to 0.
    EXPECT_EQ (after.peakL, before.peakL);
    EXPECT_EQ (after.peakHoldR, before.peakHoldR);
    EXPECT_EQ (after.rmsL, before.rmsL);
    EXPECT_EQ (after.momentaryLufs, before.momentaryLufs);
    EXPECT_EQ (after.integratedLufs, before.integratedLufs);
    EXPECT_EQ (freezeWritten (*p), written);
}

TEST (Processor, RateZeroPublishesSamplesWithoutLevels)
{
    auto p = preparedProcessor (0.0);
    processConstant (*p, 512, 0.5f, 0.5f);
    const auto s = publishedSnapshot (*p);
    EXPECT_EQ (s.numSamples, 512);
    EXPECT_EQ (s.left[0], 0.5f);
    EXPECT_EQ (s.sampleRate, 0.0);
    // Peak and RMS stay 0 although the input is 0.5: without a usable rate the block is stored but
    // not measured. The ring still receives all 512 samples.
    EXPECT_EQ (s.peakL, 0.0f);
    EXPECT_EQ (s.rmsL, 0.0f);
    EXPECT_EQ (s.momentaryLufs, kProcessorMinusInf);
    EXPECT_EQ (freezeWritten (*p), 512u);
}

TEST (Processor, MonoInputPublishesLeftAsRight)
{
    auto p = preparedProcessor();
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (juce::AudioChannelSet::mono());
    layout.outputBuses.add (juce::AudioChannelSet::mono());
    ASSERT_TRUE (p->setBusesLayout (layout));
    ASSERT_EQ (p->getTotalNumInputChannels(), 1);
    // The change of layout came after the first prepareToPlay, so the processor is prepared again
    // before it gets mono blocks.
    p->prepareToPlay (kRate, 512);

    const auto tone = lumenoid::test::sine (kRate, 997.0, 0.3f, 24000);
    // 24000 samples make exactly 50 blocks of 480. The slice below has no check for a shorter last
    // block, so the tone's length must stay a multiple of 480.
    for (size_t start = 0; start < tone.size(); start += 480)
    {
        auto buffer = makeBuffer ({ std::vector<float> (tone.begin() + (long) start, tone.begin() + (long) start + 480) });
        process (*p, buffer);
    }
    const auto s = publishedSnapshot (*p);
    EXPECT_EQ (s.left, s.right);
    EXPECT_EQ (s.rmsL, s.rmsR);
    EXPECT_EQ (s.peakL, s.peakR);

    std::vector<float> l, r;
    ASSERT_EQ (hub().readFreezeBuffer (p->hubSlot, l, r, 24000), 24000);
    EXPECT_EQ (l, r);
    EXPECT_EQ (l, tone);

    // The reference meter gets each sample on both sides, so the exact match shows that mono is
    // measured as two equal channels and not as left with a silent right.
    lumenoid::LoudnessMeter reference;
    reference.prepare (kRate);
    reference.reset();
    for (float x : tone)
        reference.addSample (x, x);
    EXPECT_EQ (s.momentaryLufs, reference.momentaryLufs);
    EXPECT_EQ (s.integratedLufs, reference.integratedLufs);
}

TEST (Processor, LongBlockPublishesItsFirst4096SamplesButRingsTakeTheWholeBlock)
{
    auto p = preparedProcessor (kRate, 8192);
    const auto written = freezeWritten (*p);
    std::vector<float> left (8192), right (8192);
    for (size_t i = 0; i < 8192; ++i)
    {
        // A rising ramp gives each sample a value of its own, so a shifted or cut copy is noticed.
        // The right channel is its negative, which makes the right peak a test of magnitude.
        left[i] = (float) i / 8192.0f * 0.5f;
        right[i] = -left[i];
    }
    left[6000] = 0.95f; // beyond the published part, still measured
    auto buffer = makeBuffer ({ left, right });
    process (*p, buffer);

    const auto s = publishedSnapshot (*p);
    EXPECT_EQ (s.numSamples, 4096);
    for (size_t i = 0; i < 4096; ++i)
        ASSERT_EQ (s.left[i], left[i]) << i;
    EXPECT_EQ (s.peakL, 0.95f);
    EXPECT_FLOAT_EQ (s.peakR, 8191.0f / 8192.0f * 0.5f);
    double sum = 0;
    for (float x : right)
        sum += (double) x * x;
    // Exact equality is possible here because the samples are multiples of 1/16384: their squares
    // and the whole sum fit a double without rounding. The order in which the processor adds them
    // therefore makes no difference.
    EXPECT_EQ (s.rmsR, (float) std::sqrt (sum / 8192));

    EXPECT_EQ (freezeWritten (*p), written + 8192);
    std::vector<float> l, r;
    // Reading back the full 8192 samples shows that the limit of 4096 applies to the snapshot
    // alone and not to the ring.
    ASSERT_EQ (hub().readFreezeBuffer (p->hubSlot, l, r, 8192), 8192);
    EXPECT_EQ (l, left);
    EXPECT_EQ (r, right);
}

struct BlockEndCase
{
    const char* name;
    int blockSize;
    friend void PrintTo (const BlockEndCase& c, std::ostream* os) { *os << c.name; }
};

// One size below the published limit of 4096, one right at it and two beyond it, where the end of
// the block and the end of the published part differ.
const BlockEndCase blockEndCases[] = { { "Block512", 512 }, { "Block4096", 4096 }, { "Block8192", 8192 }, { "Block10000", 10000 } };

class ProcessorBlockEnd : public ::testing::TestWithParam<BlockEndCase>
{};

TEST_P (ProcessorBlockEnd, TheSnapshotPairsTheWholeBlocksEndWithTheRingCount)
{
    // The snapshot is published once the whole block is in the rings: the ring count it carries
    // ends the block, and so does the song position paired with it, whatever part it shows.
    const int n = GetParam().blockSize;
    auto p = preparedProcessor (kRate, n);
    lumenoid::test::ScriptedPlayHead head;
    p->setPlayHead (&head);
    juce::AudioPlayHead::PositionInfo pos;
    pos.setBpm (120.0);
    pos.setPpqPosition (10.0);
    pos.setIsPlaying (true);
    head.position = pos;
    const auto before = freezeWritten (*p);
    processConstant (*p, n, 0.25f, 0.25f);

    auto s = publishedSnapshot (*p);
    EXPECT_EQ (s.numSamples, std::min (n, 4096));
    EXPECT_EQ (s.ringEnd, before + (std::uint64_t) n);
    EXPECT_EQ (s.timedRingEnd, s.ringEnd);
    // At 120 bpm and 48000 Hz a quarter note lasts 24000 samples. A block of 8192 thus ends at 10
    // + 0.341; counting only the 4096 published samples would give 10 + 0.171.
    EXPECT_DOUBLE_EQ (lumenoid::blockEndPpq (s), 10.0 + n / 24000.0);

    // Stopped: the ring grows, the position stays paired with the last block that played.
    pos.setIsPlaying (false);
    pos.setPpqPosition (0.0); // a host may move the transport when it stops
    head.position = pos;
    processConstant (*p, n, 0.25f, 0.25f);
    s = publishedSnapshot (*p);
    EXPECT_EQ (s.ringEnd, before + 2 * (std::uint64_t) n);
    // The pair timedRingEnd and timedPpq must stay together: it still marks the end of the first
    // block although the ring has moved on by n samples.
    EXPECT_EQ (s.timedRingEnd, before + (std::uint64_t) n);
    EXPECT_DOUBLE_EQ (s.timedPpq, 10.0 + n / 24000.0);
    // While stopped, the position does not advance through the block, so its end is the reported
    // position of 0 with nothing added.
    EXPECT_DOUBLE_EQ (lumenoid::blockEndPpq (s), 0.0);
    p->setPlayHead (nullptr);
}

INSTANTIATE_TEST_SUITE_P (Table, ProcessorBlockEnd, ::testing::ValuesIn (blockEndCases),
                          [] (const auto& info) { return std::string (info.param.name); });

TEST (Processor, NonFiniteInputPassesUnchangedAndDoesNotPoisonAnalysis)
{
    const auto tone = lumenoid::test::sine (kRate, 60.0, 0.5f, 48000);
    auto withNaN = tone;
    const float specials[] = { NAN, INFINITY, -INFINITY };
    // 997 leaves a remainder of 1 when divided by 3, so the index walks through the three special
    // values in turn: infinity at 100, minus infinity at 1097, NaN at 2094.
    for (size_t i = 100; i < withNaN.size(); i += 997)
        withNaN[i] = specials[i % 3];
    // The clean twin gets zeros at the same places and not the original tone, since the analysis
    // is expected to count a non-finite sample as 0.
    auto zeroed = withNaN;
    for (auto& x : zeroed)
        x = std::isfinite (x) ? x : 0.0f;

    auto poisoned = preparedProcessor();
    auto clean = preparedProcessor();
    for (size_t start = 0; start < tone.size(); start += 512)
    {
        // 48000 is not a multiple of 512, so the last block is shorter: 93 full blocks and one of
        // 384 samples.
        const auto n = std::min<size_t> (512, tone.size() - start);
        std::vector<float> a (withNaN.begin() + (long) start, withNaN.begin() + (long) (start + n));
        std::vector<float> b (zeroed.begin() + (long) start, zeroed.begin() + (long) (start + n));
        auto bufA = makeBuffer ({ a, a });
        auto bufB = makeBuffer ({ b, b });
        process (*poisoned, bufA);
        process (*clean, bufB);
        // Bits are compared because a NaN never equals itself, so a float comparison would fail
        // even on untouched audio.
        for (size_t i = 0; i < n; ++i) // the audio is not ours to change
            ASSERT_EQ (bitsOf (bufA.getSample (0, (int) i)), bitsOf (a[i])) << start + i;
    }

    EXPECT_TRUE (std::isfinite (poisoned->meter.integratedLufs));
    EXPECT_EQ (poisoned->meter.integratedLufs, clean->meter.integratedLufs);
    EXPECT_EQ (poisoned->lastMomentaryLufs, clean->lastMomentaryLufs);
    EXPECT_EQ (poisoned->lowEndLp, clean->lowEndLp);
    EXPECT_EQ (poisoned->lowEndEnv, clean->lowEndEnv);
    EXPECT_EQ (poisoned->lowEndHit, clean->lowEndHit);
    EXPECT_EQ (poisoned->heldPeakL, clean->heldPeakL);
    EXPECT_LE (poisoned->heldPeakL, 0.5f);
    EXPECT_EQ (poisoned->lastRmsL, clean->lastRmsL);

    const auto s = publishedSnapshot (*poisoned);
    for (int i = 0; i < s.numSamples; ++i)
        ASSERT_TRUE (std::isfinite (s.left[(size_t) i])) << i;
    std::vector<float> l, r;
    hub().readFreezeBuffer (poisoned->hubSlot, l, r, 48000);
    for (float x : l)
        ASSERT_TRUE (std::isfinite (x));
}

TEST (Processor, InstanceWithoutSlotStillAnalysesButPublishesNothing)
{
    auto p = preparedProcessor();
    const int slot = p->hubSlot;
    const auto seq = hub().slots[(size_t) slot].seq.load();
    // Stands in for an instance that got no slot. Between here and the line that restores the
    // number there are only EXPECT checks, which do not return early, so the processor cannot be
    // destroyed with -1 in place.
    p->hubSlot = -1;
    processConstant (*p, 512, 0.5f, 0.25f);
    EXPECT_EQ (p->lastPeakL, 0.5f);
    EXPECT_EQ (p->lastPeakR, 0.25f);
    juce::AudioProcessor::TrackProperties props;
    props.name = "Ignored";
    // A call with a name that would normally reach the hub; without a slot it must be dropped and
    // not written to some other slot.
    p->updateTrackProperties (props);
    p->hubSlot = slot;
    EXPECT_EQ (hub().slots[(size_t) slot].seq.load(), seq);
    EXPECT_NE (hub().getName (slot), "Ignored");
}

//==============================================================================
// A plain per-sample transcription of the block analysis, written for this test only: the
// processor's fused, vectorised pass must reproduce it bit for bit, published values included.
class PlainAnalysis
{
public:
    // The rate must be above 0: unlike the processor, this class has no fallback rate and divides
    // by it both here and for the length of a block.
    explicit PlainAnalysis (double rate)
        : coeff ((float) (1.0 - std::exp (-534.0707511102648 / rate))), dtRate (rate)
    {
        meter.prepare (rate);
        meter.reset();
    }

    // Takes its vectors by value, since it overwrites non-finite samples with 0 in place. The
    // detector runs first and over the left channel alone, then peaks, sums and meter, and last
    // the hold, which needs the finished peaks.
    void block (std::vector<float> left, std::vector<float> right)
    {
        // The processor runs with tiny values flushed to zero. Without the same setting here, the
        // decaying filter and envelope could end in different last bits.
        const lumenoid::rt::ScopedFlushDenormals noDenormals; // as the render thread runs
        for (auto* channel : { &left, &right })
            for (auto& x : *channel)
                x = std::isfinite (x) ? x : 0.0f;
        const auto n = left.size();
        for (size_t i = 0; i < n; ++i)
        {
            lp += (left[i] - lp) * coeff;
            const float a = std::abs (lp);
            // Rises fast and falls slowly: 35 % of the distance per sample upwards and 0.2 %
            // downwards. That keeps the envelope up between the half waves of a low tone.
            env += (a - env) * (a > env ? 0.35f : 0.002f);
            if (env > 0.08f)
            {
                hit = true;
                // Stored before the counter goes up, so it is the index of this very sample
                // counted from the start, not from the start of the block.
                hitSample = counter;
            }
            ++counter;
        }
        // An empty block leaves levels as they were, as the processor republishes its last ones.
        // It also keeps the divisions by n below from being 0 / 0.
        if (n == 0)
            return;
        float peakL = 0, peakR = 0;
        // Summed in double and in sample order; the processor's published RMS has to match after
        // the final narrowing to float.
        double sumL = 0, sumR = 0;
        for (size_t i = 0; i < n; ++i)
        {
            peakL = std::max (peakL, std::abs (left[i]));
            peakR = std::max (peakR, std::abs (right[i]));
            sumL += (double) left[i] * left[i];
            sumR += (double) right[i] * right[i];
            meter.addSample (left[i], right[i]);
        }
        const float dt = (float) ((double) n / dtRate);
        hold (peakL, dt, heldL, remainingL);
        hold (peakR, dt, heldR, remainingR);
        // The order matters: the comparison loop pairs these six values by index with the
        // published fields.
        levels = { peakL, peakR, heldL, heldR, (float) std::sqrt (sumL / (double) n), (float) std::sqrt (sumR / (double) n) };
    }

    float coeff, lp = 0, env = 0;
    std::int64_t counter = 0, hitSample = 0;
    bool hit = false;
    lumenoid::LoudnessMeter meter;
    std::array<float, 6> levels {}; // peak L/R, held L/R, RMS L/R

private:
    // Three steps for one channel. A peak at or above the held one restarts the hold; otherwise
    // the hold runs down to 0 at the lowest; only in a later block does the value fall towards the
    // peak. The share dt / 0.3 is capped at 1, so a block longer than 0.3 s lands on the peak
    // instead of overshooting it.
    static void hold (float peak, float dt, float& held, float& remaining)
    {
        // A channel that has been silent from the start also comes through here, since 0 >= 0, and
        // so its hold is set anew in each block.
        if (peak >= held)
        {
            held = peak;
            // This is 1.5 plus one float step, the same value as the bits 0x3fc00001 in the peak
            // hold tests.
            remaining = 0x1.800002p+0f;
        }
        else if (remaining > 0.0f)
            remaining = std::max (remaining - dt, 0.0f);
        else
            held += (peak - held) * std::min (dt / 0.3f, 1.0f);
    }

    // Used only for the length of a block in seconds; kept as a double so that the quotient is
    // rounded to float just once.
    double dtRate;
    float heldL = 0, remainingL = 0, heldR = 0, remainingR = 0;
};

struct BitExactCase
{
    const char* name;
    double rate;
    bool mono;
    friend void PrintTo (const BitExactCase& c, std::ostream* os) { *os << c.name; }
};

class ProcessorBitExact : public ::testing::TestWithParam<BitExactCase>
{
};

const BitExactCase bitExactCases[] = {
    { "Stereo48k", 48000.0, false },
    { "Mono44k1", 44100.0, true },
};

TEST_P (ProcessorBitExact, AnalysisMatchesAPlainPerSampleTranscription)
{
    const auto& c = GetParam();
    // 9000 is the longest block in the list below, so no block exceeds what the processor was
    // prepared for.
    auto p = preparedProcessor (c.rate, 9000);
    if (c.mono)
    {
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (juce::AudioChannelSet::mono());
        layout.outputBuses.add (juce::AudioChannelSet::mono());
        ASSERT_TRUE (p->setBusesLayout (layout));
        p->prepareToPlay (c.rate, 9000);
    }
    // Starts from the same blank state as the freshly prepared processor. Both then run over the
    // whole signal without a reset, so a single differing bit in the filter state can show up in
    // later blocks too.
    PlainAnalysis plain (c.rate);

    // Noise whose level wanders over 60 dB, a low thump for the detector, a few non-finite
    // samples, fed in uneven blocks (empty, one to three samples, around the 4096 published, longer).
    juce::Random random (77);
    // Six seconds, which gives 288000 samples at 48000 Hz and 264600 at 44100 Hz.
    const auto total = (size_t) (c.rate * 6);
    std::vector<float> left (total), right (total);
    for (size_t i = 0; i < total; ++i)
    {
        const double t = (double) i / c.rate;
        const double level = std::pow (10.0, -3.0 * (0.5 + 0.5 * std::sin (t * 1.7)));
        // The comparison at the end counts as 1 or 0, so the 50 Hz tone sounds only during the
        // first 0.2 s of each second and the envelope gets time to fall in between.
        left[i] = (float) (level * (2.0 * random.nextDouble() - 1.0) + 0.3 * std::sin (2.0 * M_PI * 50.0 * t) * (std::fmod (t, 1.0) < 0.2));
        right[i] = (float) (0.7 * level * (2.0 * random.nextDouble() - 1.0));
    }
    const float specials[] = { NAN, INFINITY, -INFINITY };
    // The odd step makes the index alternate between even and odd, so the special values fall on
    // left and right in turn: left at 1000, right at 41009.
    for (size_t i = 1000; i < total; i += 40009)
        (i % 2 == 0 ? left : right)[i] = specials[i % 3];
    if (c.mono)
        right = left;

    const int blockSizes[] = { 512, 1, 2, 3, 4096, 4097, 0, 9000, 333, 64, 2048 };
    size_t done = 0;
    // The block index goes up on its own, apart from done. The empty block adds nothing to done,
    // and a loop driven by done alone would stay on it for ever.
    for (size_t b = 0; done < total; ++b)
    {
        // The last block is cut to what is left of the signal, so the slices below never run past
        // its end.
        const auto n = std::min ((size_t) blockSizes[b % std::size (blockSizes)], total - done);
        std::vector<float> l (left.begin() + (long) done, left.begin() + (long) (done + n));
        std::vector<float> r (right.begin() + (long) done, right.begin() + (long) (done + n));
        auto buffer = c.mono ? makeBuffer ({ l }) : makeBuffer ({ l, r });
        process (*p, buffer);
        // The plain version always takes two channels, so in mono it is given the left one twice,
        // as the processor is expected to do for itself.
        plain.block (l, c.mono ? l : r);
        done += n;

        const auto s = publishedSnapshot (*p);
        const float published[] = { s.peakL, s.peakR, s.peakHoldL, s.peakHoldR, s.rmsL, s.rmsR };
        // Checked after each block and with ASSERT, so that a failure names the first block that
        // differs and not the long trail behind it.
        for (size_t k = 0; k < 6; ++k)
            ASSERT_EQ (bitsOf (published[k]), bitsOf (plain.levels[k])) << "level " << k << " after sample " << done;
        ASSERT_EQ (s.momentaryLufs, plain.meter.momentaryLufs) << done;
        ASSERT_EQ (s.shortTermLufs, plain.meter.shortTermLufs) << done;
        ASSERT_EQ (s.integratedLufs, plain.meter.integratedLufs) << done;
        ASSERT_EQ (s.lowEndHit, plain.hit) << done;
        ASSERT_EQ (s.lowEndHitSample, plain.hitSample) << done;
        ASSERT_EQ (bitsOf (p->lowEndLp), bitsOf (plain.lp)) << done;
        ASSERT_EQ (bitsOf (p->lowEndEnv), bitsOf (plain.env)) << done;
        ASSERT_EQ (s.numSamples, (int) std::min<size_t> (n, 4096)) << done;
        for (int i = 0; i < s.numSamples; ++i)
        {
            // The local slice still holds the raw input, so the expected value is 0 wherever the
            // sample is not finite.
            const float x = l[(size_t) i];
            ASSERT_EQ (bitsOf (s.left[(size_t) i]), bitsOf (std::isfinite (x) ? x : 0.0f)) << done;
        }
    }
    // Guards against an empty success: two detectors that never fire, or two meters that never
    // leave minus infinity, would agree as well.
    EXPECT_TRUE (plain.hit);
    EXPECT_TRUE (std::isfinite (plain.meter.integratedLufs));
}

INSTANTIATE_TEST_SUITE_P (Table, ProcessorBitExact, ::testing::ValuesIn (bitExactCases),
                          [] (const auto& info) { return std::string (info.param.name); });

//==============================================================================
// The pass over a block has a build of its own for processors with AVX; it must leave exactly
// what the build for any x86-64 processor leaves: levels, detector, meter and staging, bit for bit.
TEST (Processor, BlockScanForThisProcessorMatchesTheBaselineBuild)
{
    const lumenoid::rt::ScopedFlushDenormals noDenormals; // as the render thread runs
    // Two processors with equal starting state, since each scan writes filter state, meter and
    // staging into the processor it is given. Sharing one would feed the second scan the results
    // of the first.
    auto chosen = preparedProcessor (kRate, 9000);
    auto baseline = preparedProcessor (kRate, 9000);

    juce::Random random (5);
    // The last value is too small for a normal float. With flushing on, both builds have to treat
    // it alike.
    const float specials[] = { NAN, INFINITY, -INFINITY, 1e-41f };
    const int blockSizes[] = { 512, 1, 3, 4097, 0, 9000, 64 };
    for (int b = 0; b < 60; ++b)
    {
        const int n = blockSizes[b % (int) std::size (blockSizes)];
        std::vector<float> l ((size_t) n), r ((size_t) n);
        for (int i = 0; i < n; ++i)
        {
            // The 60 Hz tone is on for seven blocks and off for the next seven, so that the
            // detector sees both rise and release.
            const double thump = (b / 7) % 2 == 0 ? 0.4 * std::sin (2.0 * M_PI * 60.0 * i / kRate) : 0.0;
            l[(size_t) i] = (float) (0.2 * (2.0 * random.nextDouble() - 1.0) + thump);
            r[(size_t) i] = (float) (0.1 * (2.0 * random.nextDouble() - 1.0));
        }
        // Tiny blocks get no special value. The left and right positions are mostly different, so
        // a bad sample on one side usually meets a good one on the other.
        if (n > 8)
            l[(size_t) (b % n)] = r[(size_t) ((3 * b) % n)] = specials[b % 4];
        // Blocks 10, 21, 32, 43 and 54 run without measuring, so that both builds are also
        // compared when the flag changes in the middle of a stream.
        const bool measure = b % 11 != 10;

        const auto x = lumenoid::scanBlock (*chosen, l.data(), r.data(), n, measure);
        const auto y = lumenoid::scanBlockBaseline (*baseline, l.data(), r.data(), n, measure);

        ASSERT_EQ (bitsOf (x.peakL), bitsOf (y.peakL)) << b;
        ASSERT_EQ (bitsOf (x.peakR), bitsOf (y.peakR)) << b;
        // Compares the raw bytes, so that even a difference in the sign of a zero or in the last
        // bit of a sum is caught.
        ASSERT_EQ (std::memcmp (&x.sums, &y.sums, sizeof (x.sums)), 0) << b;
        ASSERT_EQ (bitsOf (chosen->lowEndLp), bitsOf (baseline->lowEndLp)) << b;
        ASSERT_EQ (bitsOf (chosen->lowEndEnv), bitsOf (baseline->lowEndEnv)) << b;
        ASSERT_EQ (chosen->lowEndHit, baseline->lowEndHit) << b;
        ASSERT_EQ (chosen->lowEndHitSample, baseline->lowEndHitSample) << b;
        ASSERT_EQ (chosen->lowEndCounter, baseline->lowEndCounter) << b;
        const auto& m = chosen->meter;
        const auto& k = baseline->meter;
        // The filter memories of the meter are compared and not just its readings: a wrong last
        // bit there could stay hidden in the loudness values for many blocks.
        for (size_t s = 0; s < 4; ++s)
        {
            ASSERT_EQ (std::memcmp (&m.stages[s].z1, &k.stages[s].z1, sizeof (double)), 0) << b;
            ASSERT_EQ (std::memcmp (&m.stages[s].z2, &k.stages[s].z2, sizeof (double)), 0) << b;
        }
        ASSERT_EQ (std::memcmp (&m.hopSum, &k.hopSum, sizeof (double)), 0) << b;
        ASSERT_EQ (m.hopFill, k.hopFill) << b;
        ASSERT_EQ (m.momentaryLufs, k.momentaryLufs) << b;
        ASSERT_EQ (m.shortTermLufs, k.shortTermLufs) << b;
        ASSERT_EQ (m.integratedLufs, k.integratedLufs) << b;
        // The counts must be checked before the contents, because the two comparisons below take
        // their byte length from the chosen processor alone.
        ASSERT_EQ (chosen->staging.numSamples, baseline->staging.numSamples) << b;
        ASSERT_EQ (std::memcmp (chosen->staging.left.data(), baseline->staging.left.data(), sizeof (float) * (size_t) chosen->staging.numSamples), 0) << b;
        ASSERT_EQ (std::memcmp (chosen->staging.right.data(), baseline->staging.right.data(), sizeof (float) * (size_t) chosen->staging.numSamples), 0) << b;
    }
    EXPECT_TRUE (chosen->lowEndHit);
    EXPECT_TRUE (std::isfinite (chosen->meter.integratedLufs));
}

//==============================================================================
// Last-instance teardown, with a real message loop.
class ProcessorTeardown : public ::testing::Test
{
protected:
    // Teardown depends on the number of live instances reaching 0, so one left over from elsewhere
    // would keep it from ever happening here.
    void SetUp() override { ASSERT_EQ (hub().activeCount.load(), 0) << "another test left an instance alive"; }

    // Keeps JUCE's message system alive for the whole test. As a member of the fixture it outlives
    // the processors, which are local to the test bodies.
    juce::ScopedJuceInitialiser_GUI juce;
};

TEST_F (ProcessorTeardown, DestroyingTheLastInstanceTearsDownOnceItsMessageRuns)
{
    // The count runs on for the life of the process, so the tests look at how much it grew and not
    // at its value.
    const int before = LumenoidAudioProcessor::lastInstanceTeardownCount();
    auto a = std::make_unique<LumenoidAudioProcessor>();
    auto b = std::make_unique<LumenoidAudioProcessor>();
    auto c = std::make_unique<LumenoidAudioProcessor>();

    a.reset();
    b.reset();
    lumenoid::testing::pumpMessages (50);
    EXPECT_EQ (LumenoidAudioProcessor::lastInstanceTeardownCount(), before) << "instances are still alive";

    c.reset();
    // Destroying the last instance only posts the message; the work is done when the loop is
    // pumped, so the count cannot have moved yet.
    EXPECT_EQ (LumenoidAudioProcessor::lastInstanceTeardownCount(), before) << "only when the message runs";
    lumenoid::testing::pumpMessages (50);
    EXPECT_EQ (LumenoidAudioProcessor::lastInstanceTeardownCount(), before + 1);
    // Pumping once more shows that the teardown happens a single time and does not post itself
    // again.
    lumenoid::testing::pumpMessages (50);
    EXPECT_EQ (LumenoidAudioProcessor::lastInstanceTeardownCount(), before + 1);
}

TEST_F (ProcessorTeardown, NewInstanceBeforeTheMessageRunsSkipsTheTeardown)
{
    const int before = LumenoidAudioProcessor::lastInstanceTeardownCount();
    auto a = std::make_unique<LumenoidAudioProcessor>();
    a.reset();
    // The message from the first instance is still waiting when this one appears. When it runs it
    // finds a live instance and must leave the shared state alone.
    auto b = std::make_unique<LumenoidAudioProcessor>();
    lumenoid::testing::pumpMessages (50);
    EXPECT_EQ (LumenoidAudioProcessor::lastInstanceTeardownCount(), before);

    // The skipped teardown is not lost: when this instance goes, it is the last one and brings its
    // own message, so the count rises by exactly one.
    b.reset();
    lumenoid::testing::pumpMessages (50);
    EXPECT_EQ (LumenoidAudioProcessor::lastInstanceTeardownCount(), before + 1);
}
} // namespace
