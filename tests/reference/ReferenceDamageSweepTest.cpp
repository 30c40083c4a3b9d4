#include "reference/DamageSweep.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

// Damaged copies of files real encoders make, each read by the loader and the reader: they
// answer, at a cost bounded by the file's size, leave their work when asked to stop, loop what
// they measured, and keep as much of the music beyond the damage as the codec's reference
// decoders keep, giving no noise or silence they do not give (DamageChecker). A slice of chosen
// cases runs here; the whole sweep, hundreds of files of every codec, runs under
// AddressSanitizer in scripts/damage-sweep. TESSARON_DAMAGE_VERBOSE=1 prints what each case
// kept; TESSARON_DAMAGE_KEEP=<folder> keeps each damaged file, its decodes and its read there.
namespace damagesweeptest
{
    using damagesweep::Case;
    using damagesweep::Source;
    using damagesweep::sourceNamed;

    std::string replayCommand (const std::string& id)
    {
        return "TESSARON_DAMAGE_CASE=" + id + " " + juce::File::getSpecialLocation (juce::File::currentExecutableFile).getFullPathName().toStdString()
               + " --gtest_filter=ReferenceDamageSweep.Replay";
    }

    void expectNothingFound (const Source& source, const std::vector<Case>& chosen)
    {
        for (const auto& finding : damagesweep::sweep (source, chosen))
        {
            // A line of its own for each, which scripts/damage-sweep gathers.
            std::printf ("damage-sweep failure: %s | %s | %s\n", finding.caseId.c_str(), finding.damage.c_str(), finding.fault.c_str());
            ADD_FAILURE() << finding.caseId << ": " << finding.damage << ": " << finding.fault << "\n  replay: " << replayCommand (finding.caseId);
        }

        std::fflush (stdout);
    }

    /** The cases of the list that damage the source. */
    std::vector<Case> casesOf (const std::string& source, const std::vector<const char*>& ids)
    {
        std::vector<Case> chosen;

        for (const auto* id : ids)
        {
            const auto c = Case::parse (id);
            EXPECT_TRUE (c.has_value() || sourceNamed (id) != nullptr) << id;

            if (c.has_value() && c->source == source)
                chosen.push_back (*c);
        }

        return chosen;
    }

    /** The sources of the cases, and those named alone (whose undamaged file alone is checked). */
    std::vector<std::string> sourcesOf (const std::vector<const char*>& ids)
    {
        std::vector<std::string> names;

        for (const auto* id : ids)
        {
            const auto c = Case::parse (id);
            const auto name = c.has_value() ? c->source : std::string (id);

            if ((c.has_value() || sourceNamed (name) != nullptr) && std::find (names.begin(), names.end(), name) == names.end())
                names.push_back (name);
        }

        return names;
    }

    std::string nameOfSource (const testing::TestParamInfo<std::string>& info) { return info.param; }

    //==============================================================================
    // clang-format off
    // Cases of every source and place, chosen so that most change what a reference decoder
    // decodes: it loses a frame, a block, a page or the rest of the file, or refuses it.
    const std::vector<const char*> slice {
        "flac/header/zeros/1", "flac/header/cut/1", "flac/firstFrame/cut/1", "flac/middle/zeros/1", "flac/middle/random/2", "flac/end/cut/1",
        "flacFfmpeg24bit/header/insert/1", "flacFfmpeg24bit/middle/cut/2", "flacFfmpeg24bit/end/flip/1",
        "flacJoin/header/random/2", "flacJoin/join/insert/2", "flacJoin/middle/flip/1", "flacJoin/end/cut/1",
        "mp3Cbr/header/flip/1", "mp3Cbr/firstFrame/cut/1", "mp3Cbr/middle/random/1", "mp3Cbr/middle/insert/15", "mp3Cbr/end/zeros/1",
        "mp3Vbr/firstFrame/random/1", "mp3Vbr/middle/cut/1", "mp3Vbr/end/insert/1",
        "mp3Join/header/cut/1", "mp3Join/join/cut/1", "mp3Join/join/zeros/1", "mp3Join/middle/random/1",
        "vorbis/header/flip/1", "vorbis/firstFrame/zeros/1", "vorbis/middle/random/1", "vorbis/end/cut/10", "vorbis/end/flip/1",
        "aac/header/flip/4", "aac/header/flip/7", "aac/firstFrame/cut/1", "aac/middle/flip/1", "aac/end/zeros/1",
        "alac/header/flip/2", "alac/middle/random/1", "alac/end/flip/1",
        "wav16/header/cut/4", "wav16/firstFrame/cut/1", "wav16/middle/insert/3", "wav16/end/random/1",
        "wav24/firstFrame/insert/1", "wav24/middle/cut/1",
        "wavFloat/firstFrame/cut/3", "wavFloat/middle/cut/3",
        "wavImaAdpcm/header/flip/2", "wavImaAdpcm/middle/cut/1", "wavImaAdpcm/end/insert/5",
        "wavMsAdpcm/header/flip/2", "wavMsAdpcm/firstFrame/insert/1", "wavMsAdpcm/middle/cut/1",
        "aiff/header/cut/7", "aiff/firstFrame/cut/2", "aiff/middle/insert/1",
        // A FLAC join whose marker, STREAMINFO or metadata was damaged.
        "flacJoin/join/flip/1", "flacJoin/join/zeros/1", "flacJoin/join/insert/3",
        "flacJoin/join/flip/3", "flacJoin/join/cut/3", "flacJoin/join/random/3", "flacJoin/join/zeros/4", "flacJoin/join/insert/1",
        // A flipped bit of an m4a's media header (its timescale).
        "aac/header/flip/29", "aac/header/flip/39", "alac/header/flip/5", "alac/header/flip/107",
        // An MS ADPCM block align that disagrees with the rest of the header; a damaged
        // predictor table, which its decoder never reads.
        "wavMsAdpcm/header/random/227", "wavMsAdpcm/header/random/3",
        // Bytes cut out of ADPCM data, or put into it.
        "wavMsAdpcm/middle/cut/3", "wavMsAdpcm/middle/insert/9",
        // FLAC frames of 200 kB.
        "flacBlocks65535/middle/flip/1",
        // A FLAC STREAMINFO its frames contradict; a flood of one frame's header.
        "flac/header/flip/2", "flac/header/random/2", "flacFfmpeg24bit/header/random/4", "flacBlocks65535/header/flip/4",
        "flac/firstFrame/insert/4", "flac/middle/insert/2", "flacFfmpeg24bit/firstFrame/insert/2",
        // Undamaged FLAC frames whose data holds whole frame headers, in every frame and the
        // last: of the next frame, of the frame itself, of other shapes.
        "flacHoldingNextHeaders", "flacHoldingOwnHeaders", "flacHoldingOtherHeaders",
        "flacHoldingNextHeaders/middle/cut/1", "flacHoldingOwnHeaders/end/zeros/1",
        // Two FLAC files joined, each side of 8 MB; the second's frames alone after 90 s.
        "flacJoin1And150", "flacJoin150And1", "flacJoin90And1Bare", "flacJoin30And30",
        // Whole frames written twice (168 kB, 200 kB, 809 kB, 404 kB of frames of 200 kB,
        // 391 kB over a join, 1 MB at the end).
        "flac/middle/twice/1", "flac/middle/twice/3", "flacFfmpeg24bit/middle/twice/2", "flacBlocks65535/middle/twice/1",
        "flacJoin/middle/twice/4", "flacJoin/end/twice/4",
        // Another FLAC file put in at a frame's start: whole, or its frames alone.
        "flac/middle/fileInside/1", "flac/firstFrame/framesInside/1", "flac/middle/framesInside/1",
        "flacFfmpeg24bit/firstFrame/fileInside/1", "flacFfmpeg24bit/middle/fileInside/1", "flacFfmpeg24bit/middle/framesInside/1",
        // An Ogg page marked as a stream's first, or of another serial number, its CRC made anew.
        "vorbis/middle/pageBegins/1", "vorbis/firstFrame/pageBegins/1", "vorbis/middle/otherSerial/1", "vorbis/middle/otherSerial/3",
    };

    // Cases that lose or give audio otherwise than the reference decoders on the code of
    // today, each named for what it shows: run them with --gtest_also_run_disabled_tests, and
    // move them to the slice once they read as their references read them.
    const std::vector<const char*> awaitingFixes {
        // The first 16 bytes of an ADPCM block over and over: whole blocks in step, which the
        // decoder refuses; the reader keeps their place silent, the ffmpeg program drops them.
        "wavImaAdpcm/firstFrame/insert/8", "wavMsAdpcm/firstFrame/insert/2",
    };
    // clang-format on

    class ReferenceDamageSweepSlice : public testing::TestWithParam<std::string> {};

    TEST_P (ReferenceDamageSweepSlice, ReadAsTheirReferenceDecodersReadThem)
    {
        expectNothingFound (*sourceNamed (GetParam()), casesOf (GetParam(), slice));
    }

    INSTANTIATE_TEST_SUITE_P (Sources, ReferenceDamageSweepSlice, testing::ValuesIn (sourcesOf (slice)), nameOfSource);

    TEST (ReferenceDamageSweep, DISABLED_AwaitingFixes)
    {
        for (const auto& source : sourcesOf (awaitingFixes))
            expectNothingFound (*sourceNamed (source), casesOf (source, awaitingFixes));
    }

    /** Runs the cases named, separated by commas, as a failure's replay line gives them; a
        source's name alone checks its undamaged file. */
    TEST (ReferenceDamageSweep, Replay)
    {
        const auto* named = std::getenv ("TESSARON_DAMAGE_CASE");

        if (named == nullptr)
            GTEST_SKIP() << "runs with TESSARON_DAMAGE_CASE=<source>[/<place>/<kind>/<seed>][,...]";

        std::vector<const char*> ids;
        const auto list = juce::StringArray::fromTokens (named, ",", "");

        for (const auto& id : list)
            ids.push_back (id.toRawUTF8());

        for (const auto& source : sourcesOf (ids))
            expectNothingFound (*sourceNamed (source), casesOf (source, ids));
    }

#if TESSARON_DAMAGE_SWEEP_WHOLE
    //==============================================================================
    /** The whole sweep of a source, for scripts/damage-sweep: TESSARON_DAMAGE_SWEEP gives the
        seeds for each place and kind (4 when it is not set). */
    class ReferenceDamageSweepWhole : public testing::TestWithParam<std::string> {};

    std::vector<std::string> allSources()
    {
        std::vector<std::string> names;

        for (const auto& source : damagesweep::sources())
            names.push_back (source.name);

        return names;
    }

    TEST_P (ReferenceDamageSweepWhole, EveryPlaceAndKind)
    {
        const auto* seeds = std::getenv ("TESSARON_DAMAGE_SWEEP");
        const auto& source = *sourceNamed (GetParam());
        expectNothingFound (source, damagesweep::everyCase (source, (unsigned) std::max (1, seeds != nullptr ? std::atoi (seeds) : 4)));
    }

    INSTANTIATE_TEST_SUITE_P (Sources, ReferenceDamageSweepWhole, testing::ValuesIn (allSources()), nameOfSource);
#endif
}
