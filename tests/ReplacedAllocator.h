#pragma once

// Replaces the C allocator's entry points of the program that includes this header, so a test can
// count what one thread allocates; the C++ runtime's operator new and the framework's buffers come
// through here too. Include it in exactly one source file of a program, and define there the two
// hooks below. They run inside the allocator: they must not allocate.

#include <cerrno>
#include <cstddef>

extern "C"
{
void* __libc_malloc (size_t);
void* __libc_calloc (size_t, size_t);
void* __libc_realloc (void*, size_t);
void* __libc_memalign (size_t, size_t);
void __libc_free (void*);
}

void noteReplacedAllocation() noexcept;
void noteReplacedFree (void* memory) noexcept;

extern "C"
{
void* malloc (size_t size)
{
    noteReplacedAllocation();
    return __libc_malloc (size);
}

void* calloc (size_t count, size_t size)
{
    noteReplacedAllocation();
    return __libc_calloc (count, size);
}

void* realloc (void* memory, size_t size)
{
    noteReplacedAllocation();
    return __libc_realloc (memory, size);
}

void* memalign (size_t alignment, size_t size)
{
    noteReplacedAllocation();
    return __libc_memalign (alignment, size);
}

void* aligned_alloc (size_t alignment, size_t size)
{
    noteReplacedAllocation();
    return __libc_memalign (alignment, size);
}

int posix_memalign (void** result, size_t alignment, size_t size)
{
    noteReplacedAllocation();
    *result = __libc_memalign (alignment, size);
    return *result != nullptr ? 0 : ENOMEM;
}

void free (void* memory)
{
    noteReplacedFree (memory);
    __libc_free (memory);
}
}
