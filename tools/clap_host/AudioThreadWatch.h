// What a watched thread does to the heap and to locks: the test host watches its audio thread for
// the length of every process call. The counts come from the interposition object
// (AudioThreadInterposer.cpp): an executable that links it replaces the allocation functions and
// the pthread lock calls for the whole process, the loaded plug-in included. Without it nothing is
// counted, and allocationsCounted() and locksCounted() say so.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

namespace velmora::testhost
{

// One mutex (or read-write lock) that a watched thread locked.
struct LockUse
{
    const void* lock = nullptr;
    uint64_t taken = 0;  // successful lock and trylock calls
    uint64_t waited = 0; // of those, calls that found the lock held by another thread and waited
};

struct AudioThreadTally
{
    uint64_t allocations = 0; // malloc, calloc, realloc and the aligned forms (operator new included)
    uint64_t frees = 0;       // free of a non-null pointer
    uint64_t locks = 0;       // successful lock and trylock calls
    uint64_t lockWaits = 0;   // lock calls that had to wait for another thread

    static constexpr size_t maxLocks = 48;
    std::array<LockUse, maxLocks> lockUses {};
    size_t numLocks = 0;       // distinct locks in lockUses
    uint64_t unlistedLocks = 0; // lock calls on locks beyond the table

    bool clean() const noexcept { return allocations == 0 && frees == 0 && locks == 0; }
    void add (const AudioThreadTally& other) noexcept;
    void noteLock (const void* lock, bool waited) noexcept;
    void mergeLock (const LockUse& use) noexcept;

    // "3 allocations, 3 frees, 2 locks (0 waits) on 2 locks"
    std::string summary() const;
};

// Whether the linked interposer counts allocations (always, when it is linked) and locks (not
// under ThreadSanitizer, which owns the lock functions).
bool allocationsCounted() noexcept;
bool locksCounted() noexcept;

// Counts the calling thread's allocations, frees and locks into the tally while it lives. Scopes
// nest; the innermost one counts.
class WatchScope
{
public:
    explicit WatchScope (AudioThreadTally& tally) noexcept;
    ~WatchScope();

    WatchScope (const WatchScope&) = delete;
    WatchScope& operator= (const WatchScope&) = delete;

private:
    AudioThreadTally* previous;
};

// The host's own work on a watched thread (its callbacks, its event lists) is not counted.
class WatchPause
{
public:
    WatchPause() noexcept;
    ~WatchPause();

    WatchPause (const WatchPause&) = delete;
    WatchPause& operator= (const WatchPause&) = delete;
};

namespace watch
{
// Called by the interposer only.
void announce (bool countsAllocations, bool countsLocks) noexcept;
void noteAllocation() noexcept;
void noteFree() noexcept;
// Whether the calling thread is being watched now (so that a lock call is worth a trylock first).
bool watchingThisThread() noexcept;
void noteLock (const void* lock, bool waited) noexcept;
} // namespace watch

} // namespace velmora::testhost
