#include "AllocationCounter.h"

#include <cerrno>
#include <cstddef>
#include <cstdlib>

extern "C"
{
void* __libc_malloc (size_t);
void* __libc_calloc (size_t, size_t);
void* __libc_realloc (void*, size_t);
void* __libc_memalign (size_t, size_t);
void __libc_free (void*);
}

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

extern "C"
{
void* malloc (size_t size)
{
    noteAllocation();
    return __libc_malloc (size);
}

void* calloc (size_t count, size_t size)
{
    noteAllocation();
    return __libc_calloc (count, size);
}

void* realloc (void* memory, size_t size)
{
    noteAllocation();
    return __libc_realloc (memory, size);
}

void* memalign (size_t alignment, size_t size)
{
    noteAllocation();
    return __libc_memalign (alignment, size);
}

void* aligned_alloc (size_t alignment, size_t size)
{
    noteAllocation();
    return __libc_memalign (alignment, size);
}

int posix_memalign (void** result, size_t alignment, size_t size)
{
    noteAllocation();
    *result = __libc_memalign (alignment, size);
    return *result != nullptr ? 0 : ENOMEM;
}

void free (void* memory)
{
    if (counting && memory != nullptr)
        ++frees;
    __libc_free (memory);
}
}
