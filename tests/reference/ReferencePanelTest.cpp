/*
 * Tests drive a ReferencePanel wired to a real TessaronAudioProcessor's reference player, plus the
 * free helpers for supported files and recent files. PanelFixture prepares the processor at 48 kHz
 * with 480-sample blocks, then builds the panel over the player and a FakeLufs meter whose
 * integrated reading each test sets. The panel's callbacks log ready reports and state changes. A
 * typical test writes a file through reftest::Fixtures, calls loadFile, and pumps the message loop
 * until the panel's timer has handed a loop buffer to the player. It then runs processBlock and
 * checks the last output block, the panel's readouts or a rendered image.
 */
#include "reference/ReferencePanel.h"
#include "reference/ReferenceTestFiles.h"

#include "core/TessaronAudioProcessor.h"
#include "support/ComponentTestSupport.h"
#include "support/TempHome.h"
#include "ui/ScopedSettings.h"
#include "ui/TessaronLnfHolder.h"
#include "ui/Theme.h"

#include <gtest/gtest.h>

#include <functional>

#include <sys/stat.h>

namespace
{
    /** Loudness readings the test sets by hand. */
    struct FakeLufs final : ILufsSource
    {
        // Stands for the mix's integrated loudness. It starts at -100, which the match test treats
        // as an unknown reading that leaves the last offset in place.
        float integrated = -100.0f;

        // Every other reading is pinned to a constant, so between cases only the integrated value
        // varies.
        float getMomentaryLufs() const override { return -100.0f; }
        float getShortTermLufs() const override { return -100.0f; }
        float getIntegratedLufs() const override { return integrated; }
        float getPeakDb() const override { return -100.0f; }
        float getPsr() const override { return 0.0f; }
        float getCrestDb() const override { return 0.0f; }
        float getHeadroomDb() const override { return 0.0f; }
        float getLoudnessRange() const override { return -100.0f; }
        float getMaxMomentaryLufs() const override { return -100.0f; }
        float getMaxShortTermLufs() const override { return -100.0f; }
        float getMaxPeakDb() const override { return -100.0f; }
        float getPlr() const override { return 0.0f; }
        float getDcOffsetDb() const override { return -100.0f; }
        // Reports that no short-term history was copied, whatever the buffer's size.
        int copyShortTermHistory (float*, int) const override { return 0; }
        void requestReset() override {}
    };

    // Blocks of 480 samples at 48 kHz last 10 ms each, so 40 blocks are 0.4 s of audio and 100
    // blocks are 1 s.
    constexpr double hostRate = 48000.0;
    constexpr int blockSize = 480;

    // Members are destroyed in reverse order, so the panel goes before the meter and the processor
    // it holds references to. The temp home, theme guard and file fixtures go last.
    struct PanelFixture : testing::Test
    {
        // A private home per test, so recent-file lists begin empty. The refusal test relies on
        // this when it expects an empty list.
        tessaron::test::TempHome home;
        uitest::ThemeGuard theme;
        reftest::Fixtures files;
        TessaronAudioProcessor processor;
        FakeLufs lufs;
        std::unique_ptr<ReferencePanel> panel;
        juce::MidiBuffer midi;
        // One entry per onFileReadyChanged call, in order; tests clear it before a load so they
        // can count reports.
        std::vector<bool> readyReports;
        int stateChanges = 0;

        // The processor is prepared before the panel exists, so the panel's first tick sees a
        // prepared player.
        PanelFixture()
        {
            processor.prepareToPlay (hostRate, blockSize);
            makePanel (lufs);
        }

        // Assigning to the unique_ptr destroys any earlier panel before the new one is used. The
        // callbacks capture this, so the panel must not outlive the fixture.
        void makePanel (ILufsSource& source)
        {
            panel = std::make_unique<ReferencePanel> (processor.referencePlayer, source);
            panel->setSize (1100, 56);
            // A test may replace this hook. The deleted-file test uses it to act between the
            // analysis and the loop request.
            panel->getHostSampleRate = [] { return hostRate; };
            panel->onFileReadyChanged = [this] (bool ready) { readyReports.push_back (ready); };
            panel->onStateChanged = [this] { ++stateChanges; };
            // The panel asks through this hook whether the user is listening, and it reads the
            // processor's atomic flag at each call.
            panel->isListening = [this] { return processor.listenToReference.load(); };
        }

        /** Pumps the panel's timer until the loop is in the player (or the time runs out). */
        bool waitUntilReady()
        {
            // waitFor may give up when its time runs out, so the condition is checked again and
            // returned for ASSERT_TRUE. Ready needs both the panel's flag and a buffer in the
            // player.
            uitest::waitFor ([this] { return panel->isFileReady() && processor.referencePlayer.hasBuffer.load() > 0; });
            return panel->isFileReady() && processor.referencePlayer.hasBuffer.load() > 0;
        }

        juce::File stereoConstant (const juce::String& name, float left, float right, double seconds)
        {
            // The sample count is rate times seconds; for example, 3 s gives 144000 frames per
            // channel.
            juce::AudioBuffer<float> audio (2, (int) (hostRate * seconds));
            juce::FloatVectorOperations::fill (audio.getWritePointer (0), left, audio.getNumSamples());
            juce::FloatVectorOperations::fill (audio.getWritePointer (1), right, audio.getNumSamples());
            return files.write (name, reftest::Kind::wavFloat, hostRate, audio);
        }

        // Each block is refilled with the input value because processBlock writes its output in
        // place. The copy in last keeps only the final block.
        void runBlocks (int count, float input = 0.0f)
        {
            juce::AudioBuffer<float> buffer (2, blockSize);

            for (int b = 0; b < count; ++b)
            {
                for (int c = 0; c < 2; ++c)
                    juce::FloatVectorOperations::fill (buffer.getWritePointer (c), input, blockSize);

                processor.processBlock (buffer, midi);
                last.makeCopyOf (buffer);
            }
        }

        juce::AudioBuffer<float> last;
    };

    // Loading is split in two: the label, the clear button and the "Reading..." message change at
    // once, while play stays disabled until the loop reaches the player.
    TEST_F (PanelFixture, ReadyFilePlaysItsLoopThroughTheProcessorAtTheTrim)
    {
        const auto file = stereoConstant ("constant", 0.4f, -0.2f, 3.0);
        panel->loadFile (file.getFullPathName());
        EXPECT_EQ (panel->waveform.getMessage(), "Reading...");
        EXPECT_EQ (panel->filePill.getButtonText(), "constant.wav");
        EXPECT_TRUE (panel->clearButton.isVisible());
        EXPECT_FALSE (panel->playButton.isEnabled());
        ASSERT_TRUE (waitUntilReady());

        EXPECT_TRUE (panel->playButton.isEnabled());
        EXPECT_TRUE (panel->matchButton.isEnabled());
        ASSERT_FALSE (readyReports.empty());
        EXPECT_TRUE (readyReports.back());
        EXPECT_NEAR (panel->waveform.getDuration(), 3.0, 1.0e-9);
        EXPECT_NEAR (panel->getLoopStart(), 0.0, 1.0e-9);   // default 0..20 s fits a 3 s file as 0..3
        EXPECT_NEAR (panel->getLoopEnd(), 3.0, 1.0e-9);
        // The successful load puts the file at the front of the recent list.
        EXPECT_EQ (loadRecentReferenceFiles()[0], file.getFullPathName());

        panel->setTrimDb (-6.0f);
        panel->setPlaying (true);
        processor.referenceSource = (int) ReferenceSource::File;
        processor.listenToReference = true;
        // The output of the last block holds the file's sample times the trim gain instead of the
        // 0.7 input, so listening replaces the mix.
        runBlocks (40, 0.7f);   // past the 10 ms listen ramp and the 50 ms gain ramp

        // -6 dB gives 10^(-0.3) ≈ 0.501, so left is expected near 0.2005 and right near -0.1002.
        const auto gain = std::pow (10.0f, -6.0f / 20.0f);
        EXPECT_NEAR (last.getSample (0, blockSize - 1), 0.4f * gain, 1.0e-3f);
        EXPECT_NEAR (last.getSample (1, blockSize - 1), -0.2f * gain, 1.0e-3f);

        // The playhead follows the player on the panel's next tick.
        uitest::waitFor ([this] { return panel->waveform.getPlayhead() > 0.0; });
        // 40 blocks of 480 samples at 48 kHz put the playhead near 0.4 s.
        EXPECT_NEAR (panel->waveform.getPlayhead(), 40.0 * blockSize / hostRate, 0.05);

        runBlocks (30, 0.7f);
        uitest::waitFor ([this] { return panel->waveform.getPlayhead() > 0.45; });
        // 70 blocks in all give about 0.7 s; the wait above only needs 0.45 s to tell the panel
        // has ticked since the second run.
        EXPECT_NEAR (panel->waveform.getPlayhead(), 70.0 * blockSize / hostRate, 0.05);

        // Closing the editor's panel stops the reference and leaves nothing playing.
        panel.reset();
        // Destroying the panel clears the player's playing flag and its buffer.
        EXPECT_FALSE (processor.referencePlayer.playing.load());
        EXPECT_EQ (processor.referencePlayer.hasBuffer.load(), 0);
        runBlocks (10, 0.7f);
        // With listening still on but no buffer, the 0.7 input comes back unchanged.
        EXPECT_NEAR (last.getSample (0, blockSize - 1), 0.7f, 1.0e-4f);
    }

    TEST_F (PanelFixture, LoudnessMatchFollowsTheMixAndClamps)
    {
        struct Case { float mix, reference, offset; };
        // Offset is mix minus reference, clamped to ±24 dB. For example, -14 - (-9) = -5, -40 -
        // (-8) = -32 becomes -24, and -8 - (-40) = 32 becomes 24.
        const Case cases[] = { { -14.0f, -9.0f, -5.0f }, { -40.0f, -8.0f, -24.0f }, { -8.0f, -40.0f, 24.0f } };

        for (const auto& c : cases)
        {
            // A silent 4800-frame loop with its loudness set by hand is enough here, because only
            // the stored loudness enters the match.
            auto loop = std::make_unique<LoopBuffer>();
            loop->audio.setSize (2, 4800);
            loop->audio.clear();
            loop->loudnessLufs = c.reference;
            processor.referencePlayer.setBuffer (std::move (loop));
            lufs.integrated = c.mix;

            panel->setTrimDb (2.0f);
            panel->setMatchEnabled (true);
            EXPECT_FLOAT_EQ (panel->getMatchOffsetDb(), c.offset) << c.mix << " / " << c.reference;
            // The player's trim is the match offset plus the user trim of 2 dB.
            EXPECT_FLOAT_EQ (processor.referencePlayer.trimDb.load(), c.offset + 2.0f);
        }

        // While the user listens, only a forced match moves the offset.
        processor.listenToReference = true;
        lufs.integrated = -20.0f;
        panel->updateLoudnessMatch (false);
        // An unforced update while listening keeps the 24 dB from the last case.
        EXPECT_FLOAT_EQ (panel->getMatchOffsetDb(), 24.0f);
        panel->updateLoudnessMatch (true);
        // A forced update recomputes -20 - (-40) = 20.
        EXPECT_FLOAT_EQ (panel->getMatchOffsetDb(), 20.0f);

        // Unknown loudness keeps the last offset; MATCH off drops it.
        lufs.integrated = -100.0f;
        panel->updateLoudnessMatch (true);
        EXPECT_FLOAT_EQ (panel->getMatchOffsetDb(), 20.0f);
        panel->setMatchEnabled (false);
        EXPECT_FLOAT_EQ (panel->getMatchOffsetDb(), 0.0f);
        // With MATCH off, the player's trim falls back to the user trim alone.
        EXPECT_FLOAT_EQ (processor.referencePlayer.trimDb.load(), 2.0f);
    }

    TEST_F (PanelFixture, TrimDragReadoutAndLimits)
    {
        panel->setTrimDb (10.0f);
        auto loop = std::make_unique<LoopBuffer>();
        loop->audio.setSize (2, 10);
        loop->loudnessLufs = -19.0f;
        processor.referencePlayer.setBuffer (std::move (loop));
        lufs.integrated = -14.0f;
        panel->setMatchEnabled (true);
        // User trim 10 plus match offset -14 - (-19) = 5 gives 15 dB at the player.
        EXPECT_FLOAT_EQ (processor.referencePlayer.trimDb.load(), 15.0f);

        const auto image = uitest::render (*panel);
        // The readout is drawn in the muted colour inside the 56-pixel square that starts 124
        // pixels from the right edge.
        EXPECT_GT (uitest::countPixels (image, juce::Colour (Theme::mutedText), 60, { 1100 - 124, 0, 56, 56 }), 10);

        struct Case { float dy, want; };
        // Upward drags raise the trim by 0.1 dB per pixel, clamped to the range: -25 px gives 2.5
        // dB, -200 px would give 20 but stops at 12, and +40 px gives -4.
        for (const auto& c : { Case { -25.0f, 2.5f }, Case { -200.0f, 12.0f }, Case { 40.0f, -4.0f } })
        {
            panel->setTrimDb (0.0f);
            // The start point lies inside the readout square checked above.
            const juce::Point<float> start (1100.0f - 100.0f, 28.0f);
            const auto down = uitest::mouseEvent (*panel, start);
            panel->mouseDown (down);
            const auto moved = down.withNewPosition (start.translated (0.0f, c.dy));
            panel->mouseDrag (moved);
            EXPECT_NEAR (panel->getUserTrimDb(), c.want, 1.0e-4f) << c.dy;
            const auto before = stateChanges;
            panel->mouseUp (moved);
            // Only the release reports a state change, once per drag.
            EXPECT_EQ (stateChanges, before + 1);
        }

        // A press outside the readout starts no drag.
        panel->setTrimDb (0.0f);
        panel->mouseDown (uitest::mouseEvent (*panel, { 500.0f, 28.0f }));
        panel->mouseDrag (uitest::mouseEvent (*panel, { 500.0f, 0.0f }));
        EXPECT_FLOAT_EQ (panel->getUserTrimDb(), 0.0f);
    }

    // Every refused path is kept as the panel's file path, shows a fixed message, and gives
    // exactly one false ready report.
    TEST_F (PanelFixture, PathsThatMustNotBeOpenedAreRefusedAndKept)
    {
        const auto folderNamedWav = files.file ("x.wav");
        folderNamedWav.createDirectory();
        const auto fifo = files.file ("pipe.wav");
        // A named pipe ending in .wav; opening one for reading could block, and the panel reports
        // it as not found.
        ASSERT_EQ (::mkfifo (fifo.getFullPathName().toRawUTF8(), 0600), 0);
        const auto text = files.file ("notes.txt");
        text.replaceWithText ("text");

        struct Case { juce::String path; const char* message; };
        const Case cases[] = {
            { "music/a.wav",                  ReferenceFileLoader::notFoundText },
            { "C:\\Music\\a.wav",             ReferenceFileLoader::notFoundText },
            { fifo.getFullPathName(),           ReferenceFileLoader::notFoundText },
            { folderNamedWav.getFullPathName(), ReferenceFileLoader::notFoundText },
            { files.file ("gone.wav").getFullPathName(), ReferenceFileLoader::notFoundText },
            { "/etc/passwd",                  ReferenceFileLoader::unreadableText },
            { text.getFullPathName(),           ReferenceFileLoader::unreadableText },
            { "",                             ReferencePanel::dropMessage },
        };

        for (const auto& c : cases)
        {
            readyReports.clear();
            panel->loadFile (c.path);
            // Waits long enough for any asynchronous result to arrive, so the count of one report
            // proves that none was posted.
            uitest::pumpMessages (150);
            EXPECT_EQ (panel->waveform.getMessage(), juce::String (c.message)) << c.path;
            EXPECT_EQ (panel->getFilePath(), c.path);
            EXPECT_FALSE (panel->isFileReady());
            ASSERT_EQ (readyReports.size(), 1u) << c.path;   // nothing was posted, so no result arrives
            EXPECT_FALSE (readyReports[0]);
        }

        // The label and the recent list show that none of these paths was accepted.
        EXPECT_EQ (panel->filePill.getButtonText(), "No reference file");
        EXPECT_TRUE (loadRecentReferenceFiles().isEmpty());
    }

    // A .wav file that holds text passes the path checks but fails in the loader, so the message
    // comes back asynchronously.
    TEST_F (PanelFixture, UnreadableFileShowsTheLoadersText)
    {
        const auto bad = files.file ("bad.wav");
        bad.replaceWithText ("not audio");
        panel->loadFile (bad.getFullPathName());
        uitest::waitFor ([this] { return panel->waveform.getMessage() != "Reading..."; });
        EXPECT_EQ (panel->waveform.getMessage(), ReferenceFileLoader::unreadableText);
        EXPECT_FALSE (panel->playButton.isEnabled());

        // Clearing brings back the drop prompt, hides the clear button and empties the path.
        panel->clearReference();
        EXPECT_EQ (panel->waveform.getMessage(), ReferencePanel::dropMessage);
        EXPECT_FALSE (panel->clearButton.isVisible());
        EXPECT_TRUE (panel->getFilePath().isEmpty());
    }

    TEST_F (PanelFixture, FileGoneAfterItsAnalysisShowsWhyAndCannotPlay)
    {
        // Deleting the file gives the not-found text; overwriting it with text gives the
        // unreadable text.
        struct Case { const char* name; bool overwrite; const char* message; };
        const Case cases[] = {
            { "deleted",     false, ReferenceFileLoader::notFoundText },
            { "overwritten", true,  ReferenceFileLoader::unreadableText },
        };

        for (const auto& c : cases)
        {
            const auto file = files.writeSine (c.name, reftest::Kind::wav16, hostRate, 2, 3.0);
            // Play is on before the load, to show that a failed file still cannot play.
            panel->setPlaying (true);

            // The panel asks for the host rate once the analysis is in and just before it asks
            // for the loop: the file goes in between.
            panel->getHostSampleRate = [file, c]
            {
                // The hook runs at each call, so every later call repeats the deletion or the
                // overwrite.
                if (c.overwrite)
                    file.replaceWithText ("not audio");
                else
                    file.deleteFile();

                return hostRate;
            };

            readyReports.clear();
            panel->loadFile (file.getFullPathName());
            uitest::waitFor ([this, &c] { return panel->waveform.getMessage() == c.message; });

            EXPECT_EQ (panel->waveform.getMessage(), juce::String (c.message)) << c.name;
            EXPECT_FALSE (panel->isFileReady()) << c.name;
            EXPECT_FALSE (panel->playButton.isEnabled()) << c.name;
            EXPECT_FALSE (panel->matchButton.isEnabled()) << c.name;
            // The duration from the finished analysis is dropped along with the file.
            EXPECT_EQ (panel->waveform.getDuration(), 0.0) << c.name;
            EXPECT_EQ (processor.referencePlayer.hasBuffer.load(), 0) << c.name;
            ASSERT_FALSE (readyReports.empty());
            EXPECT_FALSE (readyReports.back()) << c.name;

            const auto image = uitest::render (*panel);
            uitest::savePng (image, juce::String ("reference-panel-gone-") + c.name);
            const auto box = panel->getLocalArea (&panel->waveform, panel->waveform.getLocalBounds());
            // The waveform box holds the dim message ink and no loop colour.
            EXPECT_GT (uitest::countPixels (image, juce::Colour (Theme::dimText), 40, box), 20) << c.name;
            EXPECT_EQ (uitest::countPixels (image, juce::Colour (Theme::lightBlue), 40, box), 0) << c.name;
        }
    }

    // The file is replaced on disk under the same name while it is loaded and playing. The panel
    // must pick up the new audio and keep the user's loop.
    TEST_F (PanelFixture, FileBouncedAgainUnderItsNameIsDrawnAndPlayedAsTheNewBounce)
    {
        const auto file = stereoConstant ("bounce", 0.1f, 0.1f, 3.0);
        panel->loadFile (file.getFullPathName());
        ASSERT_TRUE (waitUntilReady());
        panel->setPlaying (true);
        processor.referenceSource = (int) ReferenceSource::File;
        processor.listenToReference = true;

        // The next bounce replaces the file; the user then moves the loop.
        ASSERT_TRUE (stereoConstant ("next", 0.5f, -0.25f, 5.0).moveFileTo (file));
        panel->setLoopRegion (1.0, 2.0);

        // A duration above 3 s shows the panel has read the 5 s replacement.
        uitest::waitFor ([this] { return panel->waveform.getDuration() > 3.0; });
        EXPECT_NEAR (panel->waveform.getDuration(), 5.0, 1.0e-9);
        EXPECT_TRUE (panel->isFileReady());
        EXPECT_NEAR (panel->getLoopStart(), 1.0, 1.0e-9);
        EXPECT_NEAR (panel->getLoopEnd(), 2.0, 1.0e-9);

        // Each poll renders five more blocks, so the player keeps moving while the panel swaps in
        // the new loop.
        uitest::waitFor ([this]
        {
            runBlocks (5, 0.7f);
            return std::abs (last.getSample (0, blockSize - 1) - 0.5f) < 1.0e-3f;
        });
        // The new bounce plays at unity trim: 0.5 left and -0.25 right.
        EXPECT_NEAR (last.getSample (0, blockSize - 1), 0.5f, 1.0e-3f);
        EXPECT_NEAR (last.getSample (1, blockSize - 1), -0.25f, 1.0e-3f);
    }

    TEST_F (PanelFixture, MatchOnANewFileWaitsUntilTheMixIsHeardAgain)
    {
        // Two files whose analysed loudness differs by more than 10 dB, so a stale or missing
        // match is plain to see.
        const auto loud = files.writeSine ("loud", reftest::Kind::wav16, hostRate, 2, 3.0, 1000.0, -10.0);
        const auto quiet = files.writeSine ("quiet", reftest::Kind::wav16, hostRate, 2, 3.0, 1000.0, -25.0);
        constexpr float mixLufs = -14.0f;
        lufs.integrated = mixLufs;
        panel->setTrimDb (1.0f);

        panel->loadFile (loud.getFullPathName());
        ASSERT_TRUE (waitUntilReady());
        const auto loudLufs = processor.referencePlayer.loudnessLufs.load();
        // With the mix heard, the match offset is mix minus the reference's analysed loudness.
        EXPECT_NEAR (panel->getMatchOffsetDb(), mixLufs - loudLufs, 1.0e-4f);

        // Listening to the reference, the mix meter measures that reference.
        processor.listenToReference = true;
        // While listening, the meter reads the reference being played, so the fake reports the
        // loud file's loudness.
        lufs.integrated = loudLufs;
        panel->loadFile (quiet.getFullPathName());
        ASSERT_TRUE (waitUntilReady());
        const auto quietLufs = processor.referencePlayer.loudnessLufs.load();
        ASSERT_LT (quietLufs, loudLufs - 10.0f);
        // A reading taken while listening is not used for the new file, so the offset stays 0 and
        // the player gets the 1 dB user trim alone.
        EXPECT_EQ (panel->getMatchOffsetDb(), 0.0f);
        EXPECT_EQ (processor.referencePlayer.trimDb.load(), 1.0f);

        // Once the mix is heard again, the match follows it.
        processor.listenToReference = false;
        lufs.integrated = mixLufs;
        // The panel's timer recomputes the match once listening stops.
        uitest::waitFor ([this] { return panel->getMatchOffsetDb() != 0.0f; });
        EXPECT_NEAR (panel->getMatchOffsetDb(), mixLufs - quietLufs, 1.0e-4f);
        EXPECT_NEAR (processor.referencePlayer.trimDb.load(), 1.0f + mixLufs - quietLufs, 1.0e-4f);
    }

    TEST_F (PanelFixture, LoopFitsTheAnalysedFile)
    {
        // A 300 s mono file at 8 kHz, so loop fitting works in seconds and not at the host rate.
        const auto file = files.writeSine ("long", reftest::Kind::wav16, 8000.0, 1, 300.0);
        struct Case { double start, end, wantStart, wantEnd; };
        const Case cases[] = {
            {   0.0,  20.0,   0.0,  20.0 },
            { 250.0, 310.0, 240.0, 300.0 },   // the length stays, the start moves back
            {  10.0,  10.5,  10.0,  30.0 },   // shorter than 1 s: 20 s
        };

        for (const auto& c : cases)
        {
            // The loop is set before each load and fitted to the file when its analysis finishes;
            // the same file is loaded again in each case.
            panel->setLoopRegion (c.start, c.end);
            panel->loadFile (file.getFullPathName());
            ASSERT_TRUE (waitUntilReady());
            EXPECT_NEAR (panel->getLoopStart(), c.wantStart, 1.0e-9);
            EXPECT_NEAR (panel->getLoopEnd(), c.wantEnd, 1.0e-9);
        }
    }

    TEST_F (PanelFixture, LoopDragRendersOnlyAfterItPausesAndAtOnceOnRelease)
    {
        const auto file = files.writeSine ("drag", reftest::Kind::wav16, 48000.0, 2, 30.0);
        panel->loadFile (file.getFullPathName());
        ASSERT_TRUE (waitUntilReady());
        processor.referenceSource = (int) ReferenceSource::File;

        // Runs one block so the player takes up any loop that has been handed to it, then reads
        // the start it is playing.
        const auto playingStart = [this]
        {
            runBlocks (1);
            return processor.referencePlayer.loopStartSeconds.load();
        };

        ASSERT_DOUBLE_EQ (playingStart(), 0.0);

        // A drag step: nothing is rendered for about four ticks.
        panel->waveform.setLoop (5.0, 15.0, false);
        uitest::pumpMessages (60);
        // After a short pump the player still plays from 0, so the step has not been rendered yet.
        EXPECT_DOUBLE_EQ (playingStart(), 0.0);
        uitest::waitFor ([&] { return playingStart() > 4.0; });
        EXPECT_DOUBLE_EQ (playingStart(), 5.0);

        // The release renders at once.
        panel->waveform.setLoop (7.0, 17.0, true);
        uitest::waitFor ([&] { return playingStart() > 6.0; });
        EXPECT_DOUBLE_EQ (playingStart(), 7.0);
    }

    // The toggles follow setSourceState alone. A click only reports the wanted source through
    // onSourceChanged.
    TEST_F (PanelFixture, SourceButtonsShowOnlyWhatTheEditorReports)
    {
        std::vector<ReferenceSource> sources;
        panel->onSourceChanged = [&sources] (ReferenceSource s) { sources.push_back (s); };
        panel->loadFile (files.file ("gone.wav").getFullPathName());   // a path, so FILE does not browse

        // The second argument is true here and false below, where it leaves the sidechain button
        // disabled.
        panel->setSourceState (ReferenceSource::Sidechain, true);
        EXPECT_TRUE (panel->sidechainButton.getToggleState());
        EXPECT_FALSE (panel->fileButton.getToggleState());

        uitest::clickAndWait (panel->fileButton);
        ASSERT_EQ (sources.size(), 1u);
        EXPECT_EQ (sources[0], ReferenceSource::File);
        EXPECT_TRUE (panel->sidechainButton.getToggleState());   // unchanged until the editor says so

        panel->setSourceState (ReferenceSource::File, false);
        EXPECT_FALSE (panel->sidechainButton.getToggleState());
        EXPECT_TRUE (panel->fileButton.getToggleState());
        // With false as the second argument, the sidechain button is disabled as well as
        // untoggled.
        EXPECT_FALSE (panel->sidechainButton.isEnabled());
    }

    // After the theme switch, the look-and-feel change carries the theme's colours into the
    // buttons' accents.
    TEST_F (PanelFixture, ThemeChangesReachTheAccents)
    {
        setTheme (1);
        panel->sendLookAndFeelChange();
        EXPECT_EQ (panel->fileButton.accent, Theme::interactiveBlue);
        EXPECT_EQ (panel->playButton.accent, Theme::accentGreen);
        EXPECT_EQ (panel->closeButton.accent, Theme::interactiveBlue);
    }

    //==============================================================================
    TEST (ReferenceFiles, SupportedFilesNeedARegularFileWithAKnownExtension)
    {
        reftest::Fixtures files;
        // The files hold one letter of text, so the check looks only at the path, the extension
        // and the kind of file, not at audio content.
        const auto make = [&files] (const char* name) { auto f = files.file (name); f.replaceWithText ("x"); return f.getFullPathName(); };
        files.file ("x.wav").createDirectory();

        // Extensions match whatever their case.
        EXPECT_TRUE (isSupportedReferenceFile (make ("Mix.WAV")));
        EXPECT_TRUE (isSupportedReferenceFile (make ("a.m4a")));
        EXPECT_TRUE (isSupportedReferenceFile (make ("b.aif")));
        EXPECT_FALSE (isSupportedReferenceFile (make ("song.wav.bak")));
        EXPECT_FALSE (isSupportedReferenceFile (make ("noextension")));
        EXPECT_FALSE (isSupportedReferenceFile (make ("a.wa")));
        // A directory named x.wav is refused, as are a missing file and a pipe.
        EXPECT_FALSE (isSupportedReferenceFile (files.file ("x.wav").getFullPathName()));
        EXPECT_FALSE (isSupportedReferenceFile (files.file ("missing.wav").getFullPathName()));
        const auto fifo = files.file ("pipe.wav");
        ASSERT_EQ (::mkfifo (fifo.getFullPathName().toRawUTF8(), 0600), 0);
        EXPECT_FALSE (isSupportedReferenceFile (fifo.getFullPathName()));
        EXPECT_FALSE (isSupportedReferenceFile ({}));
        // Relative paths are refused even with a supported extension.
        EXPECT_FALSE (isSupportedReferenceFile ("relative.wav"));
    }

    TEST (ReferenceFiles, RecentFilesKeepTheEightNewestOnce)
    {
        tessaron::test::TempHome home;

        // Nine adds: the list keeps the eight newest, newest first, so 0 is dropped and 8 leads.
        for (int i = 0; i < 9; ++i)
            addRecentReferenceFile ("/music/" + juce::String (i) + ".wav");

        auto recent = loadRecentReferenceFiles();
        ASSERT_EQ (recent.size(), 8);
        EXPECT_EQ (recent[0], "/music/8.wav");
        EXPECT_EQ (recent[7], "/music/1.wav");

        addRecentReferenceFile ("/music/4.wav");
        recent = loadRecentReferenceFiles();
        ASSERT_EQ (recent.size(), 8);
        EXPECT_EQ (recent[0], "/music/4.wav");
        // Searching case-sensitively from index 1 finds no second copy, so re-adding moves the
        // entry to the front instead of duplicating it.
        EXPECT_EQ (recent.indexOf ("/music/4.wav", false, 1), -1);

        // A path differing only in case is a new entry. It takes the front, pushes 4.wav to second
        // place and drops the oldest to keep eight.
        addRecentReferenceFile ("/music/4.WAV");   // case counts
        EXPECT_EQ (loadRecentReferenceFiles().size(), 8);
        EXPECT_EQ (loadRecentReferenceFiles()[1], "/music/4.wav");
    }

    TEST_F (PanelFixture, LongFileNamesAreShortenedInTheLabel)
    {
        // Names longer than 22 characters are cut to their first 19 followed by "...", which is 22
        // in all.
        const auto longName = files.file ("abcdefghijklmnopqrs.wav");   // 23 characters
        longName.replaceWithText ("x");
        // The label changes as soon as loadFile is called, before the file is read, so a non-audio
        // file is enough for this check.
        panel->loadFile (longName.getFullPathName());
        EXPECT_EQ (panel->filePill.getButtonText(), "abcdefghijklmnopqrs...");

        const auto shortName = files.file ("abcdefghijklmnopqr.wav");   // 22 characters
        shortName.replaceWithText ("x");
        panel->loadFile (shortName.getFullPathName());
        EXPECT_EQ (panel->filePill.getButtonText(), "abcdefghijklmnopqr.wav");
    }

    TEST_F (PanelFixture, DeletingThePanelWithItsMenuOpenIsHarmless)
    {
        if (! uitest::hasDisplay())
            GTEST_SKIP() << "needs a display";

        addRecentReferenceFile (stereoConstant ("recent", 0.1f, 0.1f, 1.0).getFullPathName());
        // The menu is a window of its own on the desktop.
        auto& desktop = juce::Desktop::getInstance();
        // The popup menu adds a desktop window, so the window count before the click is the
        // baseline.
        const auto windows = desktop.getNumComponents();
        panel->filePill.triggerClick();
        uitest::waitFor ([&] { return desktop.getNumComponents() > windows; });
        EXPECT_GT (desktop.getNumComponents(), windows);

        // The panel goes first while its menu is still open; after the dismiss, the window count
        // must return to the baseline.
        panel.reset();
        juce::PopupMenu::dismissAllActiveMenus();
        uitest::waitFor ([&] { return desktop.getNumComponents() == windows; });
        EXPECT_EQ (desktop.getNumComponents(), windows);
    }

    /** The first component of the kind under the parent that the test wants. */
    template <typename Kind>
    Kind* findChild (juce::Component& parent, const std::function<bool (Kind&)>& wanted = [] (Kind&) { return true; })
    {
        // Searches depth first, testing each child before descending into it, and returns the
        // first match or nullptr. The default predicate accepts any component of the kind.
        for (auto* child : parent.getChildren())
        {
            if (auto* found = dynamic_cast<Kind*> (child); found != nullptr && wanted (*found))
                return found;

            if (auto* found = findChild<Kind> (*child, wanted))
                return found;
        }
        return nullptr;
    }

    TEST_F (PanelFixture, OpenFileDialogReadsInEveryTheme)
    {
        if (! uitest::hasDisplay())
            GTEST_SKIP() << "needs a display";

        // The framework draws the dialog with the program's look-and-feel, the default while an
        // editor holds it.
        const auto lookAndFeel = getSharedLookAndFeel();
        const auto folder = files.file ("Mixes");
        ASSERT_TRUE (folder.createDirectory());
        for (const auto* name : { "Kickdrum.wav", "Bassline.flac", "Chorus.ogg" })
            ASSERT_TRUE (folder.getChildFile (name).replaceWithText ("x"));
        {
            // The inner block ends the ScopedSettings before the dialog is opened; the stored
            // folder makes the dialog list the three test files.
            ScopedSettings settings;
            ASSERT_TRUE (settings);
            settings->setValue ("refBrowseDir", folder.getFullPathName());
        }

        for (const auto& [index, name] : { std::pair (0, "dark"), std::pair (1, "light"), std::pair (2, "balanced") })
        {
            SCOPED_TRACE (name);
            setTheme (index);
            lookAndFeel->lookAndFeel.applyTheme();

            // The file pill's menu, then "Open File..." by its keys.
            ASSERT_TRUE (uitest::clickAndWait (panel->filePill));
            juce::Component* menu = nullptr;
            ASSERT_TRUE (uitest::waitFor ([&] { return (menu = uitest::temporaryWindow()) != nullptr; })) << "no menu";
            // Down then Return picks the menu's first item without a mouse.
            menu->getPeer()->handleKeyPress (juce::KeyPress (juce::KeyPress::downKey));
            menu->getPeer()->handleKeyPress (juce::KeyPress (juce::KeyPress::returnKey));

            juce::FileChooserDialogBox* dialog = nullptr;
            juce::FileListComponent* list = nullptr;
            ASSERT_TRUE (uitest::waitFor ([&]
            {
                dialog = uitest::newestWindow<juce::FileChooserDialogBox>();
                list = dialog != nullptr ? findChild<juce::FileListComponent> (*dialog) : nullptr;
                // The list must have finished loading and show exactly the three files before the
                // picture is taken.
                return list != nullptr && ! list->directoryContentsList.isStillLoading() && list->directoryContentsList.getNumFiles() == 3;
            })) << "no dialog listing the folder's three files";
            // The list's own change message may still be queued on a loaded machine.
            list->updateContent();

            // Snapshot at twice the size, giving the text reader larger glyphs to work from.
            const auto picture = dialog->createComponentSnapshot (dialog->getLocalBounds(), true, 2.0f);
            uitest::savePng (picture, juce::String ("reference-open-file-") + name);
            const auto text = uitest::readText (picture);
            ASSERT_TRUE (text.isNotEmpty()) << "nothing read: is tesseract installed (scripts/common.sh)?";
            for (const auto* word : { "Open File", "Kickdrum", "Bassline", "Chorus" })
                EXPECT_TRUE (text.contains (word)) << word << " not read in:\n" << text;

            // The Cancel button is found by its text.
            auto* cancel = findChild<juce::TextButton> (*dialog, [] (juce::TextButton& b) { return b.getButtonText() == "Cancel"; });
            ASSERT_NE (cancel, nullptr);
            uitest::clickAndWait (*cancel);
            // Waits until no file dialog is left, so the next theme's newestWindow cannot return
            // this one.
            ASSERT_TRUE (uitest::waitFor ([] { return uitest::newestWindow<juce::FileChooserDialogBox>() == nullptr; }));
        }
    }

    TEST_F (PanelFixture, HoverHintsNameWhatIsUnderThePointer)
    {
        HintManager hints;
        panel->setHintManager (&hints);

        // Calls the panel's own mouseEnter with an event built for the child, so the hint is
        // chosen from the component under the pointer.
        const auto enter = [this] (juce::Component& c) { panel->mouseEnter (uitest::mouseEvent (c, { 2.0f, 2.0f })); };

        enter (panel->playButton);
        EXPECT_EQ (hints.getTop().gesture, "CLICK");
        EXPECT_EQ (hints.getTop().text, "Roll the reference  |  R hears it");

        enter (panel->waveform);
        EXPECT_EQ (hints.getTop().text, "Browse for a reference file");

        enter (panel->closeButton);
        EXPECT_EQ (hints.getTop().gesture, "CLICK | KEY B");

        enter (*panel);
        EXPECT_EQ (hints.getTop().gesture, "DRAG");
        EXPECT_EQ (hints.getTop().text, "Reference trim  |  Drop a file to load");

        // After the pointer leaves, the manager's default content is on top.
        panel->mouseExit (uitest::mouseEvent (*panel, { 2.0f, 2.0f }));
        hints.defaultContent = { "HOVER", "To see tooltips" };
        EXPECT_EQ (hints.getTop().gesture, "HOVER");
    }

    //==============================================================================
    TEST_F (PanelFixture, PicturesOfEachState)
    {
        auto save = [this] (const char* name)
        {
            auto image = uitest::render (*panel);
            uitest::savePng (image, juce::String ("reference-panel-") + name);
            return image;
        };

        auto empty = save ("empty");
        // At least 22000 of the strip's 61600 pixels show the background while empty.
        EXPECT_GT (uitest::countPixels (empty, juce::Colour (Theme::windowBackground)), 1100 * 20);

        // Messages are drawn in the waveform's box, which follows the file name's width; a
        // loop only once a file is ready.
        const auto box = [this] { return panel->getLocalArea (&panel->waveform, panel->waveform.getLocalBounds()); };
        const auto messageInk = [&box] (const juce::Image& image) { return uitest::countPixels (image, juce::Colour (Theme::dimText), 40, box()); };
        const auto loopInk = [] (const juce::Image& image, juce::Rectangle<int> area) { return uitest::countPixels (image, juce::Colour (Theme::lightBlue), 40, area); };

        const auto bad = files.file ("broken.wav");
        bad.replaceWithText ("not audio");
        panel->loadFile (bad.getFullPathName());
        uitest::waitFor ([this] { return panel->waveform.getMessage() != "Reading..."; });
        const auto failed = save ("failed");
        EXPECT_GT (messageInk (failed), 20) << "the loader's message";
        EXPECT_EQ (loopInk (failed, box()), 0);

        const auto file = files.writeSine ("Reference Mix", reftest::Kind::wav16, 44100.0, 2, 40.0, 3.0, -3.0);
        panel->loadFile (file.getFullPathName());
        ASSERT_EQ (panel->waveform.getMessage(), "Reading...");
        const auto reading = save ("reading");
        EXPECT_GT (messageInk (reading), 20) << "\"Reading...\"";
        EXPECT_EQ (loopInk (reading, box()), 0);

        ASSERT_TRUE (waitUntilReady());
        panel->setLoopRegion (8.0, 20.0);
        const auto ready = save ("ready");
        // 8..20 s of 40: the loop's columns fill a fifth to a half of the box, none lie before it.
        const auto area = box();
        // The loop's columns span 8/40 to 20/40 of the box; 2 pixels are trimmed from each side.
        // For a 400-pixel box this checks columns 82 to 198 of the 80..200 loop.
        const auto loop = area.withTrimmedLeft (area.getWidth() * 8 / 40 + 2).withWidth (area.getWidth() * 12 / 40 - 4);
        // More than four loop-coloured pixels per column on average.
        EXPECT_GT (loopInk (ready, loop), loop.getWidth() * 4);
        // No loop ink left of the start; for a 400-pixel box that is columns 0 to 77.
        EXPECT_EQ (loopInk (ready, area.withWidth (area.getWidth() * 8 / 40 - 2)), 0);

        processor.referenceSource = (int) ReferenceSource::File;
        panel->setPlaying (true);
        // The wait covers the hand-over of the 8..20 s region to the player.
        uitest::waitFor ([this] { return processor.referencePlayer.loopStartSeconds.load() > 7.0; });
        // 300 blocks are 3 s of audio, enough to carry the playhead from 8 s past 8.5 s.
        runBlocks (300);
        uitest::waitFor ([this] { return panel->waveform.getPlayhead() > 8.5; });
        const auto playing = save ("playing");
        // The playing state is drawn with green ink somewhere in the strip.
        EXPECT_GT (uitest::countPixels (playing, juce::Colour (Theme::accentGreen), 40), 20);
    }

    //==============================================================================
    TEST_F (PanelFixture, EmptyStripShowsPlayFromTheFirstLayout)
    {
        const auto image = uitest::render (*panel);
        const auto area = panel->playButton.getBounds();
        // The play button is sized in the first layout, before any file is loaded.
        EXPECT_EQ (area.getWidth(), 28);
        EXPECT_EQ (area.getHeight(), 28);

        // The disabled icon stands out from the strip's background.
        const auto iconPixels = area.getWidth() * area.getHeight()
                              - uitest::countPixels (image, juce::Colour (Theme::windowBackground), 2, area);
        EXPECT_GT (iconPixels, 15);
    }

    TEST_F (PanelFixture, ListeningToALoopWithNonFiniteSamplesGivesOnlyFiniteOutput)
    {
        // A clipped master with damage: left sits at 1.2, right is a tone, and both hold
        // NaN and infinities here and there.
        juce::AudioBuffer<float> audio (2, (int) (hostRate * 2.0));

        for (int i = 0; i < audio.getNumSamples(); ++i)
        {
            audio.setSample (0, i, 1.2f);
            audio.setSample (1, i, 0.5f * (float) std::sin (0.03 * i));
        }

        const float poisons[] = { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                                  -std::numeric_limits<float>::infinity() };

        for (int i = 0; i < 45; ++i)
            audio.setSample (i % 2, 700 + i * 2000, poisons[i % 3]);

        const auto file = files.write ("damaged master", reftest::Kind::wavFloat, hostRate, audio);
        panel->loadFile (file.getFullPathName());
        ASSERT_TRUE (waitUntilReady());

        panel->setPlaying (true);
        processor.referenceSource = (int) ReferenceSource::File;
        processor.listenToReference = true;

        // Twice round the 2 s loop, every block looked at.
        juce::AudioBuffer<float> buffer (2, blockSize);

        // 2 × 2 × 48000 / 480 = 400 blocks, which is 4 s, or two passes round the 2 s loop.
        for (int b = 0; b < 2 * 2 * (int) hostRate / blockSize; ++b)
        {
            // The input is cleared, so all output comes from the reference.
            buffer.clear();
            processor.processBlock (buffer, midi);

            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < blockSize; ++i)
                    ASSERT_TRUE (std::isfinite (buffer.getSample (c, i))) << "block " << b << " channel " << c << " sample " << i;

            // Mid-loop, past every ramp: what a real master does above full scale plays unchanged.
            if (b == 100)
            {
                // Block 100 starts 1 s in, and the left channel's 1.2 comes through without
                // clipping.
                EXPECT_NEAR (buffer.getSample (0, 0), 1.2f, 1.0e-4f);
                EXPECT_NEAR (buffer.getSample (0, blockSize - 1), 1.2f, 1.0e-4f);
            }
        }
    }
}
