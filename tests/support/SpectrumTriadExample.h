#pragma once

#include "logic/SpectrumTestHub.h"

#include "layers/spectrum/logic/SpectrumFrame.h"
#include "layers/spectrum/logic/SpectrumFreezeMetrics.h"
#include "plugin/hub/SpectrumProbe.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <string>

namespace lumenoid::test
{
/** The Spectrum's worked example: an A-minor triad, A3, C4 and E4 at -6, -9 and -12 dBFS. What
    its frozen analysis says is asserted number by number once, in the logic test
    (SpectrumFreezeMetricsTests); the window and plug-in tests check that their probe shows the
    analysis the frame's logic makes of the same tones. */
inline const std::array<Tone, 3> kAMinorTriad { { { 220.0, -6 }, { 261.63, -9 }, { 329.63, -12 } } };

/** Plays the tones into an isolated hub, lets the live rows settle, then freezes: the frame's
    captured analysis. */
inline SpectrumFreezeMetrics analyseFrozen (std::initializer_list<Tone> tones)
{
    SpectrumTestHub hub;
    for (const auto& t : tones)
        hub.addTone (t);
    auto frame = std::make_unique<SpectrumFrame>();
    runFrames (*frame, hub.get(), viewOf(), 40);
    frame->compute (hub.get(), viewOf (SpectrumEnergyMode::Live, true));
    EXPECT_TRUE (frame->getDisplayedMetrics().valid);
    return frame->getCapturedMetrics();
}

/** analyseFrozen of kAMinorTriad. */
inline SpectrumFreezeMetrics analyseFrozenTriad()
{
    return analyseFrozen ({ kAMinorTriad[0], kAMinorTriad[1], kAMinorTriad[2] });
}

/** Success when a probe shows `expected`: valid, the same key and mode, the key's score within
    0.0005, the same first three peak notes and the same interval text. */
inline ::testing::AssertionResult probeShowsAnalysis (const LumenoidSpectrumProbeMetrics& shown, const SpectrumFreezeMetrics& expected)
{
    if (shown.valid != 1)
        return ::testing::AssertionFailure() << "the probe shows no analysis";
    if (std::strcmp (shown.key, expected.key) != 0 || (shown.minor != 0) != expected.minor)
        return ::testing::AssertionFailure() << "the probe shows the key " << shown.key << (shown.minor ? " minor" : " major") << ", the logic "
                                             << expected.key << (expected.minor ? " minor" : " major");
    if (std::abs (shown.keyScore - expected.keyScore) > 0.0005f)
        return ::testing::AssertionFailure() << "the probe shows the key's score " << shown.keyScore << ", the logic " << expected.keyScore;
    if (shown.peakCount < 3 || expected.peakCount < 3)
        return ::testing::AssertionFailure() << "the probe shows " << shown.peakCount << " peaks, the logic " << expected.peakCount
                                             << "; three are played";
    for (int i = 0; i < 3; ++i)
        if (std::strcmp (shown.peakNotes[i], expected.peaks[i].note) != 0)
            return ::testing::AssertionFailure() << "peak " << i << " is " << shown.peakNotes[i] << " on the probe, " << expected.peaks[i].note
                                                 << " in the logic";
    if (std::strcmp (shown.clashText, expected.clashText) != 0)
        return ::testing::AssertionFailure() << "the probe says \"" << shown.clashText << "\", the logic \"" << expected.clashText << "\"";
    return ::testing::AssertionSuccess() << expected.key << (expected.minor ? " minor" : " major");
}
} // namespace lumenoid::test
