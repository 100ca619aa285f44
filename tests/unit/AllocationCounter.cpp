/*
 * Replaces the program's global operator new and delete and, in glibc builds without a sanitizer,
 * the C heap functions too, so that heap calls can be counted per thread. Each replacement first
 * passes through countAllocation or countRelease, which add to thread-local totals only while
 * counting is on, and then forwards to the real allocator. A ScopedAllocationCounter switches
 * counting on for its own thread, remembers the totals at its start and reports the differences.
 */
#include "AllocationCounter.h"

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <new>

// Sanitizer runtimes own malloc and free themselves; there only the operator level is counted.
#if defined (__SANITIZE_ADDRESS__) || defined (__SANITIZE_THREAD__)
 #define ORVAMO_COUNT_C_ALLOCATOR 0
#elif defined (__has_feature)
 #if __has_feature (address_sanitizer) || __has_feature (thread_sanitizer) || __has_feature (memory_sanitizer)
  #define ORVAMO_COUNT_C_ALLOCATOR 0
 #endif
#endif

#if ! defined (ORVAMO_COUNT_C_ALLOCATOR) && defined (__GLIBC__)
 // __GLIBC__ comes from the C library's headers, so this test has to stay below the includes.
 #define ORVAMO_COUNT_C_ALLOCATOR 1
#elif ! defined (ORVAMO_COUNT_C_ALLOCATOR)
 #define ORVAMO_COUNT_C_ALLOCATOR 0
#endif

namespace
{
// Plain thread-locals with constant initialisation: reading them never calls the allocator.
thread_local bool counting = false;
// The totals are not reset when a scope starts; scopes subtract their starting values instead,
// which lets them nest.
thread_local size_t allocationCount = 0;
thread_local size_t releaseCount = 0;

inline void countAllocation() noexcept
{
    if (counting)
        ++allocationCount;
}

inline void countRelease (const void* p) noexcept
{
    if (counting && p != nullptr)
        ++releaseCount;
}
} // namespace

#if ORVAMO_COUNT_C_ALLOCATOR
// glibc's own entry points, which the interposed functions below forward to.
extern "C"
{
void* __libc_malloc (size_t);
void* __libc_calloc (size_t, size_t);
void* __libc_realloc (void*, size_t);
void* __libc_memalign (size_t, size_t);
void* __libc_valloc (size_t);
void* __libc_pvalloc (size_t);
void __libc_free (void*);
}

namespace
{
// Goes past the malloc defined below, which would otherwise add a second count for one operator
// new.
void* rawAllocate (size_t size) noexcept { return __libc_malloc (size); }
void* rawAllocateAligned (size_t alignment, size_t size) noexcept { return __libc_memalign (alignment, size); }
void rawRelease (void* p) noexcept { __libc_free (p); }
} // namespace

// Every C heap function of the process, JUCE's HeapBlock and the standard library included.
extern "C"
{
void* malloc (size_t size)
{
    countAllocation();
    return __libc_malloc (size);
}

void* calloc (size_t count, size_t size)
{
    countAllocation();
    return __libc_calloc (count, size);
}

void* realloc (void* p, size_t size)
{
    // A resize counts as one allocation and no release, whether or not the block moves.
    countAllocation();
    return __libc_realloc (p, size);
}

void free (void* p)
{
    countRelease (p);
    __libc_free (p);
}

void* memalign (size_t alignment, size_t size)
{
    countAllocation();
    return __libc_memalign (alignment, size);
}

void* aligned_alloc (size_t alignment, size_t size)
{
    countAllocation();
    return __libc_memalign (alignment, size);
}

int posix_memalign (void** result, size_t alignment, size_t size)
{
    countAllocation();

    // The alignment must be a multiple of the pointer size and a power of two: with 8-byte
    // pointers, 24 passes the first test but fails the second, as 24 & 23 is 16. A refused call
    // has already been counted.
    if (alignment % sizeof (void*) != 0 || (alignment & (alignment - 1)) != 0)
        return EINVAL;

    auto* p = __libc_memalign (alignment, size);

    // Failure is told by the return value, and *result stays untouched.
    if (p == nullptr)
        return ENOMEM;

    *result = p;
    return 0;
}

void* valloc (size_t size)
{
    countAllocation();
    return __libc_valloc (size);
}

void* pvalloc (size_t size)
{
    countAllocation();
    return __libc_pvalloc (size);
}
}
#else
namespace
{
void* rawAllocate (size_t size) noexcept { return std::malloc (size); }

void* rawAllocateAligned (size_t alignment, size_t size) noexcept
{
    // Rounds the size up to a multiple of the alignment, as aligned_alloc traditionally requires:
    // size 100 at alignment 64 gives 163 / 64 * 64 = 128.
    return std::aligned_alloc (alignment, (size + alignment - 1) / alignment * alignment);
}

void rawRelease (void* p) noexcept { std::free (p); }
} // namespace
#endif

namespace
{
// One count per operator call: the C functions underneath are reached directly, not counted again.
void* allocate (std::size_t size)
{
    countAllocation();

    // A zero-byte new must still return a non-null pointer, while malloc (0) may return null,
    // which would end in bad_alloc here.
    if (auto* p = rawAllocate (size == 0 ? 1 : size))
        return p;

    throw std::bad_alloc();
}

void* allocateAligned (std::size_t size, std::align_val_t alignment)
{
    countAllocation();

    if (auto* p = rawAllocateAligned (static_cast<std::size_t> (alignment), size == 0 ? 1 : size))
        return p;

    throw std::bad_alloc();
}

void release (void* p) noexcept
{
    countRelease (p);
    rawRelease (p);
}
} // namespace

void* operator new (std::size_t size) { return allocate (size); }
void* operator new[] (std::size_t size) { return allocate (size); }
void* operator new (std::size_t size, std::align_val_t a) { return allocateAligned (size, a); }
void* operator new[] (std::size_t size, std::align_val_t a) { return allocateAligned (size, a); }
void operator delete (void* p) noexcept { release (p); }
void operator delete[] (void* p) noexcept { release (p); }
void operator delete (void* p, std::size_t) noexcept { release (p); }
void operator delete[] (void* p, std::size_t) noexcept { release (p); }
// Aligned blocks need no release of their own, since free takes them too.
void operator delete (void* p, std::align_val_t) noexcept { release (p); }
void operator delete[] (void* p, std::align_val_t) noexcept { release (p); }
void operator delete (void* p, std::size_t, std::align_val_t) noexcept { release (p); }
void operator delete[] (void* p, std::size_t, std::align_val_t) noexcept { release (p); }

ScopedAllocationCounter::ScopedAllocationCounter()
    : startAllocations (allocationCount), startReleases (releaseCount), wasCounting (counting)
{
    counting = true;
}

ScopedAllocationCounter::~ScopedAllocationCounter()
{
    // Restores the earlier state rather than false, so an inner scope's end leaves an enclosing
    // one counting.
    counting = wasCounting;
}

size_t ScopedAllocationCounter::count() const noexcept
{
    return allocations() + releases();
}

size_t ScopedAllocationCounter::allocations() const noexcept
{
    // With a total of 12 at the start and 15 now, the result is 3, calls inside nested scopes
    // included.
    return allocationCount - startAllocations;
}

size_t ScopedAllocationCounter::releases() const noexcept
{
    return releaseCount - startReleases;
}

bool ScopedAllocationCounter::countsCAllocator() noexcept
{
    return ORVAMO_COUNT_C_ALLOCATOR != 0;
}
