#include "reference/FfmpegAudioFormat.h"

#include "reference/FfmpegInput.h"
#include "reference/flac/FlacStream.h"
#include "reference/FrameTimeline.h"
#include "reference/mpeg/JoinedParts.h"
#include "reference/ogg/LibvorbisDecoder.h"
#include "reference/m4a/M4aMovie.h"
#include "reference/m4a/M4aTimeBase.h"
#include "reference/mpeg/Mp3Reservoir.h"
#include "reference/ogg/OggPacketReader.h"
#include "reference/ogg/OggPagePositions.h"
#include "reference/ogg/OggVorbisChain.h"
#include "reference/wav/WavAdpcmBlocks.h"
#include "reference/wav/WavCodecs.h"

extern "C"
{
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/avutil.h>
#include <libavutil/channel_layout.h>
#include <libavutil/mem.h>
#include <libswresample/swresample.h>
}

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>
#include <utility>
#include <vector>

namespace
{
    // A layer III frame of a stream decodes at most a little above full scale, where the
    // encoder clipped a square wave (about 1.1); twice full scale is reached only by Huffman
    // data read from the wrong bits.
    constexpr float loudestFrameOfAStream = 2.0f;

    // Decoding stops after this many packets or frames the decoder refuses with no good frame
    // between, so a file of little but damage ends early instead of being scanned to its end;
    // but for a container that indexes its packets, which tells where each later one lies, and
    // for FLAC, whose every frame tells its own place and is vouched for by its checksum.
    constexpr int maxConsecutiveBadPackets = 64;

    // The claim when the header states no length: decoding finds the real end.
    constexpr juce::int64 unknownLength = (juce::int64) 1 << 40;

    // A jump lands this far before the wanted sample. Frames depend on those before them (the
    // MP3 bit reservoir reaches back up to about 9000 samples, transform codecs overlap one
    // frame): decoding this stretch first leaves the decoder as a decode from the start would.
    constexpr juce::int64 jumpPreRoll = 32768;

    // The least a landing may lie before the wanted sample for its frames to be exact.
    constexpr juce::int64 jumpSettle = jumpPreRoll / 2;

    // Decoding on costs less than a jump and its pre-roll up to this far ahead.
    constexpr juce::int64 jumpDistance = 2 * jumpPreRoll;

    struct FormatContextDeleter { void operator() (AVFormatContext* c) const { avformat_close_input (&c); } };
    struct CodecContextDeleter  { void operator() (AVCodecContext* c) const  { avcodec_free_context (&c); } };
    struct FrameDeleter         { void operator() (AVFrame* f) const         { av_frame_free (&f); } };
    struct PacketDeleter        { void operator() (AVPacket* p) const        { av_packet_free (&p); } };
    struct ResamplerDeleter     { void operator() (SwrContext* s) const      { swr_free (&s); } };

    /** Whether a fresh decoder, after a pre-roll, gives what a decode from the start gives,
        where the demuxer's seek says. The predictors of the AAC Main and LTP profiles remember
        the stream for ever; the QuickTime IMA decoder keeps its own predictor over each block's
        rounded one while the two lie close, so a fresh decoder's difference never dies out.
        The WAV demuxer stamps the ADPCM blocks after a seek by the header's bytes a second,
        which for ADPCM is rounded, or (as the ffmpeg program writes it) unrelated. */
    bool jumpsAreExact (AVCodecID codec, int profile)
    {
        if (codec == AV_CODEC_ID_AAC)
            return profile != FF_PROFILE_AAC_MAIN && profile != FF_PROFILE_AAC_LTP;

        return codec != AV_CODEC_ID_ADPCM_IMA_QT && ! WavCodecs::isAdpcm (codec);
    }

    /** Where the next Ogg capture pattern starts, from `from` on, read through the demuxer's
        own input; -1 when there is none (or reading stops). */
    int64_t nextOggCapture (AVIOContext& io, int64_t from)
    {
        if (avio_seek (&io, from, SEEK_SET) < 0)
            return -1;

        uint32_t last = 0;

        for (int64_t at = from;; ++at)
        {
            const auto byte = (uint32_t) avio_r8 (&io);

            if (io.eof_reached != 0 || io.error != 0)
                return -1;

            last = (last << 8) | byte;

            if (at - from >= 3 && last == 0x4f676753)   // "OggS"
                return at - 3;
        }
    }

    //==============================================================================
    class FfmpegReader final : public juce::AudioFormatReader
    {
    public:
        FfmpegReader (juce::InputStream* source, const juce::String& name,
                      const char* demuxerName, const std::vector<int>& acceptedCodecs)
            : juce::AudioFormatReader (source, name), demuxer (demuxerName), codecs (acceptedCodecs)
        {
            usesFloatingPointData = true;
            bitsPerSample = 32;
        }

        bool open()
        {
            mpegAudio = std::strcmp (demuxer, "mp3") == 0;

            if (std::strcmp (demuxer, "ogg") == 0)
            {
                const auto links = OggVorbisChain::scan (*input);

                // Links of another rate or channel count would need converting; such a file is refused.
                if (links.isChained() && ! links.linksShareFormat())
                    return false;

                chained = links.isChained();
                oggLength = links.samples();

                if (! links.getLinks().empty() && links.getLinks().front().channels > 0)
                {
                    // Of several Vorbis streams in one link, the first is read, as libvorbis reads it.
                    vorbisSerial = links.getLinks().front().serial;
                    vorbisStream = links.getLinks().front().stream;

                    if (! chained)
                        pagePositions = OggPagePositions (links.getLinks().front().pages);
                }
            }
            else if (std::strcmp (demuxer, "wav") == 0)
            {
                char tag[4] = {};
                bigEndian = input->setPosition (0) && input->read (tag, 4) == 4 && std::memcmp (tag, "RIFX", 4) == 0;
            }
            else if (std::strcmp (demuxer, "flac") == 0)
            {
                // A stream whose start was lost (a capture, bytes zeroed) is read from its
                // first whole frame, as if the file began there: the bytes before it hold no
                // frame, and the demuxer gives up in a long run of them.
                // The demuxer's own cutting gives up on frames longer than about 175 kB, which
                // the format allows: the frames are cut by FlacStream, the demuxer reads the header.
                flac = std::make_unique<FlacStream> (*input);
                dataStart = flac->dataStart();
            }

            if (! openContainer()
                || (std::strcmp (demuxer, "wav") == 0 && ! WavCodecs::samplesInStep (*input, *container->streams[streamIndex]->codecpar)))
                return false;

            if (std::strcmp (demuxer, "wav") == 0)
                adpcmBlocks = WavCodecs::adpcmBlocksOf (*container->streams[streamIndex]->codecpar);

            // FLAC frames state their own first sample, which places them in the whole from the
            // start (stamped so by takeFlacFrame); an MP4 sample table gives every packet's place.
            const auto codecId = container->streams[streamIndex]->codecpar->codec_id;
            indexedPackets = std::strcmp (demuxer, "mov") == 0;
            timeline = FrameTimeline (codecId == AV_CODEC_ID_FLAC || indexedPackets, codecId == AV_CODEC_ID_FLAC);

            if (flac != nullptr)
                timeline.takeOrigin (0);

            // The first frame whole, as if nothing were to be skipped: its length is weighed
            // against the packets' durations. Decoding proper starts with a fresh decoder.
            if (indexedPackets)
                decoder->flags2 |= AV_CODEC_FLAG2_SKIP_MANUAL;

            // The decoder, not the container header, knows the true output rate and channels.
            if (! receiveFrame())
                return false;

            outputFormat = frame->format;
            sampleRate = frame->sample_rate;
            longestFrame = frame->nb_samples;
            numChannels = (unsigned int) frame->ch_layout.nb_channels;

            if (sampleRate <= 0 || numChannels == 0
                || av_channel_layout_copy (&layout, &frame->ch_layout) < 0
                || swr_alloc_set_opts2 (&resamplerRaw, &layout, AV_SAMPLE_FMT_FLTP, frame->sample_rate,
                                        &layout, (AVSampleFormat) outputFormat, frame->sample_rate, 0, nullptr) < 0)
                return false;

            resampler.reset (resamplerRaw);

            if (swr_init (resampler.get()) < 0)
                return false;

            const auto& stream = *container->streams[streamIndex];
            timeBase = stream.time_base;

            if (indexedPackets)
                judgeM4aHeader();

            // Other streams than FLAC find their origin in a pass from the start, once their
            // frames' lengths are known.
            if (flac == nullptr && (timeBase.num <= 0 || timeBase.den <= 0))
                timeline.disagree();

            // A chain's timestamps restart at each link, and its demuxer cannot go back to the first link.
            canJump = ! chained && jumpsAreExact (stream.codecpar->codec_id, decoder != nullptr ? decoder->profile : FF_PROFILE_UNKNOWN);

            // A chained file's header tells at most its last link's length, and a Vorbis file's
            // its last position, not what its packets hold: the pages' count is exact.
            lengthInSamples = oggLength >= 0 ? oggLength : chained ? unknownLength : computeLength (stream);

            // A FLAC stream's frames tell where it starts and ends, its parts one after another.
            if (flac != nullptr)
            {
                const auto whole = flac->length();
                lengthInSamples = whole >= 0 ? whole : unknownLength;
            }

            av_frame_unref (frame.get());
            return findParts() && rewind();
        }

        /** An MP3 joined from files of other rates or channel counts, or from more than its
            first header tells of, is read whole: at the highest rate and with the most
            channels among its parts, each part converted to that. */
        bool findParts()
        {
            if (! mpegAudio)
                return true;

            if (! seekToStart())
                return false;

            auto parts = MpegAudioParts::scan (*container, streamIndex);
            strays = parts.getStrays();

            // The frames' count is the length exactly, where headers state none or their own.
            if (! parts.differInShape() && parts.getLength() <= lengthInSamples)
            {
                if (! parts.getParts().empty())
                    lengthInSamples = parts.getLength();

                return true;
            }

            sampleRate = parts.getRate();
            numChannels = (unsigned int) parts.getChannels();
            lengthInSamples = parts.getLength();
            av_channel_layout_uninit (&layout);
            av_channel_layout_default (&layout, parts.getChannels());
            joined = std::make_unique<JoinedParts> (std::move (parts));
            return true;
        }

        /** The demuxer on the stream from its first byte, and a decoder for the stream of ours. */
        bool openContainer()
        {
            decoder.reset();
            vorbis.reset();
            container.reset();
            demuxerInput = std::make_unique<FfmpegInput> (*input, dataStart);

            const auto* format = av_find_input_format (demuxer);
            auto* context = avformat_alloc_context();

            if (context == nullptr)
                return false;

            if (format == nullptr || ! demuxerInput->attachTo (*context))
            {
                avformat_free_context (context);
                return false;
            }

            // Options other demuxers do not know are left unused.
            AVDictionary* options = nullptr;
            av_dict_set (&options, "enable_drefs", "0", 0);
            av_dict_set (&options, "use_absolute_path", "0", 0);
            const auto opened = avformat_open_input (&context, nullptr, format, &options);
            av_dict_free (&options);

            if (opened < 0)
                return false;   // the library has freed the context

            container.reset (context);
            streamIndex = findStream();

            if (streamIndex < 0)
                return false;

            auto* stream = context->streams[streamIndex];

            if (bigEndian)
            {
                const auto twin = WavCodecs::inBigEndian (stream->codecpar->codec_id);

                if (twin == AV_CODEC_ID_NONE)
                    return false;

                stream->codecpar->codec_id = twin;
            }

            // Everything else in the file is skipped by the demuxer instead of read and dropped.
            for (unsigned int i = 0; i < context->nb_streams; ++i)
                if ((int) i != streamIndex)
                    context->streams[i]->discard = AVDISCARD_ALL;

            if (! startDecoder())
                return false;

            if (frame == nullptr)
                frame.reset (av_frame_alloc());

            if (packet == nullptr)
                packet.reset (av_packet_alloc());

            return frame != nullptr && packet != nullptr;
        }

        ~FfmpegReader() override
        {
            av_channel_layout_uninit (&layout);
        }

        bool readSamples (int* const* destSamples, int numDestChannels, int startOffsetInDestBuffer,
                          juce::int64 startSampleInFile, int numSamples) override
        {
            auto position = startSampleInFile;
            int done = 0;

            while (done < numSamples)
            {
                if (position < 0)
                {
                    const auto leadingSilence = (int) std::min ((juce::int64) (numSamples - done), -position);
                    clear (destSamples, numDestChannels, startOffsetInDestBuffer + done, leadingSilence);
                    done += leadingSilence;
                    position += leadingSilence;
                    continue;
                }

                if (position >= lengthInSamples)
                    break;

                // The place of refused frames at the end of the stream, silent without decoding.
                if (position >= silentFrom)
                {
                    const auto tail = (int) std::min ((juce::int64) (numSamples - done), lengthInSamples - position);
                    clear (destSamples, numDestChannels, startOffsetInDestBuffer + done, tail);
                    done += tail;
                    position += tail;
                    continue;
                }

                // The place of packets refused, as a pass from the start found it, without decoding.
                if (const auto gapEnd = timeline.gapEndAt (position); gapEnd > position && position < lengthInSamples)
                {
                    const auto refusedRun = (int) std::min ({ (juce::int64) (numSamples - done), gapEnd - position, lengthInSamples - position });
                    clear (destSamples, numDestChannels, startOffsetInDestBuffer + done, refusedRun);
                    done += refusedRun;
                    position += refusedRun;
                    continue;
                }

                // Behind or far ahead: a jump where it gives exact samples, else behind means
                // decoding again from the start. A jump that landed early decodes on to its target.
                const auto behind = position < decodedStart;
                const auto reach = timeline.isFromStart() ? timeline.next() : std::max (timeline.next(), timeline.target());

                if ((behind || position >= reach + jumpDistance) && ! jumpTo (position) && behind && ! rewind())
                    break;

                if (position >= decodedStart + decodedCount)
                {
                    if (! decodeNext())
                        break;

                    continue;
                }

                // The place of refused frames before the decoded ones is silent.
                const auto offset = position - decodedStart;
                const auto silent = offset < decodedSilence;
                const auto count = (int) std::min ({ (juce::int64) (numSamples - done),
                                                     (silent ? decodedSilence : decodedCount) - offset,
                                                     lengthInSamples - position });

                for (int c = 0; c < numDestChannels; ++c)
                {
                    if (destSamples[c] == nullptr)
                        continue;

                    auto* dest = reinterpret_cast<float*> (destSamples[c]) + startOffsetInDestBuffer + done;

                    if (! silent && c < decoded.getNumChannels())
                        juce::FloatVectorOperations::copy (dest, decoded.getReadPointer (c, (int) (offset - decodedSilence)), count);
                    else
                        juce::FloatVectorOperations::clear (dest, count);
                }

                done += count;
                position += count;
            }

            if (done < numSamples)
                clear (destSamples, numDestChannels, startOffsetInDestBuffer + done, numSamples - done);

            return true;
        }

        /** Channel names for the framework, when the stream gives them in the usual order. */
        juce::AudioChannelSet getChannelLayout() override
        {
            if (layout.order != AV_CHANNEL_ORDER_NATIVE)
                return juce::AudioFormatReader::getChannelLayout();

            juce::AudioChannelSet named;
            std::vector<juce::AudioChannelSet::ChannelType> types;

            for (int i = 0; i < layout.nb_channels; ++i)
            {
                types.push_back (channelTypeOf (av_channel_layout_channel_from_index (&layout, (unsigned int) i)));
                named.addChannel (types.back());
            }

            // The framework keeps channels in its own order; any other order stays unnamed.
            for (int i = 0; i < (int) types.size(); ++i)
                if (named.size() != (int) types.size() || named.getTypeOfChannel (i) != types[(size_t) i])
                    return juce::AudioChannelSet::discreteChannels ((int) numChannels);

            return named;
        }

    private:
        static juce::AudioChannelSet::ChannelType channelTypeOf (AVChannel channel)
        {
            // The first eighteen are the WAV mask's bits, which the framework's types follow.
            if (channel >= AV_CHAN_FRONT_LEFT && channel <= AV_CHAN_TOP_BACK_RIGHT)
                return (juce::AudioChannelSet::ChannelType) (channel + 1);

            const std::pair<AVChannel, juce::AudioChannelSet::ChannelType> others[] = {
                { AV_CHAN_LOW_FREQUENCY_2, juce::AudioChannelSet::LFE2 },
                { AV_CHAN_WIDE_LEFT,       juce::AudioChannelSet::wideLeft },
                { AV_CHAN_WIDE_RIGHT,      juce::AudioChannelSet::wideRight },
                { AV_CHAN_TOP_SIDE_LEFT,   juce::AudioChannelSet::topSideLeft },
                { AV_CHAN_TOP_SIDE_RIGHT,  juce::AudioChannelSet::topSideRight },
            };

            for (const auto& [av, type] : others)
                if (av == channel)
                    return type;

            return juce::AudioChannelSet::unknown;
        }

        static void clear (int* const* destSamples, int numDestChannels, int offset, int count)
        {
            for (int c = 0; c < numDestChannels; ++c)
                if (destSamples[c] != nullptr)
                    juce::FloatVectorOperations::clear (reinterpret_cast<float*> (destSamples[c]) + offset, count);
        }

        bool accepts (int codecId) const
        {
            return std::find (codecs.begin(), codecs.end(), codecId) != codecs.end();
        }

        /** The best audio stream, or else the first one of ours: some demuxers know a stream's
            rate only once its first packet is parsed, and the best-stream choice skips those. */
        int findStream() const
        {
            // The demuxer numbers an Ogg link's streams in the order they start.
            if (vorbisStream >= 0)
                return vorbisStream < (int) container->nb_streams
                           && accepts (container->streams[vorbisStream]->codecpar->codec_id) ? vorbisStream : -1;

            const auto best = av_find_best_stream (container.get(), AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);

            if (best >= 0 && accepts (container->streams[best]->codecpar->codec_id))
                return best;

            for (unsigned int i = 0; i < container->nb_streams; ++i)
            {
                const auto* parameters = container->streams[i]->codecpar;

                if (parameters->codec_type == AVMEDIA_TYPE_AUDIO && accepts (parameters->codec_id))
                    return (int) i;
            }

            return -1;
        }

        /** An MP4 track's stamps count in what its packets' durations tell, against the first
            frame's length; where those disagree among themselves, decoding counts the samples.
            What the boxes state of the track's end is read beside the demuxer's reading. */
        void judgeM4aHeader()
        {
            auto& stream = *container->streams[streamIndex];
            const auto judged = M4aTimeBase::judge (stream, frame->nb_samples, frame->sample_rate);
            timeBaseSource = judged.source;

            if (judged.source == M4aTimeBase::Source::none)
                timeline.disagree();
            else
                timeBase = judged.base;

            // The demuxer reads on from where it left the stream.
            const auto position = input->getPosition();
            movie = M4aMovie::read (*input, stream.id);
            input->setPosition (position);
        }

        juce::int64 computeLength (const AVStream& stream) const
        {
            if (indexedPackets)
                return m4aLength (stream);

            const AVRational perSample { 1, (int) sampleRate };

            if (stream.duration != AV_NOPTS_VALUE && stream.duration > 0)
                return av_rescale_q (stream.duration, stream.time_base, perSample);

            return movieLength();
        }

        /** The container's length, where it states one. */
        juce::int64 movieLength() const
        {
            if (container->duration != AV_NOPTS_VALUE && container->duration > 0
                && container->duration_estimation_method != AVFMT_DURATION_FROM_BITRATE)
                return av_rescale_q (container->duration, AV_TIME_BASE_Q, AVRational { 1, (int) sampleRate });

            return unknownLength;
        }

        /** An MP4 track lasts as far as its edit list reaches, up to the end of its last packet's
            frame. The demuxer reckons where the edit ends through the media header's timescale,
            and stops it at the header's duration: either may be damaged, while the edit list
            and the packets still tell. A movie in fragments has its packets indexed only as the
            demuxer reaches them. */
        juce::int64 m4aLength (const AVStream& stream) const
        {
            const AVRational perSample { 1, (int) sampleRate };
            const AVRational perMovieTick { 1, (int) std::max ((juce::int64) 1, movie.timescale) };
            auto end = movieLength();

            // Stamps that tell nothing: the edit list, in the movie's time, tells the end.
            if (timeBaseSource == M4aTimeBase::Source::none)
                end = movie.hasEdit() ? av_rescale_q (movie.editDuration, perMovieTick, perSample) : unknownLength;

            const auto packetsEnd = movie.fragmented || timeBaseSource == M4aTimeBase::Source::none ? unknownLength : endOfLastFrame (stream);
            const int64_t editEnd = movie.hasEdit() ? av_rescale_q (movie.editDuration, perMovieTick, timeBase) : -1;

            if (timeBaseSource == M4aTimeBase::Source::packets && editEnd > 0)
                end = av_rescale_q (editEnd, timeBase, perSample);
            else if (timeBaseSource == M4aTimeBase::Source::header && stream.duration != AV_NOPTS_VALUE && stream.duration > 0)
                end = av_rescale_q (std::max (stream.duration, editEnd), timeBase, perSample);

            // A length out of range (times that overflow) tells nothing.
            end = std::min (end, packetsEnd);
            return end > 0 ? end : unknownLength;
        }

        /** Where the last packet in the container's index ends, in samples: a muxer rounds the
            edit list up to the millisecond and stretches the last packet's duration to match,
            but that frame is no longer than the one before it. */
        juce::int64 endOfLastFrame (const AVStream& stream) const
        {
            auto* indexed = const_cast<AVStream*> (&stream);
            const auto entries = avformat_index_get_entries_count (indexed);

            if (entries < 2)
                return unknownLength;

            const int64_t last = avformat_index_get_entry (indexed, entries - 1)->timestamp;
            const int64_t before = avformat_index_get_entry (indexed, entries - 2)->timestamp;
            int64_t step = 0, end = 0;

            // A sample table may say anything: stamps that overflow tell nothing.
            if (__builtin_sub_overflow (last, before, &step) || step <= 0 || __builtin_add_overflow (last, step, &end))
                return unknownLength;

            return av_rescale_q (end, timeBase, AVRational { 1, (int) sampleRate });
        }

        /** Decoding has ended: what it delivered is the real length, and the place of refused
            frames at the end of a FLAC stream; nothing where the decoder refused more of the
            stream than it decoded, or read ADPCM blocks from the wrong places. */
        void endOfData()
        {
            decoderFailed = true;
            silentFrom = timeline.next();
            const auto refusedWhole = (flac == nullptr && timeline.refusedCount() > decodedFrames) || blocksOffGrid;
            lengthInSamples = std::min (lengthInSamples, refusedWhole ? 0 : timeline.next() + silentEnd());
        }

        /** Whether the ADPCM blocks after the packet just refused lie off the grid the demuxer
            reads them by (bytes cut from the data or added to it): every block from there on
            is read from the wrong place, refused or heard as noise, and the refused ones' places
            would be silence the file does not hold. Judged in a pass from the start, once for
            each stretch of blocks. */
        bool readsOffGrid()
        {
            const auto position = timeline.sentPosition();

            if (adpcmBlocks != nullptr && timeline.isFromStart() && position >= adpcmJudgedUpTo)
                blocksOffGrid = blocksOffGrid || adpcmBlocks->offGridAfter (*input, position, adpcmJudgedUpTo);

            return blocksOffGrid;
        }

        /** Frames refused at the end of a FLAC stream keep their place, silent, as damaged
            frames elsewhere do: as far as their own headers reach and their bytes can have
            held, within the length STREAMINFO states. A file cut short keeps the place of the
            frame it cuts, not of the frames it lost. Nothing when the stream states no length,
            or decoding stopped before its data ended. */
        juce::int64 silentEnd() const
        {
            if (flac == nullptr || ! inputFinished || lengthInSamples >= unknownLength)
                return 0;

            return timeline.silentEnd (lengthInSamples);
        }

        /** A new decoder for the stream. A flushed one would keep state a decode from the
            start does not have (the AAC decoder's noise generator), so every pass and every
            jump starts with a fresh one, of the kind that first opened the stream: the MP3
            demuxer names a layer I or II stream as such only once it has read a frame, and
            the decoder of those layers gives another sample format than the one it began
            with, which reads every layer. */
        bool startDecoder()
        {
            const auto* parameters = container->streams[streamIndex]->codecpar;
            reservoir.restart();

            // FFmpeg's Vorbis decoder couples the channels of a band of zero magnitude otherwise
            // than libvorbis, the format's reference decoder, and some encoders write such bands.
            if (parameters->codec_id == AV_CODEC_ID_VORBIS)
            {
                vorbis = std::make_unique<LibvorbisDecoder> (trimsAsLibvorbis() ? LibvorbisDecoder::Trim::byPagePositions
                                                                                : LibvorbisDecoder::Trim::asTheDemuxerAsks,
                                                             container->streams[streamIndex]->time_base);
                return vorbis->open (parameters->extradata, parameters->extradata_size);
            }

            if (codec == nullptr)
                codec = avcodec_find_decoder (parameters->codec_id);

            decoder.reset (codec != nullptr ? avcodec_alloc_context3 (codec) : nullptr);

            if (decoder == nullptr || avcodec_parameters_to_context (decoder.get(), parameters) < 0)
                return false;

            // A FLAC file appended to another decodes by its own STREAMINFO (its longest block); one
            // without, or whose STREAMINFO was damaged, by its frames' headers.
            if (flac != nullptr && (flac->part() > 0 || flac->streamInfo().empty()) && ! takeStreamInfo (flac->streamInfo()))
                return false;

            decoder->codec_id = codec->id;
            decoder->pkt_timebase = timeBase.num > 0 ? timeBase : container->streams[streamIndex]->time_base;
            decoder->thread_count = 1;

            // Damaged frames are expected here: the decoder's complaints about them stay below
            // the log's level. The level itself is the whole process's, the host's too.
            decoder->log_level_offset = AV_LOG_DEBUG;

            // A FLAC frame whose checksum fails is refused, as the format's own decoder does,
            // instead of being heard as the noise its damage makes.
            if (codec->id == AV_CODEC_ID_FLAC)
                decoder->err_recognition |= AV_EF_CRCCHECK | AV_EF_EXPLODE;

            return avcodec_open2 (decoder.get(), codec, nullptr) >= 0;
        }

        /** The decoder's extra data: this STREAMINFO. */
        bool takeStreamInfo (const std::vector<uint8_t>& streamInfo)
        {
            av_freep (&decoder->extradata);
            decoder->extradata_size = 0;

            // None (lost to damage): the decoder goes by each frame's header.
            if (streamInfo.empty())
                return true;

            decoder->extradata = static_cast<uint8_t*> (av_mallocz (streamInfo.size() + AV_INPUT_BUFFER_PADDING_SIZE));

            if (decoder->extradata == nullptr)
                return false;

            std::memcpy (decoder->extradata, streamInfo.data(), streamInfo.size());
            decoder->extradata_size = (int) streamInfo.size();
            return true;
        }

        void forgetDecoded()
        {
            if (joined != nullptr)
                joined->restart();

            decodedStart = 0;
            decodedSilence = 0;
            decodedCount = 0;
            inputFinished = false;
            decoderFailed = false;
            decodedFrames = 0;
            sentHolds = 0;
            packetShape = {};
            sentEnd = {};

            if (std::exchange (aheadHeld, false))
                av_packet_unref (ahead.get());
        }

        /** Back to the first sample: exact positions come from counting decoded samples from there. */
        bool rewind()
        {
            forgetDecoded();
            timeline.startPass();
            pagePositions.restart();

            // Once past its first link, the demuxer of a chained file keeps the later link's
            // stream and cannot find its way back, and its seek decodes the first link with
            // the last link's codebooks: it starts again from the first byte. Pages read
            // directly have moved the stream under the demuxer's buffer: it starts afresh too.
            const auto reopen = chained || pageReader != nullptr;
            pageReader.reset();

            if (! (reopen ? openContainer() : seekToStart()))
            {
                decoderFailed = true;
                return false;
            }

            return true;
        }

        /** The container back at its first packet, and a fresh decoder. */
        bool seekToStart()
        {
            if (flac != nullptr)
            {
                flac->rewind();
                return startDecoder();
            }

            const auto first = startTime();

            return (av_seek_frame (container.get(), streamIndex, first, AVSEEK_FLAG_BACKWARD) >= 0
                    || avformat_seek_file (container.get(), streamIndex, first, 0, 0, 0) >= 0)
                && startDecoder();
        }

        /** A time at or before the stream's first packet. The MP4 demuxer moves the time asked
            for by the stream's offset from its edit list, which wraps the least time there is
            round to the file's last packet: it is asked for its first packet's time instead. */
        int64_t startTime() const
        {
            auto* stream = container->streams[streamIndex];

            if (std::strcmp (demuxer, "mov") == 0 && avformat_index_get_entries_count (stream) > 0)
                return std::min ((int64_t) 0, avformat_index_get_entry (stream, 0)->timestamp);

            return std::numeric_limits<int64_t>::min();
        }

        /** Decoding resumes a pre-roll before the target, where the container's seek lands,
            and the frames' timestamps tell their positions. Only where a decode from the start
            has already found every timestamp equal to the count of samples before it: there
            the two agree sample for sample. False when no jump was made; when the container
            refused the jump, decoding starts again from the start. */
        bool jumpTo (juce::int64 target)
        {
            if (! pagePositions.isEmpty())
                return jumpToPage (target);

            if (joined != nullptr)
                return jumpToPart (target);

            const auto landing = timeline.landingFor (target, jumpPreRoll);

            // Nearer the start, only a decode from it drops the encoder's delay exactly.
            if (! canJump || ! timeline.stampsAgree() || landing <= 0 || target >= timeline.agreedUpTo())
                return false;

            // A FLAC stream cut by stream copy keeps the whole file's seek table, whose byte
            // offsets point elsewhere, and one of appended files stamps each part from its own
            // start: the jump goes to a frame the pass from the start found.
            if (flac != nullptr)
            {
                juce::int64 position = -1;
                const auto from = timeline.frameBefore (landing, position);

                if (from <= 0)
                    return false;

                beginJump (target, from);
                flac->jumpTo (from, position);

                if (! startDecoder())
                    return abandonJumps();

                return true;
            }

            // Until its first frame tells where it landed, the jump counts as at the landing.
            beginJump (target, landing);
            const auto stamp = av_rescale_q (timeline.stampOf (landing), AVRational { 1, (int) sampleRate }, timeBase);

            if (av_seek_frame (container.get(), streamIndex, stamp, AVSEEK_FLAG_BACKWARD) < 0 || ! startDecoder())
                return abandonJumps();

            return true;
        }

        /** A joined file: decoding resumes a pre-roll before where the conversion of the
            target's part can resume. */
        bool jumpToPart (juce::int64 target)
        {
            const auto landing = joined->landingFor (target, jumpPreRoll, jumpSettle);

            if (! canJump || ! joined->timestampsAgree() || landing.sample < 0 || target >= timeline.agreedUpTo())
                return false;

            // The container resumes at the packet its index has at or before the time asked for.
            const auto* entry = avformat_index_get_entry_from_timestamp (container->streams[streamIndex], landing.seekTick,
                                                                         AVSEEK_FLAG_BACKWARD);

            if (entry == nullptr || ! joined->resumesAt (entry->timestamp))
                return false;

            beginJump (target, landing.sample);
            joined->land (landing);

            if (av_seek_frame (container.get(), streamIndex, landing.seekTick, AVSEEK_FLAG_BACKWARD) < 0 || ! startDecoder())
                return abandonJumps();

            return true;
        }

        /** Vorbis: the demuxer makes up timestamps for the packets within a page and gets them
            wrong where the block size changes, so a jump reads the stream's packets straight
            from a page a few packets before the target's, and the granule position of the
            first page it reads to the end places the frames. Only where a decode from the start
            has found every page where its granule position says. */
        bool jumpToPage (juce::int64 target)
        {
            const auto firstByte = canJump && target < timeline.agreedUpTo() ? pagePositions.firstByteFor (target) : -1;

            if (firstByte < 0)
                return false;

            // Until the first page's end places the frames, the jump counts as at the target.
            beginJump (target, target);
            pageReader = std::make_unique<OggPacketReader> (*input, firstByte, vorbisSerial);
            return startDecoder() || abandonJumps();
        }

        /** Vorbis in one link is read as libvorbis reads it: in full, but for what the granule
            positions of its pages cut. A chain's links are cut as the demuxer asks. */
        bool trimsAsLibvorbis() const noexcept { return ! pagePositions.isEmpty(); }

        /** Where a frame decoded after a jump to a page lies. Frames before the end of the
            first page read are dropped; from there on they must follow one another, and every
            page's end (but the stream's last, trimmed by the demuxer) must fall where it says. */
        bool placeFrameOfPage (juce::int64& start)
        {
            const auto count = (juce::int64) frame->nb_samples;

            if (! timeline.isPlaced())
            {
                start = pagePositions.sampleAt (frameEnd.granule) - count;
                timeline.markPlaced();
                return start <= timeline.target();
            }

            start = timeline.next();
            return frameEnd.granule < 0 || frameEnd.endsStream || pagePositions.sampleAt (frameEnd.granule) == start + count;
        }

        /** Decoding leaves the start for `target`, counting as at `from` until a frame is placed. */
        void beginJump (juce::int64 target, juce::int64 from)
        {
            forgetDecoded();
            decodedStart = from;
            timeline.startJump (target, from);
        }

        /** A jump went wrong: this reader decodes only from the start from now on. True, as
            decoding goes on from there (or has failed and says so at the next frame). */
        bool abandonJumps()
        {
            canJump = false;
            rewind();
            return true;
        }

        juce::int64 samplesAt (int64_t stamp) const
        {
            // Before the first frame tells the rate, the stream's parameters do.
            const auto& stream = *container->streams[streamIndex];
            const auto rate = sampleRate > 0 ? (int) sampleRate : stream.codecpar->sample_rate;
            const auto base = timeBase.num > 0 ? timeBase : stream.time_base;
            return rate > 0 && base.num > 0 ? av_rescale_q (stamp, base, AVRational { 1, rate }) : 0;
        }

        /** Where the frame's first sample lies: counted from the start, where its timestamp
            must agree or jumps are off; told by the timestamp after a jump, where the frames
            must follow one another and the first must leave the decoder time to settle. */
        bool placeFrame (juce::int64& start, juce::int64& silent)
        {
            if (! pagePositions.isEmpty())
            {
                if (! timeline.isFromStart())
                    return placeFrameOfPage (start);

                start = timeline.next();
                pagePositions.check (start + frame->nb_samples, frameEnd.page);
                return true;
            }

            return timeline.place (stampOf (frame->pts), lengthInSamples, jumpSettle, start, silent);
        }

        /** The next decoded frame into `frame`; false at the end or on a fault. */
        bool receiveFrame()
        {
            int badPackets = 0;

            for (;;)
            {
                const auto received = receiveDecoded();

                // A Vorbis decoder gives at most one frame for each packet, right after it.
                if (received == 0)
                {
                    if (flac != nullptr && frame->pts != AV_NOPTS_VALUE)
                        flac->decoded (frame->pts + frame->nb_samples);

                    frameEnd = std::exchange (sentEnd, PacketEnd());
                    silenceIfCutShort();
                    return true;
                }

                if (received == AVERROR_EOF)
                    return false;

                // Some decoders (FLAC, ADPCM) refuse a damaged frame only here, once they have
                // taken its packet: that frame is lost, what follows decodes on.
                if (received != AVERROR (EAGAIN))
                {
                    if (! refused (badPackets, sentHolds))
                        return false;

                    continue;
                }

                if (inputFinished)
                    return false;

                if (! (pageReader != nullptr ? readPagePacket() : readPacket()))
                {
                    inputFinished = true;
                    sendPacket (nullptr);   // drain what the decoder holds
                    continue;
                }

                const auto ours = packet->stream_index == streamIndex;

                if (ours && timeline.isFromStart() && ! pagePositions.isEmpty())
                {
                    const auto page = pagePositions.pageEndedBy();
                    sentEnd = { page >= 0 ? pagePositions.page (page).granule : -1, page,
                                page >= 0 && pagePositions.page (page).endsStream, page >= 0 && pagePositions.page (page).countLost };
                }

                // A frame whose damaged header tells another shape than the frames around it
                // never reaches the decoder, whose change of shape would end the stream there:
                // refused, it keeps the place the scan found for it, silent.
                if (const auto strayPlace = ours && mpegAudio ? strays.placeAt (packet->pos) : 0; strayPlace > 0)
                {
                    sentHolds = strayPlace;
                    timeline.sent (timelinePacket (*packet, sentHolds));
                    av_packet_unref (packet.get());

                    if (! refused (badPackets, sentHolds))
                        return false;

                    continue;
                }

                if (ours && joined != nullptr && ! startsPartAfresh())
                    return false;

                if (ours && flac != nullptr)
                {
                    const auto taken = takeFlacFrame();

                    // Where a file of another shape was appended, the stream ends.
                    if (taken == FlacStream::Packet::endsStream)
                    {
                        av_packet_unref (packet.get());
                        inputFinished = true;
                        sendPacket (nullptr);
                        continue;
                    }

                    if (taken == FlacStream::Packet::behind)
                    {
                        av_packet_unref (packet.get());
                        continue;
                    }

                    // A whole header of another shape is damage: the decoder would take its
                    // shape and end the stream there. Refused, it keeps its place.
                    if (taken == FlacStream::Packet::otherShape)
                    {
                        sentHolds = mostSamplesIn (*packet);
                        timeline.sent (timelinePacket (*packet, sentHolds));
                        av_packet_unref (packet.get());

                        if (! refused (badPackets, sentHolds))
                            return false;

                        continue;
                    }
                }

                if (ours)
                {
                    sentHolds = mostSamplesIn (*packet);
                    timeline.sent (timelinePacket (*packet, sentHolds));
                }

                if (ours && mpegAudio)
                    admitMpegAudio();

                const auto sent = ours ? sendPacket (packet.get()) : 0;
                av_packet_unref (packet.get());

                if (sent < 0 && sent != AVERROR (EAGAIN) && ! refused (badPackets, sentHolds))
                    return false;
            }
        }

        /** The packet to the decoder, as avcodec_send_packet takes it; null drains the decoder.
            A Vorbis packet goes with what its page says of where it ends. */
        int sendPacket (const AVPacket* sent)
        {
            if (vorbis != nullptr)
                return vorbis->send (sent, sentEnd.granule, sentEnd.endsStream, sentEnd.countLost);

            return avcodec_send_packet (decoder.get(), sent);
        }

        /** The decoder's next frame into `frame`, as avcodec_receive_frame gives it. */
        int receiveDecoded()
        {
            return vorbis != nullptr ? vorbis->receive (*frame) : avcodec_receive_frame (decoder.get(), frame.get());
        }

        /** The next packet of the container into `packet`: the one looked at ahead, if any. */
        bool readPacket()
        {
            if (! std::exchange (aheadHeld, false))
                return readContainerPacket();

            av_packet_move_ref (packet.get(), ahead.get());
            return aheadRead;
        }

        /** The container's next packet into `packet`. The Ogg demuxer gives up looking for the
            next page a page's greatest size after the start of the last, which a run of damaged
            bytes may pass; libogg looks on to the end of the file, and so does this. */
        bool readContainerPacket()
        {
            if (flac != nullptr)
            {
                if (! flac->nextPacket (*packet))
                    return false;

                packet->stream_index = streamIndex;
                return true;
            }

            for (;;)
            {
                const auto from = avio_tell (container->pb);
                const auto result = av_read_frame (container.get(), packet.get());

                if (result >= 0)
                    return true;

                if (result != AVERROR_INVALIDDATA || std::strcmp (demuxer, "ogg") != 0 || avio_feof (container->pb))
                    return false;

                // The demuxer gave up after a search, its last four bytes not looked at, or after
                // a whole page of a stream it cannot take (another serial number in a file of one
                // stream). It goes on from the next capture pattern: a search of its own that does
                // not begin at one goes back to the last page it took, and finds the same again.
                const auto resume = nextOggCapture (*container->pb, avio_tell (container->pb) - 4);

                if (resume <= from || avio_seek (container->pb, resume, SEEK_SET) < 0)
                    return false;
            }
        }

        /** How the MPEG audio packet in `packet` goes to the decoder: the first frame after
            lost bytes goes to an emptied one, which leaves silent the granules whose main data
            lay in them; one whose side information the standard forbids is decoded for its
            place and kept silent. */
        void admitMpegAudio()
        {
            // Layer III alone keeps a reservoir; its frame is judged beside the next one.
            const auto* next = Mp3Reservoir::startsWithLayerThree (packet->data, packet->size) ? packetAhead() : nullptr;
            const auto verdict = reservoir.admit (packet->data, packet->size, next != nullptr ? next->data : nullptr,
                                                  next != nullptr ? next->size : 0);

            if (verdict == Mp3Reservoir::Verdict::decodeAfresh)
                avcodec_flush_buffers (decoder.get());
        }

        /** A layer III frame followed by junk ran into the damage: its bytes are partly another
            frame's or junk, and it is heard as noise; so is one whose side information is off,
            and one whose granules overlap the next frame's main data and that decodes far
            above full scale, which no frame of a stream reaches: it was that frame's Huffman
            data, not the next one's, that lay on the wrong bits. It keeps its place, silent. */
        void silenceIfCutShort()
        {
            if (! mpegAudio || ! reservoir.admittedFrame() || pageReader != nullptr)
                return;

            if (const auto* next = packetAhead(); reservoir.admittedSilent()
                                                  || (next != nullptr && Mp3Reservoir::startsWithJunk (next->data, next->size))
                                                  || (reservoir.admittedInDoubt() && framePeak() > loudestFrameOfAStream))
                av_samples_set_silence (frame->extended_data, 0, frame->nb_samples, frame->ch_layout.nb_channels,
                                        (AVSampleFormat) frame->format);
        }

        /** The largest magnitude among the decoded frame's samples, full scale 1. */
        float framePeak() const
        {
            const auto format = av_get_packed_sample_fmt ((AVSampleFormat) frame->format);
            const auto planeCount = av_sample_fmt_is_planar ((AVSampleFormat) frame->format) ? frame->ch_layout.nb_channels : 1;
            const auto count = frame->nb_samples * (planeCount == 1 ? frame->ch_layout.nb_channels : 1);
            float peak = 0.0f;

            for (int p = 0; p < planeCount; ++p)
            {
                const auto* data = frame->extended_data[p];

                for (int i = 0; i < count; ++i)
                {
                    if (format == AV_SAMPLE_FMT_FLT)
                        peak = std::max (peak, std::abs (reinterpret_cast<const float*> (data)[i]));
                    else if (format == AV_SAMPLE_FMT_S16)
                        peak = std::max (peak, std::abs ((float) reinterpret_cast<const int16_t*> (data)[i]) / 32768.0f);
                    else if (format == AV_SAMPLE_FMT_S32)
                        peak = std::max (peak, std::abs ((float) reinterpret_cast<const int32_t*> (data)[i]) / 2147483648.0f);
                }
            }

            return peak;
        }

        /** The stream's packet after the one in `packet`, read ahead and held for readPacket();
            null at the end or when another stream's packet comes first. */
        const AVPacket* packetAhead()
        {
            if (ahead == nullptr)
                ahead.reset (av_packet_alloc());

            if (ahead == nullptr)
                return nullptr;

            if (! aheadHeld)
            {
                aheadRead = av_read_frame (container.get(), ahead.get()) >= 0;
                aheadHeld = true;
            }

            return aheadRead && ahead->stream_index == streamIndex ? ahead.get() : nullptr;
        }

        /** A joined file's part starts with a fresh decoder, as the file it was is decoded on its
            own: what the decoder holds of the part before (the overlap of a channel the part
            between left alone) is of another file. So a jump into the part before decodes the
            part as a pass from the start does. False when no decoder could be started. */
        bool startsPartAfresh()
        {
            MpegAudioParts::Header header;

            if (! MpegAudioParts::readHeader (packet->data, packet->size, header))
                return true;

            const auto changed = packetShape.rate != 0
                              && (header.rate != packetShape.rate || header.channels != packetShape.channels);
            packetShape = header;
            return ! changed || startDecoder();
        }

        /** Counts a packet or frame the decoder refused, which may have held `samples`;
            false once too many came in a row, where the container does not index its packets,
            or once a WAV's ADPCM blocks are found off their grid. */
        bool refused (int& inARow, juce::int64 samples)
        {
            reservoir.refused();
            timeline.refused (samples);
            return ! readsOffGrid() && (++inARow <= maxConsecutiveBadPackets || indexedPackets || flac != nullptr);
        }

        /** The most samples a packet of the stream can hold, judged by what the file cannot
            claim cheaply: the codec's frames and the packet's bytes, never the duration the
            container declares. Nothing for a packet that starts with no MPEG audio frame (a
            tag or junk between the parts of a joined file). */
        juce::int64 mostSamplesIn (const AVPacket& sent) const
        {
            if (flac != nullptr)
                return flac->mostSamplesIn ((size_t) sent.size);

            if (mpegAudio)
            {
                MpegAudioParts::Header header;
                return MpegAudioParts::readHeader (sent.data, sent.size, header) ? header.samples : 0;
            }

            const auto fromBytes = av_get_audio_frame_duration2 (container->streams[streamIndex]->codecpar, sent.size);
            return std::max ((juce::int64) fromBytes, longestFrame);
        }

        /** A stamp in samples, not yet taken from the origin. FLAC packets are stamped in
            samples of the whole (takeFlacFrame). */
        juce::int64 stampOf (int64_t stamp) const
        {
            return stamp == AV_NOPTS_VALUE ? FrameTimeline::noStamp : flac != nullptr ? stamp : samplesAt (stamp);
        }

        /** A FLAC packet goes to the decoder one frame at a time, stamped with the place in the
            whole its own header states; the rest waits as the packet ahead. A file appended
            starts with a decoder of its own. */
        FlacStream::Packet takeFlacFrame()
        {
            size_t rest = 0;
            auto taken = flac->take (*packet, rest);

            if (taken == FlacStream::Packet::beginsPart)
                taken = startDecoder() ? flac->take (*packet, rest) : FlacStream::Packet::endsStream;

            if (rest > 0 && ! aheadHeld)
                keepAhead (rest);

            return taken;
        }

        /** What the packet holds from `from` on waits as the packet ahead. */
        void keepAhead (size_t from)
        {
            const auto size = (size_t) packet->size;

            if (ahead == nullptr)
                ahead.reset (av_packet_alloc());

            // Both parts in buffers of their own: the demuxer may share the packet's with more.
            if (ahead == nullptr || av_packet_make_writable (packet.get()) < 0 || av_new_packet (ahead.get(), (int) (size - from)) < 0)
                return;

            std::memcpy (ahead->data, packet->data + from, size - from);
            av_packet_copy_props (ahead.get(), packet.get());
            ahead->pts = ahead->dts = AV_NOPTS_VALUE;
            ahead->pos = packet->pos >= 0 ? packet->pos + (int64_t) from : -1;
            aheadHeld = aheadRead = true;
            av_shrink_packet (packet.get(), (int) from);
        }

        /** What the timeline is told of a packet sent: a FLAC packet is stamped with its frame
            header's first sample and block size. */
        FrameTimeline::Packet timelinePacket (const AVPacket& sent, juce::int64 holds) const
        {
            size_t size = 0;
            const auto* skip = av_packet_get_side_data (&sent, AV_PKT_DATA_SKIP_SAMPLES, &size);

            const auto duration = flac != nullptr ? sent.duration : samplesAt (sent.duration);

            return { holds, stampOf (sent.pts), sent.duration > 0 ? duration : 0,
                     skip != nullptr && size >= 4 ? (juce::int64) juce::ByteOrder::littleEndianInt (skip) : 0, sent.pos };
        }

        /** The next packet read straight from the pages into `packet`. */
        bool readPagePacket()
        {
            if (! pageReader->next (pagePacket) || av_new_packet (packet.get(), (int) pagePacket.data.size()) < 0)
                return false;

            std::memcpy (packet->data, pagePacket.data.data(), pagePacket.data.size());
            packet->stream_index = streamIndex;
            sentEnd = { pagePacket.granule, -1, pagePacket.endsStream, pagePacket.countLost };
            return true;
        }

        bool decodeNext()
        {
            if (decoderFailed)
                return false;

            if (joined != nullptr)
                return decodeJoined();

            for (;;)
            {
                // After a jump, an end or a fault is only known for what it is from the start.
                if (! receiveFrame())
                {
                    if (! timeline.isFromStart())
                        return abandonJumps();

                    endOfData();
                    return false;
                }

                // After a jump to a page, nothing is placed before the end of the first page.
                if (pageReader == nullptr || timeline.isPlaced() || frameEnd.granule >= 0)
                    break;

                av_frame_unref (frame.get());
            }

            juce::int64 start = 0, silent = 0;

            // A stream that changes shape midway is damaged; what came before stays readable.
            if (frame->format != outputFormat || frame->sample_rate != (int) sampleRate
                || av_channel_layout_compare (&frame->ch_layout, &layout) != 0 || frame->nb_samples <= 0
                || ! placeFrame (start, silent))
            {
                av_frame_unref (frame.get());

                if (! timeline.isFromStart())
                    return abandonJumps();

                endOfData();
                return false;
            }

            // The place of frames the decoder refused stays silent, before this frame's samples.
            // What a FLAC frame's packet holds after the frame, the decoder passes over.
            const auto count = frame->nb_samples;
            longestFrame = std::max (longestFrame, (juce::int64) count);
            decoded.setSize ((int) numChannels, count, false, false, true);
            planes.resize ((size_t) numChannels);

            for (int c = 0; c < (int) numChannels; ++c)
                planes[(size_t) c] = reinterpret_cast<uint8_t*> (decoded.getWritePointer (c));

            const auto converted = swr_convert (resampler.get(), planes.data(), count,
                                                const_cast<const uint8_t**> (frame->extended_data), count);
            av_frame_unref (frame.get());

            if (converted < 0)
            {
                endOfData();
                return false;
            }

            return took (start, silent, converted, pagePositions.isEmpty() ? timeline.stampsAgree() : pagePositions.agree());
        }

        /** From `start`, `silent` samples of silence and then the `count` in `decoded`; a pass
            from the start that found them where their stamps say may jump up to their end. */
        bool took (juce::int64 start, juce::int64 silent, int count, bool agreed)
        {
            ++decodedFrames;
            decodedStart = start;
            decodedSilence = silent;
            decodedCount = silent + count;
            timeline.took (start + silent, start + decodedCount, flac != nullptr, agreed);

            return true;
        }

        /** The next of a joined file's samples into `decoded`, converted. */
        bool decodeJoined()
        {
            for (;;)
            {
                juce::int64 start = 0;
                int count = 0;
                const auto received = receiveFrame();
                const auto lost = timeline.takeLost();
                const auto outcome = received ? joined->take (*frame, lost, decoded, start, count)
                                              : joined->finish (decoded, start, count);
                av_frame_unref (frame.get());

                if (outcome == JoinedParts::Outcome::settling)
                    continue;

                // After a jump, an end or a fault is only known for what it is from the start.
                if (outcome == JoinedParts::Outcome::refused)
                {
                    if (! timeline.isFromStart())
                        return abandonJumps();

                    endOfData();
                    return false;
                }

                return took (start, 0, count, joined->timestampsAgree());
            }
        }

        const char* demuxer;
        std::vector<int> codecs;

        juce::int64 dataStart = 0;                   // where the demuxer takes the file to start
        std::unique_ptr<FfmpegInput> demuxerInput;  // outlives the container, which reads through it
        std::unique_ptr<AVFormatContext, FormatContextDeleter> container;
        const AVCodec* codec = nullptr;   // the decoder the stream was first opened with
        std::unique_ptr<AVCodecContext, CodecContextDeleter> decoder;
        std::unique_ptr<LibvorbisDecoder> vorbis;   // in place of `decoder` for Vorbis
        std::unique_ptr<AVFrame, FrameDeleter> frame;
        std::unique_ptr<AVPacket, PacketDeleter> packet;
        SwrContext* resamplerRaw = nullptr;
        std::unique_ptr<SwrContext, ResamplerDeleter> resampler;
        AVChannelLayout layout {};
        int outputFormat = -1;
        int streamIndex = -1;
        bool bigEndian = false;
        bool chained = false;
        juce::int64 oggLength = -1;        // samples the pages tell, -1 when they do not

        juce::AudioBuffer<float> decoded;
        std::vector<uint8_t*> planes;
        juce::int64 decodedStart = 0;
        juce::int64 decodedSilence = 0;    // of decodedCount, before the samples in `decoded`
        juce::int64 decodedCount = 0;
        bool inputFinished = false;
        bool decoderFailed = false;
        juce::int64 decodedFrames = 0;
        juce::int64 sentHolds = 0;         // the most the packet last sent may hold
        std::unique_ptr<WavAdpcmBlocks> adpcmBlocks;   // a WAV's ADPCM
        juce::int64 adpcmJudgedUpTo = 0;   // the byte up to which its blocks were judged on the grid
        bool blocksOffGrid = false;
        juce::int64 silentFrom = std::numeric_limits<juce::int64>::max();   // the place of refused frames at the end
        juce::int64 longestFrame = 0;      // samples
        bool mpegAudio = false;
        std::unique_ptr<FlacStream> flac;      // a FLAC stream's packets, across its appended files
        std::unique_ptr<JoinedParts> joined;   // an MP3 joined from parts of other shapes
        MpegAudioParts::Header packetShape;    // of the last packet of a joined file's
        StrayFrames strays;                    // MPEG audio frames of damaged headers, refused
        Mp3Reservoir reservoir;                // layer III: the main data the decoder holds
        std::unique_ptr<AVPacket, PacketDeleter> ahead;   // the packet after a layer III frame, looked at;
                                                          // or what a FLAC packet holds after its first frame
        bool aheadHeld = false;
        bool aheadRead = false;                // it was read; else the stream ended there

        AVRational timeBase { 0, 1 };      // what the stream's stamps count in, once judged
        M4aTimeBase::Source timeBaseSource = M4aTimeBase::Source::header;
        M4aMovie movie;                    // what an MP4 file's boxes state of the track's end
        FrameTimeline timeline { false, false };
        bool indexedPackets = false;       // the container tells where every packet lies
        bool canJump = true;

        /** What the pages say of where a packet ends. */
        struct PacketEnd
        {
            juce::int64 granule = -1;      // after a jump: its page's position when it ends the page
            int page = -1;                 // from the start: the page in pagePositions it ends
            bool endsStream = false;
            bool countLost = false;
        };

        OggPagePositions pagePositions;    // Vorbis in one link
        juce::uint32 vorbisSerial = 0;     // the stream read, of those in the first link
        int vorbisStream = -1;             // the demuxer's index of that stream
        std::unique_ptr<OggPacketReader> pageReader;   // after a jump: the packets, straight from the pages
        OggPacketReader::Packet pagePacket;
        PacketEnd sentEnd;                 // of the packet last given to the decoder
        PacketEnd frameEnd;                // of the frame's packet

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FfmpegReader)
    };
}

//==============================================================================
FfmpegAudioFormat::FfmpegAudioFormat (const juce::String& name, const juce::StringArray& extensions,
                                      const char* demuxerName, std::vector<int> acceptedCodecs)
    : ReadOnlyAudioFormat (name, extensions), demuxer (demuxerName), codecs (std::move (acceptedCodecs))
{
}

FfmpegAudioFormat::~FfmpegAudioFormat() = default;

std::unique_ptr<FfmpegAudioFormat> FfmpegAudioFormat::m4a()
{
    return std::unique_ptr<FfmpegAudioFormat> (new FfmpegAudioFormat ("M4A file", { ".m4a" }, "mov",
                                                                      { AV_CODEC_ID_AAC, AV_CODEC_ID_ALAC }));
}

std::unique_ptr<FfmpegAudioFormat> FfmpegAudioFormat::mp3()
{
    return std::unique_ptr<FfmpegAudioFormat> (new FfmpegAudioFormat ("MP3 file", { ".mp3" }, "mp3",
                                                                      { AV_CODEC_ID_MP3, AV_CODEC_ID_MP2, AV_CODEC_ID_MP1 }));
}

std::unique_ptr<FfmpegAudioFormat> FfmpegAudioFormat::flac()
{
    return std::unique_ptr<FfmpegAudioFormat> (new FfmpegAudioFormat ("FLAC file", { ".flac" }, "flac",
                                                                      { AV_CODEC_ID_FLAC }));
}

std::unique_ptr<FfmpegAudioFormat> FfmpegAudioFormat::ogg()
{
    return std::unique_ptr<FfmpegAudioFormat> (new FfmpegAudioFormat ("Ogg-Vorbis file", { ".ogg" }, "ogg",
                                                                      { AV_CODEC_ID_VORBIS }));
}

std::unique_ptr<FfmpegAudioFormat> FfmpegAudioFormat::wav()
{
    return std::unique_ptr<FfmpegAudioFormat> (new FfmpegAudioFormat ("WAV file", { ".wav" }, "wav",
                                                                      { AV_CODEC_ID_PCM_U8, AV_CODEC_ID_PCM_S16LE,
                                                                        AV_CODEC_ID_PCM_S24LE, AV_CODEC_ID_PCM_S32LE,
                                                                        AV_CODEC_ID_PCM_F32LE, AV_CODEC_ID_PCM_F64LE,
                                                                        AV_CODEC_ID_PCM_ALAW, AV_CODEC_ID_PCM_MULAW,
                                                                        AV_CODEC_ID_ADPCM_IMA_WAV, AV_CODEC_ID_ADPCM_MS }));
}

std::unique_ptr<FfmpegAudioFormat> FfmpegAudioFormat::aiff()
{
    return std::unique_ptr<FfmpegAudioFormat> (new FfmpegAudioFormat ("AIFF file", { ".aiff", ".aif" }, "aiff",
                                                                      { AV_CODEC_ID_PCM_S8, AV_CODEC_ID_PCM_S16BE,
                                                                        AV_CODEC_ID_PCM_S16LE, AV_CODEC_ID_PCM_S24BE,
                                                                        AV_CODEC_ID_PCM_S32BE, AV_CODEC_ID_PCM_F32BE,
                                                                        AV_CODEC_ID_PCM_F64BE, AV_CODEC_ID_PCM_ALAW,
                                                                        AV_CODEC_ID_PCM_MULAW, AV_CODEC_ID_ADPCM_IMA_QT }));
}

juce::AudioFormatReader* FfmpegAudioFormat::createReaderFor (juce::InputStream* sourceStream,
                                                             bool deleteStreamIfOpeningFails)
{
    if (sourceStream == nullptr)
        return nullptr;

    auto reader = std::make_unique<FfmpegReader> (sourceStream, getFormatName(), demuxer, codecs);

    if (reader->open())
        return reader.release();

    // The reader's base class deletes its stream; keep it when the caller still owns it.
    if (! deleteStreamIfOpeningFails)
        reader->input = nullptr;

    return nullptr;
}
