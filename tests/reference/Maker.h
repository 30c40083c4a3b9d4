#pragma once

#include "reference/ReferenceTestFiles.h"

#include <ostream>
#include <vector>

namespace reftest
{
    /** Makes a test's file from music (bursts over a low tone, at half scale) with the real
        tools, in the fixtures' folder. */
    class Maker
    {
    public:
        explicit Maker (const Fixtures& fixtures) : files (fixtures) {}

        /** The music in a WAV file of 16 or 24 bits, the source every encoder takes. */
        juce::File music (double sampleRate, int channelCount, double seconds, int sampleBits = 16)
        {
            rate = sampleRate;
            channels = channelCount;
            bits = sampleBits;
            musicSeconds = seconds;
            auto audio = bursts (channels, (int) (seconds * rate), rate, (unsigned) ++made);
            audio.applyGain (0.5f);
            return files.write (next ("music"), bits == 16 ? Kind::wav16 : Kind::wav24, rate, audio);
        }

        /** Noise of the given peak in a 16-bit WAV file: as dense as audio gets, so that a
            lossless encoder's frames come near their largest. */
        juce::File noise (double sampleRate, int channelCount, double seconds, float peak)
        {
            rate = sampleRate;
            channels = channelCount;
            bits = 16;
            musicSeconds = seconds;
            auto audio = reftest::noise (channels, (int) (seconds * rate), (unsigned) ++made);
            audio.applyGain (2.0f * peak);
            return files.write (next ("noise"), Kind::wav16, rate, audio);
        }

        juce::File flac (const juce::File& source, const juce::StringArray& options = {})
        {
            return encode ("flac", source, ".flac", options, { "-s", "-f", "-o" });
        }

        juce::File lame (const juce::File& source, const juce::StringArray& options)
        {
            return encode ("lame", source, ".mp3", options, { "--quiet" });
        }

        juce::File oggenc (const juce::File& source, const juce::StringArray& options)
        {
            return files.encodeWithOggenc (source, next ("vorbis") + ".ogg", options);
        }

        /** Made by the ffmpeg program with the given output options. */
        juce::File ffmpeg (const juce::File& source, const char* extension, const juce::StringArray& options)
        {
            return files.convert (source, next ("ffmpeg") + extension, options);
        }

        /** The music made AAC in m4a with a JPEG picture as its cover, as music stores sell it. */
        juce::File aacWithCover (const juce::File& source)
        {
            return files.convert (source, next ("covered") + ".m4a",
                                  { "-i", cover().getFullPathName(), "-map", "0", "-map", "1", "-c:a", "aac", "-b:a", "192k",
                                    "-aac_pns", "0", "-c:v", "copy", "-disposition:v", "attached_pic" });
        }

        /** A JPEG picture of some 20 kB. */
        juce::File cover()
        {
            const auto picture = files.file ("cover.jpg");

            if (! picture.existsAsFile())
                Fixtures::run ({ "ffmpeg", "-nostdin", "-loglevel", "error", "-y", "-f", "lavfi", "-i", "testsrc=size=400x400",
                                          "-frames:v", "1", picture.getFullPathName() });

            return picture;
        }

        /** A lossless trim: `ffmpeg -ss <seconds> -i <file> -c copy`. */
        juce::File cut (const juce::File& source, double seconds)
        {
            return files.convert (source, next ("cut") + source.getFileExtension(), { "-c", "copy" }, { "-ss", juce::String (seconds) });
        }

        /** `length` seconds from `from` on, by stream copy (`ffmpeg -ss <from> -t <length> -c copy`),
            with the further output options. */
        juce::File excerpt (const juce::File& source, double from, double length, const juce::StringArray& options = {})
        {
            juce::StringArray output { "-t", juce::String (length), "-c", "copy" };
            output.addArray (options);
            return files.convert (source, next ("excerpt") + source.getFileExtension(), output, { "-ss", juce::String (from) });
        }

        /** From a time on, for a length (0: to the end). */
        struct Span
        {
            double from;
            double length;
        };

        /** Lossless trims as `ffmpeg -ss <from> [-t <length>] -i <file> -c copy`, which reads
            only as far as the length reaches, all by one run of the program. */
        std::vector<juce::File> cuts (const juce::File& source, const std::vector<Span>& spans)
        {
            std::vector<Fixtures::Conversion> conversions;

            for (const auto& span : spans)
            {
                juce::StringArray input { "-ss", juce::String (span.from) };

                if (span.length > 0.0)
                    input.addArray ({ "-t", juce::String (span.length) });

                conversions.push_back ({ source, next ("cut") + source.getFileExtension(), { "-c", "copy" }, input });
            }

            return files.convertAll (conversions);
        }

        /** The parts one after another, byte-wise (`cat`). */
        juce::File join (const std::vector<juce::File>& parts)
        {
            joinedParts = parts;
            return files.join (next ("joined") + parts.front().getFileExtension(), parts);
        }

        /** The parts joined by the ffmpeg program's concat demuxer, by stream copy. */
        juce::File concat (const std::vector<juce::File>& parts)
        {
            juce::String list;

            for (const auto& part : parts)
                list << "file '" << part.getFullPathName() << "'\n";

            const auto listed = files.file (next ("list") + ".txt");

            if (! listed.replaceWithText (list))
                return {};

            joinedParts = parts;
            return files.convert (listed, next ("concat") + parts.front().getFileExtension(), { "-c", "copy" },
                                  { "-f", "concat", "-safe", "0" });
        }

        /** What sox makes of the input ("-n" for its synthesiser alone) through the effects, in
            a 16-bit WAV with its dither, the same on every run (`-R`). */
        juce::File sox (const juce::String& input, double sampleRate, int channelCount, const juce::StringArray& effects)
        {
            rate = sampleRate;
            channels = channelCount;
            bits = 16;
            const auto target = files.file (next ("sox") + ".wav");
            juce::StringArray command { "sox", "-R", input, "-r", juce::String ((int) sampleRate), "-c", juce::String (channelCount),
                                        "-b", "16", target.getFullPathName() };
            command.addArray (effects);
            return Fixtures::run (command) ? target : juce::File();
        }

        /** A click track as a sequencer exports it: 20 ms of a 50 Hz square at full scale every
            0.32 s for 4 s, made stereo at -1 dB. */
        juce::File clicks()
        {
            const auto mono = sox ("-n", 48000.0, 1, { "synth", "0.02", "square", "50", "pad", "0", "0.3", "repeat", "12" });
            return sox (mono.getFullPathName(), 48000.0, 2, { "remix", "1", "1", "gain", "-1" });
        }

        /** A square wave at the level in dB (0 is full scale: its dither clips). */
        juce::File square (double sampleRate, int channelCount, double seconds, double frequency, double decibels)
        {
            return sox ("-n", sampleRate, channelCount,
                        { "synth", juce::String (seconds), "square", juce::String (frequency), "gain", juce::String (decibels) });
        }

        /** Steps at full scale: from silence to full scale, to its negative and back to silence, twice. */
        juce::File steps (double sampleRate, int channelCount)
        {
            return sox ("-n", sampleRate, channelCount, { "synth", "1", "square", "1", "pad", "0.7", "0.7", "repeat", "1" });
        }

        /** The stream's bytes from the frame at the given fraction of its frames on, as a
            capture that started there holds them (`tail -c`); with `keepHeader` behind the bytes
            before its first frame, as a server sends them to a late listener. */
        juce::File captureFrom (const juce::File& source, double fraction, bool keepHeader)
        {
            const auto frames = packetsOf (source);

            if (frames.size() < 10)
                return {};

            return captureAt (source, frames[(size_t) ((double) frames.size() * fraction)].position,
                              keepHeader ? frames.front().position : 0);
        }

        /** The stream's bytes from the byte `from` on, behind its first `header` bytes. */
        juce::File captureAt (const juce::File& source, juce::int64 from, juce::int64 header = 0)
        {
            return files.rewrite (source, next ("capture") + source.getFileExtension(), [=] (juce::MemoryBlock& data)
            {
                data.removeSection ((size_t) header, (size_t) (from - header));
            });
        }

        /** 16-bit mono samples encoded by the flac program from their raw bytes, as they are,
            with the given options. */
        juce::File flacOfMono (const std::vector<juce::int16>& samples, double sampleRate, const juce::StringArray& options)
        {
            rate = sampleRate;
            channels = 1;
            bits = 16;
            musicSeconds = (double) samples.size() / sampleRate;
            juce::MemoryOutputStream bytes;

            for (const auto sample : samples)
                bytes.writeShortBigEndian (sample);

            const auto raw = files.file (next ("samples") + ".raw");

            if (! raw.replaceWithData (bytes.getData(), bytes.getDataSize()))
                return {};

            juce::StringArray all { "--force-raw-format", "--endian=big", "--sign=signed", "--channels=1", "--bps=16",
                                    "--sample-rate=" + juce::String ((int) sampleRate) };
            all.addArray (options);
            return flac (raw, all);
        }

        /** FLAC as an encoder writes it to a pipe: it cannot go back to write the length and
            checksum into the header, which stay zero, as in a live stream's. */
        juce::File liveFlac (const juce::File& source)
        {
            const auto target = files.file (next ("live") + ".flac");
            const auto pipe = "ffmpeg -nostdin -loglevel error -i '" + source.getFullPathName() + "' -f s16le - | flac -s"
                              " --force-raw-format --endian=little --sign=signed --channels=" + juce::String (channels)
                              + " --bps=16 --sample-rate=" + juce::String ((int) rate) + " - > '" + target.getFullPathName() + "'";
            return Fixtures::run ({ "sh", "-c", pipe }) ? target : juce::File();
        }

        double rate = 0.0;
        int channels = 0;
        int bits = 0;
        double musicSeconds = 0.0;
        std::vector<juce::File> joinedParts;   // of the last join, in order

    private:
        juce::String next (const juce::String& what) { return what + "-" + juce::String (++made); }

        juce::File encode (const char* program, const juce::File& source, const char* extension, const juce::StringArray& options,
                           const juce::StringArray& leading)
        {
            const auto target = files.file (next (program) + extension);
            juce::StringArray command { program };
            command.addArray (options);
            command.addArray (leading);

            // flac takes its output after -o; lame after its input.
            if (leading.contains ("-o"))
                command.addArray ({ target.getFullPathName(), source.getFullPathName() });
            else
                command.addArray ({ source.getFullPathName(), target.getFullPathName() });

            return Fixtures::run (command) ? target : juce::File();
        }

        const Fixtures& files;
        int made = 0;
    };

    /** A test's file: its name, how it is made and the decoder that reads it as its codec's own. */
    struct Recipe
    {
        const char* name;
        Decoder decoder;
        juce::File (*make) (Maker&);
        // AAC with noise substitution, as the ffmpeg program's encoder writes it by default:
        // a decoder draws the noise anew after a jump, so that the samples there differ from a
        // decode from the start (in players too). Such a file's jumps are not compared.
        bool noiseRedrawnAfterAJump = false;
    };

    inline void PrintTo (const Recipe& recipe, std::ostream* out) { *out << recipe.name; }
}
