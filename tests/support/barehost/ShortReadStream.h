#pragma once

#include "support/barehost/Plugin.h"

#include "pluginterfaces/base/ibstream.h"

#include <atomic>
#include <limits>
#include <optional>
#include <vector>

namespace tessaron::barehost
{
    /** A host's stream that gives fewer bytes than it is asked for, as a stream that passes on
        a few bytes at a time does: each read gives at most so many bytes, and the stream ends
        after so many bytes of its content, which may be before the size it reports. A read that
        reaches that end answers with the given code (kResultFalse where a stream says so for a
        short read, as the SDK's file stream does). It reports its size only when given one,
        and may answer kNotImplemented to tell(), as some hosts' streams do. Only for reading. */
    class ShortReadStream final : public Steinberg::IBStream,
                                  public Steinberg::ISizeableStream
    {
    public:
        static constexpr Steinberg::int32 unlimited = std::numeric_limits<Steinberg::int32>::max();

        ShortReadStream (std::vector<char> content, Steinberg::int32 mostPerCall, Steinberg::int64 endsAfter,
                         std::optional<Steinberg::int64> reportedSize, Steinberg::tresult answerAtTheEnd,
                         bool tellsPosition = true);

        int readCalls() const { return calls; }
        Steinberg::int64 given();

        Steinberg::tresult PLUGIN_API queryInterface (const Steinberg::TUID requested, void** obj) override;
        Steinberg::uint32 PLUGIN_API addRef() override  { return ++references; }
        Steinberg::uint32 PLUGIN_API release() override { return --references; }

        Steinberg::tresult PLUGIN_API read (void* buffer, Steinberg::int32 numBytes, Steinberg::int32* numBytesRead) override;
        Steinberg::tresult PLUGIN_API write (void*, Steinberg::int32, Steinberg::int32* numBytesWritten) override;
        Steinberg::tresult PLUGIN_API seek (Steinberg::int64 pos, Steinberg::int32 mode, Steinberg::int64* result) override;
        Steinberg::tresult PLUGIN_API tell (Steinberg::int64* pos) override;

        Steinberg::tresult PLUGIN_API getStreamSize (Steinberg::int64& size) override;
        Steinberg::tresult PLUGIN_API setStreamSize (Steinberg::int64) override { return Steinberg::kNotImplemented; }

    private:
        static std::vector<char> held (std::vector<char> content, Steinberg::int64 endsAfter);

        MemoryStream stream;   // what it holds up to where it ends
        const Steinberg::int32 bytesPerCall;
        const Steinberg::int64 end;
        const std::optional<Steinberg::int64> size;
        const Steinberg::tresult answerAtEnd;
        const bool tells;
        int calls = 0;
        std::atomic<Steinberg::uint32> references { 1 };
    };
}
