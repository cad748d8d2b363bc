#include "tests/host/AllocationCounter.h"

#include <cerrno>
#include <cstddef>
#include <cstdlib>

#include "tests/ReplacedAllocator.h"

namespace
{
// Constant-initialised thread-locals: touching them never allocates.
thread_local bool counting = false;
thread_local std::uint64_t allocations = 0;
thread_local std::uint64_t frees = 0;

void noteAllocation() noexcept
{
    if (counting)
        ++allocations;
}
} // namespace

namespace AllocationCounter
{
void countOnThisThread (bool shouldCount) noexcept { counting = shouldCount; }

Counts countsOfThisThread() noexcept { return { allocations, frees }; }

void allocateAndFreeOnce() noexcept
{
    // Through a volatile pointer, so the compiler cannot drop the pair.
    void* (*volatile allocate) (size_t) = malloc;
    free (allocate (8));
}
} // namespace AllocationCounter

void noteReplacedAllocation() noexcept { noteAllocation(); }

void noteReplacedFree (void* memory) noexcept
{
    if (counting && memory != nullptr)
        ++frees;
}
