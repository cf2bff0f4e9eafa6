// Linked into an executable, replaces the heap functions and the pthread lock calls for the whole
// process, a plug-in loaded later included (the executable's definitions come first in symbol
// lookup; interposed.list keeps them exported), and tells AudioThreadWatch about every call made on
// a watched thread. Under a sanitizer, which owns the heap, allocations are seen through its
// malloc and free hooks instead; under ThreadSanitizer, which owns the lock calls as well, locks are
// not counted.
#include "AudioThreadWatch.h"

#include <dlfcn.h>
#include <pthread.h>

#include <cerrno>
#include <cstddef>

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define VELMORA_SANITIZED_HEAP 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || __has_feature(memory_sanitizer)
#define VELMORA_SANITIZED_HEAP 1
#endif
#endif

#if defined(__SANITIZE_THREAD__)
#define VELMORA_SANITIZED_LOCKS 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define VELMORA_SANITIZED_LOCKS 1
#endif
#endif

#ifdef VELMORA_SANITIZED_HEAP
// The sanitizers' allocator interface (not every compiler ships its header).
extern "C" int __sanitizer_install_malloc_and_free_hooks (void (*mallocHook) (const volatile void*, std::size_t),
                                                          void (*freeHook) (const volatile void*));
#endif

namespace watch = velmora::testhost::watch;

// The project builds with hidden visibility; these must be seen by every loaded library.
#define INTERPOSED __attribute__ ((visibility ("default")))

//==================================================================================================
#ifdef VELMORA_SANITIZED_HEAP
namespace
{
void mallocHook (const volatile void*, std::size_t)
{
    watch::noteAllocation();
}

void freeHook (const volatile void* p)
{
    if (p != nullptr)
        watch::noteFree();
}
} // namespace
#else
extern "C"
{
void* __libc_malloc (std::size_t);
void* __libc_calloc (std::size_t, std::size_t);
void* __libc_realloc (void*, std::size_t);
void* __libc_memalign (std::size_t, std::size_t);
void __libc_free (void*);

INTERPOSED void* malloc (std::size_t size)
{
    watch::noteAllocation();
    return __libc_malloc (size);
}

INTERPOSED void* calloc (std::size_t count, std::size_t size)
{
    watch::noteAllocation();
    return __libc_calloc (count, size);
}

INTERPOSED void* realloc (void* p, std::size_t size)
{
    watch::noteAllocation();
    return __libc_realloc (p, size);
}

INTERPOSED void* memalign (std::size_t alignment, std::size_t size)
{
    watch::noteAllocation();
    return __libc_memalign (alignment, size);
}

INTERPOSED void* aligned_alloc (std::size_t alignment, std::size_t size)
{
    watch::noteAllocation();
    return __libc_memalign (alignment, size);
}

INTERPOSED int posix_memalign (void** result, std::size_t alignment, std::size_t size)
{
    if (alignment < sizeof (void*) || (alignment & (alignment - 1)) != 0)
        return EINVAL;

    watch::noteAllocation();
    void* p = __libc_memalign (alignment, size);

    if (p == nullptr)
        return ENOMEM;

    *result = p;
    return 0;
}

INTERPOSED void free (void* p)
{
    if (p != nullptr)
        watch::noteFree();

    __libc_free (p);
}
}
#endif

//==================================================================================================
#ifndef VELMORA_SANITIZED_LOCKS
namespace
{
template <typename Function>
Function next (const char* name) noexcept
{
    return reinterpret_cast<Function> (dlsym (RTLD_NEXT, name));
}

using MutexCall = int (*) (pthread_mutex_t*);
using TimedMutexCall = int (*) (pthread_mutex_t*, const struct timespec*);
using RwCall = int (*) (pthread_rwlock_t*);

// Resolved before main, while one thread runs; read-only afterwards.
MutexCall realMutexLock = nullptr;
MutexCall realMutexTrylock = nullptr;
TimedMutexCall realMutexTimedlock = nullptr;
RwCall realRdlock = nullptr;
RwCall realWrlock = nullptr;
RwCall realTryRdlock = nullptr;
RwCall realTryWrlock = nullptr;

void resolve() noexcept
{
    if (realMutexLock != nullptr)
        return;

    realMutexTrylock = next<MutexCall> ("pthread_mutex_trylock");
    realMutexTimedlock = next<TimedMutexCall> ("pthread_mutex_timedlock");
    realRdlock = next<RwCall> ("pthread_rwlock_rdlock");
    realWrlock = next<RwCall> ("pthread_rwlock_wrlock");
    realTryRdlock = next<RwCall> ("pthread_rwlock_tryrdlock");
    realTryWrlock = next<RwCall> ("pthread_rwlock_trywrlock");
    realMutexLock = next<MutexCall> ("pthread_mutex_lock");
}

// A watched lock call tries first, so that a wait for another thread shows as such.
template <typename Lock, typename Call>
int watchedLock (Lock* lock, Call tryCall, Call call) noexcept
{
    if (! watch::watchingThisThread())
        return call (lock);

    const int tried = tryCall (lock);

    if (tried == 0)
    {
        watch::noteLock (lock, false);
        return 0;
    }

    if (tried != EBUSY)
        return call (lock);

    const int result = call (lock);

    if (result == 0)
        watch::noteLock (lock, true);

    return result;
}

template <typename Lock, typename Call>
int watchedTrylock (Lock* lock, Call tryCall) noexcept
{
    const int result = tryCall (lock);

    if (result == 0)
        watch::noteLock (lock, false);

    return result;
}
} // namespace

extern "C"
{
INTERPOSED int pthread_mutex_lock (pthread_mutex_t* mutex)
{
    resolve();
    return watchedLock (mutex, realMutexTrylock, realMutexLock);
}

INTERPOSED int pthread_mutex_trylock (pthread_mutex_t* mutex)
{
    resolve();
    return watchedTrylock (mutex, realMutexTrylock);
}

INTERPOSED int pthread_mutex_timedlock (pthread_mutex_t* mutex, const struct timespec* until)
{
    resolve();
    const int result = realMutexTimedlock (mutex, until);

    if (result == 0)
        watch::noteLock (mutex, false);

    return result;
}

INTERPOSED int pthread_rwlock_rdlock (pthread_rwlock_t* lock)
{
    resolve();
    return watchedLock (lock, realTryRdlock, realRdlock);
}

INTERPOSED int pthread_rwlock_wrlock (pthread_rwlock_t* lock)
{
    resolve();
    return watchedLock (lock, realTryWrlock, realWrlock);
}

INTERPOSED int pthread_rwlock_tryrdlock (pthread_rwlock_t* lock)
{
    resolve();
    return watchedTrylock (lock, realTryRdlock);
}

INTERPOSED int pthread_rwlock_trywrlock (pthread_rwlock_t* lock)
{
    resolve();
    return watchedTrylock (lock, realTryWrlock);
}
}
#endif

//==================================================================================================
namespace
{
[[gnu::constructor]] void startWatching()
{
#ifdef VELMORA_SANITIZED_HEAP
    const bool heap = __sanitizer_install_malloc_and_free_hooks (mallocHook, freeHook) != 0;
#else
    const bool heap = true;
#endif

#ifdef VELMORA_SANITIZED_LOCKS
    const bool locks = false;
#else
    resolve();
    const bool locks = realMutexLock != nullptr && realMutexTrylock != nullptr;
#endif

    watch::announce (heap, locks);
}
} // namespace
