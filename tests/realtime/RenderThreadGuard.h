#pragma once

namespace lumenoid::test
{
/** Counts heap allocations and lock acquisitions made by the calling thread while one is alive.
    The realtime test program replaces operator new/delete and malloc and interposes the pthread
    locking calls; other threads and other times are not counted. Not nestable. */
class RenderThreadGuard
{
public:
    /** False in a sanitizer build: the sanitizer owns malloc and the locks there, so nothing is
        replaced and nothing is counted; tests then skip. */
    static bool isAvailable() noexcept;

    RenderThreadGuard() noexcept;
    ~RenderThreadGuard() noexcept;

    /** operator new / new[] calls (any alignment) so far in this scope. */
    int newCalls() const noexcept;
    /** malloc, calloc and realloc calls so far in this scope (operator new is counted apart). */
    int mallocCalls() const noexcept;
    /** pthread mutex, rwlock, spin, condition and semaphore waits so far in this scope. */
    int lockCalls() const noexcept;

    RenderThreadGuard (const RenderThreadGuard&) = delete;
    RenderThreadGuard& operator= (const RenderThreadGuard&) = delete;
};
} // namespace lumenoid::test
