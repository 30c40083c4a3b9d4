#include "reference/DamageSweep.h"
#include "reference/DamageChecker.h"
#include "reference/KeptAudio.h"

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <random>

namespace damagesweep
{
    using reftest::Decoder;
    using reftest::Maker;

    namespace
    {
        // Damage in a FLAC frame costs that frame and, where its header is hit, the next; in an
        // MP3 frame, the frames whose bit reservoir reaches back into it and the overlap; in an
        // Ogg page, its packets and those continued from the page before.
        const Codec flacCodec { Decoder::libflac, 0, 1 };
        const Codec mp3Codec { Decoder::ffmpeg, 2, 5 };
        const Codec vorbisCodec { Decoder::libvorbis, 1, 1 };
        const Codec m4aCodec { Decoder::ffmpegToTheEditList, 2, 2 };
        const Codec wavCodec { Decoder::ffmpeg, 1, 1 };

        // Damaged files checked at a time: their decodes are held together. One run of the
        // ffmpeg program takes them all, as its start costs more than decoding one.
        constexpr size_t casesAtATime = 32;

        /** The window of the original's samples that damage to these bytes may change. */
        juce::Range<juce::int64> windowOf (const SourceLayout& layout, const Codec& codec, juce::int64 length, bool inHeader,
                                           juce::Range<juce::int64> bytes)
        {
            const auto count = (int) layout.units.size();
            const auto endOf = [&] (int unit) { return unit >= count - 1 ? length : layout.units[(size_t) unit].endSample(); };
            const auto first = layout.unitAt (bytes.getStart());
            auto last = layout.unitAt (std::max (bytes.getStart(), bytes.getEnd() - 1));

            // A header, or an index before or after the data, holds no samples of its own.
            if (inHeader || first < 0 || first >= count)
                return { 0, endOf (codec.unitsAfter) };

            last = std::min (last, count - 1);
            return { layout.units[(size_t) std::max (0, first - codec.unitsBefore)].firstSample, endOf (last + codec.unitsAfter) };
        }

        juce::String demuxerOf (const juce::File& file) { return file.getFileExtension().substring (1); }

        /** Whether the ffmpeg program can open the file through the demuxer its extension names
            and map an audio stream of it, asked of the same library: a file it cannot fails the
            whole run it is in, which is then split again and again. */
        bool ffmpegOpens (const juce::File& file)
        {
            const auto* format = av_find_input_format (demuxerOf (file).toRawUTF8());
            AVFormatContext* context = nullptr;

            if (format == nullptr || avformat_open_input (&context, file.getFullPathName().toRawUTF8(), format, nullptr) < 0)
                return false;

            // The program goes on where a stream's parameters stay unknown.
            avformat_find_stream_info (context, nullptr);
            const auto audio = av_find_best_stream (context, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0) >= 0;
            avformat_close_input (&context);
            return audio;
        }

        /** The files as the ffmpeg program decodes each through the demuxer its extension names
            (as the reader is), in as few runs as can be: those it opens in one run, which is
            split where it fails all the same. Empty where it fails alone. */
        std::vector<Decode> decodeWithFfmpeg (const reftest::Fixtures& files, const std::vector<juce::File>& all)
        {
            std::vector<Decode> decoded (all.size(), Decode { "ffmpeg", {}, 0.0 });
            std::vector<juce::File> sources;
            std::vector<size_t> places;

            for (size_t i = 0; i < all.size(); ++i)
            {
                if (ffmpegOpens (all[i]))
                {
                    sources.push_back (all[i]);
                    places.push_back (i);
                }
            }

            const std::function<void (size_t, size_t)> decode = [&] (size_t from, size_t to)
            {
                // However many of its packets fail to decode, what it decodes is its decode.
                juce::StringArray command { "ffmpeg", "-nostdin", "-loglevel", "quiet", "-y", "-max_error_rate", "1" };
                std::vector<juce::File> targets;

                for (auto i = from; i < to; ++i)
                    command.addArray ({ "-f", demuxerOf (sources[i]), "-i", sources[i].getFullPathName() });

                for (auto i = from; i < to; ++i)
                {
                    targets.push_back (files.file (sources[i].getFileNameWithoutExtension() + "-ffmpeg.wav"));
                    command.addArray ({ "-map", juce::String (i - from) + ":a:0", "-c:a", "pcm_f32le", targets.back().getFullPathName() });
                }

                if (reftest::Fixtures::run (command))
                {
                    for (auto i = from; i < to; ++i)
                    {
                        decoded[places[i]].audio = reftest::Fixtures::readWav (targets[i - from], decoded[places[i]].rate);
                    }
                }
                else if (to - from > 1)
                {
                    decode (from, from + (to - from) / 2);
                    decode (from + (to - from) / 2, to);
                }
            };

            if (! sources.empty())
                decode (0, sources.size());

            return decoded;
        }

        /** Each file as each reference decoder of the codec decodes it: the ffmpeg program, and
            libFLAC or libvorbis for their codecs. */
        std::vector<std::vector<Decode>> decodeWithReferences (const reftest::Fixtures& files, const Maker& maker, const Codec& codec,
                                                               const std::vector<juce::File>& sources)
        {
            std::vector<std::vector<Decode>> decoded;

            for (auto& ffmpeg : decodeWithFfmpeg (files, sources))
                decoded.push_back ({ std::move (ffmpeg) });

            if (codec.decoder == Decoder::libflac)
            {
                auto libflac = files.decodeAllWithLibflac (sources, maker.channels, maker.bits);

                for (size_t i = 0; i < sources.size(); ++i)
                    decoded[i].push_back ({ "libFLAC", std::move (libflac[i]), maker.rate });
            }

            if (codec.decoder == Decoder::libvorbis)
            {
                for (size_t i = 0; i < sources.size(); ++i)
                {
                    Decode libvorbis { "libvorbis", {}, 0.0 };
                    libvorbis.audio = files.decodeWithOggdec (sources[i], libvorbis.rate);
                    decoded[i].push_back (std::move (libvorbis));
                }
            }

            return decoded;
        }

        /** Whether the decode judges damage of the kind. A page of another serial number in
            the middle of an Ogg file: libvorbis (oggdec) leaves out that page alone and reads
            on, where the ffmpeg program ends the stream there; the reader reads on. */
        bool judges (const Decode& decode, DamageKind kind, size_t references)
        {
            return ! (kind == DamageKind::otherSerial && decode.decoder == "ffmpeg" && references > 1);
        }

        /** The damaged file, its reference decodes and the reader's read (as "-read.wav") in the folder. */
        void keepForALook (const juce::File& folder, const juce::File& damaged, const Read& read)
        {
            folder.createDirectory();

            for (const auto& made : damaged.getParentDirectory().findChildFiles (juce::File::findFiles, false, damaged.getFileNameWithoutExtension() + "*"))
                made.copyFileTo (folder.getChildFile (made.getFileName()));

            auto stream = folder.getChildFile (damaged.getFileNameWithoutExtension() + "-read.wav").createOutputStream();

            if (stream != nullptr && read.opened)
            {
                std::unique_ptr<juce::AudioFormatWriter> writer (juce::WavAudioFormat().createWriterFor (stream.get(), read.rate,
                                                                  (unsigned) read.audio.getNumChannels(), 32, {}, 0));

                if (writer != nullptr)
                {
                    stream.release();
                    writer->writeFromAudioSampleBuffer (read.audio, 0, read.audio.getNumSamples());
                }
            }
        }

        /** Full-scale mono noise of 16 bits, which `flac -0 --blocksize=4096` stores verbatim
            (the frames' bytes are the samples as they are), in 22 frames, the last shorter:
            in each, at a place the seed picks, three samples whose bytes are the whole frame
            header (by its CRC-8) that `headerIn` gives for that frame. None unless the flac
            program tests it good and every header lies in the file as written. */
        juce::File flacHoldingHeaders (Maker& m, unsigned seed, std::array<uint8_t, 6> (*headerIn) (int frame))
        {
            constexpr int block = 4096;
            constexpr int length = 21 * block + 2000;
            std::mt19937 random (seed);
            std::vector<juce::int16> samples ((size_t) length);
            std::generate (samples.begin(), samples.end(), [&random] { return (juce::int16) random(); });
            std::vector<juce::MemoryBlock> written;   // each header with the samples around it, as stored

            for (int frame = 0; frame * block < length; ++frame)
            {
                const auto start = frame * block + 1 + (int) (random() % (unsigned) (std::min (block, length - frame * block) - 4));
                const auto header = headerIn (frame);
                juce::MemoryOutputStream stored;

                for (int i = 0; i < 3; ++i)
                    samples[(size_t) (start + i)] = (juce::int16) ((header[(size_t) (2 * i)] << 8) | header[(size_t) (2 * i + 1)]);

                for (auto i = start - 1; i <= start + 3; ++i)
                    stored.writeShortBigEndian (samples[(size_t) i]);

                written.push_back (stored.getMemoryBlock());
            }

            const auto file = m.flacOfMono (samples, 44100.0, { "-0", "--blocksize=4096" });
            juce::MemoryBlock bytes;

            if (! file.loadFileAsData (bytes) || ! reftest::Fixtures::run ({ "flac", "-s", "-t", file.getFullPathName() }))
                return {};

            for (const auto& stored : written)
                if (memmem (bytes.getData(), bytes.getSize(), stored.getData(), stored.getSize()) == nullptr)
                    return {};

            return file;
        }

        /** Where a FLAC file's frames start: past its marker and metadata blocks. */
        juce::int64 framesStartOf (const juce::MemoryBlock& bytes)
        {
            const auto* data = static_cast<const juce::uint8*> (bytes.getData());
            size_t at = 4;

            for (auto last = false; ! last && at + 4 <= bytes.getSize(); at += 4 + (size_t) ((data[at + 1] << 16) | (data[at + 2] << 8) | data[at + 3]))
                last = (data[at] & 0x80) != 0;

            return (juce::int64) std::min (at, bytes.getSize());
        }

        /** A FLAC file's frames alone, its marker and metadata cut. */
        juce::File framesOf (Maker& m, const juce::File& flac)
        {
            juce::MemoryBlock bytes;
            flac.loadFileAsData (bytes);
            return m.captureAt (flac, framesStartOf (bytes));
        }

        /** Two FLAC files of the music, of the lengths, one after the other (the second's frames
            alone where `bare`): on each side of 8 MB, where the reader once looked otherwise. */
        juce::File flacJoinOf (Maker& m, double first, double second, bool bare)
        {
            const auto a = m.flac (m.noise (44100.0, 2, first, 0.25f), { "-5" });
            const auto b = m.flac (m.noise (44100.0, 2, second, 0.25f), { "-5" });
            return m.join ({ a, bare ? framesOf (m, b) : b });
        }

        /** A file cut from one joined to it and a little longer: the two differ all through. */
        juce::File joinOfTwo (Maker& m, const std::function<juce::File (const juce::File&)>& encode)
        {
            const auto first = encode (m.music (44100.0, 2, 8.0));
            const auto second = encode (m.music (44100.0, 2, 3.0));
            return m.join ({ first, second });
        }
    }

    // clang-format off
    const std::vector<Source>& sources()
    {
        static const std::vector<Source> all {
            { "flac", flacCodec, [] (Maker& m) { return m.flac (m.music (44100.0, 2, 8.0), { "-5" }); } },
            { "flacFfmpeg24bit", flacCodec, [] (Maker& m) { return m.ffmpeg (m.music (48000.0, 2, 8.0, 24), ".flac", { "-c:a", "flac" }); } },
            { "flacJoin", flacCodec, [] (Maker& m) { return joinOfTwo (m, [&m] (const juce::File& f) { return m.flac (f, { "-b", "4096" }); }); } },
            // Noise in blocks of 65535: frames of some 200 kB, as the format allows (and the
            // ffmpeg program reads; it reads none of 220 kB).
            { "flacBlocks65535", flacCodec, [] (Maker& m) { return m.flac (m.noise (44100.0, 2, 10.0, 0.06f), { "--lax", "-5", "--blocksize=65535" }); } },
            { "mp3Cbr", mp3Codec, [] (Maker& m) { return m.lame (m.music (44100.0, 2, 8.0), { "-b", "128" }); } },
            { "mp3Vbr", mp3Codec, [] (Maker& m) { return m.lame (m.music (44100.0, 2, 8.0), { "-V", "2" }); } },
            { "mp3Join", mp3Codec, [] (Maker& m) { return joinOfTwo (m, [&m] (const juce::File& f) { return m.lame (f, { "-b", "128" }); }); } },
            { "vorbis", vorbisCodec, [] (Maker& m) { return m.oggenc (m.music (44100.0, 2, 8.0), { "-q", "3" }); } },
            { "aac", m4aCodec, [] (Maker& m) { return m.ffmpeg (m.music (44100.0, 2, 8.0), ".m4a", { "-c:a", "aac", "-b:a", "128k", "-aac_pns", "0" }); } },
            { "alac", m4aCodec, [] (Maker& m) { return m.ffmpeg (m.music (44100.0, 2, 8.0), ".m4a", { "-c:a", "alac" }); } },
            { "wav16", wavCodec, [] (Maker& m) { return m.ffmpeg (m.music (44100.0, 2, 8.0), ".wav", { "-c:a", "pcm_s16le" }); } },
            { "wav24", wavCodec, [] (Maker& m) { return m.ffmpeg (m.music (48000.0, 2, 8.0, 24), ".wav", { "-c:a", "pcm_s24le" }); } },
            { "wavFloat", wavCodec, [] (Maker& m) { return m.ffmpeg (m.music (44100.0, 2, 8.0), ".wav", { "-c:a", "pcm_f32le" }); } },
            { "wavImaAdpcm", wavCodec, [] (Maker& m) { return m.ffmpeg (m.music (44100.0, 2, 8.0), ".wav", { "-c:a", "adpcm_ima_wav" }); } },
            { "wavMsAdpcm", wavCodec, [] (Maker& m) { return m.ffmpeg (m.music (44100.0, 2, 8.0), ".wav", { "-c:a", "adpcm_ms" }); } },
            { "aiff", wavCodec, [] (Maker& m) { return m.ffmpeg (m.music (44100.0, 2, 8.0), ".aiff", { "-c:a", "pcm_s16be" }); } },
            // Undamaged frames whose data holds a whole header: of the next frame, of the frame
            // itself, or of other shapes (48 kHz; stereo and the next number).
            { "flacHoldingNextHeaders", flacCodec, [] (Maker& m) { return flacHoldingHeaders (m, 1, [] (int f) { return reftest::flacFrameHeader (f + 1, false, false); }); } },
            { "flacHoldingOwnHeaders", flacCodec, [] (Maker& m) { return flacHoldingHeaders (m, 2, [] (int f) { return reftest::flacFrameHeader (f, false, false); }); } },
            { "flacHoldingOtherHeaders", flacCodec, [] (Maker& m) { return flacHoldingHeaders (m, 3, [] (int f) { return f % 2 == 0 ? reftest::flacFrameHeader (0, true, false) : reftest::flacFrameHeader (f + 1, false, true); }); } },
            // Joins of FLAC files each side of 8 MB, read undamaged.
            { "flacJoin1And150", flacCodec, [] (Maker& m) { return flacJoinOf (m, 1.0, 150.0, false); }, false },
            { "flacJoin150And1", flacCodec, [] (Maker& m) { return flacJoinOf (m, 150.0, 1.0, false); }, false },
            { "flacJoin90And1Bare", flacCodec, [] (Maker& m) { return flacJoinOf (m, 90.0, 1.0, true); }, false },
            { "flacJoin30And30", flacCodec, [] (Maker& m) { return flacJoinOf (m, 30.0, 30.0, false); }, false },
        };

        return all;
    }
    // clang-format on

    const Source* sourceNamed (const std::string& name)
    {
        for (const auto& source : sources())
            if (name == source.name)
                return &source;

        return nullptr;
    }

    std::string Case::id() const
    {
        return source + "/" + nameOf (place) + "/" + nameOf (kind) + "/" + std::to_string (seed);
    }

    std::optional<Case> Case::parse (const std::string& id)
    {
        const auto parts = juce::StringArray::fromTokens (juce::String (id).trim(), "/", "");

        if (parts.size() != 4 || sourceNamed (parts[0].toStdString()) == nullptr || ! parts[3].containsOnly ("0123456789") || parts[3].isEmpty())
            return std::nullopt;

        Case c { parts[0].toStdString(), DamagePlace::header, DamageKind::flip, (unsigned) parts[3].getLargeIntValue() };
        const auto place = std::find_if (std::begin (allPlaces), std::end (allPlaces), [&] (auto p) { return parts[1] == nameOf (p); });
        const auto kind = std::find_if (std::begin (allKinds), std::end (allKinds), [&] (auto k) { return parts[2] == nameOf (k); });

        if (place == std::end (allPlaces) || kind == std::end (allKinds))
            return std::nullopt;

        c.place = *place;
        c.kind = *kind;
        return c;
    }

    std::vector<Case> everyCase (const Source& source, unsigned seeds)
    {
        std::vector<Case> cases;

        if (! source.damaged)
            return cases;

        for (const auto place : allPlaces)
            for (const auto kind : allKinds)
                for (unsigned seed = 1; seed <= seeds; ++seed)
                    cases.push_back ({ source.name, place, kind, seed });

        return cases;
    }

    namespace
    {
        /** The undamaged file, and what the cases are checked against. */
        struct Undamaged
        {
            juce::File file;
            Original original;
            SourceLayout layout;
            std::vector<juce::Range<juce::int64>> joinWindows;   // where the parts' decoders may differ in how they meet
            std::vector<bool> judges;                            // of the references, those that read it as its own decoder does
        };

        /** Makes the source and reads it: what leaves nothing to compare with, empty when all is well. */
        std::string prepare (const Source& source, const reftest::Fixtures& files, Maker& maker, Undamaged& undamaged)
        {
            const auto& codec = source.codec;
            auto& original = undamaged.original;
            undamaged.file = source.make (maker);

            if (! undamaged.file.existsAsFile())
                return "the undamaged file was not made";

            original.rate = maker.rate;   // libFLAC's raw decode does not tell it
            original.audio = reftest::decodeAsItsOwnDecoder (files, undamaged.file, codec.decoder, maker.channels, maker.bits,
                                                             original.rate, original.tolerance);
            original.size = undamaged.file.getSize();
            const auto length = (juce::int64) original.audio.getNumSamples();
            undamaged.layout = SourceLayout::of (undamaged.file, original.rate);

            if (length == 0 || undamaged.layout.units.empty())
                return "its own decoder or the ffmpeg tools read nothing of the undamaged file";

            juce::int64 joined = 0;

            for (size_t i = 0; i + 1 < maker.joinedParts.size(); ++i)
                undamaged.layout.joins.push_back (joined += maker.joinedParts[i].getSize());

            for (const auto join : undamaged.layout.joins)
                undamaged.joinWindows.push_back (windowOf (undamaged.layout, codec, length, false, { join, join + 1 }));

            const KeptAudio whole (original.audio, undamaged.joinWindows, original.tolerance);
            const auto slack = 2 * KeptAudio::blockLength * ((juce::int64) undamaged.joinWindows.size() + 1);
            const auto read = readThroughTheFormats (undamaged.file);
            original.readSeconds = read.seconds;

            if (const auto count = whole.of (read.audio);
                read.rate != original.rate || count.kept < whole.comparable() || count.others > whole.windowed() + slack)
                return "the undamaged file reads otherwise than its decoder reads it: the reader "
                       + (read.opened ? DamageChecker::describe (count.kept, count.others, original.rate) : std::string ("refuses it"))
                       + " (at " + std::to_string ((int) read.rate) + " Hz), of " + std::to_string (whole.comparable())
                       + " samples at " + std::to_string ((int) original.rate) + " Hz";

            const auto references = decodeWithReferences (files, maker, codec, { undamaged.file });

            for (const auto& reference : references.front())
            {
                const auto count = reference.rate == original.rate ? whole.of (reference.audio) : KeptAudio::Count {};
                undamaged.judges.push_back (count.kept >= whole.comparable() - slack);
            }

            return {};
        }
    }

    std::vector<Finding> sweep (const Source& source, const std::vector<Case>& chosen)
    {
        reftest::Fixtures files;
        Maker maker (files);
        Undamaged undamaged;

        // What fails before any damage is told once, under the first case's name.
        if (const auto fault = prepare (source, files, maker, undamaged); ! fault.empty())
            return { { chosen.empty() ? std::string (source.name) : chosen.front().id(), "none", fault } };

        const auto& file = undamaged.file;
        const auto length = (juce::int64) undamaged.original.audio.getNumSamples();
        juce::MemoryBlock bytes;
        file.loadFileAsData (bytes);
        // Another file of the shape, 5 s of other music, to put into a FLAC one.
        juce::MemoryBlock other;
        juce::int64 otherFrames = 0;

        if (source.codec.decoder == Decoder::libflac)
        {
            maker.flac (maker.music (maker.rate, maker.channels, 5.0, maker.bits > 16 ? 24 : 16), { "-5" }).loadFileAsData (other);
            otherFrames = framesStartOf (other);
        }

        const DamageGenerator generator (source.name, bytes, undamaged.layout, other, otherFrames);
        DamageChecker checker (undamaged.original);
        std::vector<Finding> findings;
        const auto verbose = std::getenv ("TESSARON_DAMAGE_VERBOSE") != nullptr;
        const auto* keep = std::getenv ("TESSARON_DAMAGE_KEEP");

        for (size_t from = 0; from < chosen.size(); from += casesAtATime)
        {
            struct Made
            {
                const Case* c;
                std::string damage;
                std::vector<juce::Range<juce::int64>> windows;
            };

            std::vector<Made> made;
            std::vector<juce::File> damaged;

            for (auto i = from; i < std::min (chosen.size(), from + casesAtATime); ++i)
            {
                const auto& c = chosen[i];
                const auto damage = generator.make (c.place, c.kind, c.seed);

                if (! damage.has_value())
                    continue;

                auto windows = undamaged.joinWindows;
                windows.push_back (windowOf (undamaged.layout, source.codec, length, c.place == DamagePlace::header, damage->span));
                damaged.push_back (files.file (juce::String (c.id()).replaceCharacter ('/', '-') + file.getFileExtension()));
                damaged.back().replaceWithData (damage->bytes.getData(), damage->bytes.getSize());
                made.push_back ({ &c, damage->what, std::move (windows) });
            }

            const auto references = decodeWithReferences (files, maker, source.codec, damaged);

            for (size_t i = 0; i < made.size(); ++i)
            {
                std::vector<Decode> judging;

                for (size_t r = 0; r < references[i].size(); ++r)
                    if (undamaged.judges[r] && judges (references[i][r], made[i].c->kind, references[i].size()))
                        judging.push_back (references[i][r]);

                std::string summary;

                for (const auto& fault : checker.check (damaged[i], made[i].windows, judging, made[i].c->seed, summary))
                    findings.push_back ({ made[i].c->id(), made[i].damage, fault });

                if (verbose)
                    std::printf ("damage-sweep case: %s | %s | %s\n", made[i].c->id().c_str(), made[i].damage.c_str(), summary.c_str());

                if (keep != nullptr)
                    keepForALook (juce::File (keep), damaged[i], checker.lastRead());

                damaged[i].deleteFile();
            }
        }

        return findings;
    }
}
