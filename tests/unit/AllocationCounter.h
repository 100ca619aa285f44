#pragma once

#include <cstddef>

// Counts heap calls made on the calling thread while a scope is alive: every operator new and
// delete, and, where the test binary can interpose the C allocator (no sanitizer owns it), every
// malloc, calloc, realloc, aligned allocation and free as well. Releasing a null pointer counts
// nothing; no allocator does work for it.
class ScopedAllocationCounter
{
public:
    ScopedAllocationCounter();
    ~ScopedAllocationCounter();

    // Allocations and releases together.
    size_t count() const noexcept;

    size_t allocations() const noexcept;
    size_t releases() const noexcept;

    // Whether the C allocator's own functions are counted too, not only operator new and delete.
    static bool countsCAllocator() noexcept;

private:
    size_t startAllocations, startReleases;
    bool wasCounting;
};
