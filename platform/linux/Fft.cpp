#include "platform/Fft.h"

#include <fftw3.h>

#include <mutex>

namespace lumenoid
{
namespace
{
// Estimated, not measured: a measured 4096-point plan took about 0.4 s of the message thread
// here for about 5 us less per transform, and the estimate picks the same algorithm on every
// run, so results repeat exactly from one process to the next.
constexpr unsigned kPlanFlags = FFTW_ESTIMATE;

std::mutex& plannerMutex()
{
    static std::mutex m;
    return m;
}

void makePlannerThreadSafeOnce()
{
#if LUMENOID_HAVE_FFTW_THREADS
    // Other plug-ins in the host may plan on the same library; this makes FFTW serialise every
    // planner call of the process, theirs included.
    static std::once_flag once;
    std::call_once (once, [] { fftwf_make_planner_thread_safe(); });
#endif
}
} // namespace

namespace fft_detail
{
void lockPlanner() noexcept
{
    makePlannerThreadSafeOnce();
    plannerMutex().lock();
}

void unlockPlanner() noexcept { plannerMutex().unlock(); }
} // namespace fft_detail

unsigned RealFft::getPlanFlags() noexcept { return kPlanFlags; }

RealFft::RealFft (int n) : size (n)
{
    if (n < 2)
        return;

    withFftPlanningLock ([this, n] {
        input = static_cast<float*> (fftwf_malloc (sizeof (float) * (size_t) n));
        output = static_cast<std::complex<float>*> (fftwf_malloc (sizeof (fftwf_complex) * (size_t) (n / 2 + 1)));
        if (input == nullptr || output == nullptr)
            return;
        plan = fftwf_plan_dft_r2c_1d (n, input, reinterpret_cast<fftwf_complex*> (output), kPlanFlags);
    });

    if (plan == nullptr)
    {
        fftwf_free (input);
        fftwf_free (output);
        input = nullptr;
        output = nullptr;
        return;
    }

    // Planning may use the buffers as scratch: start from silence.
    for (int i = 0; i < n; ++i)
        input[i] = 0.0f;
    for (int b = 0; b <= n / 2; ++b)
        output[b] = {};
}

RealFft::~RealFft()
{
    if (plan != nullptr)
        withFftPlanningLock ([this] { fftwf_destroy_plan (static_cast<fftwf_plan> (plan)); });
    fftwf_free (input);
    fftwf_free (output);
}

void RealFft::perform() noexcept
{
    if (plan != nullptr)
        fftwf_execute (static_cast<fftwf_plan> (plan));
}
} // namespace lumenoid
