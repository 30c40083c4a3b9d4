/*
 * Replaces the C allocation functions, the plain and nothrow forms of operator new and operator
 * new[], and the pthread mutex and read/write lock entry points, so that calls made on a thread
 * are counted in thread-local totals while a Scope is armed there; each call is then passed on to
 * the C library. A Scope reads the totals when it is built and reports differences, so nested
 * scopes on one thread each see their own share. The callers of allocations go into a 256-entry
 * thread-local ring, which allocationsCalledFrom maps to loaded objects with dladdr. One Scope at
 * a time in the process may also claim the static Stacks buffer and record backtraces of events on
 * its own thread. Under AddressSanitizer or ThreadSanitizer none of the replacements are built,
 * and available() reports false.
 */
#include "support/AllocationCounter.h"

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdlib>
#include <new>

#include <dlfcn.h>
#include <execinfo.h>
#include <pthread.h>

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
 // With a sanitizer the replacements below are left out, so the counters never move.
 #define TESSARON_COUNT_ALLOCATIONS 0
#else
 #define TESSARON_COUNT_ALLOCATIONS 1
#endif

namespace
{
    using Counter = tessaron::test::AllocationCounter;

    // This is the number of live Scopes on this thread, and counting happens only while it is
    // above zero.
    thread_local int armed = 0;
    thread_local int inside = 0;   // above 0 while the counter works for itself: not counted
    // These are running totals that are never reset; each Scope reads them as differences from its
    // start values.
    thread_local std::int64_t allocationCount = 0;
    thread_local std::int64_t freeCount = 0;
    thread_local std::int64_t lockCount = 0;

    // Where the last allocations were called from, so a count can be traced to the code
    // (and the shared library) that made it.
    constexpr std::int64_t callerRing = 256;
    // The ring is indexed by allocationCount modulo callerRing, so slot n%256 holds the caller of
    // the n-th allocation until 256 later allocations overwrite it.
    thread_local const void* callers[callerRing];

    // The stacks of one recording scope. Static storage: recording allocates nothing.
    struct Stacks
    {
        // The Scope constructor claims this flag by compare-exchange and its destructor releases
        // it; while it is true, no other Scope can start recording.
        std::atomic<bool> owned { false };
        // The count keeps climbing past recordLimit, which is how recordedAll tells that events
        // were dropped.
        int count = 0;
        Counter::Kind kinds[Counter::recordLimit];
        int depths[Counter::recordLimit];
        void* frames[Counter::recordLimit][Counter::stackDepth];
    };
    Stacks stacks;
    // Only the thread whose Scope claimed the buffer writes to it; events on other threads are
    // counted but not recorded.
    thread_local bool recordingHere = false;

    inline bool counting() noexcept { return armed > 0 && inside == 0; }

    void record (Counter::Kind kind) noexcept
    {
        if (! recordingHere)
            return;

        // n is taken before the limit check, so 300 events leave 256 stored and a count of 300.
        const auto n = stacks.count++;
        if (n >= Counter::recordLimit)
            return;

        // While inside is raised, counting() is false, so anything backtrace does here is neither
        // counted nor recorded again.
        ++inside;   // the unwinder may allocate and lock on its own account
        stacks.kinds[n] = kind;
        stacks.depths[n] = ::backtrace (stacks.frames[n], Counter::stackDepth);
        --inside;
    }

    inline void noteAllocation (const void* caller) noexcept
    {
        if (! counting())
            return;

        // Because of the post-increment, the first counted allocation goes to slot 0, and the
        // 257th goes back to slot 0.
        callers[allocationCount++ % callerRing] = caller;
        record (Counter::Kind::allocation);
    }

    inline void noteFree (const void* p) noexcept
    {
        // A free of a null pointer does nothing in the library, so it is not counted.
        if (! counting() || p == nullptr)
            return;

        ++freeCount;
        record (Counter::Kind::free);
    }

    inline void noteLock() noexcept
    {
        if (! counting())
            return;

        ++lockCount;
        record (Counter::Kind::lock);
    }
}

namespace tessaron::test
{
    bool AllocationCounter::available() { return TESSARON_COUNT_ALLOCATIONS != 0; }

    // The start values are read before armed rises, so the warm-up below lands only in scopes
    // already armed on this thread.
    AllocationCounter::Scope::Scope (bool recordStacks)
        : startAllocations (allocationCount), startFrees (freeCount), startLocks (lockCount)
    {
        bool free = false;
        // If another Scope already owns the buffer, the exchange fails and recording stays false,
        // so this Scope only counts.
        if (recordStacks && stacks.owned.compare_exchange_strong (free, true))
        {
            // The first unwinding loads the unwinder: not inside the counted work.
            void* warmUp[4];
            ::backtrace (warmUp, 4);
            stacks.count = 0;
            recordingHere = true;
            recording = true;
        }

        ++armed;
    }

    AllocationCounter::Scope::~Scope()
    {
        --armed;

        if (recording)
        {
            recordingHere = false;
            stacks.owned.store (false);
        }
    }

    // Each figure is the growth of the thread total since construction, so it includes the work of
    // scopes nested inside this one.
    std::int64_t AllocationCounter::Scope::allocations() const { return allocationCount - startAllocations; }
    std::int64_t AllocationCounter::Scope::frees() const { return freeCount - startFrees; }
    std::int64_t AllocationCounter::Scope::locks() const { return lockCount - startLocks; }

    std::int64_t AllocationCounter::Scope::allocationsCalledFrom (const void* addressInObject) const
    {
        Dl_info target {};
        // A null address, or one that lies in no loaded object, gives 0.
        if (addressInObject == nullptr || ::dladdr (addressInObject, &target) == 0)
            return 0;

        std::int64_t found = 0;
        // The loop starts at whichever is later: the scope's first allocation, or the oldest one
        // still in the ring. For example, with startAllocations 10 and allocationCount 400, n runs
        // from 144 to 399.
        for (auto n = std::max (startAllocations, allocationCount - callerRing); n < allocationCount; ++n)
        {
            Dl_info info {};
            // Objects are compared by load base, so any caller inside the same program or shared
            // library matches.
            if (::dladdr (callers[n % callerRing], &info) != 0 && info.dli_fbase == target.dli_fbase)
                ++found;
        }
        return found;
    }

    std::vector<AllocationCounter::Event> AllocationCounter::Scope::recordedEvents() const
    {
        std::vector<Event> events;
        if (! recording)
            return events;

        // The vector copies allocate; raising inside keeps them out of this scope's counts and out
        // of any enclosing scope's counts.
        ++inside;
        for (int n = 0; n < std::min (stacks.count, recordLimit); ++n)
            events.push_back ({ stacks.kinds[n], std::vector<const void*> (stacks.frames[n], stacks.frames[n] + stacks.depths[n]) });
        --inside;
        return events;
    }

    bool AllocationCounter::Scope::recordedAll() const
    {
        // This is true only for a recording scope that dropped no event at the limit.
        return recording && stacks.count <= recordLimit;
    }
}

#if TESSARON_COUNT_ALLOCATIONS
extern "C"
{
    // These are the C library's internal allocator names, so the replacements reach the real
    // allocator without calling themselves.
    void* __libc_malloc (std::size_t);
    void* __libc_calloc (std::size_t, std::size_t);
    void* __libc_realloc (void*, std::size_t);
    void* __libc_memalign (std::size_t, std::size_t);
    void __libc_free (void*);

    void* malloc (std::size_t size)
    {
        // The return address is that of malloc's caller, which is the address
        // allocationsCalledFrom maps to an object.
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
        // Each realloc counts as one allocation and never as a free, whatever happens to the old
        // block.
        noteAllocation (__builtin_return_address (0));
        return __libc_realloc (p, size);
    }

    void* memalign (std::size_t alignment, std::size_t size)
    {
        noteAllocation (__builtin_return_address (0));
        return __libc_memalign (alignment, size);
    }

    // aligned_alloc is served by the same memalign entry point.
    void* aligned_alloc (std::size_t alignment, std::size_t size)
    {
        noteAllocation (__builtin_return_address (0));
        return __libc_memalign (alignment, size);
    }

    int posix_memalign (void** result, std::size_t alignment, std::size_t size)
    {
        noteAllocation (__builtin_return_address (0));
        *result = __libc_memalign (alignment, size);
        // A zero-size request that yields null still reports success.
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
    // A zero-byte request becomes one byte, so a successful new returns a non-null pointer.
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

// The nothrow forms return null instead of throwing when the C allocator fails.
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

// The C library's own entry points under their older version names, so that the ones
// below can count a lock and pass it on.
extern "C"
{
    int __pthread_mutex_lock (pthread_mutex_t*);
    int __pthread_rwlock_rdlock (pthread_rwlock_t*);
    int __pthread_rwlock_wrlock (pthread_rwlock_t*);
}
// Each declaration is bound to the library's exported symbol of that version, so the calls below
// reach the library rather than these replacements.
__asm__ (".symver __pthread_mutex_lock,__pthread_mutex_lock@GLIBC_2.2.5");
__asm__ (".symver __pthread_rwlock_rdlock,__pthread_rwlock_rdlock@GLIBC_2.2.5");
__asm__ (".symver __pthread_rwlock_wrlock,__pthread_rwlock_wrlock@GLIBC_2.2.5");

extern "C"
{
    int pthread_mutex_lock (pthread_mutex_t* mutex)
    {
        // The lock is counted before the call, so a lock that then blocks or fails still counts
        // once.
        noteLock();
        return __pthread_mutex_lock (mutex);
    }

    int pthread_rwlock_rdlock (pthread_rwlock_t* lock)
    {
        noteLock();
        return __pthread_rwlock_rdlock (lock);
    }

    int pthread_rwlock_wrlock (pthread_rwlock_t* lock)
    {
        noteLock();
        return __pthread_rwlock_wrlock (lock);
    }
}
#endif
