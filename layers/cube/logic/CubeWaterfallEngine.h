#pragma once

#include "layers/common/logic/SecondsClock.h"
#include "layers/cube/logic/CubePalette.h"
#include "platform/Realtime.h"
#include "plugin/hub/AudioDataSnapshot.h"

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace lumenoid
{
class RealFft;

//==============================================================================
/** The state behind the Cube picture: palette, rotation, eased energy, beat pulse and the last 44
    rows of the combined spectrum (60 logarithmic bands, 20 Hz to 20 kHz, 0..1).

    advance() runs once per animation tick with the freshly mixed block; at most 45 times a second
    it appends a row: the spectrum of the block (4096-point FFT) when it has 64 samples or more,
    otherwise a pattern of moving bumps so that the waterfall never stands still.

    Threads: one thread (the message thread). The constructor plans the FFT (allocates, takes
    the FFT planning lock); advance() allocates nothing and takes no lock. */
class CubeWaterfallEngine
{
public:
    static constexpr int kNumBands = 60;
    static constexpr int kNumRows = 44;
    static constexpr int kFftSize = 4096;
    using Row = std::array<float, kNumBands>;

    /** A fresh engine: palette 0, angle -0.62, pulse 0, energy 0.35, 44 rows of zeros; its
        attract pattern is timed from `clock` now. */
    explicit CubeWaterfallEngine (SecondsClock clock = layerClockSeconds);
    ~CubeWaterfallEngine();

    /** One animation step with the mixed block and the tick's time step (seconds, at least
        0.001): appends a row when one is due, eases the energy, decays the pulse, turns. */
    void advance (const AudioDataSnapshot& mixed, float dtSeconds) noexcept LUMENOID_NONBLOCKING;

    /** Replaces the colours (the index limited to 0..4); the history stays. */
    void setPalette (int index);

    const CubePalette& getPalette() const noexcept { return palette; }
    /** Rotation about the vertical axis in radians, in [0, 2 pi) after the first step. */
    float getAngle() const noexcept { return angle; }
    float getPulse() const noexcept { return pulse; }
    float getEnergy() const noexcept { return energy; }
    /** The rows, oldest first; always kNumRows of them. */
    const std::array<Row, kNumRows>& getHistory() const noexcept { return history; }
    const Row& getNewestRow() const noexcept { return history.back(); }
    /** Rows appended since construction. */
    std::uint64_t getRowsAppended() const noexcept { return rowsAppended; }

    /** True when the FFT could be planned (otherwise spectrum rows are all zero). */
    bool hasFft() const noexcept;

private:
    void computeSpectrumRow (const AudioDataSnapshot& mixed) noexcept;
    void computeAttractRow (double now) noexcept;
    void prepareWindow (int length) noexcept;
    void prepareBands (float sampleRate) noexcept;

    SecondsClock clock;
    CubePalette palette;
    float speed = 1.0f;
    float angle = -0.62f;
    float pulse = 0.0f;
    float energy = 0.35f;
    double lastRowSeconds = 0.0;
    double startSeconds = 0.0;
    std::array<Row, kNumRows> history {};
    Row row {};
    std::uint64_t rowsAppended = 0;

    std::unique_ptr<RealFft> fft;
    std::vector<float> window; // the normalised Hann window of windowLength points
    int windowLength = 0;
    std::vector<float> magnitudes; // kFftSize / 2 bins
    std::array<int, kNumBands> bandLo {}, bandHi {};
    float bandRate = 0.0f;
};
} // namespace lumenoid
