#pragma once

#include <cstdint>
#include <vector>

namespace tessaron::test
{
    /** Counts heap allocations, frees and blocking mutex locks made by the calling thread
        while a Scope lives. Every malloc-family call, every operator new/delete and every
        pthread_mutex_lock, pthread_rwlock_rdlock and pthread_rwlock_wrlock is seen, also
        those made inside a loaded plug-in. Not available under a sanitizer, which owns the
        allocator and the locks itself. */
    struct AllocationCounter
    {
        static bool available();

        enum class Kind { allocation, free, lock };

        /** One counted call with the return addresses of its callers, innermost first. */
        struct Event
        {
            Kind kind;
            std::vector<const void*> stack;
        };

        /** How many events one recording scope keeps, and how deep each stack goes. */
        static constexpr int recordLimit = 256;
        static constexpr int stackDepth = 48;

        class Scope
        {
        public:
            /** With recordStacks, the call stacks of the first recordLimit events are kept
                (one recording scope at a time in the program; a second one records nothing). */
            explicit Scope (bool recordStacks = false);
            ~Scope();

            std::int64_t allocations() const;
            std::int64_t frees() const;
            std::int64_t locks() const;

            /** Of the last 256 allocations counted in this scope, how many were called
                from code in the loaded object (program or shared library) that holds
                `addressInObject`. */
            std::int64_t allocationsCalledFrom (const void* addressInObject) const;

            /** The events this recording scope kept, and whether it kept them all. Read them
                after the counted work: the copy allocates. */
            std::vector<Event> recordedEvents() const;
            bool recordedAll() const;

        private:
            std::int64_t startAllocations, startFrees, startLocks;
            bool recording = false;
        };
    };
}
