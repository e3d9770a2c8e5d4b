// lumenoid_jackpipe's judgement of one recorded cycle: a block the busy server left stale from
// up to four periods before is a lost cycle, not a failure; any other difference fails the run.
#include "jackpipe/CycleJudge.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace lumenoid;

namespace
{
// The recording lags the signal by one and a half periods, so cycle 10 starts at sample 640 of the
// signal and at 736 of the recording.
constexpr std::int64_t kPeriod = 64, kOffset = 96, kLength = 16 * kPeriod;

// Starts as a perfect run of 16 cycles in two channels; each test then damages its own copy in one
// place and asks for the verdict.
struct PassthroughRun
{
    PassthroughRun()
    {
        signal.assign (2, std::vector<float> ((size_t) kLength));
        // A period of 64 samples advances the sine by about 3.77 turns, and one to five periods
        // never come to whole turns. A block from further back therefore differs from the one
        // expected, and a stale copy cannot pass as exact.
        for (size_t ch = 0; ch < 2; ++ch)
            for (std::int64_t i = 0; i < kLength; ++i)
                signal[ch][(size_t) i] = (float) std::sin (0.37 * (double) i + (double) ch) * 0.5f;
        // Sits in cycle 9. A NaN compares unequal to itself, so that cycle is exact only if
        // samples are compared by their bits.
        signal[0][(size_t) (9 * kPeriod + 5)] = std::numeric_limits<float>::quiet_NaN();
        recording.assign (2, std::vector<float> ((size_t) (kLength + kOffset), 0.0f));
        for (size_t ch = 0; ch < 2; ++ch)
            for (std::int64_t i = 0; i < kLength; ++i)
                recording[ch][(size_t) (i + kOffset)] = signal[ch][(size_t) i];
        // One flag per recorded frame, shared by both channels and indexed like the recording,
        // offset included.
        played.assign ((size_t) (kLength + kOffset), 1);
    }

    /** The recorded cycle `cycle` holds the block from `back` periods before. */
    void makeStale (std::int64_t cycle, std::int64_t back)
    {
        // Copies from the signal, not the recording, so earlier damage does not spread. Cycle 10
        // with `back` 2 puts signal samples 512 to 575 at 736 to 799 of the recording. `back` must
        // not exceed `cycle`.
        for (size_t ch = 0; ch < 2; ++ch)
            for (std::int64_t i = 0; i < kPeriod; ++i)
                recording[ch][(size_t) (cycle * kPeriod + i + kOffset)] = signal[ch][(size_t) ((cycle - back) * kPeriod + i)];
    }

    CycleVerdict judge (std::int64_t cycle) const { return judgeCycle (signal, recording, played, cycle * kPeriod, kPeriod, kOffset, kPeriod); }

    std::vector<std::vector<float>> signal, recording;
    std::vector<std::uint8_t> played;
};

TEST (JackPipeCycleJudge, EveryCycleOfAnUndisturbedRunIsExact)
{
    const PassthroughRun run;
    for (std::int64_t cycle = 0; cycle < kLength / kPeriod; ++cycle)
        EXPECT_EQ (run.judge (cycle), CycleVerdict::exact) << cycle;
}

TEST (JackPipeCycleJudge, AStaleBlockFromOneToFourPeriodsBackIsALostCycle)
{
    for (std::int64_t back = 1; back <= kMaxStalePeriods; ++back)
    {
        PassthroughRun run;
        run.makeStale (10, back);
        EXPECT_EQ (run.judge (10), CycleVerdict::lost) << back << " periods back";
        // The next cycle must stay exact: one stale block does not colour its neighbour's verdict.
        EXPECT_EQ (run.judge (11), CycleVerdict::exact);
    }
}

TEST (JackPipeCycleJudge, ABlockFromFurtherBackIsADifference)
{
    PassthroughRun run;
    run.makeStale (10, kMaxStalePeriods + 1);
    EXPECT_EQ (run.judge (10), CycleVerdict::different);
}

TEST (JackPipeCycleJudge, ZerosOrACycleThePlayerMissedAreLostCycles)
{
    PassthroughRun zeros;
    for (auto& channel : zeros.recording)
        std::fill (channel.begin() + 3 * kPeriod + kOffset, channel.begin() + 4 * kPeriod + kOffset, 0.0f);
    EXPECT_EQ (zeros.judge (3), CycleVerdict::lost);

    PassthroughRun missed;
    // Sample 423 is wrong in one channel only, and neither zero nor stale. The cleared flag for
    // that frame is what turns the whole cycle from different into lost.
    missed.recording[1][(size_t) (5 * kPeriod + kOffset + 7)] = 0.25f;
    missed.played[(size_t) (5 * kPeriod + kOffset + 7)] = 0;
    EXPECT_EQ (missed.judge (5), CycleVerdict::lost);
}

TEST (JackPipeCycleJudge, OneChangedSampleOrBitFailsEvenNearStaleBlocks)
{
    // clang-format off
    const struct { std::int64_t cycle; size_t channel; std::int64_t sample; } cases[] = {
        { 0, 0, 0 }, { 2, 1, 63 }, { 9, 0, 5 }, { 12, 1, 31 }, { 15, 0, 17 },
    };
    // clang-format on
    for (const auto& c : cases)
    {
        // A fresh run for each case, so that only one bit is ever wrong. Cycle 0 has no earlier
        // block to be stale from, and { 9, 0, 5 } is the NaN itself.
        PassthroughRun run;
        auto& v = run.recording[c.channel][(size_t) (c.cycle * kPeriod + c.sample + kOffset)];
        std::uint32_t bits;
        // The change is made on the bits because arithmetic could not make it: the first case
        // turns 0.0 into the smallest denormal, and the NaN stays a NaN.
        std::memcpy (&bits, &v, 4);
        bits ^= 1u; // the lowest mantissa bit (a NaN's payload too)
        std::memcpy (&v, &bits, 4);
        EXPECT_EQ (run.judge (c.cycle), CycleVerdict::different) << "cycle " << c.cycle;
    }

    // A stale block with one sample changed is no stale block.
    PassthroughRun run;
    run.makeStale (10, 2);
    // Channel 1 still holds a complete stale block, so a match in one channel is not enough for a
    // lost cycle.
    run.recording[0][(size_t) (10 * kPeriod + 40 + kOffset)] += 0.125f;
    EXPECT_EQ (run.judge (10), CycleVerdict::different);
}
} // namespace
