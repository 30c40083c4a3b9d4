#include "support/barehost/ShortReadStream.h"

#include <algorithm>
#include <cstring>

using namespace Steinberg;

namespace tessaron::barehost
{
    ShortReadStream::ShortReadStream (std::vector<char> content, int32 mostPerCall, int64 endsAfter,
                                      std::optional<int64> reportedSize, tresult answerAtTheEnd)
        : bytes (std::move (content)),
          bytesPerCall (mostPerCall),
          end ((size_t) std::clamp<int64> (endsAfter, 0, (int64) bytes.size())),
          size (reportedSize),
          answerAtEnd (answerAtTheEnd)
    {
    }

    tresult PLUGIN_API ShortReadStream::queryInterface (const TUID requested, void** obj)
    {
        QUERY_INTERFACE (requested, obj, FUnknown::iid, IBStream)
        QUERY_INTERFACE (requested, obj, IBStream::iid, IBStream)
        if (size.has_value())
        {
            QUERY_INTERFACE (requested, obj, ISizeableStream::iid, ISizeableStream)
        }
        *obj = nullptr;
        return kNoInterface;
    }

    tresult PLUGIN_API ShortReadStream::read (void* buffer, int32 numBytes, int32* numBytesRead)
    {
        ++calls;
        if (numBytesRead != nullptr)
            *numBytesRead = 0;
        if (numBytes < 0 || buffer == nullptr)
            return kInvalidArgument;

        const auto left = (int64) (end - position);
        const auto given = (int32) std::min<int64> ({ (int64) numBytes, (int64) bytesPerCall, left });
        std::memcpy (buffer, bytes.data() + position, (size_t) given);
        position += (size_t) given;
        if (numBytesRead != nullptr)
            *numBytesRead = given;
        return given < numBytes && given == left ? answerAtEnd : kResultOk;
    }

    tresult PLUGIN_API ShortReadStream::write (void*, int32, int32* numBytesWritten)
    {
        if (numBytesWritten != nullptr)
            *numBytesWritten = 0;
        return kNotImplemented;
    }

    tresult PLUGIN_API ShortReadStream::seek (int64 pos, int32 mode, int64* result)
    {
        const auto base = mode == kIBSeekCur ? (int64) position : mode == kIBSeekEnd ? (int64) end : 0;
        const auto target = base + pos;
        if (target < 0 || target > (int64) end)
            return kInvalidArgument;

        position = (size_t) target;
        if (result != nullptr)
            *result = target;
        return kResultOk;
    }

    tresult PLUGIN_API ShortReadStream::tell (int64* pos)
    {
        if (pos == nullptr)
            return kInvalidArgument;
        *pos = (int64) position;
        return kResultOk;
    }

    tresult PLUGIN_API ShortReadStream::getStreamSize (int64& result)
    {
        if (! size.has_value())
            return kNotImplemented;
        result = *size;
        return kResultOk;
    }
}
