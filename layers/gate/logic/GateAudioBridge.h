#pragma once

#include "layers/gate/logic/GatePresetManifest.h"
#include "platform/Fft.h"
#include "platform/Realtime.h"
#include "plugin/hub/AudioDataSnapshot.h"

#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace lumenoid
{
/** The features of the mixed audio that The Gate's engines read, updated once per frame. */
struct GateUniforms
{
    float rmsOverall = 0.0f;        ///< RMS of the mixed block
    float bassEnergy = 0.0f;        ///< 20 to 250 Hz, 0 to 1
    float midsEnergy = 0.0f;        ///< 250 to 2000 Hz, 0 to 1
    float highsEnergy = 0.0f;       ///< 2 to 20 kHz, 0 to 1
    float transient = 0.0f;         ///< 1 on a transient, decaying with 0.22 s
    float stereoCorrelation = 0.0f; ///< -1 to 1
    float fftBand[8] = {};          ///< log-spaced bands from 30 Hz to 16 kHz, 0 to 1
    float level = 1.0f;             ///< the level easing toward the user's intensity
    float params[16] = {};          ///< binding outputs
    float time = 0.0f;              ///< seconds of frame time, wrapped at 2^16 s for the engines
    float idleLevel = 1.0f;         ///< 1 while awake; what silence leaves of the picture
};

/** The value of one binding source name (case-sensitive, untrimmed): one of the six features or
    "fftBand[N]" for N = 0 to 7 (the index read like std::stoi: leading blanks and a sign taken,
    trailing characters ignored). Anything else reads 0. */
float resolveSingle (std::string_view source, const GateUniforms& uniforms) noexcept;

/** Evaluates up to 16 bindings into `uniforms.params` (binding i uses slot i of `state`), and sets
    the rest of the params to 0. Sources joined by "+" are summed, each piece trimmed of spaces
    and tabs. Allocates nothing. [frame thread] */
void evaluateBindings (const std::vector<std::pair<std::string, GateBinding>>& bindings, GateUniforms& uniforms, float dt, float (&state)[16]) noexcept;

/** The DFT bins a band of The Gate covers: floor(lo / binHz) to ceil(hi / binHz), within 0..255;
    empty when hi < lo. */
struct GateBandBins
{
    int lo = 0, hi = -1;
};
GateBandBins gateBandBins (float loHz, float hiHz, float binHz) noexcept;

/** Edge i (0 to 8) of the eight log-spaced bands: 30 * (16000 / 30)^(i / 8) Hz in single precision. */
float gateFftBandEdgeHz (int i) noexcept;

//==============================================================================
/** Turns the frame's mixed block into The Gate's features: overall RMS, bass, mid and high band
    energies from a 512-point Hann-windowed DFT, eight log-spaced bands, a transient envelope,
    stereo correlation, the eased level, the running time and the idle level that lets the
    picture rest in silence.

    Built on the message thread (it plans the DFT); update runs on the frame thread and allocates
    nothing. Nothing resets when the window closes: time, level, idle state and transient carry
    over to the next opening. */
class GateAudioBridge
{
public:
    static constexpr int kDftSize = 512;
    /** Linear RMS below which the music counts as silent, and above which it wakes the picture. */
    static constexpr float kSilenceThresholdLinear = 0.001f, kReengageThresholdLinear = 0.01f;
    /** Seconds of silence before the picture rests (the single-precision value just above 1.5). */
    static constexpr float kIdleAfterSeconds = 1.5000001f;
    /** Where the time the engines see wraps, in seconds: a float keeps 1/60 s steps well below it. */
    static constexpr double kTimeWrapSeconds = 65536.0;

    /** Plans the DFT and computes the window. [message thread] */
    GateAudioBridge();

    /** One frame: time, level, features, transient and idle state from the block. */
    void update (const AudioDataSnapshot& block, float dt, float intensity) noexcept LUMENOID_NONBLOCKING;

    /** Counts silence and sets the idle level for the active idle behaviour. */
    void updateIdleState (float blockRms, float dt) noexcept;

    void setIdleBehavior (GateIdleBehavior b) noexcept { idleBehavior = b; }
    GateIdleBehavior getIdleBehavior() const noexcept { return idleBehavior; }
    bool isIdle() const noexcept { return idle; }
    /** Seconds of frame time since construction, unwrapped. */
    double getElapsedSeconds() const noexcept { return elapsedSeconds; }

    /** For tests: a bridge with its DFT failed keeps its spectral features. */
    bool hasDft() const noexcept { return dft != nullptr && dft->isReady(); }

    GateUniforms uniforms;
    float bindingState[16] = {};

private:
    float bandEnergy (float loHz, float hiHz, float binHz) const noexcept;

    GateIdleBehavior idleBehavior = GateIdleBehavior::Ambient;
    float levelState = 0.7f;
    float silentSeconds = 0.0f;
    bool idle = false;
    float idleTarget = 1.0f;
    float transientState = 0.0f;
    double elapsedSeconds = 0.0;
    std::unique_ptr<RealFft> dft;
    float window[kDftSize] = {};
    float magnitude[kDftSize / 2] = {};
};
} // namespace lumenoid
