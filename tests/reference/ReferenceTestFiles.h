#pragma once

#include "reference/ReferenceFileLoader.h"
#include "reference/ReferenceFiles.h"
#include "reference/SampleBounds.h"
#include "reference/StereoDownmixReader.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <ebur128.h>

extern "C"
{
#include <libavformat/avformat.h>
}

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <functional>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

/** Audio fixtures for the reference tests: written by the framework's writers, or made from
    those by the ffmpeg program, in a temporary folder that lives as long as the object. */
namespace reftest
{
    enum class Kind
    {
        wav16, wav24, wavFloat, aiff, flac, ogg, mp3, aac, alac,
        // What recorders, telephony and older players write into WAV and AIFF-C.
        wavAlaw, wavMulaw, wavImaAdpcm, wavMsAdpcm,
        aiffUlaw, aiffAlaw, aiffIma4, aiffFl64, aiffIn24, aiffIn32,
        // MPEG layer II as broadcast archives keep it, under the .mp3 extension.
        mp2InMp3
    };

    /** The WAV and AIFF-C codecs that only the system's decoders read. */
    constexpr Kind recorderCodecs[] = { Kind::wavAlaw, Kind::wavMulaw, Kind::wavImaAdpcm, Kind::wavMsAdpcm,
                                        Kind::aiffUlaw, Kind::aiffAlaw, Kind::aiffIma4, Kind::aiffFl64,
                                        Kind::aiffIn24, Kind::aiffIn32 };

    inline const char* extensionFor (Kind kind)
    {
        const char* extensions[] = { ".wav", ".wav", ".wav", ".aiff", ".flac", ".ogg", ".mp3", ".m4a", ".m4a",
                                     ".wav", ".wav", ".wav", ".wav",
                                     ".aiff", ".aiff", ".aiff", ".aiff", ".aiff", ".aiff", ".mp3" };
        return extensions[(int) kind];
    }

    inline const char* nameOf (Kind kind)
    {
        const char* names[] = { "wav16", "wav24", "wavFloat", "aiff", "flac", "ogg", "mp3", "aac", "alac",
                                "wavAlaw", "wavMulaw", "wavImaAdpcm", "wavMsAdpcm",
                                "aiffUlaw", "aiffAlaw", "aiffIma4", "aiffFl64", "aiffIn24", "aiffIn32", "mp2InMp3" };
        return names[(int) kind];
    }

    /** A test case's name for a kind at a rate and channel count, as "flac_48000_stereo". */
    inline std::string caseName (Kind kind, double rate, int channels)
    {
        return std::string (nameOf (kind)) + "_" + std::to_string ((int) rate) + (channels == 1 ? "_mono" : "_stereo");
    }

    /** The ffmpeg program's output options that make the kind, empty for the framework's kinds. */
    inline juce::StringArray ffmpegOptionsFor (Kind kind)
    {
        switch (kind)
        {
            case Kind::mp3:         return { "-c:a", "libmp3lame", "-b:a", "256k" };
            case Kind::aac:         return { "-c:a", "aac", "-b:a", "256k" };
            case Kind::alac:        return { "-c:a", "alac" };
            case Kind::wavAlaw:     return { "-c:a", "pcm_alaw" };
            case Kind::wavMulaw:    return { "-c:a", "pcm_mulaw" };
            case Kind::wavImaAdpcm: return { "-c:a", "adpcm_ima_wav" };
            case Kind::wavMsAdpcm:  return { "-c:a", "adpcm_ms" };
            case Kind::aiffUlaw:    return { "-f", "aiff", "-c:a", "pcm_mulaw" };
            case Kind::aiffAlaw:    return { "-f", "aiff", "-c:a", "pcm_alaw" };
            case Kind::aiffIma4:    return { "-f", "aiff", "-c:a", "adpcm_ima_qt" };
            case Kind::aiffFl64:    return { "-f", "aiff", "-c:a", "pcm_f64be" };
            case Kind::aiffIn24:    return { "-f", "aiff", "-c:a", "pcm_s24be", "-tag:a", "in24" };
            case Kind::aiffIn32:    return { "-f", "aiff", "-c:a", "pcm_s32be", "-tag:a", "in32" };
            case Kind::mp2InMp3:    return { "-c:a", "mp2", "-b:a", "128k", "-f", "mp2" };
            case Kind::wav16: case Kind::wav24: case Kind::wavFloat: case Kind::aiff: case Kind::flac: case Kind::ogg:
                break;
        }

        return {};
    }

    /** Integrated loudness by libebur128, the independent implementation; a mono buffer is
        measured as the loader hears it, on both sides. */
    inline double ebur128Lufs (const juce::AudioBuffer<float>& audio, double rate)
    {
        auto* state = ebur128_init (2, (unsigned long) rate, EBUR128_MODE_I);
        std::vector<float> interleaved ((size_t) audio.getNumSamples() * 2);
        const auto right = std::min (1, audio.getNumChannels() - 1);

        for (int i = 0; i < audio.getNumSamples(); ++i)
        {
            interleaved[(size_t) (2 * i)] = audio.getSample (0, i);
            interleaved[(size_t) (2 * i + 1)] = audio.getSample (right, i);
        }

        ebur128_add_frames_float (state, interleaved.data(), (size_t) audio.getNumSamples());
        double loudness = -100.0;
        ebur128_loudness_global (state, &loudness);
        ebur128_destroy (&state);
        return loudness;
    }

    class Fixtures
    {
    public:
        Fixtures() : folder (juce::File::createTempFile ("tessaron-ref"))
        {
            folder.createDirectory();
        }

        ~Fixtures() { folder.deleteRecursively(); }

        juce::File file (const juce::String& name) const { return folder.getChildFile (name); }

        /** A sine of the given peak level in every channel, written through the framework. */
        juce::File writeSine (const juce::String& name, Kind kind, double rate, int channels,
                              double seconds, double frequency = 1000.0, double dbfs = -20.0) const
        {
            const auto length = (int) std::llround (rate * seconds);
            juce::AudioBuffer<float> audio (channels, length);
            const auto amplitude = (float) std::pow (10.0, dbfs / 20.0);

            for (int i = 0; i < length; ++i)
            {
                const auto v = amplitude * (float) std::sin (2.0 * juce::MathConstants<double>::pi * frequency * i / rate);

                for (int c = 0; c < channels; ++c)
                    audio.setSample (c, i, v);
            }

            return write (name, kind, rate, audio);
        }

        /** Writes the audio in the given kind; the ffmpeg kinds go through a 16-bit WAV, or a
            float one for the kinds of more bits. */
        juce::File write (const juce::String& name, Kind kind, double rate, const juce::AudioBuffer<float>& audio) const
        {
            const auto target = file (name + extensionFor (kind));
            const auto options = ffmpegOptionsFor (kind);

            if (! options.isEmpty())
            {
                const auto wide = kind == Kind::aiffFl64 || kind == Kind::aiffIn24 || kind == Kind::aiffIn32;
                const auto source = write (name + "-source", wide ? Kind::wavFloat : Kind::wav16, rate, audio);
                return convert (source, target.getFileName(), options);
            }

            std::unique_ptr<juce::AudioFormat> format;
            int bits = 16;

            if (kind == Kind::aiff)
                format = std::make_unique<juce::AiffAudioFormat>();
            else if (kind == Kind::flac)
                format = std::make_unique<juce::FlacAudioFormat>();
            else if (kind == Kind::ogg)
                format = std::make_unique<juce::OggVorbisAudioFormat>();
            else
                format = std::make_unique<juce::WavAudioFormat>();

            if (kind == Kind::wav24 || kind == Kind::flac)
                bits = 24;
            else if (kind == Kind::wavFloat)
                bits = 32;

            target.deleteFile();
            auto stream = target.createOutputStream();

            if (stream == nullptr)
                return {};

            std::unique_ptr<juce::AudioFormatWriter> writer (
                format->createWriterFor (stream.get(), rate, (unsigned int) audio.getNumChannels(), bits, {},
                                         kind == Kind::ogg ? 8 : 0));

            if (writer == nullptr)
                return {};

            stream.release();
            writer->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples());
            return target;
        }

        /** A copy of the source under the given name, with its bytes changed first. */
        juce::File rewrite (const juce::File& source, const juce::String& name,
                            const std::function<void (juce::MemoryBlock&)>& change) const
        {
            juce::MemoryBlock data;
            source.loadFileAsData (data);
            change (data);
            const auto target = file (name);
            target.replaceWithData (data.getData(), data.getSize());
            return target;
        }

        /** The files joined byte-wise under the name, one after another. */
        juce::File join (const juce::String& name, const std::vector<juce::File>& parts) const
        {
            juce::MemoryOutputStream joined;

            for (const auto& part : parts)
            {
                juce::MemoryBlock bytes;
                part.loadFileAsData (bytes);
                joined.write (bytes.getData(), bytes.getSize());
            }

            const auto target = file (name);
            target.replaceWithData (joined.getData(), joined.getDataSize());
            return target;
        }

        /** The source made into the named file by the ffmpeg program with the given output
            options (and options for reading the source); an empty File when that fails. */
        juce::File convert (const juce::File& source, const juce::String& name, const juce::StringArray& options,
                            const juce::StringArray& inputOptions = {}) const
        {
            const auto target = file (name);
            juce::StringArray command { "ffmpeg", "-nostdin", "-loglevel", "error", "-y" };
            command.addArray (inputOptions);
            command.addArray ({ "-i", source.getFullPathName() });
            command.addArray (options);
            command.add (target.getFullPathName());
            return run (command) ? target : juce::File();
        }

        /** What the ffmpeg program makes of a source: the target's name in the folder, its
            output options and those for reading the source. */
        struct Conversion
        {
            juce::File source;
            juce::String name;
            juce::StringArray options;
            juce::StringArray inputOptions = {};
        };

        /** The conversions' targets, made by one run of the ffmpeg program (its start costs
            more than coding a short file): each source read on its own into its own target, the
            source's audio alone. Empty Files when the run fails. */
        std::vector<juce::File> convertAll (const std::vector<Conversion>& conversions) const
        {
            juce::StringArray command { "ffmpeg", "-nostdin", "-loglevel", "error", "-y" };
            std::vector<juce::File> targets;

            for (const auto& conversion : conversions)
            {
                command.addArray (conversion.inputOptions);
                command.addArray ({ "-i", conversion.source.getFullPathName() });
            }

            for (const auto& conversion : conversions)
            {
                command.addArray ({ "-map", juce::String (targets.size()) + ":a" });
                command.addArray (conversion.options);
                targets.push_back (file (conversion.name));
                command.add (targets.back().getFullPathName());
            }

            if (! conversions.empty() && run (command))
                return targets;

            // One source the program cannot read fails the run: each alone then.
            if (conversions.size() <= 1)
                return std::vector<juce::File> (conversions.size());

            targets.clear();

            for (const auto& conversion : conversions)
                targets.push_back (convertAll ({ conversion }).front());

            return targets;
        }

        /** The source made into the named file by the sox program with the given output options. */
        juce::File convertWithSox (const juce::File& source, const juce::String& name, const juce::StringArray& options) const
        {
            const auto target = file (name);
            juce::StringArray command { "sox", source.getFullPathName() };
            command.addArray (options);
            command.add (target.getFullPathName());
            return run (command) ? target : juce::File();
        }

        /** The whole file as the ffmpeg program decodes it (with the given options for reading
            it, and for its output, such as filters), at its own rate or the one the output
            options ask for (into `rate`). */
        juce::AudioBuffer<float> decodeWithFfmpeg (const juce::File& source, double& rate, const juce::StringArray& inputOptions = {},
                                                   const juce::StringArray& outputOptions = {}) const
        {
            auto options = outputOptions;
            options.addArray ({ "-c:a", "pcm_f32le" });
            return readWav (convert (source, source.getFileNameWithoutExtension() + "-decoded.wav", options, inputOptions), rate);
        }

        /** Each file as the ffmpeg program decodes it (with the given options for reading
            them), by one run of it, at their own rate (into `rate`). */
        std::vector<juce::AudioBuffer<float>> decodeAllWithFfmpeg (const std::vector<juce::File>& sources, double& rate,
                                                                   const juce::StringArray& inputOptions = {}) const
        {
            std::vector<Conversion> conversions;

            for (const auto& source : sources)
                conversions.push_back ({ source, source.getFileNameWithoutExtension() + "-decoded.wav", { "-c:a", "pcm_f32le" }, inputOptions });

            std::vector<juce::AudioBuffer<float>> decoded;

            for (const auto& target : convertAll (conversions))
                decoded.push_back (readWav (target, rate));

            return decoded;
        }

        /** A WAV file made Ogg Vorbis by the Vorbis tools' encoder with the given options. */
        juce::File encodeWithOggenc (const juce::File& source, const juce::String& name, const juce::StringArray& options) const
        {
            const auto target = file (name);
            juce::StringArray command { "oggenc", "-Q" };
            command.addArray (options);
            command.addArray ({ "-o", target.getFullPathName(), source.getFullPathName() });
            return run (command) ? target : juce::File();
        }

        /** The whole file as libvorbis decodes it (the Vorbis tools' decoder, in 16 bits), at its own rate. */
        juce::AudioBuffer<float> decodeWithOggdec (const juce::File& source, double& rate) const
        {
            const auto decoded = file (source.getFileNameWithoutExtension() + "-oggdec.wav");
            const auto done = run ({ "oggdec", "-Q", "-o", decoded.getFullPathName(), source.getFullPathName() });
            return readWav (done ? decoded : juce::File(), rate);
        }

        /** The whole FLAC file as libFLAC decodes it, through the flac program's raw output:
            just the samples the library gives (its WAV output is padded to the length of the
            header it wrote first). Empty when the program fails. */
        juce::AudioBuffer<float> decodeWithLibflac (const juce::File& source, int channels, int bits) const
        {
            return decodeAllWithLibflac ({ source }, channels, bits).front();
        }

        /** Each FLAC file as libFLAC decodes it, by one run of the flac program where it ends
            well, else by a run for each (empty where that fails); `channels` of `bits` each. */
        std::vector<juce::AudioBuffer<float>> decodeAllWithLibflac (const std::vector<juce::File>& sources, int channels, int bits) const
        {
            // Each file's samples go beside it, under its name with the extension .raw.
            const juce::StringArray decode { "flac", "-s", "-d", "-F", "-f", "--force-raw-format", "--endian=little", "--sign=signed" };
            auto all = decode;

            for (const auto& source : sources)
                all.add (source.getFullPathName());

            const auto decodedAll = ! sources.empty() && run (all);
            std::vector<juce::AudioBuffer<float>> decoded;

            for (const auto& source : sources)
            {
                auto alone = decode;
                alone.add (source.getFullPathName());
                const auto done = decodedAll || (sources.size() > 1 && run (alone));
                decoded.push_back (done ? readRaw (source.withFileExtension ("raw"), channels, bits) : juce::AudioBuffer<float>());
            }

            return decoded;
        }

        /** Samples of `channels` interleaved, little-endian, signed, as float. */
        static juce::AudioBuffer<float> readRaw (const juce::File& raw, int channels, int bits)
        {
            // Read at its known size: a block grown as the bytes come would be copied again and again.
            juce::MemoryBlock bytes ((size_t) raw.getSize());
            juce::FileInputStream stream (raw);
            juce::AudioBuffer<float> audio;

            if (! stream.openedOk() || stream.read (bytes.getData(), (int) bytes.getSize()) != (int) bytes.getSize())
                return audio;

            const auto width = bits <= 16 ? 2 : bits <= 24 ? 3 : 4;
            const auto length = (int) (bytes.getSize() / (size_t) (width * channels));
            const auto* data = static_cast<const unsigned char*> (bytes.getData());
            audio.setSize (channels, length);

            for (int c = 0; c < channels; ++c)
            {
                auto* samples = audio.getWritePointer (c);
                const auto* sample = data + c * width;

                for (int i = 0; i < length; ++i, sample += width * channels)
                {
                    juce::uint32 value = 0;

                    for (int b = 0; b < width; ++b)
                        value |= (juce::uint32) sample[b] << (8 * (b + 4 - width));

                    samples[i] = (float) ((double) (juce::int32) value / 2147483648.0);
                }
            }

            return audio;
        }

        /** Runs a program to its end; true when it ends well. */
        static bool run (const juce::StringArray& command)
        {
            juce::ChildProcess process;
            return process.start (command, 0) && process.waitForProcessToFinish (60000) && process.getExitCode() == 0;
        }

        /** A WAV file as the framework reads it, at its own rate (into `rate`). */
        static juce::AudioBuffer<float> readWav (const juce::File& decoded, double& rate)
        {
            auto stream = decoded.createInputStream();
            std::unique_ptr<juce::AudioFormatReader> reader (stream != nullptr ? juce::WavAudioFormat().createReaderFor (stream.release(), true) : nullptr);
            juce::AudioBuffer<float> audio;
            rate = 0.0;

            if (reader != nullptr)
            {
                rate = reader->sampleRate;
                audio.setSize ((int) reader->numChannels, (int) reader->lengthInSamples);
                reader->read (&audio, 0, audio.getNumSamples(), 0, true, true);
            }

            return audio;
        }

        juce::File folder;
    };

    struct Packet
    {
        juce::int64 position = -1;
        juce::int64 size = 0;
    };

    /** The rows ffprobe prints for `-show_<what>` (of the first audio stream alone, or of them
        all), each as the values of the fields asked for, in their order (-1 where a row lacks one
        or it is not a number, as the place of a cover picture). */
    inline std::vector<std::vector<juce::int64>> probeRows (const juce::File& file, const char* what, const juce::StringArray& fields,
                                                            bool firstAudioStream)
    {
        juce::ChildProcess probe;
        std::vector<std::vector<juce::int64>> rows;
        juce::StringArray command { "ffprobe", "-v", "error" };

        if (firstAudioStream)
            command.addArray ({ "-select_streams", "a:0" });

        command.addArray ({ juce::String ("-show_") + what, "-show_entries", juce::String (what).dropLastCharacters (1) + "=" + fields.joinIntoString (","),
                            "-of", "compact=p=0", file.getFullPathName() });

        if (! probe.start (command, juce::ChildProcess::wantStdOut))
            return rows;

        for (const auto& line : juce::StringArray::fromLines (probe.readAllProcessOutput()))
        {
            std::vector<juce::int64> row ((size_t) fields.size(), -1);

            for (const auto& field : juce::StringArray::fromTokens (line, "|", ""))
            {
                const auto index = fields.indexOf (field.upToFirstOccurrenceOf ("=", false, false));

                const auto value = field.fromFirstOccurrenceOf ("=", false, false);

                if (index >= 0 && value.containsOnly ("-0123456789") && value.isNotEmpty())
                    row[(size_t) index] = value.getLargeIntValue();
            }

            if (line.isNotEmpty())
                rows.push_back (std::move (row));
        }

        return rows;
    }

    /** Where each packet of a file starts and how many bytes it has, as the ffmpeg tools find them. */
    inline std::vector<Packet> packetsOf (const juce::File& file)
    {
        std::vector<Packet> packets;

        for (const auto& row : probeRows (file, "packets", { "pos", "size" }, false))
            if (row[0] >= 0)
                packets.push_back ({ row[0], std::max ((juce::int64) 0, row[1]) });

        return packets;
    }

    struct DecodedFrame
    {
        juce::int64 position = -1;    // of its packet
        juce::int64 samples = 0;
    };

    /** Each frame the ffmpeg tools decode of the file's first audio stream. */
    inline std::vector<DecodedFrame> decodedFramesOf (const juce::File& file)
    {
        std::vector<DecodedFrame> frames;

        for (const auto& row : probeRows (file, "frames", { "pkt_pos", "nb_samples" }, true))
            if (row[0] >= 0)
                frames.push_back ({ row[0], std::max ((juce::int64) 0, row[1]) });

        return frames;
    }

    /** A file's stream that counts the bytes read from it. */
    class CountingStream final : public juce::InputStream
    {
    public:
        explicit CountingStream (const juce::File& file) : source (file) {}

        juce::int64 getTotalLength() override { return source.getTotalLength(); }
        bool isExhausted() override { return source.isExhausted(); }
        juce::int64 getPosition() override { return source.getPosition(); }
        bool setPosition (juce::int64 position) override { return source.setPosition (position); }

        int read (void* destBuffer, int maxBytesToRead) override
        {
            const auto n = source.read (destBuffer, maxBytesToRead);
            bytesRead += std::max (n, 0);
            return n;
        }

        juce::int64 bytesRead = 0;

    private:
        juce::FileInputStream source;
    };

    /** A reader of the loader's formats on a file's stream that counts the bytes read. */
    struct CountedReader
    {
        std::unique_ptr<juce::AudioFormatReader> reader;
        CountingStream* stream = nullptr;   // owned by the reader
    };

    inline CountedReader openCounted (const juce::File& file)
    {
        juce::AudioFormatManager formats;
        registerReferenceFormats (formats);
        auto owned = std::make_unique<CountingStream> (file);
        CountedReader counted;
        counted.stream = owned.get();
        counted.reader.reset (formats.createReaderFor (std::move (owned)));
        return counted;
    }

    /** Uniform noise between -0.5 and 0.5, a different stream in each channel. */
    inline juce::AudioBuffer<float> noise (int channels, int length, unsigned seed)
    {
        std::mt19937 random (seed);
        std::uniform_real_distribution<float> value (-0.5f, 0.5f);
        juce::AudioBuffer<float> audio (channels, length);

        for (int c = 0; c < channels; ++c)
            for (int i = 0; i < length; ++i)
                audio.setSample (c, i, value (random));

        return audio;
    }

    /** Noise in loud bursts of 50 ms every 370 ms over a quiet bed, with a low tone: the
        onsets make lossy encoders switch to short blocks, as drums do. */
    inline juce::AudioBuffer<float> bursts (int channels, int length, double rate, unsigned seed)
    {
        auto audio = noise (channels, length, seed);

        for (int i = 0; i < length; ++i)
        {
            const auto t = i / rate;
            const auto level = std::fmod (t, 0.37) < 0.05 ? 1.0f : 0.05f;
            const auto tone = 0.2f * (float) std::sin (juce::MathConstants<double>::twoPi * 220.0 * t);

            for (int c = 0; c < channels; ++c)
                audio.setSample (c, i, audio.getSample (c, i) * level + tone);
        }

        return audio;
    }

    /** Writes a 32-bit field of a RIFF header. */
    inline void putLittleEndian (juce::MemoryBlock& data, size_t offset, juce::uint32 value)
    {
        for (size_t i = 0; i < 4; ++i)
            data[offset + i] = (char) ((value >> (8 * i)) & 0xff);
    }

    /** A FLAC file of `size` bytes made of one valid frame header over and over (44.1 kHz,
        stereo, 16 bits, frame 0 of blocks of 4096), behind "fLaC" and a STREAMINFO of ten
        seconds when `withMarker`: every byte a header's candidate, none followed by the next frame. */
    inline uint8_t flacCrc8 (const uint8_t* data, size_t count)
    {
        uint8_t crc = 0;

        for (size_t i = 0; i < count; ++i)
        {
            crc ^= data[i];

            for (int bit = 0; bit < 8; ++bit)
                crc = (uint8_t) ((crc & 0x80) != 0 ? (crc << 1) ^ 0x07 : crc << 1);
        }

        return crc;
    }

    /** A whole frame header of fixed blocks of 4096 and 16 bits (frames below 128), its CRC-8 with it. */
    inline std::array<uint8_t, 6> flacFrameHeader (int frame, bool rate48000, bool stereo)
    {
        std::array<uint8_t, 6> header { 0xff, 0xf8, (uint8_t) (0xc0 | (rate48000 ? 0x0a : 0x09)), (uint8_t) (stereo ? 0x18 : 0x08),
                                        (uint8_t) (frame & 0x7f), 0 };
        header[5] = flacCrc8 (header.data(), 5);
        return header;
    }

    inline juce::MemoryBlock flacOfHeaders (size_t size, bool withMarker)
    {
        juce::MemoryOutputStream out;

        if (withMarker)
        {
            // Blocks of 4096; rate 44100 (20 bits), 2 channels, 16 bits, 441,000 samples (36 bits).
            const uint8_t streamInfo[] = { 'f', 'L', 'a', 'C', 0x80, 0, 0, 34,
                                           0x10, 0x00, 0x10, 0x00, 0, 0, 0, 0, 0, 0,
                                           0x0a, 0xc4, 0x42, 0xf0, 0x00, 0x06, 0xba, 0xa8,
                                           0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0 };
            out.write (streamInfo, sizeof (streamInfo));
        }

        const auto header = flacFrameHeader (0, false, true);

        while (out.getDataSize() + header.size() <= size)
            out.write (header.data(), header.size());

        return out.getMemoryBlock();
    }

    /** Waits for the loader's next published analysis. */
    inline bool waitForAnalysis (ReferenceFileLoader& loader, ReferenceAnalysis& out, int timeoutMs = 20000)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds (timeoutMs);

        while (std::chrono::steady_clock::now() < end)
        {
            if (loader.takeAnalysis (out))
                return true;

            std::this_thread::sleep_for (std::chrono::milliseconds (2));
        }

        return false;
    }

    /** Loads the file and waits for its analysis: an invalid one when none comes. */
    inline ReferenceAnalysis analyse (ReferenceFileLoader& loader, const juce::File& file)
    {
        loader.loadFile (file.getFullPathName());
        ReferenceAnalysis analysis;

        if (! waitForAnalysis (loader, analysis))
            analysis.error = "no analysis came";

        return analysis;
    }

    inline std::unique_ptr<LoopBuffer> waitForLoop (ReferenceFileLoader& loader, int timeoutMs = 20000)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds (timeoutMs);

        while (std::chrono::steady_clock::now() < end)
        {
            if (auto loop = loader.takeLoopBuffer())
                return loop;

            std::this_thread::sleep_for (std::chrono::milliseconds (2));
        }

        return nullptr;
    }

    /** Renders the loop from `start` for `seconds` at the file's rate, as the panel asks for
        it, and compares it with the whole file read at once (a mono file on both sides): empty
        when it has the length the loader counts and every sample is equal, else what differs. */
    inline std::string loopDifference (ReferenceFileLoader& loader, const juce::AudioBuffer<float>& whole, double rate,
                                       double duration, double start, double seconds)
    {
        const auto first = (int) (rate * start);
        const auto count = (int) ((std::min (duration, start + seconds) - start) * rate);

        // A loop of no samples (from the middle of a file of one) is not rendered.
        if (count <= 0)
            return {};

        loader.requestLoop (start, start + seconds, 0.0);
        const auto loop = waitForLoop (loader);

        if (loop == nullptr)
            return "no loop came";

        if (loop->audio.getNumSamples() != count)
            return "loop of " + std::to_string (loop->audio.getNumSamples()) + " samples, not " + std::to_string (count);

        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < count; ++i)
                if (loop->audio.getSample (c, i) != whole.getSample (std::min (c, whole.getNumChannels() - 1), first + i))
                    return "channel " + std::to_string (c) + ", sample " + std::to_string (first + i) + " differs";

        return {};
    }

    /** Reads a whole file from a reader, as float. In blocks: a header may claim far more
        than the data holds, or state no length at all, and the claim shrinks to the real
        length while reading. On a thread asked to stop, what was read so far. */
    inline juce::AudioBuffer<float> readAll (juce::AudioFormatReader& reader, int blockSize = 65536)
    {
        std::vector<juce::AudioBuffer<float>> blocks;
        juce::int64 start = 0;

        for (; start < reader.lengthInSamples && ! juce::Thread::currentThreadShouldExit(); start += blocks.back().getNumSamples())
        {
            blocks.emplace_back ((int) reader.numChannels, (int) std::min ((juce::int64) blockSize, reader.lengthInSamples - start));
            reader.read (&blocks.back(), 0, blocks.back().getNumSamples(), start, true, true);
        }

        // Gathered once at the end: a buffer grown block by block would be copied each time.
        juce::AudioBuffer<float> audio ((int) reader.numChannels, (int) std::max ((juce::int64) 0, std::min (start, reader.lengthInSamples)));
        int at = 0;

        for (const auto& block : blocks)
        {
            const auto count = std::min (block.getNumSamples(), audio.getNumSamples() - at);

            for (int c = 0; c < audio.getNumChannels() && count > 0; ++c)
                audio.copyFrom (c, at, block, c, 0, count);

            at += std::max (0, count);
        }

        return audio;
    }

    /** Reads a whole file through the loader's formats, as float. */
    inline juce::AudioBuffer<float> readAll (const juce::File& file)
    {
        juce::AudioFormatManager formats;
        registerReferenceFormats (formats);
        std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (file));
        return reader != nullptr ? readAll (*reader) : juce::AudioBuffer<float>();
    }

    /** What the loader made of a file it accepted, against the file read whole through a
        fresh reader as the loader reads it (in stereo at most, samples out of bounds silent):
        the analysis's duration, loudness and overview, and loops of a second from the start,
        the middle and the end. Empty when all agree, else what differs first. */
    inline std::string differenceFromRead (ReferenceFileLoader& loader, const ReferenceAnalysis& analysis)
    {
        if (! analysis.valid)
            return "refused: " + analysis.error.toStdString();

        juce::AudioFormatManager formats;
        registerReferenceFormats (formats);
        const auto reader = StereoDownmixReader::toStereo (std::unique_ptr<juce::AudioFormatReader> (formats.createReaderFor (juce::File (analysis.path))));

        if (reader == nullptr)
            return "no reader";

        const auto rate = reader->sampleRate;
        auto read = readAll (*reader);
        const auto length = read.getNumSamples();

        for (int c = 0; c < read.getNumChannels(); ++c)
            SampleBounds::replaceOutOfBounds (read.getWritePointer (c), length);

        if (analysis.durationSeconds != length / rate)
            return "analysed " + std::to_string (analysis.durationSeconds) + " s, read " + std::to_string (length / rate) + " s";

        // Too short for one gating block, or silent: the loudness stays at its floor.
        const auto loudness = ebur128Lufs (read, rate);

        if (std::abs (analysis.loudnessLufs - (std::isfinite (loudness) ? loudness : -100.0)) > 0.1)
            return "analysed " + std::to_string (analysis.loudnessLufs) + " LUFS, read " + std::to_string (loudness);

        // Each overview bucket holds at least the peaks of the samples well inside its span,
        // and nothing beyond those of its neighbours' (where the claimed length was not the
        // real one, the overview is folded from finer buckets that straddle the spans).
        const auto right = std::min (1, read.getNumChannels() - 1);
        const auto mid = [&] (juce::int64 i) { return (read.getSample (0, (int) i) + read.getSample (right, (int) i)) * 0.5f; };
        const auto spanStart = [&] (juce::int64 b)
        {
            return std::clamp ((b * length + ReferenceAnalysis::overviewSize - 1) / ReferenceAnalysis::overviewSize, (juce::int64) 0, (juce::int64) length);
        };

        for (juce::int64 b = 0; b < ReferenceAnalysis::overviewSize; ++b)
        {
            float innerLow = 0.0f, innerHigh = 0.0f, outerLow = 0.0f, outerHigh = 0.0f;

            for (auto i = spanStart (b - 1); i < spanStart (b + 2); ++i)
            {
                outerLow = std::min (outerLow, mid (i));
                outerHigh = std::max (outerHigh, mid (i));

                if (i > spanStart (b) && i + 1 < spanStart (b + 1))
                {
                    innerLow = std::min (innerLow, mid (i));
                    innerHigh = std::max (innerHigh, mid (i));
                }
            }

            const auto low = analysis.overviewMin[(size_t) b], high = analysis.overviewMax[(size_t) b];

            if (! (low <= innerLow && low >= outerLow && high >= innerHigh && high <= outerHigh))
                return "overview bucket " + std::to_string (b) + " from " + std::to_string (low) + " to " + std::to_string (high)
                       + ", read from " + std::to_string (innerLow) + " to " + std::to_string (innerHigh);
        }

        const auto d = analysis.durationSeconds;

        for (const auto start : { 0.0, d / 2.0, std::max (0.0, d - 1.0) })
            if (const auto difference = loopDifference (loader, read, rate, d, start, 1.0); ! difference.empty())
                return "loop from " + std::to_string (start) + " s: " + difference;

        return {};
    }

    /** The first sample from which `count` samples of `read` (from `readFrom`) and `decoded`
        (from `decodedFrom`) differ by more than the tolerance in any channel, or -1. */
    inline int firstDifference (const juce::AudioBuffer<float>& read, int readFrom, const juce::AudioBuffer<float>& decoded, int decodedFrom,
                                int count, float tolerance)
    {
        for (int i = 0; i < count; ++i)
            for (int c = 0; c < read.getNumChannels(); ++c)
                if (std::abs (read.getSample (c, readFrom + i) - decoded.getSample (c, decodedFrom + i)) > tolerance)
                    return i;

        return -1;
    }

    /** Empty when the read is the decode, else how it differs: the lengths, the first sample
        that differs, how many do, and how far the decode lies shifted in the read from there
        (when it does). */
    inline std::string howTheReadDiffers (const juce::AudioBuffer<float>& read, const juce::AudioBuffer<float>& decoded, float tolerance)
    {
        if (read.getNumChannels() != decoded.getNumChannels())
            return std::to_string (read.getNumChannels()) + " channels read, the decoder gives " + std::to_string (decoded.getNumChannels());

        const auto common = std::min (read.getNumSamples(), decoded.getNumSamples());
        const auto first = firstDifference (read, 0, decoded, 0, common, tolerance);

        if (first < 0 && read.getNumSamples() == decoded.getNumSamples())
            return {};

        std::ostringstream out;
        out << read.getNumSamples() << " samples read, the decoder gives " << decoded.getNumSamples();

        if (first < 0)
            return out.str() + "; the samples they share are equal";

        int differing = 0;
        float largest = 0.0f;

        for (int i = first; i < common; ++i)
        {
            float difference = 0.0f;

            for (int c = 0; c < read.getNumChannels(); ++c)
                difference = std::max (difference, std::abs (read.getSample (c, i) - decoded.getSample (c, i)));

            differing += difference > tolerance ? 1 : 0;
            largest = std::max (largest, difference);
        }

        out << "; " << differing << " of the " << common << " they share differ, by up to " << largest << ", the first at sample "
            << first << " (" << read.getSample (0, first) << " read, " << decoded.getSample (0, first) << " decoded)";

        // The nearest shift that lines the decode up with the read again.
        constexpr int span = 2048;

        for (int distance = 1; first + span <= decoded.getNumSamples() && distance < read.getNumSamples(); ++distance)
        {
            for (const auto shift : { distance, -distance })
            {
                if (first + shift >= 0 && first + shift + span <= read.getNumSamples()
                    && firstDifference (read, first + shift, decoded, first, span, tolerance) < 0)
                    return out.str() + "; from there the decode lies " + std::to_string (shift) + " samples later in the read";
            }
        }

        return out.str();
    }

    /** Empty when reads of up to 8192 samples from each place (a fraction of the length read
        and decoded), one after another after a first pass, find the decode; else where the
        first that differs does. */
    inline std::string howReadsAfterJumpsDiffer (juce::AudioFormatReader& reader, const juce::AudioBuffer<float>& decoded, int readLength,
                                                 float tolerance, std::initializer_list<double> places)
    {
        const auto length = std::min (readLength, decoded.getNumSamples());

        for (const auto place : places)
        {
            const auto start = (int) (place * length);
            const auto count = std::min (8192, length - start);
            juce::AudioBuffer<float> part ((int) reader.numChannels, count);
            reader.read (&part, 0, count, start, true, true);

            if (part.getNumChannels() != decoded.getNumChannels())
                return "channels differ";

            const auto at = firstDifference (part, 0, decoded, start, count, tolerance);
            float largest = 0.0f;

            for (int c = 0; c < part.getNumChannels(); ++c)
                for (int i = 0; i < count; ++i)
                    largest = std::max (largest, std::abs (part.getSample (c, i) - decoded.getSample (c, start + i)));

            if (at >= 0)
                return "a read of " + std::to_string (count) + " from sample " + std::to_string (start) + " differs from sample "
                       + std::to_string (start + at) + " on, by up to " + std::to_string (largest);
        }

        return {};
    }

    /** The length in samples of the file's first audio stream as the ffmpeg tools find it
        stated (for an m4a, by its edit list): what ffprobe prints as its `duration_ts`, found
        as ffprobe finds it, without the cost of starting it. */
    inline juce::int64 statedLength (const juce::File& file)
    {
        AVFormatContext* context = nullptr;
        juce::int64 length = 0;

        if (avformat_open_input (&context, file.getFullPathName().toRawUTF8(), nullptr, nullptr) < 0)
            return 0;

        if (avformat_find_stream_info (context, nullptr) >= 0)
        {
            for (unsigned int i = 0; i < context->nb_streams; ++i)
            {
                if (context->streams[i]->codecpar->codec_type == AVMEDIA_TYPE_AUDIO)
                {
                    length = context->streams[i]->duration != AV_NOPTS_VALUE ? context->streams[i]->duration : 0;
                    break;
                }
            }
        }

        avformat_close_input (&context);
        return length;
    }

    // The ffmpeg program keeps an m4a's last AAC frame whole where the edit list ends inside
    // it: its decode counts only as far as the list reaches (ALAC ends there anyway). A join
    // of MP3 parts without a tag between them reads as the program decodes each part alone
    // (the table of undamaged files works that out itself).
    enum class Decoder { ffmpeg, ffmpegToTheEditList, ffmpegPartsAlone, libflac, libvorbis };

    /** Each file as its codec's own decoder reads it, at its rate (into `rate`), and how far
        a read may stray from that (into `tolerance`): libvorbis's decode comes in 16 bits,
        rounded. The ffmpeg program reads them all in one run, with the given input options (to
        name the demuxer of a file with no header to tell it); FLAC without STREAMINFO is read
        as `channels` of `bits`. Empty for the parts of a join. */
    inline std::vector<juce::AudioBuffer<float>> decodeEachAsItsOwnDecoder (const Fixtures& files, const std::vector<juce::File>& sources,
                                                                            Decoder decoder, int channels, int bits, double& rate,
                                                                            float& tolerance, const juce::StringArray& ffmpegInput = {})
    {
        tolerance = decoder == Decoder::libvorbis ? 1.0f / 32768.0f : 0.0f;

        if (decoder == Decoder::ffmpeg || decoder == Decoder::ffmpegToTheEditList)
        {
            auto decoded = files.decodeAllWithFfmpeg (sources, rate, ffmpegInput);

            for (size_t i = 0; decoder == Decoder::ffmpegToTheEditList && i < decoded.size(); ++i)
                decoded[i].setSize (decoded[i].getNumChannels(), (int) std::min ((juce::int64) decoded[i].getNumSamples(), statedLength (sources[i])), true);

            return decoded;
        }

        if (decoder == Decoder::libflac)
            return files.decodeAllWithLibflac (sources, channels, bits);

        std::vector<juce::AudioBuffer<float>> decoded;

        for (const auto& source : sources)
            decoded.push_back (decoder == Decoder::libvorbis ? files.decodeWithOggdec (source, rate) : juce::AudioBuffer<float>());

        return decoded;
    }

    inline juce::AudioBuffer<float> decodeAsItsOwnDecoder (const Fixtures& files, const juce::File& source, Decoder decoder, int channels,
                                                           int bits, double& rate, float& tolerance)
    {
        return decodeEachAsItsOwnDecoder (files, { source }, decoder, channels, bits, rate, tolerance).front();
    }

    /** Rising zero crossings per second of a channel, from the first to the last crossing. */
    inline double measureFrequency (const float* samples, int count, double rate)
    {
        int first = -1, last = -1, crossings = 0;

        for (int i = 1; i < count; ++i)
        {
            if (samples[i - 1] < 0.0f && samples[i] >= 0.0f)
            {
                if (first < 0)
                    first = i;
                else
                    ++crossings;

                last = i;
            }
        }

        return crossings > 0 ? crossings * rate / (last - first) : 0.0;
    }
}
