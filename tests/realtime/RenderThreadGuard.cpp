// Replaces the global allocation functions and interposes the pthread locking calls for the whole
// realtime test program, counting them on threads that hold a RenderThreadGuard. Everything is
// forwarded to glibc, so the program behaves as usual.

#include "RenderThreadGuard.h"

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
 // GCC announces its sanitizers through predefined macros and Clang through __has_feature. The
 // second test sits in an #if of its own because a compiler without __has_feature could not parse
 // the call.
 #define LUMENOID_SANITIZED 1
#elif defined(__has_feature)
 #if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || __has_feature(memory_sanitizer)
  #define LUMENOID_SANITIZED 1
 #endif
#endif
#ifndef LUMENOID_SANITIZED
 #define LUMENOID_SANITIZED 0
#endif

#if ! LUMENOID_SANITIZED

 #include <dlfcn.h>
 #include <pthread.h>
 #include <semaphore.h>

 #include <algorithm>
 #include <atomic>
 #include <cstdlib>
 #include <new>

extern "C" {
// glibc's own entry points. Forwarding to them directly keeps the replacements below from calling
// themselves, and needs no dlsym lookup, which may itself allocate.
void* __libc_malloc (size_t);
void* __libc_calloc (size_t, size_t);
void* __libc_realloc (void*, size_t);
void __libc_free (void*);
}

namespace
{
// Plain thread-locals in the executable live in static TLS: touching them never allocates.
thread_local bool counting = false;
// The counters move only while this thread's flag is set, and keep their values after a guard ends
// until the next one clears them.
thread_local int newCount = 0;
thread_local int mallocCount = 0;
thread_local int lockCount = 0;

inline void countNew() noexcept
{
    if (counting)
        ++newCount;
}
inline void countMalloc() noexcept
{
    if (counting)
        ++mallocCount;
}
inline void countLock() noexcept
{
    if (counting)
        ++lockCount;
}

// Shared by the throwing forms of new. It calls __libc_malloc rather than malloc, so one `new int`
// under a guard adds 1 to newCount and 0 to mallocCount.
void* allocate (size_t size)
{
    countNew();
    // A request for 0 bytes becomes 1: operator new must return a non-null pointer, while malloc
    // may answer 0 with null, which would be taken for exhaustion here.
    if (void* p = __libc_malloc (size == 0 ? 1 : size))
        return p;
    throw std::bad_alloc();
}

void* allocateAligned (size_t size, std::align_val_t align)
{
    countNew();
    void* p = nullptr;
    // posix_memalign refuses alignments smaller than a pointer, so with 8-byte pointers an
    // alignment of 4 is raised to 8. Its memory can be released with free, which lets the aligned
    // deletes share __libc_free.
    if (posix_memalign (&p, std::max ((size_t) align, sizeof (void*)), size == 0 ? 1 : size) != 0)
        throw std::bad_alloc();
    return p;
}

// The real locking functions, looked up once at start-up (and lazily should a lock be taken
// before that), so a counted scope never pays for dlsym.
template <typename Fn>
Fn real (std::atomic<Fn>& slot, const char* name) noexcept
{
    // dlsym returns a void*, so the cast below relies on function pointers having the same size.
    static_assert (sizeof (Fn) == sizeof (void*));
    auto fn = slot.load (std::memory_order_acquire);
    if (fn == nullptr)
    {
        // RTLD_NEXT starts the search after this program, finding the library's function. A plain
        // lookup could return the wrapper of the same name, which would then call itself forever.
        // Two threads that both see null here store the same address.
        fn = reinterpret_cast<Fn> (dlsym (RTLD_NEXT, name));
        slot.store (fn, std::memory_order_release);
    }
    return fn;
}

std::atomic<int (*) (pthread_mutex_t*)> realMutexLock { nullptr }, realMutexTrylock { nullptr };
std::atomic<int (*) (pthread_rwlock_t*)> realRdlock { nullptr }, realWrlock { nullptr };
std::atomic<int (*) (pthread_spinlock_t*)> realSpinLock { nullptr };
std::atomic<int (*) (pthread_cond_t*, pthread_mutex_t*)> realCondWait { nullptr };
std::atomic<int (*) (sem_t*)> realSemWait { nullptr };

// The returned pointers are dropped; each call is made for filling its slot.
__attribute__ ((constructor)) void resolveLockFunctions()
{
    real (realMutexLock, "pthread_mutex_lock");
    real (realMutexTrylock, "pthread_mutex_trylock");
    real (realRdlock, "pthread_rwlock_rdlock");
    real (realWrlock, "pthread_rwlock_wrlock");
    real (realSpinLock, "pthread_spin_lock");
    real (realCondWait, "pthread_cond_wait");
    real (realSemWait, "sem_wait");
}
} // namespace

//==============================================================================
void* operator new (size_t size) { return allocate (size); }
void* operator new[] (size_t size) { return allocate (size); }
// The nothrow forms bypass allocate(), since failure has to come back as null and not as an
// exception.
void* operator new (size_t size, const std::nothrow_t&) noexcept
{
    countNew();
    return __libc_malloc (size == 0 ? 1 : size);
}
void* operator new[] (size_t size, const std::nothrow_t&) noexcept
{
    countNew();
    return __libc_malloc (size == 0 ? 1 : size);
}
void* operator new (size_t size, std::align_val_t a) { return allocateAligned (size, a); }
void* operator new[] (size_t size, std::align_val_t a) { return allocateAligned (size, a); }
// Size and alignment can be ignored in all these forms, as every block came from __libc_malloc or
// posix_memalign. Releases are not counted.
void operator delete (void* p) noexcept { __libc_free (p); }
void operator delete[] (void* p) noexcept { __libc_free (p); }
void operator delete (void* p, size_t) noexcept { __libc_free (p); }
void operator delete[] (void* p, size_t) noexcept { __libc_free (p); }
void operator delete (void* p, std::align_val_t) noexcept { __libc_free (p); }
void operator delete[] (void* p, std::align_val_t) noexcept { __libc_free (p); }
void operator delete (void* p, size_t, std::align_val_t) noexcept { __libc_free (p); }
void operator delete[] (void* p, size_t, std::align_val_t) noexcept { __libc_free (p); }

extern "C" {
void* malloc (size_t size)
{
    countMalloc();
    return __libc_malloc (size);
}
void* calloc (size_t n, size_t size)
{
    countMalloc();
    return __libc_calloc (n, size);
}
// Counts one per call, even when the block shrinks or stays where it is.
void* realloc (void* p, size_t size)
{
    countMalloc();
    return __libc_realloc (p, size);
}
void free (void* p) { __libc_free (p); }

int pthread_mutex_lock (pthread_mutex_t* m)
{
    countLock();
    return real (realMutexLock, "pthread_mutex_lock") (m);
}
// Counted before the outcome is known, so an attempt that finds the mutex taken counts too.
int pthread_mutex_trylock (pthread_mutex_t* m)
{
    countLock();
    return real (realMutexTrylock, "pthread_mutex_trylock") (m);
}
int pthread_rwlock_rdlock (pthread_rwlock_t* l)
{
    countLock();
    return real (realRdlock, "pthread_rwlock_rdlock") (l);
}
int pthread_rwlock_wrlock (pthread_rwlock_t* l)
{
    countLock();
    return real (realWrlock, "pthread_rwlock_wrlock") (l);
}
int pthread_spin_lock (pthread_spinlock_t* l)
{
    countLock();
    return real (realSpinLock, "pthread_spin_lock") (l);
}
int pthread_cond_wait (pthread_cond_t* c, pthread_mutex_t* m)
{
    countLock();
    return real (realCondWait, "pthread_cond_wait") (c, m);
}
// Counts the call whether or not it has to block.
int sem_wait (sem_t* s)
{
    countLock();
    return real (realSemWait, "sem_wait") (s);
}
}

#endif // ! LUMENOID_SANITIZED

//==============================================================================
namespace lumenoid::test
{
#if LUMENOID_SANITIZED
// These stubs keep the class linkable in sanitizer builds. Their zeros say nothing about the code
// under test, so callers ask isAvailable() first.
bool RenderThreadGuard::isAvailable() noexcept
{
    return false;
}
RenderThreadGuard::RenderThreadGuard() noexcept {}
RenderThreadGuard::~RenderThreadGuard() noexcept {}
int RenderThreadGuard::newCalls() const noexcept { return 0; }
int RenderThreadGuard::mallocCalls() const noexcept { return 0; }
int RenderThreadGuard::lockCalls() const noexcept { return 0; }
#else
bool RenderThreadGuard::isAvailable() noexcept
{
    return true;
}

RenderThreadGuard::RenderThreadGuard() noexcept
{
    // Cleared before counting starts, so each guard begins at zero. A second guard on the same
    // thread would wipe the first one's counts, and its destructor would end counting for both.
    newCount = mallocCount = lockCount = 0;
    counting = true;
}

RenderThreadGuard::~RenderThreadGuard() noexcept { counting = false; }

// The getters read the calling thread's counters, not anything stored in the object, so they have
// to be called on the thread that created the guard.
int RenderThreadGuard::newCalls() const noexcept { return newCount; }
int RenderThreadGuard::mallocCalls() const noexcept { return mallocCount; }
int RenderThreadGuard::lockCalls() const noexcept { return lockCount; }
#endif
} // namespace lumenoid::test
