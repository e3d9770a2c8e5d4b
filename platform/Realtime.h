#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <type_traits>

#if defined(__SSE2__)
 #include <emmintrin.h>
#endif

#if defined(__SANITIZE_THREAD__)
 #define LUMENOID_THREAD_SANITIZER 1
#elif defined(__has_feature)
 #if __has_feature(thread_sanitizer)
  #define LUMENOID_THREAD_SANITIZER 1
 #endif
#endif
#ifndef LUMENOID_THREAD_SANITIZER
 #define LUMENOID_THREAD_SANITIZER 0
#endif

/** Marks a function that must not block or allocate (audio and frame threads). On compilers that
    know function effects this becomes [[clang::nonblocking]]; elsewhere it documents intent. */
#if defined(__clang__) && __clang_major__ >= 20
 #define LUMENOID_NONBLOCKING [[clang::nonblocking]]
#else
 #define LUMENOID_NONBLOCKING
#endif

namespace lumenoid::rt
{
//==============================================================================
/** Relaxed atomic access to plain memory shared between one writer and unlocked readers.
    A seqlock or a ring discards or tolerates torn copies; these keep each access a single,
    race-free load or store (TSan understands them) while the storage stays a plain array. */
template <typename T>
inline T relaxedLoad (const T& src) noexcept
{
    static_assert (std::is_trivially_copyable_v<T> && sizeof (T) <= 8);
    T out;
    __atomic_load (&src, &out, __ATOMIC_RELAXED);
    return out;
}

template <typename T>
inline void relaxedStore (T& dst, T value) noexcept
{
    static_assert (std::is_trivially_copyable_v<T> && sizeof (T) <= 8);
    __atomic_store (&dst, &value, __ATOMIC_RELAXED);
}

/** Copies n floats with relaxed 32-bit atomic loads and stores. [any thread] */
inline void relaxedCopy (float* dst, const float* src, size_t n) noexcept
{
    for (size_t i = 0; i < n; ++i)
        relaxedStore (dst[i], relaxedLoad (src[i]));
}

/** Copies n floats from plain memory into shared memory for readers that load each float with a
    relaxed 32-bit load. [writer]
    The render thread is bound by its store rate here, so the floats go in as few stores as keep each
    float whole: four per aligned 16-byte SSE store, where x86 writes every aligned float of the store
    at once, so a reader sees each one old or new, never torn. Under ThreadSanitizer, which knows only
    atomics, they go in relaxed 64-bit atomic stores of two neighbouring floats instead. */
inline void relaxedCopyIn (float* sharedDst, const float* src, size_t n) noexcept
{
    static_assert (sizeof (float) * 2 == sizeof (std::uint64_t));
    size_t i = 0;
#if defined(__SSE2__) && ! LUMENOID_THREAD_SANITIZER
    for (; i < n && (reinterpret_cast<std::uintptr_t> (sharedDst + i) & 15u) != 0; ++i)
        relaxedStore (sharedDst[i], src[i]);
    for (; i + 8 <= n; i += 8)
    {
        const __m128 a = _mm_loadu_ps (src + i), b = _mm_loadu_ps (src + i + 4);
        _mm_store_ps (sharedDst + i, a);
        _mm_store_ps (sharedDst + i + 4, b);
    }
    for (; i + 4 <= n; i += 4)
        _mm_store_ps (sharedDst + i, _mm_loadu_ps (src + i));
#else
    if ((reinterpret_cast<std::uintptr_t> (sharedDst) & 7u) != 0 && n > 0)
    {
        relaxedStore (sharedDst[0], src[0]);
        i = 1;
    }
    for (; i + 2 <= n; i += 2)
    {
        std::uint64_t pair;
        __builtin_memcpy (&pair, src + i, sizeof pair);
        __atomic_store_n (reinterpret_cast<std::uint64_t*> (sharedDst + i), pair, __ATOMIC_RELAXED);
    }
#endif
    for (; i < n; ++i)
        relaxedStore (sharedDst[i], src[i]);
}

/** Copies n floats from shared memory into plain memory with relaxed atomic loads. [reader] */
inline void relaxedCopyOut (float* dst, const float* sharedSrc, size_t n) noexcept
{
    for (size_t i = 0; i < n; ++i)
        dst[i] = relaxedLoad (sharedSrc[i]);
}

//==============================================================================
/** Sets flush-to-zero and denormals-are-zero for its lifetime and restores the previous mode. */
class ScopedFlushDenormals
{
public:
    ScopedFlushDenormals() noexcept;
    ~ScopedFlushDenormals() noexcept;
    ScopedFlushDenormals (const ScopedFlushDenormals&) = delete;
    ScopedFlushDenormals& operator= (const ScopedFlushDenormals&) = delete;

private:
    std::uint32_t previous = 0;
};
} // namespace lumenoid::rt
