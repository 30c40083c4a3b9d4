/*
 * Loads generated files through ReferenceFileLoader and checks both what the analysis reports and
 * the loop it renders at a host rate. loadAndLoop is the common path: load the file, wait for the
 * analysis, then request a loop between two times and wait for it. The tests cover resampling,
 * where content above the host's Nyquist frequency is removed and timing is kept within a sample.
 * They also cover folding surround files to stereo by channel position, and WAV and AIFF files
 * whose headers or sample sizes the framework's plain readers may not handle. Expected values come
 * from hand-written headers, an FFmpeg decode or the framework's own reader.
 */
#include "reference/ReferenceTestFiles.h"

#include "reference/StereoDownmixReader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>

// Files as they come from studios and recorders: high rates, surround mixes, unfinished and
// wide WAVs.
namespace realfiles
{
    using reftest::Kind;

    // Pairs the analysis with its loop. The loop stays null when the analysis was not valid.
    struct Loaded
    {
        ReferenceAnalysis analysis;
        std::unique_ptr<LoopBuffer> loop;
    };

    Loaded loadAndLoop (const juce::File& file, double loopStart, double loopEnd, double hostRate)
    {
        Loaded loaded;
        ReferenceFileLoader loader;
        loader.loadFile (file.getFullPathName());
        // EXPECT rather than ASSERT, because a fatal assertion only works in a void function.
        // Callers check loaded.analysis.valid themselves.
        EXPECT_TRUE (reftest::waitForAnalysis (loader, loaded.analysis)) << file.getFileName();

        if (loaded.analysis.valid)
        {
            // A loop is requested only after a valid analysis has arrived.
            loader.requestLoop (loopStart, loopEnd, hostRate);
            loaded.loop = reftest::waitForLoop (loader);
        }

        return loaded;
    }

    // The floor turns silence into -400 dB instead of negative infinity, so comparisons stay
    // finite.
    double decibels (double gain) { return 20.0 * std::log10 (std::max (gain, 1.0e-20)); }

    double rms (const float* samples, int count)
    {
        double sum = 0.0;

        for (int i = 0; i < count; ++i)
            sum += (double) samples[i] * samples[i];

        // The max with 1 makes an empty range give 0 instead of dividing by zero.
        return std::sqrt (sum / std::max (count, 1));
    }

    //==============================================================================
    struct RenderCase
    {
        double fileRate;
        double frequency;
        double hostRate;
        double expectedDb;    // the tone's level in the loop; below -300: its peak must stay under -70 dBFS
    };

    TEST (ReferenceRendering, HostRateLoopsKeepTheAudibleBandAndDropWhatLiesAbove)
    {
        constexpr double toneDb = -6.0;
        constexpr double inaudible = -1000.0;

        // The 30 kHz tones lie above half the host rate (24 kHz or 22.05 kHz), so unfiltered they
        // would fold back into the audible band. The 1 kHz tones must pass at their full level.
        const RenderCase cases[] = {
            {  96000.0, 30000.0, 48000.0, inaudible },   // would fold to 18 kHz
            { 192000.0, 30000.0, 48000.0, inaudible },
            { 192000.0, 30000.0, 44100.0, inaudible },   // would fold to 14.1 kHz
            {  96000.0,  1000.0, 48000.0, toneDb },
            {  44100.0,  1000.0, 48000.0, toneDb },
            {  48000.0,  1000.0, 44100.0, toneDb },
        };

        reftest::Fixtures files;

        for (const auto& c : cases)
        {
            SCOPED_TRACE (testing::Message() << c.frequency << " Hz at " << c.fileRate << " -> " << c.hostRate);
            const auto file = files.writeSine ("tone-" + juce::String ((int) c.fileRate) + "-" + juce::String ((int) c.frequency),
                                               Kind::wavFloat, c.fileRate, 2, 4.0, c.frequency, toneDb);
            // Two seconds: a whole number of 1 kHz periods at either host rate.
            const auto loaded = loadAndLoop (file, 1.0, 3.0, c.hostRate);
            ASSERT_TRUE (loaded.analysis.valid) << loaded.analysis.error;
            ASSERT_NE (loaded.loop, nullptr);

            const auto& audio = loaded.loop->audio;
            // The length is the quotient, truncated: one sample short where it falls just below.
            ASSERT_NEAR (audio.getNumSamples(), 2.0 * c.hostRate, 1.0);

            for (int ch = 0; ch < 2; ++ch)
            {
                if (c.expectedDb < -300.0)
                {
                    // Peak over the whole loop; -70 dBFS is 64 dB below the -6 dB tone.
                    EXPECT_LT (decibels (audio.getMagnitude (ch, 0, audio.getNumSamples())), -70.0) << "channel " << ch;
                }
                else
                {
                    // For a sine, RMS × √2 is the peak. A -6 dB tone has amplitude 0.501 and RMS
                    // 0.354, which this turns back into -6 dB.
                    const auto level = decibels (rms (audio.getReadPointer (ch), audio.getNumSamples()) * std::sqrt (2.0));
                    EXPECT_NEAR (level, c.expectedDb, 0.05) << "channel " << ch;
                }
            }
        }
    }

    /** Position of the largest sample, refined by the parabola through it and its neighbours. */
    double peakPosition (const float* samples, int from, int to)
    {
        // The caller must keep from at least 1 and to below the last index, because the refinement
        // reads best - 1 and best + 1.
        auto best = from;

        for (int i = from; i < to; ++i)
            if (samples[i] > samples[best])
                best = i;

        const double a = samples[best - 1], b = samples[best], c = samples[best + 1];
        const auto curvature = a - 2.0 * b + c;
        // The parabola's vertex lies 0.5(a − c)/(a − 2b + c) from best. For example, a = 0.5, b =
        // 1 and c = 0.7 give curvature -0.8 and an offset of 0.125. A flat triple keeps the
        // integer position.
        return best + (std::abs (curvature) > 0.0 ? 0.5 * (a - c) / curvature : 0.0);
    }

    TEST (ReferenceRendering, ResampledLoopLinesUpWithTheFileWithinOneSample)
    {
        // Narrow pulses at known times, each at another fraction of a sample at either rate.
        constexpr double fileRate = 44100.0, hostRate = 48000.0, width = 0.00025;
        // The small offsets place each pulse at a different fraction of a sample period at both
        // 44.1 and 48 kHz.
        const double pulses[] = { 1.2, 1.50001, 1.80003, 2.10007, 2.60011 };

        juce::AudioBuffer<float> audio (2, (int) (fileRate * 4.0));

        for (int i = 0; i < audio.getNumSamples(); ++i)
        {
            double v = 0.0;

            // Each pulse is a Gaussian of standard deviation width (0.25 ms) and peak 0.5. The
            // pulses lie far apart, so each peak stays distinct.
            for (const auto t : pulses)
                v += 0.5 * std::exp (-0.5 * std::pow ((i / fileRate - t) / width, 2.0));

            audio.setSample (0, i, (float) v);
            audio.setSample (1, i, (float) v);
        }

        reftest::Fixtures files;
        const auto loaded = loadAndLoop (files.write ("pulses", Kind::wavFloat, fileRate, audio), 1.0, 3.0, hostRate);
        ASSERT_NE (loaded.loop, nullptr);
        const auto* rendered = loaded.loop->audio.getReadPointer (0);

        for (const auto t : pulses)
        {
            // The loop starts at 1 s, so a pulse at t lands at (t − 1) × 48000 in the loop; the
            // pulse at 1.2 s lands at 9600.
            const auto expected = (t - 1.0) * hostRate;
            // Searches 40 samples either side: wider than the one-sample tolerance, far narrower
            // than the gap between pulses.
            const auto found = peakPosition (rendered, (int) expected - 40, (int) expected + 40);
            EXPECT_NEAR (found, expected, 1.0) << "pulse at " << t << " s";
        }
    }

    //==============================================================================
    /** Left and right after ITU-R BS.775, LFE left out. */
    juce::AudioBuffer<float> bs775 (const juce::AudioBuffer<float>& surround, const std::vector<StereoDownmixReader::Weights>& weights)
    {
        // addFrom accumulates, so the sum must start from a cleared buffer.
        juce::AudioBuffer<float> stereo (2, surround.getNumSamples());
        stereo.clear();

        for (int c = 0; c < surround.getNumChannels(); ++c)
        {
            // weights holds one entry per surround channel, indexed by channel number. A channel
            // weighted 0, 0, such as the LFE, adds nothing.
            stereo.addFrom (0, 0, surround, c, 0, surround.getNumSamples(), weights[(size_t) c].left);
            stereo.addFrom (1, 0, surround, c, 0, surround.getNumSamples(), weights[(size_t) c].right);
        }

        return stereo;
    }

    struct SurroundCase
    {
        const char* name;
        Kind kind;
        std::vector<float> channelDb;   // level of each channel's noise, -200 for silence
        std::vector<StereoDownmixReader::Weights> weights;
    };

    // Writes 12 s of noise per channel at the given levels and loads the file. It then compares
    // the loudness and the 2–4 s loop with the fold-down of the same file computed here.
    void checkSurround (const reftest::Fixtures& files, const SurroundCase& c)
    {
        constexpr double rate = 48000.0;
        const auto channels = (int) c.channelDb.size();
        juce::AudioBuffer<float> surround (channels, (int) (rate * 12.0));
        // A fixed seed keeps the noise, and so every expected value, the same on each run.
        std::mt19937 random (5);
        std::normal_distribution<float> noise (0.0f, 1.0f);

        for (int ch = 0; ch < channels; ++ch)
        {
            const auto gain = (float) std::pow (10.0, c.channelDb[(size_t) ch] / 20.0);

            // The 0.25 scale keeps nearly all samples in range, and the clamp to ±0.99 catches the
            // rest.
            for (int i = 0; i < surround.getNumSamples(); ++i)
                surround.setSample (ch, i, juce::jlimit (-0.99f, 0.99f, gain * 0.25f * noise (random)));
        }

        const auto file = files.write (c.name, c.kind, rate, surround);
        const auto loaded = loadAndLoop (file, 2.0, 4.0, rate);
        ASSERT_TRUE (loaded.analysis.valid) << loaded.analysis.error;
        ASSERT_NE (loaded.loop, nullptr);

        // What the file holds, read independently and folded down by the coefficients.
        const auto stereo = bs775 (reftest::readAll (file), c.weights);
        // Loudness is compared with the fold-down's, so a surround file is measured as the stereo
        // that is heard.
        EXPECT_NEAR (loaded.analysis.loudnessLufs, reftest::ebur128Lufs (stereo, rate), 0.1);

        // Every 97th sample is compared. The file rate equals the host rate, so the loop is the
        // fold-down from 2 s on without resampling, within the rounding of the weights.
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < loaded.loop->audio.getNumSamples(); i += 97)
                ASSERT_NEAR (loaded.loop->audio.getSample (ch, i), stereo.getSample (ch, (int) (2.0 * rate) + i), 1.0e-5f)
                    << "channel " << ch << " sample " << i;

        // The overview is drawn from the same fold-down: nothing is flat.
        const auto quietest = *std::max_element (loaded.analysis.overviewMin.begin(), loaded.analysis.overviewMin.end());
        // The largest of the per-column minima is below zero, so every overview column dips below
        // zero.
        EXPECT_LT (quietest, 0.0f);
    }

    TEST (ReferenceDownmix, EveryChannelOfASurroundFileIsHeardAndMeasuredAsItsStereoFoldDown)
    {
        // √½ is the -3 dB weight. In the 5.1 order L R C LFE Ls Rs, the LFE gets 0 on both sides.
        constexpr float h = 0.70710678f;
        const std::vector<StereoDownmixReader::Weights> fivePointOne { { 1, 0 }, { 0, 1 }, { h, h }, { 0, 0 }, { h, 0 }, { 0, h } };

        // In the centre-only case the other channels sit at -200 dB, far below what 24 bits can
        // hold, so the centre carries all of the sound.
        const SurroundCase cases[] = {
            { "centre-only", Kind::wav24, { -200, -200, -12, -200, -200, -200 }, fivePointOne },
            { "full-mix",    Kind::wav24, { -14, -16, -12, -6, -20, -22 }, fivePointOne },
            { "full-flac",   Kind::flac,  { -14, -16, -12, -6, -20, -22 }, fivePointOne },
            { "quad",        Kind::wav24, { -14, -16, -18, -20 }, { { 1, 0 }, { 0, 1 }, { h, 0 }, { 0, h } } },
        };

        reftest::Fixtures files;

        for (const auto& c : cases)
        {
            SCOPED_TRACE (c.name);
            checkSurround (files, c);
        }
    }

    TEST (ReferenceDownmix, ChannelsFoldByTheirPlace)
    {
        using Set = juce::AudioChannelSet;
        constexpr float h = 0.70710678f;

        struct Case { Set layout; std::vector<StereoDownmixReader::Weights> weights; };

        const Case cases[] = {
            { Set::createLCR(),        { { 1, 0 }, { 0, 1 }, { h, h } } },
            { Set::quadraphonic(),     { { 1, 0 }, { 0, 1 }, { h, 0 }, { 0, h } } },
            { Set::create5point1(),    { { 1, 0 }, { 0, 1 }, { h, h }, { 0, 0 }, { h, 0 }, { 0, h } } },
            // L R C LFE Lss Rss Lsr Rsr: side and rear pairs alike at -3 dB.
            { Set::create7point1(),    { { 1, 0 }, { 0, 1 }, { h, h }, { 0, 0 }, { h, 0 }, { 0, h }, { h, 0 }, { 0, h } } },
            // L R C Ls Rs Cs: the rear centre at -6 dB on both sides.
            { Set::create6point0(),    { { 1, 0 }, { 0, 1 }, { h, h }, { h, 0 }, { 0, h }, { 0.5f, 0.5f } } },
            // Unnamed channels sit in the middle, like a centre.
            { Set::discreteChannels (3), { { h, h }, { h, h }, { h, h } } },
        };

        for (const auto& c : cases)
        {
            SCOPED_TRACE (c.layout.getDescription());
            // weightsFor returns one weight pair per channel, in the layout's channel order.
            const auto weights = StereoDownmixReader::weightsFor (c.layout);
            ASSERT_EQ (weights.size(), c.weights.size());

            for (size_t i = 0; i < weights.size(); ++i)
            {
                // On failure the message names the channel type by its abbreviation.
                EXPECT_FLOAT_EQ (weights[i].left, c.weights[i].left) << Set::getAbbreviatedChannelTypeName (c.layout.getTypeOfChannel ((int) i));
                EXPECT_FLOAT_EQ (weights[i].right, c.weights[i].right) << Set::getAbbreviatedChannelTypeName (c.layout.getTypeOfChannel ((int) i));
            }
        }
    }

    //==============================================================================
    int findChunk (const juce::MemoryBlock& data, const char* id)
    {
        // Starts after the 12-byte RIFF header and requires 8 bytes left for an id and its size
        // field. It returns the first byte-wise match of the id, or -1.
        for (size_t i = 12; i + 8 <= data.getSize(); ++i)
            if (std::memcmp (static_cast<const char*> (data.getData()) + i, id, 4) == 0)
                return (int) i;

        return -1;
    }

    /** Analysed at its whole length and loudness, and looped sample for sample as `expected`
        (a mono file on both sides). */
    void checkLoaded (const juce::File& file, const juce::AudioBuffer<float>& expected, double rate)
    {
        ASSERT_TRUE (file.existsAsFile());
        // A loop end of 60 s lies past the file's end and asks for the whole file, whose sample
        // count the loop must then match.
        const auto loaded = loadAndLoop (file, 0.0, 60.0, rate);
        ASSERT_TRUE (loaded.analysis.valid) << loaded.analysis.error;
        EXPECT_NEAR (loaded.analysis.durationSeconds, expected.getNumSamples() / rate, 1.0e-9);
        EXPECT_NEAR (loaded.analysis.loudnessLufs, reftest::ebur128Lufs (expected, rate), 0.1);
        ASSERT_NE (loaded.loop, nullptr);
        ASSERT_EQ (loaded.loop->audio.getNumSamples(), expected.getNumSamples());

        // Samples must match exactly, because the host rate equals the file rate and nothing is
        // resampled. For a mono expected buffer, the min compares both loop channels with its one
        // channel.
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < expected.getNumSamples(); ++i)
                ASSERT_EQ (loaded.loop->audio.getSample (ch, i), expected.getSample (std::min (ch, expected.getNumChannels() - 1), i))
                    << "channel " << ch << " sample " << i;
    }

    void checkWav (const juce::File& file, bool frameworkReadsIt, const juce::AudioBuffer<float>& expected, double rate)
    {
        ASSERT_TRUE (file.existsAsFile());

        {
            // Which of the two readers serves it.
            std::unique_ptr<juce::AudioFormatReader> reader (juce::WavAudioFormat().createReaderFor (file.createInputStream().release(), true));
            // frameworkReadsIt only records which reader serves the file; checkLoaded must pass
            // either way.
            EXPECT_EQ (reader != nullptr, frameworkReadsIt);
        }

        checkLoaded (file, expected, rate);
    }

    /** A sample quantised to `bits` and left-justified in `containerBytes` whole bytes. */
    void writeInteger (juce::MemoryOutputStream& out, float sample, int bits, int containerBytes, bool bigEndian)
    {
        // full is 2^(bits − 1), for example 2048 for 12 bits. The rounded value is clamped to the
        // signed range, then shifted left so its bits fill the top of the container.
        const auto full = (double) ((juce::int64) 1 << (bits - 1));
        const auto value = (juce::int64) juce::jlimit (-full, full - 1.0, std::round (sample * full));
        const auto stored = (juce::uint64) value << (8 * containerBytes - bits);

        // For 12 bits in 2 bytes, 0.5 becomes 1024, which the shift by 4 makes 0x4000. It is
        // written as 0x40 0x00 big-endian or 0x00 0x40 little-endian.
        for (int i = 0; i < containerBytes; ++i)
            out.writeByte ((char) ((stored >> (8 * (bigEndian ? containerBytes - 1 - i : i))) & 0xff));
    }

    /** A big-endian WAV ("RIFX") with the plain 16-byte format header, as older Mac and Java
        tools write it. */
    juce::MemoryBlock bigEndianWav (const juce::AudioBuffer<float>& audio, double rate, int bits, bool isFloat)
    {
        const auto channels = audio.getNumChannels();
        // bits must be a multiple of 8 here, because each container is bits / 8 whole bytes.
        const auto frameBytes = channels * bits / 8;
        const auto dataBytes = audio.getNumSamples() * frameBytes;
        juce::MemoryOutputStream out;
        out.write ("RIFX", 4);
        // The RIFX size counts the 4-byte form type, the 24-byte fmt chunk and the 8-byte data
        // header, hence 36 plus the data.
        out.writeIntBigEndian (36 + dataBytes);
        out.write ("WAVEfmt ", 8);
        out.writeIntBigEndian (16);
        // Format tag 3 marks IEEE float and 1 marks integer PCM.
        out.writeShortBigEndian (isFloat ? 3 : 1);
        out.writeShortBigEndian ((short) channels);
        out.writeIntBigEndian ((int) rate);
        out.writeIntBigEndian ((int) rate * frameBytes);
        out.writeShortBigEndian ((short) frameBytes);
        out.writeShortBigEndian ((short) bits);
        out.write ("data", 4);
        out.writeIntBigEndian (dataBytes);

        for (int i = 0; i < audio.getNumSamples(); ++i)
        {
            for (int c = 0; c < channels; ++c)
            {
                if (isFloat)
                {
                    out.writeFloatBigEndian (audio.getSample (c, i));
                    continue;
                }

                writeInteger (out, audio.getSample (c, i), bits, bits / 8, true);
            }
        }

        return out.getMemoryBlock();
    }

    TEST (ReferenceWavVariants, UnfinishedAndWideWavsReadTheirRealLength)
    {
        constexpr double rate = 44100.0, seconds = 3.0;
        reftest::Fixtures files;
        const auto source = files.writeSine ("source", Kind::wav16, rate, 2, seconds, 440.0, -6.0);
        const auto expected = reftest::readAll (source);
        ASSERT_EQ (expected.getNumSamples(), (int) (rate * seconds));

        // Makes a rewrite step that overwrites the little-endian size field following the data
        // chunk's id.
        const auto dataSize = [] (juce::uint32 size)
        {
            return [size] (juce::MemoryBlock& data) { reftest::putLittleEndian (data, (size_t) findChunk (data, "data") + 4, size); };
        };

        struct Case { const char* name; juce::File file; bool frameworkReadsIt; };

        const auto bigEndian = [&] (const char* name, int bits, bool isFloat)
        {
            const auto data = bigEndianWav (expected, rate, bits, isFloat);
            const auto file = files.file (name);
            file.replaceWithData (data.getData(), data.getSize());
            return file;
        };

        // frameworkReadsIt says whether the framework's own WAV reader accepts each variant; the
        // loader must read the real length of every one. The oversized and unknown data sizes lie
        // beyond the bytes in the file.
        const Case cases[] = {
            { "data size 0", files.rewrite (source, "data-zero.wav", dataSize (0)), true },
            { "RIFF and data sizes 0", files.rewrite (source, "riff-zero.wav", [&] (juce::MemoryBlock& data)
              {
                  dataSize (0) (data);
                  reftest::putLittleEndian (data, 4, 0);
              }), false },
            { "data size beyond the bytes", files.rewrite (source, "data-long.wav", dataSize (0x40000000u)), true },
            { "data size unknown", files.rewrite (source, "data-unknown.wav", dataSize (0xffffffffu)), true },
            { "64-bit float", files.convert (source, "double.wav", { "-c:a", "pcm_f64le" }), false },
            { "BW64", files.rewrite (files.convert (source, "rf64.wav", { "-rf64", "always", "-c:a", "pcm_s24le" }),
                                     "bw64.wav", [] (juce::MemoryBlock& data)
              {
                  // Confirms the conversion wrote an RF64 header before renaming it to BW64, so
                  // the case holds what its name says.
                  ASSERT_EQ (std::memcmp (data.getData(), "RF64", 4), 0);
                  std::memcpy (data.getData(), "BW64", 4);
              }), false },
            // Big-endian: read in their own byte order, never as the little-endian noise they would make.
            { "RIFX 16-bit, as sox writes it", files.convertWithSox (source, "rifx16.wav", { "-B" }), false },
            { "RIFX 24-bit", bigEndian ("rifx24.wav", 24, false), false },
            { "RIFX 32-bit float", bigEndian ("rifx-float.wav", 32, true), false },
        };

        for (const auto& c : cases)
        {
            SCOPED_TRACE (c.name);
            checkWav (c.file, c.frameworkReadsIt, expected, rate);
        }

        // With the extended format header the system's WAV reader cannot parse a big-endian
        // file: refused, not played.
        const auto extended = files.convertWithSox (source, "rifx24-extensible.wav", { "-B", "-b", "24" });
        ASSERT_TRUE (extended.existsAsFile());
        const auto refused = loadAndLoop (extended, 0.0, 60.0, rate);
        EXPECT_FALSE (refused.analysis.valid);
        // The analysis reports the loader's fixed unreadable-file text instead of decoding noise.
        EXPECT_EQ (refused.analysis.error, juce::String (ReferenceFileLoader::unreadableText));
    }

    TEST (ReferenceWavVariants, PlainRiffPast4GiBWithItsSizesUnknownReadsToItsEnd)
    {
        // As an eight-track recorder leaves a file it ran past 4 GiB without RF64: both sizes
        // 0xFFFFFFFF. The file is sparse: only its last two seconds, all past 4 GiB, hold
        // sound and take up disk space. The reader the loader uses is read there, not through
        // a whole analysis, which would read 4 GiB.
        constexpr double rate = 48000.0;
        // Eight channels of 24 bits make 24-byte frames; the plain header takes 44 bytes.
        constexpr int channels = 8, frameBytes = channels * 3, headerBytes = 44;
        constexpr auto fourGiB = (juce::int64) 1 << 32;
        // 2^32 / 24 truncates to 178956970 frames, and the 1000 extra frames put the sound past 4
        // GiB.
        const auto silentFrames = fourGiB / frameBytes + 1000;
        const auto tail = reftest::bursts (channels, (int) (2.0 * rate), rate, 9);

        reftest::Fixtures files;
        const auto file = files.file ("long-recording.wav");

        {
            juce::FileOutputStream out (file);
            ASSERT_TRUE (out.openedOk());
            out.write ("RIFF", 4);
            // -1 is written as 0xFFFFFFFF, the unknown size.
            out.writeInt (-1);
            out.write ("WAVEfmt ", 8);
            out.writeInt (16);
            out.writeShort (1);
            out.writeShort ((short) channels);
            out.writeInt ((int) rate);
            out.writeInt ((int) rate * frameBytes);
            out.writeShort ((short) frameBytes);
            out.writeShort (24);
            out.write ("data", 4);
            out.writeInt (-1);
            // Seeking past the end leaves the silent frames as a hole, which reads back as zeros
            // and, on file systems with sparse files, takes no space.
            ASSERT_TRUE (out.setPosition (headerBytes + silentFrames * frameBytes));
            juce::MemoryOutputStream frames;

            // Writes little-endian 24-bit frames, interleaved by channel, with no shift since 24
            // bits fill three bytes.
            for (int i = 0; i < tail.getNumSamples(); ++i)
                for (int c = 0; c < channels; ++c)
                    writeInteger (frames, tail.getSample (c, i), 24, 3, false);

            ASSERT_TRUE (out.write (frames.getData(), frames.getDataSize()));
        }

        // Makes sure the sound starts past 4 GiB, where a 32-bit offset could not reach it.
        ASSERT_GT (headerBytes + silentFrames * frameBytes, fourGiB);

        juce::AudioFormatManager formats;
        registerReferenceFormats (formats);
        std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (file));
        ASSERT_NE (reader, nullptr);
        ASSERT_EQ (reader->numChannels, (unsigned int) channels);
        // With both header sizes unknown, the length must come from the file's size.
        EXPECT_EQ (reader->lengthInSamples, silentFrames + tail.getNumSamples());

        // From a little before the sound to the end, and nothing past it.
        constexpr int before = 100;
        // Reads 100 silent frames before the tail and 10 past the file's end, which must come back
        // as zeros.
        juce::AudioBuffer<float> read (channels, before + tail.getNumSamples() + 10);
        ASSERT_TRUE (reader->read (&read, 0, read.getNumSamples(), silentFrames - before, true, true));
        // The file is deleted at once because its apparent size exceeds 4 GiB.
        file.deleteFile();

        for (int c = 0; c < channels; ++c)
        {
            EXPECT_EQ (read.getMagnitude (c, 0, before), 0.0f) << "channel " << c;
            EXPECT_EQ (read.getMagnitude (c, before + tail.getNumSamples(), 10), 0.0f) << "channel " << c;

            // 8388608 is 2^23, so each expected value is the tail sample quantised to 24 bits, as
            // writeInteger stored it.
            for (int i = 0; i < tail.getNumSamples(); ++i)
                ASSERT_EQ (read.getSample (c, before + i), std::round (tail.getSample (c, i) * 8388608.0f) / 8388608.0f)
                    << "channel " << c << " sample " << i;
        }
    }

    /** A WAV with the plain 16-byte format header, or an AIFF, of samples of `bits` stored
        left-justified in whole bytes, as both formats keep sizes of part bytes. */
    juce::MemoryBlock partByteFile (bool aiff, const juce::AudioBuffer<float>& audio, double rate, int bits)
    {
        const auto channels = audio.getNumChannels();
        // Rounds up to whole bytes: 12 bits use 2, and 18 or 20 bits use 3.
        const auto container = (bits + 7) / 8;
        const auto dataBytes = audio.getNumSamples() * channels * container;
        juce::MemoryOutputStream out;

        if (aiff)
        {
            out.write ("FORM", 4);
            // FORM's size counts the form type (4), the COMM chunk with its header (8 + 18), the
            // SSND header with its offset and block size (16), and the data.
            out.writeIntBigEndian (4 + 26 + 16 + dataBytes);
            out.write ("AIFFCOMM", 8);
            out.writeIntBigEndian (18);
            out.writeShortBigEndian ((short) channels);
            out.writeIntBigEndian (audio.getNumSamples());
            out.writeShortBigEndian ((short) bits);
            // The rate as an 80-bit extended float: biased exponent, then the mantissa with its top bit set.
            const auto exponent = (int) std::floor (std::log2 (rate));
            out.writeShortBigEndian ((short) (16383 + exponent));
            out.writeInt64BigEndian ((juce::int64) ((juce::uint64) rate << (63 - exponent)));
            out.write ("SSND", 4);
            out.writeIntBigEndian (8 + dataBytes);
            // The SSND offset and block size are both 0.
            out.writeIntBigEndian (0);
            out.writeIntBigEndian (0);
        }
        else
        {
            out.write ("RIFF", 4);
            out.writeInt (36 + dataBytes);
            out.write ("WAVEfmt ", 8);
            out.writeInt (16);
            out.writeShort (1);
            out.writeShort ((short) channels);
            out.writeInt ((int) rate);
            out.writeInt ((int) rate * channels * container);
            out.writeShort ((short) (channels * container));
            // The header states the real bit count, while the byte rate and block align count
            // whole containers.
            out.writeShort ((short) bits);
            out.write ("data", 4);
            out.writeInt (dataBytes);
        }

        // AIFF stores samples big-endian and WAV little-endian.
        for (int i = 0; i < audio.getNumSamples(); ++i)
            for (int c = 0; c < channels; ++c)
                writeInteger (out, audio.getSample (c, i), bits, container, aiff);

        return out.getMemoryBlock();
    }

    TEST (ReferencePcmSampleSizes, SizesOfPartBytesReadLeftJustifiedInTheirContainers)
    {
        constexpr double rate = 44100.0;
        reftest::Fixtures files;

        struct Case { bool aiff; int bits; int channels; };

        const Case cases[] = {
            { false, 12, 2 }, { false, 14, 1 }, { false, 18, 2 }, { false, 20, 2 },
            { true,  12, 2 }, { true,  18, 1 }, { true,  20, 2 },
        };

        for (const auto& c : cases)
        {
            const auto name = juce::String (c.bits) + "-bit" + (c.channels == 1 ? "-mono" : "") + (c.aiff ? ".aiff" : ".wav");
            SCOPED_TRACE (name);

            // What the file holds, as any reader of its samples must see them.
            auto expected = reftest::bursts (c.channels, (int) (3.0 * rate), rate, 7);
            // full is 2^(bits − 1). Rounding each sample to that grid lets the file's integers map
            // back to the expected values exactly.
            const auto full = (float) (1 << (c.bits - 1));

            for (int ch = 0; ch < c.channels; ++ch)
                for (int i = 0; i < expected.getNumSamples(); ++i)
                    expected.setSample (ch, i, juce::jlimit (-full, full - 1.0f, std::round (expected.getSample (ch, i) * full)) / full);

            const auto data = partByteFile (c.aiff, expected, rate, c.bits);
            const auto file = files.file (name);
            file.replaceWithData (data.getData(), data.getSize());

            double decodedRate = 0.0;
            // An FFmpeg decode first proves the hand-written file holds what expected says, so a
            // later failure lies with the loader.
            const auto decoded = files.decodeWithFfmpeg (file, decodedRate);
            ASSERT_EQ (decoded.getNumSamples(), expected.getNumSamples());

            for (int i = 0; i < expected.getNumSamples(); i += 101)
                ASSERT_EQ (decoded.getSample (0, i), expected.getSample (0, i)) << "the fixture itself, sample " << i;

            // checkLoaded then requires the loop to match the file sample for sample.
            checkLoaded (file, expected, rate);
        }
    }
}
