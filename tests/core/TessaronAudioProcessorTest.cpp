/*
 * Exercises the audio processor through its public surface: bus layouts, the sidechain reference
 * and its crossfade, the audio and ghost taps, meter history reset on playback, CPU statistics,
 * and saving and restoring state. A fixture owns a temporary home, one processor and a MIDI
 * buffer. Its helpers fill buffers, set parameters by plain value, and feed XML through the binary
 * state block. The restore tests expect a rejected state to change nothing, and a usable one to
 * bump stateLoadCounter once, send one change message and bring display values into range. Other
 * tests check that processBlock allocates nothing and that oversize blocks behave like
 * prepared-size ones.
 */
#include "core/DisplayStateKeys.h"
#include "core/LRStereoStrategy.h"
#include "core/MonoSumStrategy.h"
#include "core/ParameterIds.h"
#include "core/TessaronAudioProcessor.h"
#include "StoredNumberTexts.h"
#include "support/AllocationCounter.h"
#include "support/BlockPatternRender.h"
#include "support/TempHome.h"
#include "support/TestAudio.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
    using TestAudio::testRate;
    // Block size passed to prepareToPlay and used for most test buffers; the ramp and meter
    // comments below count in blocks of this length.
    constexpr int processorBlock = 480;

    // One object can serve as an audio sink on both taps and as the ghost sink, so a test can
    // count blocks, transport calls and ghost blocks in one place.
    struct RecordingSink final : IAudioDataSink, IGhostDataSink
    {
        // firstSamples only grows up to the capacity a test reserves, so recording never
        // reallocates; with no reserve, nothing is recorded and the sink stays allocation-free for
        // ProcessBlockAllocatesNothing.
        std::vector<float> firstSamples, ghostFirstSamples;
        int blocks = 0, transports = 0, ghosts = 0;
        double sampleRate = 0.0;
        bool lastPlaying = false;

        void pushAudioBlock (const juce::AudioBuffer<float>& block) override
        {
            ++blocks;
            // The capacity check caps recording, e.g. reserve (64) keeps at most 64 first samples.
            if (firstSamples.size() < firstSamples.capacity())
                firstSamples.push_back (block.getSample (0, 0));
        }
        void setSampleRate (double newRate) override { sampleRate = newRate; }
        void setTransportInfo (double, bool playing, double, double) override { ++transports; lastPlaying = playing; }
        void pushGhostBlock (const juce::AudioBuffer<float>&) override { ++ghosts; }
    };

    // Reports a fixed 90 BPM and a play state the test toggles, so transport changes can be driven
    // block by block.
    struct TestPlayHead final : juce::AudioPlayHead
    {
        bool playing = false;
        juce::Optional<PositionInfo> getPosition() const override
        {
            PositionInfo info;
            info.setBpm (90.0);
            info.setIsPlaying (playing);
            return info;
        }
    };

    // By member order, home is constructed before processor and destroyed after it.
    struct ProcessorFixture : testing::Test
    {
        tessaron::test::TempHome home;
        TessaronAudioProcessor processor;
        juce::MidiBuffer midi;

        // Input bus 1 is the sidechain; setting it to stereo makes a processed buffer carry four
        // channels, main on 0 and 1 and sidechain on 2 and 3.
        void enableSidechain()
        {
            auto layout = processor.getBusesLayout();
            layout.inputBuses.getReference (1) = juce::AudioChannelSet::stereo();
            ASSERT_TRUE (processor.setBusesLayout (layout));
        }

        void prepare() { processor.prepareToPlay (testRate, processorBlock); }

        // Fills the main input with a constant and the sidechain (when present) with another.
        void run (juce::AudioBuffer<float>& buffer, float input, float sidechain)
        {
            // Channels 0 and 1 get the main input value, and any later channel gets the sidechain
            // value.
            for (int c = 0; c < buffer.getNumChannels(); ++c)
                juce::FloatVectorOperations::fill (buffer.getWritePointer (c), c < 2 ? input : sidechain, buffer.getNumSamples());
            processor.processBlock (buffer, midi);
        }

        // Takes a plain parameter value and converts it to the host's 0 to 1 range before setting,
        // so callers write e.g. -6 for gain.
        void setParameter (const char* id, float plainValue)
        {
            auto* p = processor.parameters.getParameter (id);
            p->setValueNotifyingHost (p->convertTo0to1 (plainValue));
        }

        juce::MemoryBlock saveState()
        {
            juce::MemoryBlock block;
            processor.getStateInformation (block);
            return block;
        }

        // Wraps XML in the same binary block format that getStateInformation produces, so the
        // restore path is the host's path.
        void restore (const juce::String& xml)
        {
            juce::MemoryBlock block;
            juce::AudioProcessor::copyXmlToBinary (*juce::parseXML (xml), block);
            processor.setStateInformation (block.getData(), (int) block.getSize());
        }
    };
}

TEST_F (ProcessorFixture, AcceptsOnlyStereoLayouts)
{
    using Set = juce::AudioChannelSet;
    // Accepted only are a stereo main bus, a disabled or stereo sidechain, and a stereo output;
    // mono anywhere is rejected.
    struct Case { Set in, sidechain, out; bool accepted; };
    for (const auto& c : { Case { Set::stereo(), Set::disabled(), Set::stereo(), true },
                           Case { Set::stereo(), Set::stereo(),   Set::stereo(), true },
                           Case { Set::stereo(), Set::mono(),     Set::stereo(), false },
                           Case { Set::mono(),   Set::disabled(), Set::mono(),   false },
                           Case { Set::stereo(), Set::disabled(), Set::mono(),   false } })
    {
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (c.in);
        layout.inputBuses.add (c.sidechain);
        layout.outputBuses.add (c.out);
        EXPECT_EQ (processor.checkBusesLayoutSupported (layout), c.accepted);
    }

    // A layout with no input buses at all is rejected as well.
    juce::AudioProcessor::BusesLayout noInput;
    noInput.outputBuses.add (juce::AudioChannelSet::stereo());
    EXPECT_FALSE (processor.checkBusesLayoutSupported (noInput));
}

TEST_F (ProcessorFixture, FreshProcessorPushedItsParametersAndKeepsEmptyBlocksUntouched)
{
    // A fresh processor has already pushed its parameter defaults into the engine: unity gain and
    // fully wet.
    EXPECT_EQ (processor.dsp.getGainTarget(), 1.0f);
    EXPECT_EQ (processor.dsp.getWetProportion(), 1.0f);
    EXPECT_TRUE (processor.isPrimaryVisible());
    EXPECT_TRUE (processor.isSecondaryVisible());
    EXPECT_EQ (processor.getNumPrograms(), 1);

    prepare();
    juce::AudioBuffer<float> empty (2, 0);
    processor.processBlock (empty, midi);
    // A zero-sample block is skipped before statistics are counted, so blockCount stays 0.
    EXPECT_EQ (processor.cpuStats.blockCount.load(), 0);
}

TEST_F (ProcessorFixture, ListeningCrossfadesIntoTheSidechainWhileTapZeroKeepsTheInput)
{
    enableSidechain();
    prepare();
    RecordingSink live, heard;
    live.firstSamples.reserve (64);
    heard.firstSamples.reserve (64);
    processor.addAudioSink (&live, 0);
    processor.addAudioSink (&heard, 1);
    processor.addGhostSink (&live);

    juce::AudioBuffer<float> buffer (4, processorBlock);
    run (buffer, 0.25f, 0.75f);
    // The first block with a nonzero sidechain marks the sidechain active and a reference
    // available, and each processed block sends one ghost block.
    EXPECT_TRUE (processor.sidechainActive.load());
    EXPECT_TRUE (processor.referenceAvailable.load());
    EXPECT_EQ (live.ghosts, 1);

    processor.listenToReference = true;
    run (buffer, 0.25f, 0.75f);
    // The 10 ms ramp (480 samples) ends exactly at the end of this block.
    EXPECT_NEAR (buffer.getSample (0, 239), 0.25f + 0.5f * 240.0f / 480.0f, 1e-4f);
    EXPECT_NEAR (buffer.getSample (0, processorBlock - 1), 0.75f, 1e-5f);

    run (buffer, 0.25f, 0.75f);
    // Once the crossfade has finished, the whole next block is the sidechain value.
    EXPECT_NEAR (buffer.getSample (1, 100), 0.75f, 1e-5f);
    EXPECT_EQ (live.firstSamples.back(), 0.25f) << "tap 0 sees the live input";
    EXPECT_NEAR (heard.firstSamples.back(), 0.75f, 1e-5f) << "tap 1 sees what is heard";

    // Test signal while listening: every tap receives it.
    setParameter (ParameterIds::testSignalEnable, 1.0f);
    // With a silent test signal type, only the DC offset shapes the output; a DC offset parameter
    // of 10 is expected to reach both taps as 0.1, replacing the 0.25 input and the 0.75
    // reference.
    setParameter (ParameterIds::testSignalType, 4.0f); // silence
    setParameter (ParameterIds::testSignalDcOffset, 10.0f);
    run (buffer, 0.25f, 0.75f);
    EXPECT_NEAR (live.firstSamples.back(), 0.1f, 1e-5f);
    EXPECT_NEAR (heard.firstSamples.back(), 0.1f, 1e-5f);

    processor.removeAudioSink (&live);
    processor.removeAudioSink (&heard);
    processor.removeGhostSink (&live);
}

TEST_F (ProcessorFixture, ListeningWithoutAReferenceLeavesTheInput)
{
    // No sidechain is enabled here, so the buffer has only the two main channels and no reference
    // can become available.
    prepare();
    processor.listenToReference = true;
    juce::AudioBuffer<float> buffer (2, processorBlock);
    run (buffer, 0.3f, 0.0f);
    EXPECT_FALSE (processor.referenceAvailable.load());
    EXPECT_NEAR (buffer.getSample (0, processorBlock - 1), 0.3f, 1e-6f);
}

TEST_F (ProcessorFixture, StartOfPlaybackResetsTheMeterOnlyWhenAsked)
{
    prepare();
    TestPlayHead playHead;
    processor.setPlayHead (&playHead);
    juce::AudioBuffer<float> buffer (2, processorBlock);

    // copyShortTermHistory returns how many history values it wrote into the 100-value array.
    auto history = [&] { float values[100]; return processor.copyShortTermHistory (values, 100); };
    auto runBlocks = [&] (bool playing, int count)
    {
        playHead.playing = playing;
        for (int b = 0; b < count; ++b)
            run (buffer, 0.3f, 0.0f);
    };

    // Ten 480-sample blocks make one 100 ms meter block, one history value.
    runBlocks (false, 30);
    runBlocks (true, 30);
    EXPECT_EQ (history(), 6) << "no reset while the preference is off";

    runBlocks (false, 30);
    // The preference is switched on while stopped, so the next playing run is a stop-to-play
    // transition that should clear the history once, leaving only its own 3 values.
    processor.lufsResetOnPlay = true;
    runBlocks (true, 30);
    EXPECT_EQ (history(), 3) << "the start of playback cleared the history once";
    runBlocks (true, 30);
    EXPECT_EQ (history(), 6) << "staying in play requests no further reset";
    // The tempo read from TestPlayHead is stored on the processor.
    EXPECT_DOUBLE_EQ (processor.hostBpm.load(), 90.0);
    // The play head is detached before playHead goes out of scope.
    processor.setPlayHead (nullptr);
}

TEST_F (ProcessorFixture, CpuStatisticsFollowTheBlockLength)
{
    CpuLoadStats stats;
    // One update reports 1 ms for a 512-sample block at 48 kHz. The block lasts 512 / 48000 s =
    // 10.667 ms, so the expected load is 1 / 10.667 = 0.09375, a fraction, not scaled to a
    // percent.
    stats.update (1.0, 48000.0, 512);
    EXPECT_NEAR (stats.loadPercent.load(), 0.09375, 1e-9);
    EXPECT_DOUBLE_EQ (stats.peakMs.load(), 1.0);
    // The expected average after one 1 ms update is 0.01, one hundredth of that first time, while
    // the peak takes the full 1 ms.
    EXPECT_DOUBLE_EQ (stats.averageMs.load(), 0.01);
    EXPECT_EQ (stats.blockCount.load(), 1);
}

TEST_F (ProcessorFixture, LoudnessInterfaceAndChannelDisplayState)
{
    // Before any audio, the headroom reads 0 dB and the history is empty; a null destination also
    // yields 0 values.
    EXPECT_EQ (processor.getHeadroomDb(), 0.0f);
    float history[10];
    EXPECT_EQ (processor.copyShortTermHistory (history, 10), 0);
    EXPECT_EQ (processor.copyShortTermHistory (nullptr, 10), 0);

    // A mode outside 1 to 3 is stored in the display state as 0 (Mid/Side), yet the engine is
    // handed the raw 7.
    processor.setChannelMode (7);
    EXPECT_EQ ((int) processor.getDisplayState().getProperty (DisplayStateKeys::channelMode), 0);
    EXPECT_EQ (processor.dsp.getChannelMode(), 7);
    processor.setChannelMode (2);
    EXPECT_EQ ((int) processor.getDisplayState().getProperty (DisplayStateKeys::channelMode), 2);

    processor.setPrimaryVisible (false);
    EXPECT_FALSE (processor.isPrimaryVisible());
    EXPECT_TRUE (processor.isSecondaryVisible());

    prepare();
    juce::AudioBuffer<float> buffer (2, processorBlock);
    for (int b = 0; b < 20; ++b)
    {
        // The sine has amplitude 10^(-3/20) ≈ 0.708, a -3 dBFS peak, over 20 blocks of 480
        // samples, so the expected headroom is about 3 dB.
        for (int i = 0; i < processorBlock; ++i)
            for (int c = 0; c < 2; ++c)
                buffer.setSample (c, i, std::pow (10.0f, -3.0f / 20.0f) * std::sin (0.13f * (float) (b * processorBlock + i)));
        processor.processBlock (buffer, midi);
    }
    EXPECT_NEAR (processor.getHeadroomDb(), 3.0f, 0.05f);
}

TEST_F (ProcessorFixture, StateRoundTripUsesTheBinaryXmlBlock)
{
    setParameter (ParameterIds::gain, -6.0f);
    setParameter (ParameterIds::testSignalEnable, 1.0f);
    processor.setChannelMode (1);

    // The test signal is enabled before saving, and the restore check below expects it to come
    // back off.
    const auto block = saveState();
    const auto* bytes = static_cast<const juce::uint8*> (block.getData());
    // The block starts with a 4-character tag and a 4-byte little-endian length, and ends with a
    // zero byte. The length therefore equals the total size minus 9.
    ASSERT_GT (block.getSize(), 9u);
    EXPECT_EQ (juce::String ((const char*) bytes, 4), "VC2!");
    EXPECT_EQ (juce::ByteOrder::littleEndianInt (bytes + 4), (juce::uint32) block.getSize() - 9);
    EXPECT_EQ (bytes[block.getSize() - 1], 0);

    setParameter (ParameterIds::gain, 3.0f);
    processor.setChannelMode (0);
    const int counter = processor.stateLoadCounter.load();
    // Parameters and mode were changed after saving, so the restore has to bring back -6 dB and
    // mode 1.
    processor.setStateInformation (block.getData(), (int) block.getSize());

    EXPECT_NEAR (processor.parameters.getRawParameterValue (ParameterIds::gain)->load(), -6.0f, 1e-4f);
    EXPECT_EQ (processor.parameters.getRawParameterValue (ParameterIds::testSignalEnable)->load(), 0.0f) << "restored with the test signal off";
    EXPECT_EQ ((int) processor.getDisplayState().getProperty (DisplayStateKeys::channelMode), 1);
    EXPECT_EQ (processor.stateLoadCounter.load(), counter + 1);
    // A -6 dB gain reaches the engine as a linear target of 10^(-6/20) ≈ 0.501.
    EXPECT_NEAR (processor.dsp.getGainTarget(), std::pow (10.0f, -6.0f / 20.0f), 1e-4f);
}

TEST_F (ProcessorFixture, LegacyDisplayChildIsKeptAsDisplay)
{
    const juce::String params = "<Parameters><PARAM id=\"gain\" value=\"-3\"/></Parameters>";
    // A DisplaySettings child is renamed to Display on load, and its values are kept.
    restore ("<PluginState version=\"1\">" + params + "<DisplaySettings viewMode=\"2\"/></PluginState>");
    EXPECT_EQ (processor.getDisplayState().getType(), DisplayStateKeys::display);
    EXPECT_EQ ((int) processor.getDisplayState().getProperty (DisplayStateKeys::viewMode), 2);

    restore ("<PluginState version=\"1\">" + params + "<Display viewMode=\"1\"/></PluginState>");
    EXPECT_EQ ((int) processor.getDisplayState().getProperty (DisplayStateKeys::viewMode), 1);
}

TEST_F (ProcessorFixture, RestoredDisplayValuesAreBroughtIntoRange)
{
    // Each display value here is out of range or not a number, and unknownKey is a key the display
    // state does not know.
    restore ("<PluginState version=\"1\"><Parameters/>"
             "<Display refTrimDb=\"nan\" refLoopStart=\"-4\" refLoopEnd=\"inf\" fftOrder=\"30\""
             " overlapFactor=\"5\" curveDecay=\"7\" channelMode=\"9\" refSource=\"3\" viewMode=\"-1\""
             " primaryVisible=\"maybe\" unknownKey=\"dropped\"/></PluginState>");
    const auto display = processor.getDisplayState();
    EXPECT_EQ ((double) display.getProperty (DisplayStateKeys::refTrimDb), 0.0);
    EXPECT_EQ ((double) display.getProperty (DisplayStateKeys::refLoopStart), 0.0);
    // An infinite loop end falls back to 20, and a NaN trim or negative loop start reads as 0.
    EXPECT_EQ ((double) display.getProperty (DisplayStateKeys::refLoopEnd), 20.0);
    // An FFT order of 30 is expected to become 16, an overlap of 5 to become 4, and a decay of 7
    // to become 1.
    EXPECT_EQ ((int) display.getProperty (DisplayStateKeys::fftOrder), 16);
    EXPECT_EQ ((int) display.getProperty (DisplayStateKeys::overlapFactor), 4);
    EXPECT_EQ ((double) display.getProperty (DisplayStateKeys::curveDecay), 1.0);
    EXPECT_EQ ((int) display.getProperty (DisplayStateKeys::channelMode), 0) << "anything but 1, 2 or 3 is Mid/Side";
    EXPECT_EQ ((int) display.getProperty (DisplayStateKeys::refSource), 0);
    EXPECT_EQ ((int) display.getProperty (DisplayStateKeys::viewMode), 0);
    // A boolean text that is neither true nor false leaves primaryVisible true.
    EXPECT_TRUE ((bool) display.getProperty (DisplayStateKeys::primaryVisible));
    EXPECT_FALSE (display.hasProperty ("unknownKey")) << "nothing unknown is carried into the next save";
}

TEST_F (ProcessorFixture, InvalidStateChangesNothing)
{
    setParameter (ParameterIds::gain, -7.0f);
    processor.setChannelMode (2);
    const auto before = saveState();

    struct Listener final : juce::ChangeListener
    {
        int messages = 0;
        void changeListenerCallback (juce::ChangeBroadcaster*) override { ++messages; }
    } listener;
    processor.addChangeListener (&listener);

    // Every attempt here must be rejected without touching parameters, the display state, the
    // counter or the change broadcaster.
    auto tryBytes = [&] (const void* data, int size) { processor.setStateInformation (data, size); };

    tryBytes (nullptr, 0);
    tryBytes (before.getData(), 0);
    // Truncating a valid block at sizes from 1 byte up to half its length cuts through the tag,
    // the length field or the XML.
    for (int size : { 1, 4, 8, 9, 20, (int) before.getSize() / 2 })
        tryBytes (before.getData(), size);

    juce::Random random (1234);
    for (int i = 0; i < 50; ++i)
    {
        juce::MemoryBlock noise ((size_t) random.nextInt ({ 1, 400 }));
        random.fillBitsRandomly (noise.getData(), noise.getSize());
        // Half of the noise blocks start with the valid tag, so rejection must also happen past
        // the tag check.
        if (i % 2 == 0 && noise.getSize() > 8)
            std::memcpy (noise.getData(), "VC2!", 4);
        tryBytes (noise.getData(), (int) noise.getSize());
    }

    // These cover a wrong root tag, an unsupported version, a missing version, a non-numeric
    // version and a missing Parameters child.
    for (const auto& xml : { juce::String ("<Other version=\"1\"><Parameters/></Other>"),
                             juce::String ("<PluginState version=\"2\"><Parameters/></PluginState>"),
                             juce::String ("<PluginState><Parameters/></PluginState>"),
                             juce::String ("<PluginState version=\"one\"><Parameters/></PluginState>"),
                             juce::String ("<PluginState version=\"1\"><Display/></PluginState>") })
        restore (xml);

    // Change messages are delivered asynchronously, so pending ones are flushed before counting; a
    // queued message would show up here.
    processor.dispatchPendingMessages();
    EXPECT_EQ (listener.messages, 0);
    EXPECT_EQ (processor.stateLoadCounter.load(), 0);
    EXPECT_NEAR (processor.parameters.getRawParameterValue (ParameterIds::gain)->load(), -7.0f, 1e-4f);
    EXPECT_EQ ((int) processor.getDisplayState().getProperty (DisplayStateKeys::channelMode), 2);
    processor.removeChangeListener (&listener);
}

// A state with one entry that is no usable number: the entry counts as missing (a known
// parameter takes its default, an unknown one is dropped) and the rest is restored.
TEST_F (ProcessorFixture, AnEntryThatIsNoNumberCountsAsMissingAndTheRestIsRestored)
{
    // dryWet is the expected value after the restore; 100 is the value dryWet takes when its entry
    // counts as missing.
    struct Case { const char* name; const char* entry; float dryWet; };
    const Case cases[] = {
        { "unknown id, text",        "<PARAM id=\"colour\" value=\"abc\"/>",  100.0f },
        { "known id, text",          "<PARAM id=\"dryWet\" value=\"abc\"/>",  100.0f },
        { "known id, true",          "<PARAM id=\"dryWet\" value=\"true\"/>", 100.0f },
        { "known id, NaN",           "<PARAM id=\"dryWet\" value=\"nan\"/>",  100.0f },
        { "known id, infinity",      "<PARAM id=\"dryWet\" value=\"1e999\"/>", 100.0f },
        { "known id, empty",         "<PARAM id=\"dryWet\" value=\"\"/>",     100.0f },
        { "no id",                   "<PARAM value=\"40\"/>",                 100.0f },
        { "text, then a number",     "<PARAM id=\"dryWet\" value=\"abc\"/><PARAM id=\"dryWet\" value=\"40\"/>", 40.0f },
        { "a number, for reference", "<PARAM id=\"dryWet\" value=\"40\"/>",  40.0f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Values are set before each restore so the expectations can tell restored values from
        // values left over from the previous case.
        setParameter (ParameterIds::gain, 0.0f);
        setParameter (ParameterIds::dryWet, 70.0f);
        setParameter (ParameterIds::transientLength, 5.0f);
        const auto loadsBefore = processor.stateLoadCounter.load();

        restore (juce::String ("<PluginState version=\"1\"><Parameters><PARAM id=\"gain\" value=\"-12\"/>")
                 + c.entry + "</Parameters></PluginState>");

        EXPECT_EQ (processor.stateLoadCounter.load() - loadsBefore, 1);
        EXPECT_NEAR (processor.parameters.getRawParameterValue (ParameterIds::gain)->load(), -12.0f, 1e-4f);
        EXPECT_NEAR (processor.parameters.getRawParameterValue (ParameterIds::dryWet)->load(), c.dryWet, 1e-4f);
        // transientLength was set to 5 but the state lacks it, so the expected 1 is its default.
        EXPECT_NEAR (processor.parameters.getRawParameterValue (ParameterIds::transientLength)->load(), 1.0f, 1e-4f)
            << "a parameter the state lacks takes its default";

        // The next save is built from this tree, so an unknown id must not appear in it.
        const auto saved = processor.parameters.copyState();
        EXPECT_FALSE (saved.getChildWithProperty ("id", "colour").isValid()) << "nothing unknown is carried into the next save";
    }
}

// One rule for a stored number: the whole text is one finite number, or the entry counts as
// missing. "-" or "e5" read as 0 would silence the effect.
TEST_F (ProcessorFixture, AStoredTextIsANumberOnlyWhenTheWholeTextIsOne)
{
    for (const auto& c : storedNumberTexts)
    {
        SCOPED_TRACE (juce::String ("stored \"") + c.text + "\"");
        // dryWet is reset to 70 so that a rejected text shows up as the default 100 and not as a
        // leftover.
        setParameter (ParameterIds::dryWet, 70.0f);

        restore (juce::String ("<PluginState version=\"1\"><Parameters><PARAM id=\"dryWet\" value=\"") + c.text
                 + "\"/></Parameters><Display refTrimDb=\"" + c.text + "\" refLoopEnd=\"" + c.text
                 + "\"/></PluginState>");

        EXPECT_NEAR (processor.parameters.getRawParameterValue (ParameterIds::dryWet)->load(),
                     (float) c.number.value_or (100.0), 1e-4f);
        const auto display = processor.getDisplayState();
        EXPECT_NEAR ((double) display.getProperty (DisplayStateKeys::refTrimDb), c.number.value_or (0.0), 1e-9);
        EXPECT_NEAR ((double) display.getProperty (DisplayStateKeys::refLoopEnd), c.number.value_or (20.0), 1e-9);
    }
}

// "version" is an integer stored as text: any text that reads as the integer 1 is version 1.
TEST_F (ProcessorFixture, RestoreAcceptsAVersionThatReadsAsTheIntegerOne)
{
    // A version is accepted when its text reads as exactly the integer 1, including padded,
    // leading-zero and 1.0 forms; a fractional value, another integer or a partial number is
    // rejected.
    const std::pair<const char*, bool> cases[] = {
        { "1", true }, { " 1", true }, { "1 ", true }, { "01", true }, { "1.0", true }, { "1.000", true },
        { "1.5", false }, { "0.9999", false }, { "2", false }, { "0", false }, { "-1", false }, { "", false },
        { "one", false }, { "1abc", false }, { "1.0.0", false }, { "nan", false }, { "inf", false },
    };

    for (const auto& [version, accepted] : cases)
    {
        SCOPED_TRACE (juce::String ("version \"") + version + "\"");
        setParameter (ParameterIds::gain, -7.0f);
        const auto loadsBefore = processor.stateLoadCounter.load();

        restore (juce::String ("<PluginState version=\"") + version + "\"><Parameters>"
                 "<PARAM id=\"gain\" value=\"-3\"/></Parameters></PluginState>");

        // A rejected version loads nothing and leaves gain at -7; an accepted one loads once and
        // sets gain to -3.
        EXPECT_EQ (processor.stateLoadCounter.load() - loadsBefore, accepted ? 1 : 0);
        EXPECT_NEAR (processor.parameters.getRawParameterValue (ParameterIds::gain)->load(), accepted ? -3.0f : -7.0f, 1e-4f);
    }
}

TEST_F (ProcessorFixture, ValidRestoreTwiceSendsTwoChangeMessages)
{
    const auto block = saveState();
    struct Listener final : juce::ChangeListener
    {
        int messages = 0;
        void changeListenerCallback (juce::ChangeBroadcaster*) override { ++messages; }
    } listener;
    processor.addChangeListener (&listener);

    // Each valid restore is followed by a flush, so two restores should produce two separate
    // messages.
    processor.setStateInformation (block.getData(), (int) block.getSize());
    processor.dispatchPendingMessages();
    processor.setStateInformation (block.getData(), (int) block.getSize());
    processor.dispatchPendingMessages();

    EXPECT_EQ (processor.stateLoadCounter.load(), 2);
    EXPECT_EQ (listener.messages, 2);
    processor.removeChangeListener (&listener);
}

TEST_F (ProcessorFixture, ProcessBlockAllocatesNothing)
{
    // Sanitizers replace the allocator, so counting is unavailable there and the test is skipped.
    if (! tessaron::test::AllocationCounter::available())
        GTEST_SKIP() << "allocation counting is off under sanitizers";

    enableSidechain();
    prepare();
    RecordingSink sink;
    // The sink reserves no capacity, so its firstSamples never grows during processing.
    processor.addAudioSink (&sink, 0);
    processor.addAudioSink (&sink, 1);
    processor.addGhostSink (&sink);
    processor.listenToReference = true;

    // A file loop playing as the reference in odd modes, the sidechain in even ones.
    auto loop = std::make_unique<LoopBuffer>();
    loop->audio.setSize (2, 4800);
    for (int i = 0; i < 4800; ++i)
        for (int c = 0; c < 2; ++c)
            loop->audio.setSample (c, i, 0.3f * std::sin (0.02f * (float) i));
    processor.referencePlayer.setBuffer (std::move (loop));
    processor.referencePlayer.playing = true;

    juce::AudioBuffer<float> buffer (4, processorBlock);
    // Modes 0 to 3 cover every channel mode; odd modes use the file reference, and even ones use
    // the sidechain with the test signal on. The mode number also selects the signal type.
    for (int mode = 0; mode < 4; ++mode)
    {
        processor.referenceSource = (mode % 2) != 0 ? (int) ReferenceSource::File : (int) ReferenceSource::Sidechain;
        processor.setChannelMode (mode);
        setParameter (ParameterIds::testSignalEnable, (mode % 2) == 0 ? 1.0f : 0.0f);
        setParameter (ParameterIds::testSignalType, (float) mode);

        // The counting scope opens after the parameter and mode changes, so only allocations
        // inside the 20 processBlock calls are counted.
        tessaron::test::AllocationCounter::Scope scope;
        for (int b = 0; b < 20; ++b)
            run (buffer, 0.2f, 0.4f);
        EXPECT_EQ (scope.allocations(), 0) << "mode " << mode;
        EXPECT_EQ (scope.frees(), 0) << "mode " << mode;
    }
    processor.removeAudioSink (&sink);
    processor.removeGhostSink (&sink);
}

TEST (ProcessorBlockLengths, LongerBlocksThanPreparedSoundAndShowAsPreparedSizeBlocksDo)
{
    namespace bp = tessaron::test::blockPattern;
    tessaron::test::TempHome home;

    // Each pattern feeds blocks of varying lengths; the expected output comes from a second
    // processor fed only prepared-size blocks.
    for (const auto& pattern : bp::oversizePatterns())
    {
        SCOPED_TRACE (pattern.name);

        TessaronAudioProcessor prepared, oversize;
        const auto expected = bp::render (prepared, pattern.preparedSize, [size = pattern.preparedSize] { return size; });
        const auto actual = bp::render (oversize, pattern.preparedSize, pattern.next);

        EXPECT_EQ (bp::firstDifference (actual.output, expected.output), -1) << "output";
        EXPECT_EQ (bp::firstDifference (actual.live, expected.live), -1) << "live input on tap 0";
        EXPECT_EQ (bp::firstDifference (actual.heard, expected.heard), -1) << "heard signal on tap 1";
        // Two channels of every sample must reach the live tap, so no part of a long block is
        // dropped.
        EXPECT_EQ (actual.live.size(), (size_t) 2 * bp::totalSamples) << "the views receive every sample";
        EXPECT_EQ (actual.momentaryLufs, expected.momentaryLufs);
        EXPECT_EQ (actual.shortTermLufs, expected.shortTermLufs);
        EXPECT_EQ (actual.integratedLufs, expected.integratedLufs);
        // A momentary reading above -100 shows the meter measured real audio and did not just
        // match two silent results.
        EXPECT_GT (expected.momentaryLufs, -100.0f) << "the meter measured";
    }
}

TEST_F (ProcessorFixture, RestoredChannelModeReachesTheEngineAndOutlivesALaterPrepare)
{
    const juce::String params = "<Parameters/>";
    restore ("<PluginState version=\"1\">" + params + "<Display channelMode=\"1\"/></PluginState>");
    // The engine takes the restored mode even before prepareToPlay has run.
    EXPECT_EQ (processor.dsp.getChannelMode(), 1) << "restored before playback";

    prepare();
    EXPECT_NE (dynamic_cast<const LRStereoStrategy*> (processor.dsp.getCurrentStrategy()), nullptr);

    restore ("<PluginState version=\"1\">" + params + "<Display channelMode=\"3\"/></PluginState>");
    // A later prepareToPlay keeps the restored mode and builds the matching strategy:
    // LRStereoStrategy for 1, MonoSumStrategy for 3.
    prepare();
    EXPECT_NE (dynamic_cast<const MonoSumStrategy*> (processor.dsp.getCurrentStrategy()), nullptr);

    // Like the editor, a state that names no mode leaves the mode as it is.
    restore ("<PluginState version=\"1\">" + params + "<Display viewMode=\"1\"/></PluginState>");
    EXPECT_EQ (processor.dsp.getChannelMode(), 3);
    // A stored mode other than 1, 2 or 3 plays and stays Mid/Side, never the nearest mode.
    const std::pair<const char*, int> stored[] = { { "7", 0 }, { "4", 0 }, { "-1", 0 }, { "2.2", 2 }, { "loud", 0 }, { "3", 3 } };
    for (const auto& [text, mode] : stored)
    {
        // Each case starts from mode 1, so a result of 0 can only come from the restore.
        processor.setChannelMode (1);
        restore ("<PluginState version=\"1\">" + params + "<Display channelMode=\"" + text + "\"/></PluginState>");
        EXPECT_EQ (processor.dsp.getChannelMode(), mode) << text;
        EXPECT_EQ ((int) processor.getDisplayState().getProperty (DisplayStateKeys::channelMode), mode) << text;
    }
}
