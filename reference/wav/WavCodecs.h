#pragma once

#include "reference/wav/WavAdpcmBlocks.h"

#include <juce_core/juce_core.h>

extern "C"
{
#include <libavcodec/codec_par.h>
}

#include <memory>

/** What the reader of WAV files through FFmpeg must know of their codecs beyond the demuxer:
    the byte order of a big-endian WAV's samples, and whether a header lets the decoder read
    its samples in step. */
struct WavCodecs
{
    /** The big-endian twin of a codec the demuxer names for a big-endian WAV ("RIFX"); none
        for a codec whose samples it cannot read so. */
    static AVCodecID inBigEndian (AVCodecID codec);

    /** IMA or Microsoft ADPCM. */
    static bool isAdpcm (AVCodecID codec);

    /** The ADPCM blocks of a WAV's data, for the codecs that have them; null for the others. */
    static std::unique_ptr<WavAdpcmBlocks> adpcmBlocksOf (const AVCodecParameters& parameters);

    /** Whether the decoder reads the WAV's samples in step with the header's blocks. */
    static bool samplesInStep (juce::InputStream& file, const AVCodecParameters& parameters);
};
