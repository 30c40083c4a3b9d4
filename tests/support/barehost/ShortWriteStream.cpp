/*
 * Collects written bytes in an append-only buffer, takes at most bytesPerCall per write and at
 * most capacity in all, and counts every write call.
 */
#include "support/barehost/ShortWriteStream.h"

#include <algorithm>

using namespace Steinberg;

namespace tessaron::barehost
{
    tresult PLUGIN_API ShortWriteStream::queryInterface (const TUID requested, void** obj)
    {
        QUERY_INTERFACE (requested, obj, FUnknown::iid, IBStream)
        QUERY_INTERFACE (requested, obj, IBStream::iid, IBStream)
        *obj = nullptr;
        return kNoInterface;
    }

    tresult PLUGIN_API ShortWriteStream::read (void*, int32, int32* numBytesRead)
    {
        if (numBytesRead != nullptr)
            *numBytesRead = 0;
        return kNotImplemented;
    }

    tresult PLUGIN_API ShortWriteStream::write (void* buffer, int32 numBytes, int32* numBytesWritten)
    {
        // Counted before any check, so refused calls count too.
        ++calls;
        if (numBytesWritten != nullptr)
            *numBytesWritten = 0;
        if (numBytes < 0 || buffer == nullptr)
            return kInvalidArgument;

        const auto room = capacity - (int32) bytes.size();
        // With capacity 10, 4 per call and 8 bytes stored, a write of 6 takes 2, and the next
        // write finds no room and gets answerWhenFull. A write of 0 bytes takes nothing and still
        // answers kResultOk.
        const auto taken = std::min ({ numBytes, bytesPerCall, room });
        if (taken <= 0 && numBytes > 0)
            return answerWhenFull;

        const auto* data = static_cast<const char*> (buffer);
        bytes.insert (bytes.end(), data, data + taken);
        if (numBytesWritten != nullptr)
            *numBytesWritten = taken;
        return kResultOk;
    }

    tresult PLUGIN_API ShortWriteStream::seek (int64 pos, int32 mode, int64* result)
    {
        // Only where it stands already: it appends.
        const auto target = mode == kIBSeekSet ? pos : (int64) bytes.size() + pos;
        // The current and end modes both count from the end, because the position is always the
        // end.
        if (target != (int64) bytes.size())
            return kResultFalse;
        if (result != nullptr)
            *result = target;
        return kResultOk;
    }

    tresult PLUGIN_API ShortWriteStream::tell (int64* pos)
    {
        if (pos == nullptr)
            return kInvalidArgument;
        *pos = (int64) bytes.size();
        return kResultOk;
    }
}
