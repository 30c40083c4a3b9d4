#include "support/AllocationCounter.h"

#include <cstddef>
#include <cstdlib>
#include <new>

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
 #define TESSARON_COUNT_ALLOCATIONS 0
#else
 #define TESSARON_COUNT_ALLOCATIONS 1
#endif

namespace
{
    thread_local int armed = 0;
    thread_local std::int64_t allocationCount = 0;
    thread_local std::int64_t freeCount = 0;

    inline void noteAllocation() noexcept { if (armed > 0) ++allocationCount; }
    inline void noteFree (const void* p) noexcept { if (armed > 0 && p != nullptr) ++freeCount; }
}

namespace tessaron::test
{
    bool AllocationCounter::available() { return TESSARON_COUNT_ALLOCATIONS != 0; }

    AllocationCounter::Scope::Scope()
        : startAllocations (allocationCount), startFrees (freeCount)
    {
        ++armed;
    }

    AllocationCounter::Scope::~Scope() { --armed; }

    std::int64_t AllocationCounter::Scope::allocations() const { return allocationCount - startAllocations; }
    std::int64_t AllocationCounter::Scope::frees() const { return freeCount - startFrees; }
}

#if TESSARON_COUNT_ALLOCATIONS
extern "C"
{
    void* __libc_malloc (std::size_t);
    void* __libc_calloc (std::size_t, std::size_t);
    void* __libc_realloc (void*, std::size_t);
    void* __libc_memalign (std::size_t, std::size_t);
    void __libc_free (void*);

    void* malloc (std::size_t size)
    {
        noteAllocation();
        return __libc_malloc (size);
    }

    void* calloc (std::size_t count, std::size_t size)
    {
        noteAllocation();
        return __libc_calloc (count, size);
    }

    void* realloc (void* p, std::size_t size)
    {
        noteAllocation();
        return __libc_realloc (p, size);
    }

    void* memalign (std::size_t alignment, std::size_t size)
    {
        noteAllocation();
        return __libc_memalign (alignment, size);
    }

    void* aligned_alloc (std::size_t alignment, std::size_t size)
    {
        noteAllocation();
        return __libc_memalign (alignment, size);
    }

    int posix_memalign (void** result, std::size_t alignment, std::size_t size)
    {
        noteAllocation();
        *result = __libc_memalign (alignment, size);
        return *result != nullptr || size == 0 ? 0 : 12; // ENOMEM
    }

    void free (void* p)
    {
        noteFree (p);
        __libc_free (p);
    }
}
#endif
