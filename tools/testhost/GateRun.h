#pragma once

#include "layers/gate/GateProbe.h"
#include "testhost/TestHost.h"

#include <juce_core/juce_core.h>

#include <iosfwd>

namespace lumenoid
{
/** The test host's `gate` mode: tracks playing chosen signals in real time, The Gate opened
    through the plug-in's control, the probe printed and the Gate window screenshotted. */
struct GateRunOptions
{
    TestHost::Format format = TestHost::Format::vst3;
    juce::File bundle;         ///< the test variant's bundle (it exports the control)
    juce::StringArray signals; ///< one track per entry (SignalGenerator::fromSpec)
    double seconds = 3.0;      ///< real time to run with The Gate open
    double rate = 48000.0;
    int block = 512;
    juce::String preset; ///< preset id to choose, empty for the first
    bool fullScreen = false;
    juce::File screenshot; ///< PNG of the Gate window (the screen in full screen), optional
};

/** Runs the mode; prints the probe to `out`. Exit status: 0 done, 2 on errors. Message thread. */
int runGateMode (const GateRunOptions& options, std::ostream& out);

/** The probe as the mode prints it: "gate key value ..." lines. */
juce::String describeGateProbe (const LumenoidGateProbeState& s);
} // namespace lumenoid
