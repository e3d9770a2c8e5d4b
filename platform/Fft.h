#pragma once

#include "platform/Realtime.h"

#include <complex>
#include <cstdint>

namespace lumenoid
{
//==============================================================================
/** A forward real-to-complex FFT of one fixed size on FFTW in single precision.

    The plan and its two buffers are made once, in the constructor, and released in the
    destructor. FFTW's planner is process-wide state that other plug-ins in the same host may use
    too: every plan is made and destroyed under one process-wide planning lock, after FFTW has
    been told to serialise its own planner for the whole process. Build these where a window or
    engine is set up (the message thread), never on an audio or frame thread.

    perform() only executes the plan, which FFTW allows from any thread at the same time as other
    plans; one RealFft is used by one thread at a time.

    Scale: FFTW's plain DFT, X(b) = sum x(n) e^(-2 pi i b n / N), not normalised. */
class RealFft
{
public:
    /** Plans a transform of `size` points (2 or more). A failed plan or allocation leaves the
        object not ready; perform() then does nothing. Blocks on the planning lock. [setup thread] */
    explicit RealFft (int size);

    /** Destroys the plan under the planning lock and frees the buffers. [setup thread] */
    ~RealFft();

    /** True when the plan and both buffers exist. */
    bool isReady() const noexcept { return plan != nullptr; }

    /** The transform size N in points. */
    int getSize() const noexcept { return size; }

    /** The N input samples (SIMD-aligned). perform() leaves them unchanged. Null when not ready. */
    float* getInput() noexcept { return input; }

    /** The N / 2 + 1 output bins, 0 (DC) to N / 2 (Nyquist), of the last perform(). Null when not ready. */
    const std::complex<float>* getOutput() const noexcept { return output; }

    /** Transforms the input into the output. No allocation, no lock. [one thread at a time] */
    void perform() noexcept LUMENOID_NONBLOCKING;

    /** The FFTW planner flags every RealFft plans with (benchmarks compare against raw FFTW plans
        made with the same flags). */
    static unsigned getPlanFlags() noexcept;

    RealFft (const RealFft&) = delete;
    RealFft& operator= (const RealFft&) = delete;

private:
    int size = 0;
    float* input = nullptr;
    std::complex<float>* output = nullptr;
    void* plan = nullptr;
};

//==============================================================================
/** Runs fn() while holding the process-wide FFTW planning lock, after making FFTW's planner
    thread-safe for the whole process (once). For code that makes raw FFTW plans of its own. */
template <typename Fn>
void withFftPlanningLock (Fn&& fn);

namespace fft_detail
{
void lockPlanner() noexcept;
void unlockPlanner() noexcept;
} // namespace fft_detail

template <typename Fn>
void withFftPlanningLock (Fn&& fn)
{
    struct Unlock
    {
        ~Unlock() { fft_detail::unlockPlanner(); }
    };
    fft_detail::lockPlanner();
    const Unlock unlock;
    fn();
}
} // namespace lumenoid
