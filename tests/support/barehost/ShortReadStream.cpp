/*
 * Serves reads from a memory stream cut to a chosen length, caps each read, and chooses the code
 * that a read reaching the cut answers with. The position, seeking and the true position given by
 * given() all come from the inner stream. tell can be switched off, and the size is reported
 * separately through ISizeableStream.
 */
#include "support/barehost/ShortReadStream.h"

#include <algorithm>

using namespace Steinberg;

namespace tessaron::barehost
{
    // end is taken from the inner stream after the cut, so stream must stay declared before end.
    ShortReadStream::ShortReadStream (std::vector<char> content, int32 mostPerCall, int64 endsAfter,
                                      std::optional<int64> reportedSize, tresult answerAtTheEnd, bool tellsPosition)
        : stream (held (std::move (content), endsAfter)),
          bytesPerCall (mostPerCall),
          end ((int64) stream.content().size()),
          size (reportedSize),
          answerAtEnd (answerAtTheEnd),
          tells (tellsPosition)
    {
    }

    std::vector<char> ShortReadStream::held (std::vector<char> content, int64 endsAfter)
    {
        // The cut is clamped to the content: for 10 bytes, endsAfter 6 keeps 6, 20 keeps 10, and a
        // negative count keeps 0.
        content.resize ((size_t) std::clamp<int64> (endsAfter, 0, (int64) content.size()));
        return content;
    }

    int64 ShortReadStream::given()
    {
        int64 position = 0;
        // Asks the inner stream directly, so it works even when tell() is switched off.
        stream.tell (&position);
        return position;
    }

    tresult PLUGIN_API ShortReadStream::queryInterface (const TUID requested, void** obj)
    {
        QUERY_INTERFACE (requested, obj, FUnknown::iid, IBStream)
        QUERY_INTERFACE (requested, obj, IBStream::iid, IBStream)
        if (size.has_value())
        {
            // ISizeableStream is offered only when a size was given.
            QUERY_INTERFACE (requested, obj, ISizeableStream::iid, ISizeableStream)
        }
        *obj = nullptr;
        return kNoInterface;
    }

    tresult PLUGIN_API ShortReadStream::read (void* buffer, int32 numBytes, int32* numBytesRead)
    {
        // Every call is counted, including invalid ones.
        ++calls;
        if (numBytesRead != nullptr)
            *numBytesRead = 0;
        if (numBytes < 0 || buffer == nullptr)
            return kInvalidArgument;

        // The bytes still held between the current position and the cut.
        const auto left = end - given();
        int32 count = 0;
        stream.read (buffer, std::min (numBytes, bytesPerCall), &count);
        if (numBytesRead != nullptr)
            *numBytesRead = count;
        // The end code comes only when a read fell short and stopped at the cut. With 6 held bytes
        // and 4 per call, two reads of 8 give 4 with kResultOk and then 2 with the end code.
        return count < numBytes && count == left ? answerAtEnd : kResultOk;
    }

    tresult PLUGIN_API ShortReadStream::write (void*, int32, int32* numBytesWritten)
    {
        if (numBytesWritten != nullptr)
            *numBytesWritten = 0;
        return kNotImplemented;
    }

    tresult PLUGIN_API ShortReadStream::seek (int64 pos, int32 mode, int64* result)
    {
        // Seeking stays within the held bytes, because the inner stream refuses targets beyond
        // them.
        return stream.seek (pos, mode, result);
    }

    tresult PLUGIN_API ShortReadStream::tell (int64* pos)
    {
        if (! tells)
            return kNotImplemented;
        return stream.tell (pos);
    }

    tresult PLUGIN_API ShortReadStream::getStreamSize (int64& result)
    {
        if (! size.has_value())
            return kNotImplemented;
        result = *size;
        return kResultOk;
    }
}
