#pragma once

#include <cstddef>

// Counts heap allocations made on the calling thread while a scope is alive.
class ScopedAllocationCounter
{
public:
    ScopedAllocationCounter();
    ~ScopedAllocationCounter();

    size_t count() const noexcept;

private:
    size_t startCount;
};
