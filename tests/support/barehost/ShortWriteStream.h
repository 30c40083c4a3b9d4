#pragma once

#include "pluginterfaces/base/ibstream.h"

#include <atomic>
#include <limits>
#include <vector>

namespace tessaron::barehost
{
    /** A host's stream that takes fewer bytes than it is given, as a full disk does or a
        stream that passes on a few bytes at a time: each write takes at most so many bytes,
        and all writes together at most so many. A write it can take nothing of answers with
        the given code, 0 bytes written. Only for writing. */
    class ShortWriteStream final : public Steinberg::IBStream
    {
    public:
        static constexpr Steinberg::int32 unlimited = std::numeric_limits<Steinberg::int32>::max();

        ShortWriteStream (Steinberg::int32 capacityInAll, Steinberg::int32 mostPerCall, Steinberg::tresult answerToAFullWrite)
            : capacity (capacityInAll), bytesPerCall (mostPerCall), answerWhenFull (answerToAFullWrite) {}

        const std::vector<char>& content() const { return bytes; }
        int writeCalls() const { return calls; }

        Steinberg::tresult PLUGIN_API queryInterface (const Steinberg::TUID requested, void** obj) override;
        Steinberg::uint32 PLUGIN_API addRef() override  { return ++references; }
        Steinberg::uint32 PLUGIN_API release() override { return --references; }

        Steinberg::tresult PLUGIN_API read (void*, Steinberg::int32, Steinberg::int32* numBytesRead) override;
        Steinberg::tresult PLUGIN_API write (void* buffer, Steinberg::int32 numBytes, Steinberg::int32* numBytesWritten) override;
        Steinberg::tresult PLUGIN_API seek (Steinberg::int64 pos, Steinberg::int32 mode, Steinberg::int64* result) override;
        Steinberg::tresult PLUGIN_API tell (Steinberg::int64* pos) override;

    private:
        const Steinberg::int32 capacity, bytesPerCall;
        const Steinberg::tresult answerWhenFull;
        std::vector<char> bytes;
        int calls = 0;
        std::atomic<Steinberg::uint32> references { 1 };
    };
}
