/*
 * Tests that each editor callback reaches the state it drives, with no window on screen. Each test
 * opens the editor through the fixture's open() and calls a child's callback directly: footer
 * pills, side panels, spectrum or reference panel. It then reads the result back from the
 * waterfall, panel visibility, stored settings, the engine's filter atomics, the display state or
 * a local HTTP server's log. Reference tests put a file path into the display state before open(),
 * so the editor restores it, and wait for the load to finish, since it completes later.
 */
#include "EditorFixture.h"

#include "core/DisplayStateKeys.h"
#include "services/LocalHttpServer.h"

namespace K = DisplayStateKeys;

namespace
{
    // Writes one second (48000 frames at 48 kHz) of 16-bit stereo: a sine of amplitude 0.25 whose
    // phase step of 0.0654 rad per sample gives about 0.0654 × 48000 / 2π ≈ 500 Hz. If the stream
    // or writer cannot be made, the path is returned with nothing written.
    juce::File writeWav (const juce::File& file)
    {
        juce::WavAudioFormat wav;
        auto stream = file.createOutputStream();
        if (stream == nullptr)
            return file;
        std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (stream.get(), 48000.0, 2, 16, {}, 0));
        if (writer == nullptr)
            return file;
        // The stream is released only once the writer exists, because the writer then owns and
        // deletes it. If creation failed, the unique_ptr still owns the stream and frees it.
        stream.release();
        juce::AudioBuffer<float> buffer (2, 48000);
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            for (int c = 0; c < 2; ++c)
                buffer.setSample (c, i, 0.25f * std::sin (0.0654f * (float) i));
        // The writer is destroyed when the function returns, which completes the file before any
        // caller reads it.
        writer->writeFromAudioSampleBuffer (buffer, 0, buffer.getNumSamples());
        return file;
    }
}

using EditorBindings = EditorFixture;

TEST_F (EditorBindings, WaterfallPillsMapAndClampTheirIndexes)
{
    auto& e = open();
    struct Case { int index, order; };
    // The FFT index is clamped: 5 lands on the top order 13, -1 on the bottom order 11, and 1 maps
    // to 12, so order = 11 + clamped index.
    for (const auto& c : { Case { 5, 13 }, Case { -1, 11 }, Case { 1, 12 } })
    {
        e.footer.onWaterfallFftChanged (c.index);
        EXPECT_EQ (e.waterfall.getFftOrder(), c.order) << c.index;
    }

    struct Speed { int index, rows; };
    // Speed indexes clamp the same way: 9 gives the fastest 240 rows per second, -3 the slowest
    // 30, and 1 gives 60.
    for (const auto& c : { Speed { 9, 240 }, Speed { -3, 30 }, Speed { 1, 60 } })
    {
        e.footer.onWaterfallSpeedChanged (c.index);
        EXPECT_EQ (e.waterfall.getRowsPerSecond(), c.rows) << c.index;
    }
}

TEST_F (EditorBindings, SidePanelsShareOneColumn)
{
    auto& e = open();
    // The toggle state is set silently before onClick() runs, matching what a real click has
    // already done when the callback fires.
    e.footer.lufsButton.setToggleState (true, juce::dontSendNotification);
    e.footer.lufsButton.onClick();
    EXPECT_TRUE (e.isLufsVisible());

    // LUFS and stereo share one column, so turning stereo on must hide LUFS and unlight its pill.
    // The stereo panel takes the column's 180 pixels.
    e.footer.stereoButton.setToggleState (true, juce::dontSendNotification);
    e.footer.stereoButton.onClick();
    EXPECT_TRUE (e.isMeteringVisible());
    EXPECT_FALSE (e.isLufsVisible());
    EXPECT_FALSE (e.lufsPanel.isVisible());
    EXPECT_FALSE (e.footer.lufsButton.getToggleState());
    EXPECT_EQ (e.stereoPanel.getWidth(), 180);

    // With stereo off again, neither panel returns and the divider hides, because no column
    // remains to divide.
    e.footer.stereoButton.setToggleState (false, juce::dontSendNotification);
    e.footer.stereoButton.onClick();
    EXPECT_FALSE (e.isMeteringVisible());
    EXPECT_FALSE (e.isLufsVisible());
    EXPECT_FALSE (e.divider.isVisible());
}

TEST_F (EditorBindings, LoudnessPanelChoicesAreSavedAtOnce)
{
    auto& e = open();
    // readSetting opens fresh settings on each call, so each value read back has reached storage
    // when the callback returns.
    e.lufsPanel.onRelativeModeChanged (true);
    EXPECT_TRUE ((bool) readSetting ("lufsRelative"));
    e.lufsPanel.onRelativeModeChanged (false);
    EXPECT_FALSE ((bool) readSetting ("lufsRelative"));
    e.lufsPanel.onTargetChanged (-11.5f);
    EXPECT_DOUBLE_EQ ((double) readSetting ("lufsTarget"), -11.5);
}

TEST_F (EditorBindings, AuditionsReachTheEngineFilters)
{
    auto& e = open();
    // A point audition drives filterA as a peak, never a notch. Switching it off clears only the
    // enabled flag.
    e.spectrum.onAuditionChanged (true, 1000.0f, 2.0f);
    EXPECT_TRUE (processor->dsp.filterA.enabled.load());
    EXPECT_FLOAT_EQ (processor->dsp.filterA.frequency.load(), 1000.0f);
    EXPECT_FLOAT_EQ (processor->dsp.filterA.q.load(), 2.0f);
    EXPECT_FALSE (processor->dsp.filterA.notch.load());
    e.spectrum.onAuditionChanged (false, 1000.0f, 2.0f);
    EXPECT_FALSE (processor->dsp.filterA.enabled.load());

    // A band audition drives filterB and passes its notch flag through.
    e.spectrum.onBandAuditionChanged (true, 250.0f, 4.0f, true);
    EXPECT_TRUE (processor->dsp.filterB.enabled.load());
    EXPECT_TRUE (processor->dsp.filterB.notch.load());
    EXPECT_FLOAT_EQ (processor->dsp.filterB.frequency.load(), 250.0f);
}

TEST_F (EditorBindings, FullScreenToggleRelaysOut)
{
    auto& e = open();
    // Fullscreen gives the spectrum the whole 1100 × 576 area from the origin and hides the
    // footer. Leaving it restores the inset bounds: 12 pixels on each side (12 + 1076 + 12 =
    // 1100), starting 40 pixels down.
    e.spectrum.onFullscreenToggled (true);
    EXPECT_TRUE (e.isFullscreen());
    EXPECT_EQ (e.spectrum.getBounds(), juce::Rectangle<int> (0, 0, 1100, 576));
    EXPECT_FALSE (e.footer.isVisible());
    e.spectrum.onFullscreenToggled (false);
    EXPECT_TRUE (e.footer.isVisible());
    EXPECT_EQ (e.spectrum.getBounds(), juce::Rectangle<int> (12, 40, 1076, 484));
}

TEST_F (EditorBindings, EveryChannelModeChoiceIsReported)
{
    tessaron::test::LocalHttpServer server;
    ASSERT_TRUE (server.isListening());
    tessaron::test::LocalHttpServer::Response accepted;
    // Every request gets a 204, so the reporter sees each post accepted.
    accepted.status = 204;
    server.respondWith (accepted);
    writeSettings ({ { "analyticsConsent", 1 }, { "analyticsBaseUrl", server.baseUrl() },
                     { "analyticsMeasurementId", "G-TEST12345X" }, { "analyticsApiSecret", "s3cr3t-Value_0123456789" } });

    // The processor is rebuilt after the settings are written, because the fixture's first one was
    // built before they existed.
    processor = std::make_unique<TessaronAudioProcessor>();
    auto& e = open();
    e.footer.channelPill.onChange (1);
    const int modeAfterFirst = e.waterfall.getChannelMode();
    // The same choice made a second time must still be reported. Two events are expected, while
    // the mode stays at 1.
    e.footer.channelPill.onChange (1);
    EXPECT_EQ (modeAfterFirst, 1);
    EXPECT_EQ (e.waterfall.getChannelMode(), 1);

    // Waits up to 5000 ms for at least four requests. Every request body is then searched, since
    // the events may arrive split across several posts.
    ASSERT_TRUE (server.waitForRequests (4, 5000));
    int reported = 0;
    for (const auto& request : server.requests())
    {
        const auto body = juce::JSON::parse (request.body);
        if (const auto* events = body.getProperty ("events", {}).getArray())
            for (const auto& event : *events)
                if (event.getProperty ("name", {}).toString() == "channel_mode_changed")
                {
                    ++reported;
                    EXPECT_EQ (event.getProperty ("params", {}).getProperty ("mode", {}).toString(), "Left/Right");
                }
    }
    EXPECT_EQ (reported, 2);
}

//==============================================================================
using ReferenceBindings = EditorFixture;

TEST_F (ReferenceBindings, ARestoredFileKeepsTheRestoredSourceADroppedOneSwitches)
{
    const auto wav = writeWav (home.home().getChildFile ("restored.wav"));
    // Source 0 is stored with the file, and the test expects the restored source to stay Sidechain
    // even though a file loads.
    processor->setDisplayState (juce::ValueTree (K::display).setProperty (K::refFilePath, wav.getFullPathName(), nullptr)
                                                            .setProperty (K::refSource, 0, nullptr));
    auto& e = open();
    // Loading finishes after open() returns, so the test waits. The ASSERT then stops the test if
    // the wait timed out.
    uitest::waitFor ([&] { return e.referencePanel.isFileReady(); });
    ASSERT_TRUE (e.referencePanel.isFileReady());
    EXPECT_EQ (processor->referenceSource.load(), (int) ReferenceSource::Sidechain);

    const auto dropped = writeWav (home.home().getChildFile ("dropped.wav"));
    // Dropping a file, unlike restoring one, switches the source to File.
    e.filesDropped ({ dropped.getFullPathName() }, 0, 0);
    uitest::waitFor ([&] { return e.referencePanel.isFileReady(); });
    ASSERT_TRUE (e.referencePanel.isFileReady());
    EXPECT_EQ (processor->referenceSource.load(), (int) ReferenceSource::File);
}

TEST_F (ReferenceBindings, ChoosingTheCurrentSourceStillRelabels)
{
    auto& e = open();
    e.referencePanel.onSourceChanged (ReferenceSource::File);
    // The label is set stale on purpose. Choosing File again must recompute it even though the
    // source has not changed, and with nothing loaded the kind returns to 0.
    e.footer.setReferenceSourceLabel (1, "stale");
    e.referencePanel.onSourceChanged (ReferenceSource::File);
    EXPECT_EQ (processor->referenceSource.load(), (int) ReferenceSource::File);
    EXPECT_EQ (e.footer.referenceSourceKind, 0);    // nothing loaded: the file is not what is heard

    // The panel reads the host rate and the listen flag from the processor live, so setting the
    // flag is seen at once.
    EXPECT_EQ (e.referencePanel.getHostSampleRate(), processor->getSampleRate());
    processor->listenToReference = true;
    EXPECT_TRUE (e.referencePanel.isListening());
}

TEST_F (ReferenceBindings, CloseRequestTogglesTheStrip)
{
    auto& e = open();
    // onCloseRequested toggles rather than only closes. From hidden it shows the strip, lights the
    // pill and records the visibility in the display state.
    e.referencePanel.onCloseRequested();
    EXPECT_TRUE (e.isReferencePanelVisible());
    EXPECT_TRUE (e.footer.referenceButton.getToggleState());
    EXPECT_TRUE ((bool) processor->getDisplayState()[K::refPanelVisible]);
    e.referencePanel.onCloseRequested();
    EXPECT_FALSE (e.isReferencePanelVisible());
    EXPECT_FALSE (e.referencePanel.isVisible());
    EXPECT_FALSE (e.footer.referencePanelVisible);
}

using editortest::drawnWaterfallLevels;

TEST_F (EditorBindings, GhostViewOnTwiceClearsTheWaterfallOnce)
{
    processor->prepareToPlay (48000.0, 512);
    auto& e = open();
    // View mode 2 shows the waterfall.
    e.footer.onViewModeChanged (2);
    ASSERT_TRUE (e.waterfall.isVisible());

    e.footer.onGhostVisibleChanged (false);
    editortest::feedUntilDrawn (*processor, e.waterfall);
    // drawnWaterfallLevels counts levels at zero or above, so a cleared picture counts 0.
    ASSERT_GT (drawnWaterfallLevels (e.waterfall), 0);

    // Turning the ghost on from off clears the picture once. Turning it on again, like repeating
    // the current channel mode, must keep the rows already drawn.
    e.footer.onGhostVisibleChanged (true);
    EXPECT_TRUE (e.waterfall.getShowGhost());
    EXPECT_EQ (drawnWaterfallLevels (e.waterfall), 0);

    editortest::feedUntilDrawn (*processor, e.waterfall);
    const int drawn = drawnWaterfallLevels (e.waterfall);
    ASSERT_GT (drawn, 0);
    e.footer.onGhostVisibleChanged (true);
    EXPECT_EQ (drawnWaterfallLevels (e.waterfall), drawn);

    // The same channel mode again leaves the pictures alone as well.
    e.footer.onChannelModeChanged (e.waterfall.getChannelMode());
    EXPECT_EQ (drawnWaterfallLevels (e.waterfall), drawn);
}

TEST_F (ReferenceBindings, ALoadedLoopIsHeardAndNamedWhileNoSidechainIsThere)
{
    processor->prepareToPlay (48000.0, 512);
    const auto wav = writeWav (home.home().getChildFile ("mix.final.wav"));
    processor->setDisplayState (juce::ValueTree (K::display).setProperty (K::refFilePath, wav.getFullPathName(), nullptr)
                                                            .setProperty (K::refSource, 0, nullptr));
    auto& e = open();
    // The restored file loads after open() returns; hasBuffer turns positive once it is ready.
    uitest::waitFor ([&] { return processor->referencePlayer.hasBuffer.load() > 0; });
    ASSERT_GT (processor->referencePlayer.hasBuffer.load(), 0);
    EXPECT_EQ (processor->referenceSource.load(), (int) ReferenceSource::Sidechain);
    ASSERT_FALSE (e.referencePanel.isPlaying());

    // The source is the sidechain, but none is connected: the file is what plays.
    juce::AudioBuffer<float> block (2, 512);
    block.clear();
    juce::MidiBuffer midi;
    // One silent block with no sidechain connected lets the processor mark the reference as
    // available from the file.
    processor->processBlock (block, midi);
    EXPECT_TRUE (processor->referenceAvailable.load());
    // The editor's timer copies that state to the footer. Kind 1 and a name cut to "mix.fi" show
    // the file is what is heard.
    e.timerCallback();
    EXPECT_EQ (e.footer.referenceSourceKind, 1);
    EXPECT_TRUE (e.footer.referenceButton.getButtonText().contains ("mix.fi")) << e.footer.referenceButton.getButtonText();

    e.setReferenceListen (true);
    EXPECT_TRUE (e.referencePanel.isPlaying());
    EXPECT_TRUE (processor->listenToReference.load());
    EXPECT_TRUE (e.spectrum.isListening());

    // Stopping listening leaves the player running; only the processor's listen flag drops.
    e.setReferenceListen (false);
    EXPECT_TRUE (e.referencePanel.isPlaying());
    EXPECT_FALSE (processor->listenToReference.load());
}
