#include "reference/FfmpegInput.h"

extern "C"
{
#include <libavformat/avformat.h>
#include <libavutil/mem.h>
}

#include <cerrno>

namespace
{
    constexpr int bufferSize = 32768;

    // The demuxer may ask to open further resources (external data references); it gets none.
    int refuseToOpen (AVFormatContext*, AVIOContext**, const char*, int, AVDictionary**)
    {
        return AVERROR (EPERM);
    }
}

FfmpegInput::FfmpegInput (juce::InputStream& streamToRead, juce::int64 baseToUse)
    : stream (streamToRead), base (baseToUse)
{
}

FfmpegInput::~FfmpegInput()
{
    if (io != nullptr)
    {
        av_freep (&io->buffer);
        avio_context_free (&io);
    }
}

bool FfmpegInput::attachTo (AVFormatContext& context)
{
    if (io == nullptr)
    {
        if (! stream.setPosition (base))
            return false;

        auto* buffer = static_cast<unsigned char*> (av_malloc (bufferSize));

        if (buffer == nullptr)
            return false;

        io = avio_alloc_context (buffer, bufferSize, 0, this, read, nullptr, seek);

        if (io == nullptr)
        {
            av_free (buffer);
            return false;
        }
    }

    context.pb = io;
    context.flags |= AVFMT_FLAG_CUSTOM_IO;
    context.io_open = refuseToOpen;
    return true;
}

int FfmpegInput::read (void* opaque, uint8_t* buffer, int size)
{
    // The demuxer's passes over the file (the packet scan at open, every decode) read
    // through here: a thread asked to stop gets no more bytes, so they end at once, and
    // the thread's owner throws away what they made.
    if (juce::Thread::currentThreadShouldExit())
        return AVERROR_EXIT;

    const auto got = static_cast<FfmpegInput*> (opaque)->stream.read (buffer, size);
    return got > 0 ? got : AVERROR_EOF;
}

int64_t FfmpegInput::seek (void* opaque, int64_t offset, int whence)
{
    const auto& input = *static_cast<FfmpegInput*> (opaque);
    auto& stream = input.stream;
    const auto total = stream.getTotalLength() - input.base;

    if ((whence & AVSEEK_SIZE) != 0)
        return total >= 0 ? total : AVERROR (ENOSYS);

    switch (whence & ~AVSEEK_FORCE)
    {
        case SEEK_SET: break;
        case SEEK_CUR: offset += stream.getPosition() - input.base; break;
        case SEEK_END:
            if (total < 0)
                return AVERROR (ENOSYS);
            offset += total;
            break;
        default: return AVERROR (EINVAL);
    }

    if (offset < 0 || ! stream.setPosition (input.base + offset))
        return AVERROR (EIO);

    return stream.getPosition() - input.base;
}
