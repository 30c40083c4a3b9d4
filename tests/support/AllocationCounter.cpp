#include "support/AllocationCounter.h"

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <new>

#include <dlfcn.h>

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

    // Where the last allocations were called from, so a count can be traced to the code
    // (and the shared library) that made it.
    constexpr std::int64_t callerRing = 256;
    thread_local const void* callers[callerRing];

    inline void noteAllocation (const void* caller) noexcept
    {
        if (armed > 0)
            callers[allocationCount++ % callerRing] = caller;
    }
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

    std::int64_t AllocationCounter::Scope::allocationsCalledFrom (const void* addressInObject) const
    {
        Dl_info target {};
        if (addressInObject == nullptr || ::dladdr (addressInObject, &target) == 0)
            return 0;

        std::int64_t found = 0;
        for (auto n = std::max (startAllocations, allocationCount - callerRing); n < allocationCount; ++n)
        {
            Dl_info info {};
            if (::dladdr (callers[n % callerRing], &info) != 0 && info.dli_fbase == target.dli_fbase)
                ++found;
        }
        return found;
    }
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
        noteAllocation (__builtin_return_address (0));
        return __libc_malloc (size);
    }

    void* calloc (std::size_t count, std::size_t size)
    {
        noteAllocation (__builtin_return_address (0));
        return __libc_calloc (count, size);
    }

    void* realloc (void* p, std::size_t size)
    {
        noteAllocation (__builtin_return_address (0));
        return __libc_realloc (p, size);
    }

    void* memalign (std::size_t alignment, std::size_t size)
    {
        noteAllocation (__builtin_return_address (0));
        return __libc_memalign (alignment, size);
    }

    void* aligned_alloc (std::size_t alignment, std::size_t size)
    {
        noteAllocation (__builtin_return_address (0));
        return __libc_memalign (alignment, size);
    }

    int posix_memalign (void** result, std::size_t alignment, std::size_t size)
    {
        noteAllocation (__builtin_return_address (0));
        *result = __libc_memalign (alignment, size);
        return *result != nullptr || size == 0 ? 0 : 12; // ENOMEM
    }

    void free (void* p)
    {
        noteFree (p);
        __libc_free (p);
    }
}

// Replaced so that an allocation by new is traced to the code that called it, not to the
// C++ library; frees go through free() above.
void* operator new (std::size_t size)
{
    noteAllocation (__builtin_return_address (0));
    if (auto* p = __libc_malloc (size != 0 ? size : 1))
        return p;
    throw std::bad_alloc();
}

void* operator new[] (std::size_t size)
{
    noteAllocation (__builtin_return_address (0));
    if (auto* p = __libc_malloc (size != 0 ? size : 1))
        return p;
    throw std::bad_alloc();
}

void* operator new (std::size_t size, const std::nothrow_t&) noexcept
{
    noteAllocation (__builtin_return_address (0));
    return __libc_malloc (size != 0 ? size : 1);
}

void* operator new[] (std::size_t size, const std::nothrow_t&) noexcept
{
    noteAllocation (__builtin_return_address (0));
    return __libc_malloc (size != 0 ? size : 1);
}
#endif
