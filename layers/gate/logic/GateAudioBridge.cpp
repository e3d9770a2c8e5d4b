/*
 * Turns each frame's audio block into smoothed numbers for the picture, and maps those numbers
 * onto preset parameters. update advances time and level, measures the block, then passes the raw
 * RMS to updateIdleState, which decides how awake the picture is. evaluateBindings is a separate
 * step that reads the resulting uniforms by name, so it needs to run after update to see the
 * current frame. The envelopes, the idle state and the caller's binding state carry over between
 * frames, and all easing is scaled by dt.
 */
#include "layers/gate/logic/GateAudioBridge.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <cmath>

namespace lumenoid
{
namespace
{
// Time constants in seconds: after one of them, an eased value has covered about 63 % of its way.
constexpr float kTransientTau = 0.22f, kLevelTau = 0.045f, kDormantTau = 1.2f;
constexpr float kAmbientIdleLevel = 0.2f;

float rightAt (const AudioDataSnapshot& b, size_t i) noexcept
{
    // A missing or shorter right channel falls back to the left sample, so mono blocks read as two
    // equal channels.
    return i < b.right.size() ? b.right[i] : b.left[i];
}

/** std::stoi on the text: blanks, a sign, digits; false without a number or out of int range. */
bool parseIndex (std::string_view text, int& out) noexcept
{
    size_t i = 0;
    while (i < text.size() && std::isspace ((unsigned char) text[i]))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
        negative = text[i++] == '-';
    long long value = 0;
    size_t digits = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i, ++digits)
    {
        // Checking after each digit keeps the value far from overflowing. INT_MAX + 1 is let
        // through because, with a minus sign, it is INT_MIN; the range check below refuses it when
        // positive.
        value = value * 10 + (text[i] - '0');
        if (value > (long long) INT_MAX + 1)
            return false;
    }
    if (digits == 0)
        return false;
    value = negative ? -value : value;
    if (value > INT_MAX || value < INT_MIN)
        return false;
    out = (int) value;
    return true;
}

std::string_view trimBlanks (std::string_view s) noexcept
{
    while (! s.empty() && (s.front() == ' ' || s.front() == '\t'))
        s.remove_prefix (1);
    while (! s.empty() && (s.back() == ' ' || s.back() == '\t'))
        s.remove_suffix (1);
    return s;
}
} // namespace

float resolveSingle (std::string_view source, const GateUniforms& u) noexcept
{
    if (source == "rmsOverall")
        return u.rmsOverall;
    if (source == "bassEnergy")
        return u.bassEnergy;
    if (source == "midsEnergy")
        return u.midsEnergy;
    if (source == "highsEnergy")
        return u.highsEnergy;
    if (source == "transient")
        return u.transient;
    if (source == "stereoCorrelation")
        return u.stereoCorrelation;

    constexpr std::string_view prefix = "fftBand[";
    if (source.size() > prefix.size() && source.substr (0, prefix.size()) == prefix && source.back() == ']')
    {
        // The text between the brackets is parsed, so "fftBand[3]" reads band 3. "fftBand[]" and
        // "fftBand[8]" fall through to 0.
        int index = -1;
        if (parseIndex (source.substr (prefix.size(), source.size() - prefix.size() - 1), index) && index >= 0 && index < 8)
            return u.fftBand[index];
    }
    return 0.0f;
}

void evaluateBindings (const std::vector<std::pair<std::string, GateBinding>>& bindings, GateUniforms& u, float dt, float (&state)[16]) noexcept
{
    size_t i = 0;
    for (; i < bindings.size() && i < 16; ++i)
    {
        const auto& b = bindings[i].second;
        const std::string_view source = b.source;

        float value = 0.0f;
        if (source.find ('+') != std::string_view::npos)
        {
            size_t start = 0;
            while (start <= source.size())
            {
                // Without a further "+", end becomes the text's size and start then passes it,
                // which ends the loop. "bassEnergy + transient" is 22 characters long: start goes
                // 0, 12, 23. Empty pieces, as after a trailing "+", add nothing.
                const auto end = std::min (source.find ('+', start), source.size());
                const auto piece = trimBlanks (source.substr (start, end - start));
                if (! piece.empty())
                    value += resolveSingle (piece, u);
                start = end + 1;
            }
        }
        else
        {
            value = resolveSingle (source, u);
        }

        // The share of the remaining distance covered in this frame, which makes the easing
        // independent of frame rate: 100 ms at dt 1/60 s gives about 0.15. A time constant of 0 or
        // less follows the source at once and avoids the division.
        const float w = b.responseTauE_ms <= 0.0f ? 1.0f : 1.0f - std::exp (-dt / (b.responseTauE_ms * 0.001f));
        const float prev = state[i];
        const float smoothed = prev + (value - prev) * w;
        // With prev 1, value 0.5 and w 0.15, plain easing and "instant" both give 0.925, while
        // "max-decay" gives 0.85 because it falls toward 0 and not toward the value. On a rise,
        // "instant" and "max-decay" jump straight to the value.
        float r = smoothed;
        if (b.rule == "instant")
            r = value > prev ? value : smoothed;
        else if (b.rule == "max-decay")
            r = std::max (prev * (1.0f - w), value);
        // Stored before the threshold is applied, so a gated output keeps its envelope running
        // underneath.
        state[i] = r;

        if (b.threshold > 0.0f && r < b.threshold)
            r = 0.0f;
        // A min above max inverts the response.
        u.params[i] = b.min + (b.max - b.min) * std::clamp (r, 0.0f, 1.0f);
    }
    for (; i < 16; ++i)
        u.params[i] = 0.0f;
}

//==============================================================================
GateAudioBridge::GateAudioBridge()
{
    dft = std::make_unique<RealFft> (kDftSize);
    for (int i = 0; i < kDftSize; ++i)
        window[i] = (1.0f - std::cos (2.0f * (float) M_PI * (float) i / (float) (kDftSize - 1))) / 2.0f;
}

GateBandBins gateBandBins (float loHz, float hiHz, float binHz) noexcept
{
    GateBandBins b;
    // At 48 kHz a bin is 93.75 Hz wide, so 20 to 250 Hz covers bins 0 to 3 and 250 to 2000 Hz
    // covers bins 2 to 22: rounding outward makes neighbouring bands share bins.
    b.lo = std::max (0, (int) std::floor (loHz / binHz));
    b.hi = std::min (GateAudioBridge::kDftSize / 2 - 1, (int) std::ceil (hiHz / binHz));
    return b;
}

float gateFftBandEdgeHz (int i) noexcept
{
    // The two constants are ln(16000 / 30) and ln(30), so i = 0 gives 30 Hz and i = 8 gives 16
    // kHz.
    return std::exp ((float) i * 0.125f * 6.279146f + 3.4011974f);
}

float GateAudioBridge::bandEnergy (float loHz, float hiHz, float binHz) const noexcept
{
    const auto bins = gateBandBins (loHz, hiHz, binHz);
    const int kLo = bins.lo, kHi = bins.hi;
    // At low sample rates a high band can start beyond the last bin; it then reads 0, and the
    // division below never sees a count under 1.
    if (kHi < kLo)
        return 0.0f;
    float sum = 0.0f;
    for (int k = kLo; k <= kHi; ++k)
        sum += magnitude[k] * magnitude[k];
    // The RMS of the band's magnitudes, pressed below 1 by tanh: an RMS of 0.1 gives about 0.54.
    return std::tanh (6.0f * std::sqrt (sum / (float) (kHi - kLo + 1)));
}

void GateAudioBridge::update (const AudioDataSnapshot& block, float dt, float intensity) noexcept
{
    // The running time stays in double: a float adding 1/60 s stalls after a few days of kiosk use.
    elapsedSeconds += dt;
    uniforms.time = (float) std::fmod (elapsedSeconds, kTimeWrapSeconds);

    levelState += (intensity - levelState) * (1.0f - std::exp (-dt / kLevelTau));
    uniforms.level = levelState;

    const float transientDecay = 1.0f - std::exp (-dt / kTransientTau);
    float blockRms = 0.0f;

    // Without audio the measured features drop to 0 at once while the transient fades out.
    // blockRms stays 0, so this time counts as silence.
    if (block.sampleRate <= 0.0 || block.numSamples < 1)
    {
        uniforms.rmsOverall = uniforms.bassEnergy = uniforms.midsEnergy = uniforms.highsEnergy = 0.0f;
        uniforms.stereoCorrelation = 0.0f;
        std::fill (std::begin (uniforms.fftBand), std::end (uniforms.fftBand), 0.0f);
        transientState += (0.0f - transientState) * transientDecay;
    }
    else
    {
        // Limits the loops to samples that are really there when numSamples exceeds the left
        // channel.
        const size_t m = std::min (block.left.size(), (size_t) block.numSamples);
        if (m >= 1 && hasDft())
        {
            float* x = dft->getInput();
            // The newest samples go to the end of the DFT input, with zeros in front. 200 samples
            // fill positions 312 to 511; of 1024 samples, 512 to 1023 are used.
            const size_t a = std::min (m, (size_t) kDftSize);
            const size_t lead = (size_t) kDftSize - a;
            std::fill (x, x + lead, 0.0f);
            for (size_t p = lead, i = m - a; p < (size_t) kDftSize; ++p, ++i)
                x[p] = (block.left[i] + rightAt (block, i)) / 2.0f * window[p];
            dft->perform();
            const auto* bins = dft->getOutput();
            for (int k = 0; k < kDftSize / 2; ++k)
                magnitude[k] = std::abs (bins[k]) / (float) kDftSize;

            const float binHz = (float) block.sampleRate / (float) kDftSize;
            uniforms.bassEnergy = bandEnergy (20.0f, 250.0f, binHz);
            uniforms.midsEnergy = bandEnergy (250.0f, 2000.0f, binHz);
            uniforms.highsEnergy = bandEnergy (2000.0f, 20000.0f, binHz);
            for (int i = 0; i < 8; ++i)
            {
                // Edges 30 * (16000 / 30)^(i / 8) Hz: about 30, 66, 144, 316, 693, 1519, 3329, 7299, 16000.
                uniforms.fftBand[i] = bandEnergy (gateFftBandEdgeHz (i), gateFftBandEdgeHz (i + 1), binHz);
            }

            if (block.right.size() == block.left.size())
            {
                double lr = 0, ll = 0, rr = 0;
                for (size_t i = 0; i < m; ++i)
                {
                    lr += (double) block.left[i] * block.right[i];
                    ll += (double) block.left[i] * block.left[i];
                    rr += (double) block.right[i] * block.right[i];
                }
                // The floor of 1e-9 keeps silence from dividing by zero; two silent channels read
                // 0.
                uniforms.stereoCorrelation = (float) std::clamp (lr / std::sqrt (std::max (ll * rr, 1e-9)), -1.0, 1.0);
            }
            else
            {
                uniforms.stereoCorrelation = 1.0f;
            }
        }

        // Measured outside the DFT branch, so RMS and idle detection keep working without a ready
        // DFT.
        if (m >= 1)
        {
            double sum = 0;
            for (size_t i = 0; i < m; ++i)
            {
                const double l = block.left[i], r = rightAt (block, i);
                sum += (l * l + r * r) / 2.0;
            }
            blockRms = (float) std::sqrt (sum / (double) m);
        }
        uniforms.rmsOverall = blockRms;

        if (block.transientIndex >= 0)
            transientState = 1.0f;
        else
            transientState += (0.0f - transientState) * transientDecay;
    }
    uniforms.transient = transientState;
    updateIdleState (blockRms, dt);
}

void GateAudioBridge::updateIdleState (float rms, float dt) noexcept
{
    // Two thresholds prevent flicker around one. An RMS of 0.005 resets the silence count but does
    // not wake a resting picture; that takes 0.01 or more.
    if (rms < kSilenceThresholdLinear)
    {
        silentSeconds += dt;
        if (silentSeconds >= kIdleAfterSeconds)
            idle = true;
    }
    else
    {
        silentSeconds = 0.0f;
        if (rms >= kReengageThresholdLinear)
            idle = false;
    }

    if (idle)
    {
        switch (idleBehavior)
        {
            case GateIdleBehavior::Dormant:
                idleTarget = 0.0f;
                uniforms.idleLevel += (0.0f - uniforms.idleLevel) * (1.0f - std::exp (-dt / kDormantTau));
                break;
            case GateIdleBehavior::Ambient:
                idleTarget = kAmbientIdleLevel;
                uniforms.idleLevel = kAmbientIdleLevel;
                break;
            case GateIdleBehavior::Frozen:
                // Holds the last target: 1 when coming from the awake state, or what Ambient or
                // Dormant had set if the behaviour changed during idleness.
                uniforms.idleLevel = idleTarget;
                break;
        }
    }
    else
    {
        idleTarget = 1.0f;
        uniforms.idleLevel = 1.0f;
    }
}
} // namespace lumenoid
