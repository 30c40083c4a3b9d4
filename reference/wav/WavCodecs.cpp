#include "reference/wav/WavCodecs.h"

#include "reference/wav/WavHeader.h"

extern "C"
{
#include <libavcodec/avcodec.h>
}

#include <utility>

/** FFmpeg's WAV demuxer reads the header of a big-endian WAV ("RIFX") in that byte order,
    but names its samples by the little-endian codecs: the samples are the twin's. Codecs
    of single bytes have no byte order; any other stays unread. */
AVCodecID WavCodecs::inBigEndian (AVCodecID codec)
{
    const std::pair<AVCodecID, AVCodecID> twins[] = {
        { AV_CODEC_ID_PCM_S16LE, AV_CODEC_ID_PCM_S16BE },
        { AV_CODEC_ID_PCM_S24LE, AV_CODEC_ID_PCM_S24BE },
        { AV_CODEC_ID_PCM_S32LE, AV_CODEC_ID_PCM_S32BE },
        { AV_CODEC_ID_PCM_F32LE, AV_CODEC_ID_PCM_F32BE },
        { AV_CODEC_ID_PCM_F64LE, AV_CODEC_ID_PCM_F64BE },
        { AV_CODEC_ID_PCM_U8,    AV_CODEC_ID_PCM_U8 },
        { AV_CODEC_ID_PCM_ALAW,  AV_CODEC_ID_PCM_ALAW },
        { AV_CODEC_ID_PCM_MULAW, AV_CODEC_ID_PCM_MULAW },
    };

    for (const auto& [little, big] : twins)
        if (little == codec)
            return big;

    return AV_CODEC_ID_NONE;
}

bool WavCodecs::isAdpcm (AVCodecID codec)
{
    return codec == AV_CODEC_ID_ADPCM_IMA_WAV || codec == AV_CODEC_ID_ADPCM_MS;
}

/** The ADPCM blocks of a WAV's data, for the codecs that have them. */
std::unique_ptr<WavAdpcmBlocks> WavCodecs::adpcmBlocksOf (const AVCodecParameters& parameters)
{
    if (! isAdpcm (parameters.codec_id))
        return nullptr;

    return std::make_unique<WavAdpcmBlocks> (parameters.codec_id == AV_CODEC_ID_ADPCM_IMA_WAV ? WavAdpcmBlocks::Codec::ima
                                                                                            : WavAdpcmBlocks::Codec::microsoft,
                                          parameters.ch_layout.nb_channels, parameters.block_align);
}

/** Whether the decoder reads a WAV's samples in step: the demuxer cuts the data into
    packets of whole blocks as the header's block align tells them, and where that is not
    one frame of the samples the decoder reads (a damaged field), each packet starts out of
    step, heard as full-scale noise. An ADPCM decoder trusts the block align, the sample
    size and the channel count each on its own: they and the samples per block must tell
    the same blocks. Above two channels, the Microsoft ADPCM decoder takes each channel's
    header and codes in a run of their own, where writers (sox) lay them out as for stereo,
    a sample of each channel at a time. */
bool WavCodecs::samplesInStep (juce::InputStream& file, const AVCodecParameters& parameters)
{
    if (parameters.codec_id == AV_CODEC_ID_ADPCM_MS && parameters.ch_layout.nb_channels > 2)
        return false;

    if (isAdpcm (parameters.codec_id))
    {
        const auto header = WavHeader::read (file);
        return header && header->agreesWithItself();
    }

    const auto bits = av_get_bits_per_sample (parameters.codec_id);
    return bits < 8 || parameters.block_align == parameters.ch_layout.nb_channels * (bits / 8);
}
