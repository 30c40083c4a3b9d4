#pragma once

#include <cstdint>

namespace tessaron::test
{
    /** Counts heap allocations and frees made by the calling thread while a Scope lives.
        Every malloc-family call and every operator new/delete is seen. Not available
        under a sanitizer, which owns the allocator itself. */
    struct AllocationCounter
    {
        static bool available();

        class Scope
        {
        public:
            Scope();
            ~Scope();
            std::int64_t allocations() const;
            std::int64_t frees() const;

            /** Of the last 256 allocations counted in this scope, how many were called
                from code in the loaded object (program or shared library) that holds
                `addressInObject`. */
            std::int64_t allocationsCalledFrom (const void* addressInObject) const;

        private:
            std::int64_t startAllocations, startFrees;
        };
    };
}
