#pragma once

#include <cstdint>

// Counts the C allocator's calls (malloc, calloc, realloc, the aligned forms, and free) made on
// one thread while counting is on. This program replaces the allocator functions, and a plug-in
// it loads calls them too, as does the C++ runtime's operator new.
namespace AllocationCounter
{
struct Counts
{
    std::uint64_t allocations = 0;
    std::uint64_t frees = 0;
};

// Starts or stops counting on the calling thread; other threads are never counted.
void countOnThisThread (bool shouldCount) noexcept;

// What the calling thread has counted so far.
Counts countsOfThisThread() noexcept;

// Makes one allocation and one free on the calling thread: a check that the counter sees them.
void allocateAndFreeOnce() noexcept;
} // namespace AllocationCounter
