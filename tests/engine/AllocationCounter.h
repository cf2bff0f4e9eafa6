#pragma once

#include <cstddef>

namespace velmora::test
{
// Heap allocations made so far by the calling thread through the global operator new, which
// this test executable replaces (AllocationCounter.cpp).
std::size_t allocationsOnThisThread() noexcept;

// Counts the allocations of the calling thread from its construction on.
class AllocationCounter
{
public:
    AllocationCounter() noexcept : start (allocationsOnThisThread()) {}
    std::size_t count() const noexcept { return allocationsOnThisThread() - start; }

private:
    std::size_t start;
};
} // namespace velmora::test
