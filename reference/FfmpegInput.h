#pragma once

#include <juce_core/juce_core.h>

struct AVFormatContext;
struct AVIOContext;

/** The file as a demuxer reads it: through the reader's own stream alone, from `base` on,
    which the demuxer takes for the file's start. It opens no other resource the file names,
    and a thread asked to stop gets no more bytes, so a pass over the file ends at once. */
class FfmpegInput
{
public:
    FfmpegInput (juce::InputStream& stream, juce::int64 base);
    ~FfmpegInput();

    /** Gives the demuxer's context this input; false when it could not be made. */
    bool attachTo (AVFormatContext& context);

private:
    static int read (void* opaque, uint8_t* buffer, int size);
    static int64_t seek (void* opaque, int64_t offset, int whence);

    juce::InputStream& stream;
    const juce::int64 base;
    AVIOContext* io = nullptr;

    JUCE_DECLARE_NON_COPYABLE (FfmpegInput)
};
