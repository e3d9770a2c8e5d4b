/*
 * Turns on flush-to-zero for denormal floats on the calling thread and puts the saved control
 * register back on destruction, so both ends must run on the same thread.
 */
#include "platform/Realtime.h"

#if defined(__x86_64__) || defined(__i386__)
 #include <xmmintrin.h>
#endif

namespace lumenoid::rt
{
ScopedFlushDenormals::ScopedFlushDenormals() noexcept
{
#if defined(__x86_64__) || defined(__i386__)
    previous = _mm_getcsr();
    constexpr std::uint32_t kFtz = 0x8000, kDaz = 0x0040;
    // Or-ing the bits in keeps the thread's rounding mode and exception masks.
    _mm_setcsr (previous | kFtz | kDaz);
#elif defined(__aarch64__)
    std::uint64_t fpcr;
    asm volatile("mrs %0, fpcr"
                 : "=r"(fpcr));
    previous = (std::uint32_t) fpcr;
    constexpr std::uint64_t kFz = 1ull << 24;
    asm volatile("msr fpcr, %0" ::"r"(fpcr | kFz));
#endif
}

ScopedFlushDenormals::~ScopedFlushDenormals() noexcept
{
#if defined(__x86_64__) || defined(__i386__)
    _mm_setcsr (previous);
#elif defined(__aarch64__)
    std::uint64_t fpcr = previous;
    asm volatile("msr fpcr, %0" ::"r"(fpcr));
#endif
}
} // namespace lumenoid::rt
