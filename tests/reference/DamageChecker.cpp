/*
 * Checks a damaged copy of an audio file against its undamaged original in four ways: the loader's
 * answer, the reader's cost in bytes and processor time, how a reading thread honours a stop, and
 * how much music it keeps compared with reference decoders. Reads go through WatchedStream, which
 * adds every byte the formats read to a shared Watch. Once a chosen byte count is reached, it
 * signals the current thread to exit and records the bytes and the thread's processor time.
 * readThroughTheFormats opens and reads a file this way, and checkStop runs it on a StoppedRead
 * thread and compares what followed the stop with limits. check runs these steps in order,
 * collecting fault texts and a summary, and keeps its reader's result in read.
 */
#include "reference/DamageChecker.h"
#include "reference/KeptAudio.h"
#include "reference/ReferenceTestFiles.h"

#include <algorithm>
#include <ctime>
#include <random>
#include <sstream>

namespace damagesweep
{
    namespace
    {
        // Bounds that only a cost growing faster than the file, or work that ignores a stop, passes.
        constexpr juce::int64 readBytesPerFileByte = 4;
        // The byte bound is 4 times the size plus 1 MiB; for example, a 10,000,000-byte file may
        // be read as 41,048,576 bytes in total.
        constexpr juce::int64 readBytesBeyond = 1 << 20;
        // The time bound is 10 times the original's read time, scaled up by how much larger the
        // damaged file is, plus 0.5 s.
        constexpr double readTimeFactor = 10.0;
        constexpr double readTimeBeyond = 0.5;
        // The processor seconds the thread may still spend between the stop and its end.
        constexpr double secondsAfterStop = 0.5;
        // Wall-clock waits in milliseconds; the fault texts divide them by 1000 to show whole
        // seconds.
        constexpr int stopEndsWithinMs = 60000;
        constexpr int answerWithinMs = 120000;

        // After a stop, the reader may finish the read under way: one of the loader's blocks,
        // or the bytes a format reads at once.
        constexpr juce::int64 bytesReadAtOnce = 1 << 16;

        // CLOCK_THREAD_CPUTIME_ID counts only the calling thread's processor time, so time spent
        // blocked or waiting is left out, and each reading must be taken on the thread doing the
        // work.
        double threadSeconds()
        {
            timespec now {};
            clock_gettime (CLOCK_THREAD_CPUTIME_ID, &now);
            return (double) now.tv_sec + (double) now.tv_nsec * 1.0e-9;
        }

        /** What a reader's streams of one file read, and the stop asked of the reading thread. */
        struct Watch
        {
            juce::int64 bytes = 0;
            // -1 means no stop was asked; bytesAtStop stays -1 until the stop fires, which lets it
            // fire only once.
            juce::int64 stopAt = -1;
            juce::int64 bytesAtStop = -1;
            double secondsAtStop = 0.0;
        };

        /** A file's stream, as the formats take one for a file (they ask it for its file). */
        class WatchedStream final : public juce::FileInputStream
        {
        public:
            WatchedStream (const juce::File& fileToRead, Watch& watchToUse) : juce::FileInputStream (fileToRead), watch (watchToUse) {}

            int read (void* destBuffer, int maxBytesToRead) override
            {
                const auto n = juce::FileInputStream::read (destBuffer, maxBytesToRead);
                // A negative return adds nothing to the count.
                watch.bytes += std::max (n, 0);

                // Fires on the first read whose running total reaches stopAt, so bytesAtStop can
                // exceed stopAt by up to that one read's length.
                if (watch.stopAt >= 0 && watch.bytesAtStop < 0 && watch.bytes >= watch.stopAt)
                {
                    // getCurrentThread gives null on a thread that juce::Thread did not start; the
                    // stop is then recorded but no thread is signalled.
                    if (auto* thread = juce::Thread::getCurrentThread())
                        thread->signalThreadShouldExit();

                    watch.bytesAtStop = watch.bytes;
                    watch.secondsAtStop = threadSeconds();
                }

                return n;
            }

        private:
            Watch& watch;
        };

        /** A reader as the loader opens one: by the formats that take the file's extension, in turn. */
        std::unique_ptr<juce::AudioFormatReader> openWatched (const juce::File& file, Watch& watch)
        {
            // Each call builds its own manager, registered with the same formats the loader uses.
            juce::AudioFormatManager formats;
            registerReferenceFormats (formats);

            // The first format that accepts the file's extension and yields a reader wins; each
            // attempt gets a new stream, and with the last argument true a stream that fails to
            // open is deleted by the format.
            for (int i = 0; i < formats.getNumKnownFormats(); ++i)
                if (auto* format = formats.getKnownFormat (i); format->canHandleFile (file))
                    if (auto* reader = format->createReaderFor (new WatchedStream (file, watch), true))
                        return std::unique_ptr<juce::AudioFormatReader> (reader);

            return nullptr;
        }

        /** Reads the whole file in the loader's blocks, as long as the thread is not asked to
            stop; the length may shrink to the real one while reading. */
        juce::AudioBuffer<float> readWhole (juce::AudioFormatReader& reader)
        {
            // Reads in the loader's own block size, so a stop is seen between the same blocks the
            // loader would read.
            return reftest::readAll (reader, ReferenceFileLoader::blockSize);
        }

        /** Reads through the formats on a thread of its own, which is asked to stop at a byte. */
        class StoppedRead final : public juce::Thread
        {
        public:
            StoppedRead (const juce::File& fileToRead, juce::int64 byte) : juce::Thread ("Damage sweep read"), file (fileToRead), stopAt (byte) {}

            void run() override
            {
                // The read runs on this thread, so the watch signals this thread and the processor
                // times it records belong to it.
                read = readThroughTheFormats (file, stopAt, &bytesAtStop, &secondsAtStop);
                secondsAtEnd = threadSeconds();
            }

            const juce::File file;
            const juce::int64 stopAt;
            Read read;
            juce::int64 bytesAtStop = -1;
            double secondsAtStop = 0.0, secondsAtEnd = 0.0;
        };

        // The rate is floored at 1 to avoid dividing by zero; 44,100 samples at 44,100 Hz print as
        // "1.000 s".
        std::string seconds (juce::int64 samples, double rate)
        {
            std::ostringstream out;
            out.precision (3);
            out << std::fixed << (double) samples / std::max (rate, 1.0) << " s";
            return out.str();
        }
    }

    Read readThroughTheFormats (const juce::File& file, juce::int64 stopAt, juce::int64* bytesAtStop, double* secondsAtStop)
    {
        Watch watch;
        watch.stopAt = stopAt;
        Read result;
        const auto before = threadSeconds();

        if (auto reader = openWatched (file, watch))
        {
            result.opened = true;
            result.rate = reader->sampleRate;
            result.audio = readWhole (*reader);
        }

        // The measured time covers the open as well as the whole read.
        result.seconds = threadSeconds() - before;
        result.bytes = watch.bytes;

        if (bytesAtStop != nullptr)
            *bytesAtStop = watch.bytesAtStop;

        if (secondsAtStop != nullptr)
            *secondsAtStop = watch.secondsAtStop;

        return result;
    }

    DamageChecker::DamageChecker (const Original& originalToUse)
        : original (originalToUse), loader (std::make_unique<ReferenceFileLoader>())
    {
    }

    DamageChecker::~DamageChecker() = default;

    std::string DamageChecker::describe (juce::int64 kept, juce::int64 others, double rate)
    {
        // For example, 88,200 kept and 4,410 others at 44,100 Hz give "keeps 2.000 s of the music
        // and gives 0.100 s besides".
        return "keeps " + seconds (kept, rate) + " of the music and gives " + seconds (others, rate) + " besides";
    }

    std::string DamageChecker::checkStop (const juce::File& damaged, juce::int64 stopAt, std::vector<std::string>& faults) const
    {
        auto run = std::make_unique<StoppedRead> (damaged, stopAt);
        run->startThread();

        if (! run->waitForThreadToExit (stopEndsWithinMs))
        {
            faults.push_back ("a stop asked at byte " + std::to_string (stopAt) + " did not end the work within "
                              + std::to_string (stopEndsWithinMs / 1000) + " s");
            run.release();   // still running: it cannot be destroyed, and the sweep goes on
            return "a stop ran on";
        }

        // A negative count means the whole read ended before reaching the chosen byte, so there
        // was nothing to judge.
        if (run->bytesAtStop < 0)
            return "no stop (" + std::to_string (run->read.bytes) + " bytes read)";

        // The original's average bytes per sample; allowed is 64 KiB plus two loader blocks' worth
        // of that. For a 10,000,000-byte original of 2,500,000 samples, that is 4 bytes a sample,
        // and a block of 4096 would allow 65,536 + 32,768 = 98,304 bytes.
        const auto bytesPerSample = (double) original.size / std::max (1, original.audio.getNumSamples());
        const auto allowed = bytesReadAtOnce + (juce::int64) (2.0 * ReferenceFileLoader::blockSize * bytesPerSample);
        // Bytes read after the read that triggered the stop.
        const auto after = run->read.bytes - run->bytesAtStop;

        if (after > allowed)
            faults.push_back ("after a stop asked at byte " + std::to_string (run->bytesAtStop) + ", " + std::to_string (after)
                              + " bytes more were read (one buffer is " + std::to_string (allowed) + ")");

        if (run->secondsAtEnd - run->secondsAtStop > secondsAfterStop)
            faults.push_back ("after a stop asked at byte " + std::to_string (run->bytesAtStop) + ", the work went on for "
                              + std::to_string (run->secondsAtEnd - run->secondsAtStop) + " s of processor time");

        return "a stop at byte " + std::to_string (run->bytesAtStop) + " read " + std::to_string (after) + " bytes more";
    }

    std::vector<std::string> DamageChecker::check (const juce::File& damaged, const std::vector<juce::Range<juce::int64>>& windows,
                                                   const std::vector<Decode>& references, unsigned seed, std::string& summary)
    {
        std::vector<std::string> faults;
        // Both are reset first, so the summary and lastRead describe only this file.
        summary.clear();
        read = {};

        // The loader's answer, and its loops against its analysis.
        loader->loadFile (damaged.getFullPathName());
        ReferenceAnalysis analysis;

        // Waits up to 120 s for the loader's analysis.
        if (! reftest::waitForAnalysis (*loader, analysis, answerWithinMs))
        {
            faults.push_back ("the loader gave no answer within " + std::to_string (answerWithinMs / 1000) + " s");
            // The stuck loader is kept alive rather than destroyed while its work may still run,
            // and the next check gets a fresh one.
            stuckLoaders.push_back (std::move (loader));
            loader = std::make_unique<ReferenceFileLoader>();
            return faults;
        }

        // A refusal with either of the loader's two known texts is allowed here; any other error
        // text counts as a fault.
        if (! analysis.valid && analysis.error != ReferenceFileLoader::unreadableText && analysis.error != ReferenceFileLoader::noAudioText)
            faults.push_back ("refused with \"" + analysis.error.toStdString() + "\"");

        if (analysis.valid)
            if (const auto difference = reftest::differenceFromRead (*loader, analysis); ! difference.empty())
                faults.push_back ("the loader's analysis or loop differs from the read: " + difference);

        // The reader's cost, bounded by the file's size.
        const auto size = damaged.getSize();
        // Read on the calling thread with no stop, so read.bytes and read.seconds give the whole
        // cost.
        read = readThroughTheFormats (damaged);

        if (analysis.valid && ! read.opened)
            faults.push_back ("the loader accepted it, a reader of its formats refuses it");

        if (read.bytes > readBytesPerFileByte * size + readBytesBeyond)
            faults.push_back ("reading it took " + std::to_string (read.bytes) + " bytes from a file of " + std::to_string (size));

        // For example, an original read in 0.2 s and a damaged copy twice its size give 10 × 0.2 ×
        // 2 + 0.5 = 4.5 s; a smaller copy keeps the factor at 1.
        const auto bound = readTimeFactor * original.readSeconds * std::max (1.0, (double) size / (double) original.size) + readTimeBeyond;

        if (read.seconds > bound)
            faults.push_back ("reading it took " + std::to_string (read.seconds) + " s of processor time, the undamaged file "
                              + std::to_string (original.readSeconds) + " s");

        // A stop anywhere in that work, at a byte the seed picks.
        std::mt19937 random (seed);

        // The stop byte falls in 1 to read.bytes − 1; 1000 bytes read give a byte in 1..999, and a
        // read of one byte or none is not stopped.
        if (read.bytes > 1)
            summary += checkStop (damaged, 1 + (juce::int64) (random() % (juce::uint64) (read.bytes - 1)), faults) + "; ";

        // What it keeps of the music, against the reference decoders.
        if (references.empty())
            return faults;

        const KeptAudio kept (original.audio, windows, original.tolerance);
        // A decode at another rate is not compared: it counts as keeping nothing and as giving all
        // its samples besides.
        const auto countOf = [&] (const juce::AudioBuffer<float>& audio, double rate)
        {
            return rate == original.rate ? kept.of (audio) : KeptAudio::Count { 0, audio.getNumSamples() };
        };

        // The loop runs at least once because the references are not empty, so keepsLeast is set
        // before it is used below.
        const Decode* keepsLeast = nullptr;
        KeptAudio::Count least, most;   // the least kept, the most others

        for (const auto& reference : references)
        {
            const auto count = countOf (reference.audio, reference.rate);

            if (keepsLeast == nullptr || count.kept < least.kept)
            {
                keepsLeast = &reference;
                least = count;
            }

            // The most others is taken over all references on its own, apart from which one keeps
            // the least.
            most.others = std::max (most.others, count.others);
            summary += reference.decoder + " " + describe (count.kept, count.others, original.rate) + "; ";
        }

        // Two blocks of slack for each window plus one; 3 windows give 8 blocks.
        const auto slack = 2 * KeptAudio::blockLength * ((juce::int64) windows.size() + 1);
        const auto whole = kept.comparable();
        const auto against = keepsLeast->decoder + " " + describe (least.kept, least.others, original.rate);

        const auto count = countOf (read.audio, read.rate);
        summary += analysis.valid ? "the reader " + describe (count.kept, count.others, original.rate)
                                  : "refused \"" + analysis.error.toStdString() + "\"";
        summary += ", of " + seconds (whole, original.rate);

        // A refusal is a fault only if the weakest reference keeps all but at most max(slack, a
        // tenth) of the music; with 1,000,000 comparable samples and a smaller slack, keeping
        // 900,000 or more makes it a fault.
        if (! analysis.valid)
        {
            if (least.kept >= whole - std::max (slack, whole / 10))
                faults.push_back ("refused, though " + against);

            return faults;
        }

        // Losing music is checked first; extra sound is judged only when no loss was found,
        // against the most others plus the windowed samples plus slack.
        if (count.kept < least.kept - slack)
            faults.push_back ("loses music: it " + describe (count.kept, count.others, original.rate) + "; " + against);
        else if (count.others > most.others + kept.windowed() + slack)
            faults.push_back ("gives what is not the music: it " + describe (count.kept, count.others, original.rate) + "; "
                              + "the references give at most " + seconds (most.others, original.rate) + " besides");

        return faults;
    }
}
