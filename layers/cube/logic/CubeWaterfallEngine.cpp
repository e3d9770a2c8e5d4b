/*
 * Turns each mixed audio block into the next step of a scrolling spectrum picture. A tick first
 * decides whether a row is due, and if so fills a scratch row from the block's FFT or from
 * synthetic bumps, pushes it into the history and eases the energy. Rotation and pulse decay then
 * run on every tick, row or not. A row is scaled by the energy left by the previous row, because
 * easing comes after the spectrum. Window and band tables are rebuilt only when block length or
 * sample rate changes.
 */
#include "layers/cube/logic/CubeWaterfallEngine.h"

#include "layers/common/logic/FrequencyAxis.h"

#include "platform/Fft.h"

#include <juce_core/juce_core.h>

#include <algorithm>
#include <cmath>

namespace lumenoid
{
namespace
{
constexpr double kRowPeriodSeconds = 1.0 / 45.0; // at most 45 rows a second
constexpr int kMinSpectrumSamples = 64;
constexpr float kTwoPi = 6.28318530718f;
constexpr float kHannNorm = 0.81649658f; // sqrt (2/3): the Hann window's power normalised to 1
// The displayed range runs from -114 dB to +6 dB.
constexpr float kMinDb = -114.0f, kDbRange = 120.0f;

float bandGain (float energy) noexcept { return energy * 0.55f + 0.65f; }
} // namespace

// The buffers get their full size here, so advance() only writes into them. The zero window length
// and band rate make the first spectrum row build both tables.
CubeWaterfallEngine::CubeWaterfallEngine (SecondsClock c)
    : clock (std::move (c)),
      palette (CubePaletteCatalog::at (0)),
      fft (std::make_unique<RealFft> (kFftSize)),
      window ((size_t) kFftSize, 0.0f),
      magnitudes ((size_t) kFftSize / 2, 0.0f)
{
    startSeconds = clock();
}

// Defined here because the header only forward-declares RealFft, and deleting it needs the
// complete type.
CubeWaterfallEngine::~CubeWaterfallEngine() = default;

bool CubeWaterfallEngine::hasFft() const noexcept { return fft != nullptr && fft->isReady(); }

void CubeWaterfallEngine::setPalette (int index) { palette = CubePaletteCatalog::at (index); }

void CubeWaterfallEngine::advance (const AudioDataSnapshot& mixed, float dt) noexcept
{
    const double now = clock();
    float nextPulse = pulse;
    if (now - lastRowSeconds >= kRowPeriodSeconds)
    {
        // Counting from now, not from the missed due time, means late ticks cause no burst of
        // rows. With ticks 1/60 s apart, every second one adds a row, giving 30 a second.
        lastRowSeconds = now;
        // Must come first: the bumps add onto the row, and a spectrum without an FFT leaves it
        // untouched.
        row.fill (0.0f);
        if (mixed.numSamples >= kMinSpectrumSamples)
            computeSpectrumRow (mixed);
        else
            computeAttractRow (now);

        // Drop the oldest row, append the new one at the back.
        std::move (history.begin() + 1, history.end(), history.begin());
        history.back() = row;
        ++rowsAppended;

        nextPulse = std::max (0.9f * pulse, mixed.transientIndex >= 0 ? 1.0f : 0.0f);

        float target;
        if (mixed.numSamples >= kMinSpectrumSamples)
            target = std::clamp ((mixed.rmsL + mixed.rmsR) * 0.5f * 4.0f, 0.15f, 1.0f);
        else
            target = 0.45f + 0.12f * std::sin (2.0f * (float) (now - startSeconds));
        // The cap stops a long step from overshooting: from dt = 0.125 s the energy lands exactly
        // on the target.
        energy += std::min (8.0f * dt, 1.0f) * (target - energy);
    }

    // Kept in [0, 2 pi): a growing angle would lose the step to float rounding after days.
    angle += (0.001f + 0.0006f * nextPulse) * speed * dt * 60.0f;
    angle = std::fmod (angle, kTwoPi);
    // fmod keeps the sign, so the starting -0.62 becomes about 5.66.
    if (angle < 0.0f)
        angle += kTwoPi;
    // Adding 2 pi to a tiny negative angle can round to 2 pi itself, which lies outside the range.
    if (angle >= kTwoPi)
        angle = 0.0f;

    // The exponent makes the decay independent of tick rate: 0.9 per 1/60 s, 0.81 per 1/30 s.
    pulse = nextPulse * std::pow (0.9f, dt * 60.0f);
}

void CubeWaterfallEngine::prepareWindow (int length) noexcept
{
    if (length == windowLength)
        return;
    windowLength = length;
    // The mean square of 1 - cos is 1.5, and the squared factor 2/3 brings it to 1.
    for (int n = 0; n < length; ++n)
        window[(size_t) n] = kHannNorm * (1.0f - (float) std::cos (2.0 * M_PI * n / length));
}

void CubeWaterfallEngine::prepareBands (float sr) noexcept
{
    if (sr == bandRate)
        return;
    bandRate = sr;
    constexpr int kTopBin = kFftSize / 2;
    const auto binOf = [sr] (float hz) {
        const float b = std::round (hz * (float) kFftSize / sr);
        return b > 0.0f ? (int) std::min (b, (float) kTopBin) : 0; // NaN and negatives give 0
    };
    for (int k = 0; k < kNumBands; ++k)
    {
        const float eLo = (float) k / kNumBands, eHi = (float) (k + 1) / kNumBands;
        const float fLo = FrequencyAxis::hzAt (eLo);
        const float fHi = eHi > 1.0f ? 20000.0f : FrequencyAxis::hzAt (eHi);
        const int lo = binOf (fLo);
        bandLo[(size_t) k] = lo;
        // Each band spans at least one bin where low bands are narrower than a bin, so neighbours
        // may share one. A band starting at bin 2048 gets an empty range and stays at zero
        // magnitude.
        bandHi[(size_t) k] = std::min (std::max (binOf (fHi), lo + 1), kTopBin);
    }
}

void CubeWaterfallEngine::computeSpectrumRow (const AudioDataSnapshot& mixed) noexcept
{
    if (! hasFft())
        return; // the row stays flat; the waterfall keeps moving

    // Only the block's own samples are windowed: a window over the zero padding would leave a
    // short block on its rising edge.
    const int length = std::min (mixed.numSamples, kFftSize);
    prepareWindow (length);
    float* input = fft->getInput();
    const auto leftSize = (int) mixed.left.size(), rightSize = (int) mixed.right.size();
    for (int i = 0; i < length; ++i)
    {
        const float l = i < leftSize ? mixed.left[(size_t) i] : 0.0f;
        // A missing right channel repeats the left, so mono keeps its level instead of halving.
        const float r = i < rightSize ? mixed.right[(size_t) i] : l;
        input[i] = (l + r) * 0.5f * window[(size_t) i];
    }
    std::fill (input + length, input + kFftSize, 0.0f);
    fft->perform();

    // |X_k| / 1024 of the plain DFT, times 4096 / L so a tone reads the same at any block size;
    // bin 0 holds DC and Nyquist together.
    const auto* out = fft->getOutput();
    // A block of 1024 samples gets 4 / 1024, one of 4096 gets 1 / 1024.
    const float scale = (1.0f / 1024.0f) * ((float) kFftSize / (float) length);
    magnitudes[0] = std::hypot (out[0].real(), out[kFftSize / 2].real()) * scale;
    for (int k = 1; k < kFftSize / 2; ++k)
        magnitudes[(size_t) k] = std::abs (out[k]) * scale;

    prepareBands (mixed.sampleRate > 0.0 ? (float) mixed.sampleRate : 48000.0f);
    const float gain = bandGain (energy);
    for (int k = 0; k < kNumBands; ++k)
    {
        float v = 0.0f;
        // The peak, not the mean, keeps a single tone visible in a wide high band.
        for (int b = bandLo[(size_t) k]; b < bandHi[(size_t) k] && b < kFftSize / 2; ++b)
            v = std::max (v, magnitudes[(size_t) b]);
        const float db = dbOfAmplitude (v, 1.0e-6f);
        // For example, -54 dB gives 0.5, which an energy of 0.35 (gain 0.8425) turns into about
        // 0.42.
        const float norm = std::clamp ((db - kMinDb) / kDbRange, 0.0f, 1.0f);
        row[(size_t) k] = std::clamp (norm * gain, 0.0f, 1.0f);
    }
}

void CubeWaterfallEngine::computeAttractRow (double now) noexcept
{
    const float t = (float) (now - startSeconds);
    const float beat = t * 128.0f / 60.0f; // a 128 bpm clock
    const float f = beat - std::floor (beat);
    const float g = std::fmod (2.0f * beat, 1.0f);

    const auto bump = [this] (float centre, float width, float amplitude) {
        const float c = (float) kNumBands * centre;
        // Beyond three widths the bump is below exp(-9), about 0.0001, so the cut does not show.
        const int from = std::max (0, (int) std::floor (c - 3.0f * width));
        const int to = std::min (kNumBands - 1, (int) std::ceil (c + 3.0f * width));
        for (int k = from; k <= to; ++k)
        {
            const float z = ((float) k - c) / width;
            row[(size_t) k] += amplitude * std::exp (-z * z);
        }
    };
    // clang-format off
    bump (0.04f, 1.7f, (0.6f * std::exp (-8.0f * f) + 0.55f) * 0.95f);                                  // low pulse
    bump (0.1f, 2.2f, 0.5f * std::exp (-6.0f * f));                                                     // second pulse
    bump (0.07f, 1.8f, 0.5f + 0.3f * std::sin (2.0f * t));                                              // low swell
    bump (0.34f + 0.12f * std::sin (beat / 2.0f), 2.4f, 0.42f + 0.22f * std::abs (std::sin (2.1f * t))); // wandering mid
    bump (0.6f + 0.05f * std::sin (3.0f * t), 2.8f, 0.32f);                                             // upper mid
    bump (0.86f, 6.0f, 0.45f * std::exp (-16.0f * g));                                                  // top shimmer
    // clang-format on

    const float gain = bandGain (energy);
    // Overlapping bumps can sum past 1, hence the clamp after the gain.
    for (auto& v : row)
        v = std::clamp (v * gain, 0.0f, 1.0f);
}
} // namespace lumenoid
