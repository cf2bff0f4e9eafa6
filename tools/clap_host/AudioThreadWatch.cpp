/*
 * Keeps per-thread counts of the heap and lock calls that the interposer reports. A thread is
 * watched while a WatchScope points the thread-local `watched` at a tally. A WatchPause, or the
 * thread already being inside a note, makes current() return null, so the host's own work and the
 * counting's own allocations or locks are not counted. The interposer's constructor calls announce
 * once to record what is counted at all. Every note goes the same way: check current(), set a
 * NoteGuard, add to the tally, and print a stack if asked.
 */
#include "AudioThreadWatch.h"

#include <execinfo.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <sstream>

namespace velmora::testhost
{

namespace
{
// Only announce sets these, so they stay false when no interposer is linked; that is how
// allocationsCounted and locksCounted report it.
std::atomic<bool> countingAllocations { false };
std::atomic<bool> countingLocks { false };

// With VELMORA_WATCH_BACKTRACE set, every counted event prints the stack that caused it on
// standard error (symbol names need a plug-in built with them).
bool backtraceEvents = false;

// Plain thread-local data of the executable: static TLS, reachable without allocating.
thread_local AudioThreadTally* watched = nullptr;
thread_local int pauseDepth = 0;
thread_local bool inNote = false;

// Null when the thread has no scope, sits inside a WatchPause, or is already noting an event;
// every note path asks this first, so any one of the three stops the count.
AudioThreadTally* current() noexcept
{
    return pauseDepth == 0 && ! inNote ? watched : nullptr;
}

// Uses write and backtrace_symbols_fd on descriptor 2 rather than streams or backtrace_symbols,
// which returns malloc'd strings, so printing adds no heap call of its own.
void printBacktrace (const char* what) noexcept
{
    void* frames[48];
    const int n = backtrace (frames, 48);
    (void) ! ::write (2, what, __builtin_strlen (what));
    backtrace_symbols_fd (frames, n, 2);
}

// Marks the thread as busy counting, so that anything the counting itself does is not counted.
struct NoteGuard
{
    // The destructor resets the flag to false instead of restoring it; no nesting happens because
    // current() returns null while the flag is set.
    NoteGuard() noexcept { inNote = true; }
    ~NoteGuard() { inNote = false; }
};
} // namespace

//==================================================================================================
void AudioThreadTally::add (const AudioThreadTally& other) noexcept
{
    allocations += other.allocations;
    frees += other.frees;
    locks += other.locks;
    lockWaits += other.lockWaits;
    unlistedLocks += other.unlistedLocks;

    // Goes through mergeLock so that a lock listed in both tallies ends up in one row; `other`'s
    // own overflow is already in unlistedLocks from above.
    for (size_t i = 0; i < other.numLocks; ++i)
        mergeLock (other.lockUses[i]);
}

void AudioThreadTally::noteLock (const void* lock, bool waited) noexcept
{
    ++locks;
    lockWaits += waited ? 1 : 0;
    mergeLock (LockUse { lock, 1, waited ? 1u : 0u });
}

// Linear search over at most 48 rows. With 48 distinct locks listed, a 49th lock taken 3 times
// adds 3 to unlistedLocks and leaves numLocks at 48.
void AudioThreadTally::mergeLock (const LockUse& use) noexcept
{
    for (size_t i = 0; i < numLocks; ++i)
    {
        if (lockUses[i].lock == use.lock)
        {
            lockUses[i].taken += use.taken;
            lockUses[i].waited += use.waited;
            return;
        }
    }

    if (numLocks < maxLocks)
        lockUses[numLocks++] = use;
    else
        unlistedLocks += use.taken;
}

std::string AudioThreadTally::summary() const
{
    std::ostringstream text;
    // The "+" shows that some calls fell on locks beyond the table, as in "5 locks (1 waits) on
    // 48+ locks".
    text << allocations << " allocations, " << frees << " frees, " << locks << " locks (" << lockWaits << " waits) on "
         << numLocks << (unlistedLocks > 0 ? "+" : "") << " locks";
    return text.str();
}

bool allocationsCounted() noexcept
{
    return countingAllocations.load();
}

bool locksCounted() noexcept
{
    return countingLocks.load();
}

//==================================================================================================
WatchScope::WatchScope (AudioThreadTally& tally) noexcept : previous (watched)
{
    // The constructor saved the previous pointer and the destructor restores it, so scopes on one
    // thread must end in reverse order.
    watched = &tally;
}

WatchScope::~WatchScope()
{
    watched = previous;
}

WatchPause::WatchPause() noexcept
{
    ++pauseDepth;
}

WatchPause::~WatchPause()
{
    --pauseDepth;
}

//==================================================================================================
namespace watch
{
void announce (bool countsAllocations, bool countsLocks) noexcept
{
    // Read once at startup, before any thread is watched.
    backtraceEvents = std::getenv ("VELMORA_WATCH_BACKTRACE") != nullptr;

    if (backtraceEvents)
    {
        // The first backtrace loads the unwinder; that must not happen inside a counted call.
        void* frame[1];
        backtrace (frame, 1);
    }

    countingAllocations = countsAllocations;
    countingLocks = countsLocks;
}

namespace
{
// The pointer to member lets allocations and frees share one path.
void count (uint64_t AudioThreadTally::*field, const char* what) noexcept
{
    if (auto* tally = current())
    {
        const NoteGuard guard;
        ++(tally->*field);

        if (backtraceEvents)
            printBacktrace (what);
    }
}
} // namespace

void noteAllocation() noexcept
{
    count (&AudioThreadTally::allocations, "== allocation on a watched thread\n");
}

void noteFree() noexcept
{
    count (&AudioThreadTally::frees, "== free on a watched thread\n");
}

bool watchingThisThread() noexcept
{
    return current() != nullptr;
}

void noteLock (const void* lock, bool waited) noexcept
{
    if (auto* tally = current())
    {
        const NoteGuard guard;
        tally->noteLock (lock, waited);

        if (backtraceEvents)
            printBacktrace ("== lock on a watched thread\n");
    }
}
} // namespace watch

} // namespace velmora::testhost
