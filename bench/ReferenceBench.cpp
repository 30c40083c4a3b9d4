// The reference track's background work and its waveform paint: analysis of one minute of
// WAV, of FLAC, of AAC m4a, of MP3, of MP3 joined from parts of two rates and of Ogg Vorbis
// (also as a recording of a running stream), of a podcast joined from an intro and an episode
// of one shape against a plain MP3 of its length, the render of a 60 s loop from 44.1 to 48 kHz and
// of a 20 s loop from 96 to 48 kHz, 20 s loops at the start and at the end of an hour of MP3,
// of five minutes of ALAC and of forty minutes of Vorbis, a read after the first pass (a jump) in
// ten minutes of FLAC cut by stream copy and in MP3 joined from two parts of five minutes with a
// tag between them, each against the same file uncut or untagged, and one paint of the waveform
// with overview and playhead; opening half an hour of 96 kHz FLAC and a hostile FLAC of nothing
// but frame headers, and closing while that one is looked through.

#include "reference/ReferenceFileLoader.h"
#include "reference/ReferenceFiles.h"
#include "reference/ReferenceWaveform.h"
#include "tests/reference/OggTestPages.h"
#include "tests/reference/ReferenceTestFiles.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <iterator>
#include <thread>

namespace
{
    const reftest::Fixtures& fixtures()
    {
        static const reftest::Fixtures files;
        return files;
    }

    /** Two tones with a slow level swing, so the meter's gates and the overview see variation
        (one of them, in mono). */
    juce::AudioBuffer<float> twoTones (double rate, double seconds, int channels)
    {
        const auto length = (int) (seconds * rate);
        juce::AudioBuffer<float> audio (channels, length);

        for (int i = 0; i < length; ++i)
        {
            const auto t = i / rate;
            const auto swing = 0.3 + 0.2 * std::sin (2.0 * juce::MathConstants<double>::pi * 0.1 * t);

            for (int c = 0; c < channels; ++c)
                audio.setSample (c, i, (float) (swing * std::sin (2.0 * juce::MathConstants<double>::pi * (c == 0 ? 220.0 : 330.0) * t)));
        }

        return audio;
    }

    juce::File musicLike (reftest::Kind kind, double rate)
    {
        const auto name = juce::String ("minute-") + reftest::nameOf (kind) + "-" + juce::String ((int) rate);
        const auto existing = fixtures().file (name + reftest::extensionFor (kind));

        if (existing.existsAsFile())
            return existing;

        return fixtures().write (name, kind, rate, twoTones (rate, 60.0, 2));
    }

    /** A minute of MP3 joined byte-wise from a jingle of five seconds at 22.05 kHz mono and
        the rest at 48 kHz stereo, as podcasts are made. */
    juce::File joinedMp3Minute()
    {
        const auto existing = fixtures().file ("joined-minute.mp3");

        if (existing.existsAsFile())
            return existing;

        return fixtures().join ("joined-minute.mp3", { fixtures().write ("jingle", reftest::Kind::mp3, 22050.0, twoTones (22050.0, 5.0, 1)),
                                                       fixtures().write ("song", reftest::Kind::mp3, 48000.0, twoTones (48000.0, 55.0, 2)) });
    }

    /** Encoded by lame with the given options, as a podcast's parts come from it. */
    juce::File lameMp3 (const juce::String& name, double seconds, const juce::StringArray& options)
    {
        const auto target = fixtures().file (name + ".mp3");

        if (target.existsAsFile())
            return target;

        const auto wav = fixtures().write (name + "-source", reftest::Kind::wav16, 44100.0, twoTones (44100.0, seconds, 2));
        juce::StringArray command { "lame", "--quiet" };
        command.addArray (options);
        command.addArray ({ wav.getFullPathName(), target.getFullPathName() });
        return reftest::Fixtures::run (command) ? target : juce::File();
    }

    /** Five seconds of intro at a constant bit rate joined byte-wise to an episode of a minute
        at a variable one, both at 44.1 kHz stereo. */
    juce::File podcastMp3()
    {
        const auto existing = fixtures().file ("podcast.mp3");

        if (existing.existsAsFile())
            return existing;

        return fixtures().join ("podcast.mp3", { lameMp3 ("intro", 5.0, { "-b", "128" }), lameMp3 ("episode", 60.0, { "-V", "4" }) });
    }

    /** Waits for the loader without sleeping long, so the wait adds little to the figure. */
    template <typename Ready>
    void spinUntil (Ready ready)
    {
        while (! ready())
            std::this_thread::sleep_for (std::chrono::microseconds (50));
    }

    /** The Ogg minute as a recording of a running stream leaves it: its positions count from
        four billion samples on. */
    juce::File oggCapture()
    {
        const auto existing = fixtures().file ("minute-ogg-capture.ogg");

        if (existing.existsAsFile())
            return existing;

        return fixtures().rewrite (musicLike (reftest::Kind::ogg, 48000.0), existing.getFileName(),
                                   [] (juce::MemoryBlock& data) { oggtest::shiftGranules (data, 4000000000); });
    }

    void analyse (benchmark::State& state, const juce::File& file)
    {
        ReferenceFileLoader loader;

        for (auto _ : state)
        {
            loader.loadFile (file.getFullPathName());
            ReferenceAnalysis analysis;
            spinUntil ([&] { return loader.takeAnalysis (analysis); });

            if (! analysis.valid)
                state.SkipWithError ("analysis failed");
        }
    }

    void analyse (benchmark::State& state, reftest::Kind kind) { analyse (state, musicLike (kind, 48000.0)); }

    void BM_ReferenceAnalysisWavOneMinute (benchmark::State& state) { analyse (state, reftest::Kind::wav16); }
    void BM_ReferenceAnalysisFlacOneMinute (benchmark::State& state) { analyse (state, reftest::Kind::flac); }
    void BM_ReferenceAnalysisAacOneMinute (benchmark::State& state) { analyse (state, reftest::Kind::aac); }
    void BM_ReferenceAnalysisMp3OneMinute (benchmark::State& state) { analyse (state, reftest::Kind::mp3); }
    void BM_ReferenceAnalysisJoinedMp3OneMinute (benchmark::State& state) { analyse (state, joinedMp3Minute()); }
    void BM_ReferenceAnalysisPodcastMp3 (benchmark::State& state) { analyse (state, podcastMp3()); }
    void BM_ReferenceAnalysisPlainMp3OfPodcastLength (benchmark::State& state) { analyse (state, lameMp3 ("plain-65s", 65.0, { "-V", "4" })); }
    void BM_ReferenceAnalysisOggOneMinute (benchmark::State& state) { analyse (state, reftest::Kind::ogg); }
    void BM_ReferenceAnalysisOggCaptureOneMinute (benchmark::State& state) { analyse (state, oggCapture()); }

    void renderLoop (benchmark::State& state, double fileRate, double seconds)
    {
        const auto file = musicLike (reftest::Kind::wav16, fileRate);
        ReferenceFileLoader loader;
        loader.loadFile (file.getFullPathName());
        ReferenceAnalysis analysis;
        spinUntil ([&] { return loader.takeAnalysis (analysis); });

        for (auto _ : state)
        {
            loader.requestLoop (0.0, seconds, 48000.0);
            std::unique_ptr<LoopBuffer> loop;
            spinUntil ([&] { return (loop = loader.takeLoopBuffer()) != nullptr; });
            benchmark::DoNotOptimize (loop->audio.getReadPointer (0));
        }
    }

    void BM_ReferenceLoopRender60s44to48 (benchmark::State& state) { renderLoop (state, 44100.0, 60.0); }
    void BM_ReferenceLoopRender20s96to48 (benchmark::State& state) { renderLoop (state, 96000.0, 20.0); }

    /** The music-like minute repeated to the given length: an hour of MP3 by copying its
        frames, which takes a second where encoding it would take half a minute. Vorbis is
        encoded anew, from a minute of bursts at 16 kHz mono whose onsets make the encoder
        switch block sizes: copied packets would leave page positions that disagree with the
        samples. */
    juce::File longFile (reftest::Kind kind, int minutes)
    {
        const auto name = juce::String ("long-") + reftest::nameOf (kind) + "-" + juce::String (minutes) + reftest::extensionFor (kind);
        const auto existing = fixtures().file (name);

        if (existing.existsAsFile())
            return existing;

        if (kind == reftest::Kind::ogg)
        {
            constexpr double rate = 16000.0;
            const auto minute = fixtures().write ("bursts-minute", reftest::Kind::wav16, rate,
                                                  reftest::bursts (1, (int) (60.0 * rate), rate, 3));
            return fixtures().convert (minute, name, { "-c:a", "libvorbis", "-q:a", "3" },
                                       { "-stream_loop", juce::String (minutes - 1) });
        }

        const auto minute = kind == reftest::Kind::mp3
                              ? fixtures().convert (musicLike (reftest::Kind::wav16, 44100.0), "minute-128k.mp3",
                                                    { "-c:a", "libmp3lame", "-b:a", "128k" })
                              : musicLike (reftest::Kind::wav16, 44100.0);
        const juce::StringArray codec = kind == reftest::Kind::mp3 ? juce::StringArray { "-c", "copy" }
                                                                   : juce::StringArray { "-c:a", "alac" };
        return fixtures().convert (minute, name, codec, { "-stream_loop", juce::String (minutes - 1) });
    }

    /** A 20 s loop at the file's own rate, at its start or at its end: a loop far into a long
        compressed file costs about what one at its start does. */
    void loopInLongFile (benchmark::State& state, reftest::Kind kind, int minutes, bool atEnd)
    {
        const auto file = longFile (kind, minutes);
        ReferenceFileLoader loader;
        loader.loadFile (file.getFullPathName());
        ReferenceAnalysis analysis;
        spinUntil ([&] { return loader.takeAnalysis (analysis); });

        if (! analysis.valid)
        {
            state.SkipWithError ("analysis failed");
            return;
        }

        const auto start = atEnd ? analysis.durationSeconds - 20.0 : 0.0;

        for (auto _ : state)
        {
            loader.requestLoop (start, start + 20.0, 0.0);
            std::unique_ptr<LoopBuffer> loop;
            spinUntil ([&] { return (loop = loader.takeLoopBuffer()) != nullptr; });
            benchmark::DoNotOptimize (loop->audio.getReadPointer (0));
        }
    }

    void BM_ReferenceLoop20sAtStartOfMp3Hour (benchmark::State& state)      { loopInLongFile (state, reftest::Kind::mp3, 60, false); }
    void BM_ReferenceLoop20sAtEndOfMp3Hour (benchmark::State& state)        { loopInLongFile (state, reftest::Kind::mp3, 60, true); }
    void BM_ReferenceLoop20sAtStartOfAlacFiveMinutes (benchmark::State& state) { loopInLongFile (state, reftest::Kind::alac, 5, false); }
    void BM_ReferenceLoop20sAtEndOfAlacFiveMinutes (benchmark::State& state)   { loopInLongFile (state, reftest::Kind::alac, 5, true); }
    void BM_ReferenceLoop20sAtStartOfVorbis40Minutes (benchmark::State& state) { loopInLongFile (state, reftest::Kind::ogg, 40, false); }
    void BM_ReferenceLoop20sAtEndOfVorbis40Minutes (benchmark::State& state)   { loopInLongFile (state, reftest::Kind::ogg, 40, true); }

    /** Ten minutes of FLAC by the flac program, from the music-like minute repeated; with
        `cutAt` above 0, trimmed there by stream copy, so its frames keep their numbers. */
    juce::File tenMinutesOfFlac (double cutAt)
    {
        const auto name = "ten-minutes-cut-at-" + juce::String (cutAt) + ".flac";
        const auto existing = fixtures().file (name);

        if (existing.existsAsFile())
            return existing;

        const auto whole = fixtures().file ("ten-minutes.flac");

        if (! whole.existsAsFile())
        {
            const auto wav = fixtures().convert (musicLike (reftest::Kind::wav16, 44100.0), "ten-minutes.wav", { "-c", "copy" },
                                                 { "-stream_loop", "9" });
            reftest::Fixtures::run ({ "flac", "-s", "-f", "-o", whole.getFullPathName(), wav.getFullPathName() });
            wav.deleteFile();
        }

        return cutAt > 0.0 ? fixtures().convert (whole, name, { "-c", "copy" }, { "-ss", juce::String (cutAt) }) : whole;
    }

    /** Two parts of five minutes of MP3 joined byte-wise, with the ID3v1 tag lame writes at a
        file's end between them, or without it: each part the frames of a minute by lame,
        repeated by copying. */
    juce::File joinedMp3 (bool tagBetween)
    {
        const auto name = juce::String (tagBetween ? "joined-tagged" : "joined-untagged") + ".mp3";
        const auto existing = fixtures().file (name);

        if (existing.existsAsFile())
            return existing;

        const auto minute = lameMp3 ("tagged-minute", 60.0, { "-b", "128", "--id3v1-only", "--tt", "Part" });
        const auto part = fixtures().convert (minute, "five-minutes.mp3", { "-c", "copy", "-id3v2_version", "0", "-write_xing", "0" },
                                              { "-stream_loop", "4" });

        if (! tagBetween)
            return fixtures().join (name, { part, part });

        const auto tag = fixtures().rewrite (minute, "tag.id3", [] (juce::MemoryBlock& data)
        {
            data.removeSection (0, data.getSize() - 128);
        });

        return fixtures().join (name, { part, tag, part });
    }

    /** A read of a second after a first pass over the whole file, each at another place, from
        the end towards the start, as a loop point dragged back through the file asks for. */
    void readAfterTheFirstPass (benchmark::State& state, const juce::File& file)
    {
        juce::AudioFormatManager formats;
        registerReferenceFormats (formats);
        std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (file));

        if (reader == nullptr)
        {
            state.SkipWithError ("no reader");
            return;
        }

        const auto second = (int) reader->sampleRate;
        juce::AudioBuffer<float> buffer ((int) reader->numChannels, 65536);

        for (juce::int64 start = 0; start < reader->lengthInSamples; start += buffer.getNumSamples())
            reader->read (&buffer, 0, buffer.getNumSamples(), start, true, true);

        const double places[] = { 0.9, 0.7, 0.55, 0.45, 0.3, 0.1 };
        size_t next = 0;

        for (auto _ : state)
        {
            const auto start = (juce::int64) (places[next++ % std::size (places)] * (double) reader->lengthInSamples);
            reader->read (&buffer, 0, second, start, true, true);
            benchmark::DoNotOptimize (buffer.getReadPointer (0));
        }
    }

    void BM_ReferenceJumpInTenMinutesOfFlac (benchmark::State& state)       { readAfterTheFirstPass (state, tenMinutesOfFlac (0.0)); }
    void BM_ReferenceJumpInTenMinutesOfFlacCut (benchmark::State& state)    { readAfterTheFirstPass (state, tenMinutesOfFlac (0.5)); }
    void BM_ReferenceJumpInJoinedMp3 (benchmark::State& state)              { readAfterTheFirstPass (state, joinedMp3 (false)); }
    void BM_ReferenceJumpInJoinedMp3TagBetween (benchmark::State& state)    { readAfterTheFirstPass (state, joinedMp3 (true)); }

    /** Paints with overview and playhead; with `loopMoves` the loop changes before every paint,
        as during a drag, so the picture below the playhead is drawn again each time. */
    void paintWaveform (benchmark::State& state, bool loopMoves)
    {
        std::vector<float> lows (2048), highs (2048);

        for (size_t i = 0; i < lows.size(); ++i)
        {
            highs[i] = 0.3f + 0.6f * (float) std::abs (std::sin ((double) i * 0.013));
            lows[i] = -highs[i];
        }

        ReferenceWaveform waveform;
        waveform.setSize (1200, 40);
        waveform.setOverview (lows, highs, 240.0);
        waveform.setLoop (60.0, 100.0, false);
        waveform.setPlayhead (75.0);

        juce::Image image (juce::Image::ARGB, 1200, 40, true);
        juce::Graphics g (image);

        int n = 0;

        for (auto _ : state)
        {
            if (loopMoves)
                waveform.setLoopUnchecked (60.0 + (++n % 2), 100.0);

            waveform.paint (g);
            benchmark::ClobberMemory();
        }
    }

    /** Half an hour of noise at 96 kHz in 24 bits, about 900 MB of FLAC. */
    juce::File halfAnHourOfFlac()
    {
        const auto flac = fixtures().file ("half-hour-96k-24bit.flac");

        if (! flac.existsAsFile())
            reftest::Fixtures::run ({ "sh", "-c", "sox -n -r 96000 -c 2 -b 24 -t wav - synth 1800 pinknoise vol 0.5 2>/dev/null"
                                                  " | flac -s -0 -f -o '" + flac.getFullPathName() + "' - 2>/dev/null" });

        return flac;
    }

    void openOnly (benchmark::State& state, const juce::File& file)
    {
        juce::AudioFormatManager formats;
        registerReferenceFormats (formats);

        for (auto _ : state)
        {
            std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (file));
            benchmark::DoNotOptimize (reader.get());
        }
    }

    /** 16 MB of one frame header over and over, behind a STREAMINFO: a hostile file. */
    juce::File flacOfHeaders()
    {
        const auto file = fixtures().file ("headers.flac");

        if (! file.existsAsFile())
        {
            const auto bytes = reftest::flacOfHeaders (16 << 20, true);
            file.replaceWithData (bytes.getData(), bytes.getSize());
        }

        return file;
    }

    void BM_ReferenceOpenHalfAnHourOfFlac (benchmark::State& state)   { openOnly (state, halfAnHourOfFlac()); }
    void BM_ReferenceOpenFlacOfHeaders16MB (benchmark::State& state)  { openOnly (state, flacOfHeaders()); }

    /** How long closing waits while a hostile FLAC is looked through at open. */
    void BM_ReferenceStopWhileScanningFlacOfHeaders (benchmark::State& state)
    {
        const auto file = flacOfHeaders();

        for (auto _ : state)
        {
            state.PauseTiming();
            auto loader = std::make_unique<ReferenceFileLoader>();
            loader->loadFile (file.getFullPathName());
            std::this_thread::sleep_for (std::chrono::milliseconds (100));
            state.ResumeTiming();
            loader.reset();
        }
    }

    void BM_ReferenceWaveformPaint (benchmark::State& state) { paintWaveform (state, false); }
    void BM_ReferenceWaveformPaintLoopMoving (benchmark::State& state) { paintWaveform (state, true); }
}

BENCHMARK (BM_ReferenceAnalysisWavOneMinute)->Unit (benchmark::kMillisecond)->UseRealTime();
BENCHMARK (BM_ReferenceAnalysisFlacOneMinute)->Unit (benchmark::kMillisecond)->UseRealTime();
BENCHMARK (BM_ReferenceAnalysisAacOneMinute)->Unit (benchmark::kMillisecond)->UseRealTime();
BENCHMARK (BM_ReferenceAnalysisMp3OneMinute)->Unit (benchmark::kMillisecond)->UseRealTime();
BENCHMARK (BM_ReferenceAnalysisJoinedMp3OneMinute)->Unit (benchmark::kMillisecond)->UseRealTime();
BENCHMARK (BM_ReferenceAnalysisPodcastMp3)->Unit (benchmark::kMillisecond)->UseRealTime();
BENCHMARK (BM_ReferenceAnalysisPlainMp3OfPodcastLength)->Unit (benchmark::kMillisecond)->UseRealTime();
BENCHMARK (BM_ReferenceAnalysisOggOneMinute)->Unit (benchmark::kMillisecond)->UseRealTime();
BENCHMARK (BM_ReferenceAnalysisOggCaptureOneMinute)->Unit (benchmark::kMillisecond)->UseRealTime();
BENCHMARK (BM_ReferenceLoopRender60s44to48)->Unit (benchmark::kMillisecond)->UseRealTime();
BENCHMARK (BM_ReferenceLoopRender20s96to48)->Unit (benchmark::kMillisecond)->UseRealTime();
BENCHMARK (BM_ReferenceLoop20sAtStartOfMp3Hour)->Unit (benchmark::kMillisecond)->UseRealTime();
BENCHMARK (BM_ReferenceLoop20sAtEndOfMp3Hour)->Unit (benchmark::kMillisecond)->UseRealTime();
BENCHMARK (BM_ReferenceLoop20sAtStartOfAlacFiveMinutes)->Unit (benchmark::kMillisecond)->UseRealTime();
BENCHMARK (BM_ReferenceLoop20sAtEndOfAlacFiveMinutes)->Unit (benchmark::kMillisecond)->UseRealTime();
BENCHMARK (BM_ReferenceLoop20sAtStartOfVorbis40Minutes)->Unit (benchmark::kMillisecond)->UseRealTime();
BENCHMARK (BM_ReferenceLoop20sAtEndOfVorbis40Minutes)->Unit (benchmark::kMillisecond)->UseRealTime();
BENCHMARK (BM_ReferenceJumpInTenMinutesOfFlac)->Unit (benchmark::kMillisecond)->UseRealTime();
BENCHMARK (BM_ReferenceJumpInTenMinutesOfFlacCut)->Unit (benchmark::kMillisecond)->UseRealTime();
BENCHMARK (BM_ReferenceJumpInJoinedMp3)->Unit (benchmark::kMillisecond)->UseRealTime();
BENCHMARK (BM_ReferenceJumpInJoinedMp3TagBetween)->Unit (benchmark::kMillisecond)->UseRealTime();
BENCHMARK (BM_ReferenceOpenHalfAnHourOfFlac)->Unit (benchmark::kMillisecond)->UseRealTime();
BENCHMARK (BM_ReferenceOpenFlacOfHeaders16MB)->Unit (benchmark::kMillisecond)->UseRealTime();
BENCHMARK (BM_ReferenceStopWhileScanningFlacOfHeaders)->Unit (benchmark::kMillisecond)->UseRealTime();
BENCHMARK (BM_ReferenceWaveformPaint)->Unit (benchmark::kMicrosecond);
BENCHMARK (BM_ReferenceWaveformPaintLoopMoving)->Unit (benchmark::kMicrosecond);
