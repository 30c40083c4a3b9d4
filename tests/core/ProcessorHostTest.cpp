// The built Tessaron.vst3 as a host sees it: identity, parameters, buses, audio and the
// saved state, all through the framework's VST3 hosting rather than the processor class.

#include "core/TessaronDSP.h"
#include "support/BlockPatternRender.h"
#include "support/BuildPaths.h"
#include "support/HostileXml.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <iterator>
#include <limits>
#include <string>
#include <utility>
#include <vector>

namespace
{
    // Passed both when instances are created and to prepareToPlay.
    constexpr double hostRate = 48000.0;
    constexpr int blockSize = 512;

    //==============================================================================
    struct ParameterCase
    {
        // The host's view of one parameter: string id, display name, unit label, whether a host
        // may automate it, step count, the texts at both ends of the range and the default in two
        // forms.
        const char* id;
        const char* name;
        const char* label;
        bool automatable;
        int numSteps;              // 0: continuous
        const char* textAtMin;
        const char* textAtMax;
        // The default in 0..1 as a host sees it, and in plain units as the state writes it; gain's
        // 0 dB in -60..12 is 60/72 ≈ 0.833.
        float defaultNormalised;
        double defaultValue;
        const char* choices;       // '|'-separated items in index order, or nullptr
    };

    // Rows are in host index order, which the publishing test checks against each VST3 id.
    // transientLength's 1 ms in 0.1..10 gives 0.9/9.9; testSignalLevelDb's -18 in -60..0 gives
    // 42/60 = 0.7; testSignalSweepRate's 10 in 1..60 gives 9/59.
    const ParameterCase parameterCases[] = {
        { "gain", "Gain", " dB", true, 0, "-60.0", "12.0", 60.0f / 72.0f, 0.0, nullptr },
        { "dryWet", "Dry/Wet", "%", true, 0, "0", "100", 1.0f, 100.0, nullptr },
        { "bypass", "Bypass", "", true, 2, "Off", "On", 0.0f, 0.0, nullptr },
        { "outputPrimaryEnable", "mid", "", true, 2, "Off", "On", 1.0f, 1.0, nullptr },
        { "outputSecondaryEnable", "Side", "", true, 2, "Off", "On", 1.0f, 1.0, nullptr },
        { "transientLength", "Transient Length", " ms", true, 0, "0.1", "10.0", 0.9f / 9.9f, 1.0, nullptr },
        { "testSignalEnable", "Test Signal", "", false, 2, "Off", "On", 0.0f, 0.0, nullptr },
        { "testSignalType", "Test Type", "", false, 5, "Sine", "Silence", 0.0f, 0.0,
          "Sine|Sweep|White Noise|Pink Noise|Silence" },
        { "testSignalFreq", "Test Freq", " Hz", false, 0, "20.0000000", "20000.0000000", 0.5f, 1000.0, nullptr },
        { "testSignalLevelDb", "Test Level", " dBFS", false, 0, "-60.0", "0.0", 0.7f, -18.0, nullptr },
        { "testSignalStereoMode", "Stereo", "", false, 6, "Mono", "Quadrature", 0.0f, 0.0,
          "Mono|Anti-Phase|L Only|R Only|Decorrelated|Quadrature" },
        { "testSignalSweepRate", "Sweep Rate", " s/dec", false, 0, "1.0", "60.0", 9.0f / 59.0f, 10.0, nullptr },
        { "testSignalDcOffset", "DC Offset", " %", false, 0, "-10.00", "10.00", 0.5f, 0.0, nullptr },
    };

    // 13 rows, the count the publishing test expects.
    constexpr int numOwnParameters = (int) std::size (parameterCases);

    /** The id under which the VST3 wrapper publishes a parameter: the hash of its string id,
        top bit cleared. Hosts store automation and project data under it. */
    juce::String vst3ParameterId (const juce::String& id)
    {
        // hashCode is a signed int; after the cast to uint32 the mask clears the top bit, and the
        // 31-bit result is written in decimal to compare with getParameterID.
        return juce::String ((juce::uint32) id.hashCode() & 0x7fffffffu);
    }

    //==============================================================================
    // The host's blob wraps the component state in XML; the VST3 wrapper appends its private
    // data to the plug-in's own block. These helpers take the plug-in's block out and put one in.
    constexpr const char* wrapperTrailerId = "JUCEPrivateData";

    // Empty when the host blob is not binary XML or lacks an IComponent child; that child's text
    // is the component state in base64.
    juce::MemoryBlock componentStateOf (const juce::MemoryBlock& hostState)
    {
        juce::MemoryBlock component;

        if (auto xml = juce::AudioProcessor::getXmlFromBinary (hostState.getData(), (int) hostState.getSize()))
            if (auto* element = xml->getChildByName ("IComponent"))
                component.fromBase64Encoding (element->getAllSubText());

        return component;
    }

    // Reads from the end: the trailer id, an 8-byte little-endian private-data size before it, the
    // private data, and 8 more bytes before that; what lies in front is the plug-in's block. The
    // 15-character id makes the smallest trailer 31 bytes; a 100-byte component with a private
    // size of 20 leaves 100 - 15 - 8 - 20 - 8 = 49 bytes.
    juce::MemoryBlock pluginBlockOf (const juce::MemoryBlock& component)
    {
        const auto idLength = std::strlen (wrapperTrailerId);
        const auto size = component.getSize();
        const auto* bytes = static_cast<const char*> (component.getData());

        // Too short for a trailer, or not ending in the id: recorded as a failure, and the whole
        // component is returned.
        if (size < idLength + 16 || std::memcmp (bytes + size - idLength, wrapperTrailerId, idLength) != 0)
        {
            ADD_FAILURE() << "component state without the wrapper's trailer";
            return component;
        }

        const auto privateSize = (size_t) juce::ByteOrder::littleEndianInt64 (bytes + size - idLength - 8);

        // A size that would reach before the start is refused the same way, which also keeps the
        // subtraction below from wrapping.
        if (privateSize + idLength + 16 > size)
        {
            ADD_FAILURE() << "wrapper trailer larger than the component state";
            return component;
        }

        return { bytes, size - idLength - 8 - privateSize - 8 };
    }

    // The smallest blob componentStateOf reads back: a VST3PluginState root holding the block in
    // base64 under IComponent, with no trailer appended.
    juce::MemoryBlock hostStateFor (const juce::MemoryBlock& pluginBlock)
    {
        juce::XmlElement state ("VST3PluginState");
        state.createNewChildElement ("IComponent")->addTextElement (pluginBlock.toBase64Encoding());

        juce::MemoryBlock result;
        juce::AudioProcessor::copyXmlToBinary (state, result);
        return result;
    }

    // The framework's binary XML, the same format as the plug-in's own block.
    juce::MemoryBlock blockFor (const juce::XmlElement& xml)
    {
        juce::MemoryBlock result;
        juce::AudioProcessor::copyXmlToBinary (xml, result);
        return result;
    }

    // The first PARAM under Parameters whose id matches, or null when either is absent.
    juce::XmlElement* paramElement (juce::XmlElement& pluginState, const juce::String& id)
    {
        if (auto* parameters = pluginState.getChildByName ("Parameters"))
            for (auto* param : parameters->getChildWithTagNameIterator ("PARAM"))
                if (param->getStringAttribute ("id") == id)
                    return param;

        return nullptr;
    }

    //==============================================================================
    class HostedTessaron : public ::testing::Test
    {
    protected:
        // A bundle holding other than one type fails setup, and gtest then skips the test body.
        void SetUp() override
        {
            ASSERT_TRUE (tessaron::test::vst3Bundle().isDirectory()) << tessaron::test::vst3Bundle().getFullPathName();

            juce::OwnedArray<juce::PluginDescription> types;
            format.findAllTypesForFile (types, tessaron::test::vst3Bundle().getFullPathName());
            ASSERT_EQ (types.size(), 1) << "plug-in types in " << tessaron::test::vst3Bundle().getFullPathName();

            // Kept so freshInstance can make further instances of the same type.
            description = *types[0];
            juce::String error;
            // Created at hostRate and blockSize but not prepared; tests call prepare themselves.
            plugin = format.createInstanceFromDescription (description, hostRate, blockSize, error);
            ASSERT_NE (plugin, nullptr) << error;
        }

        void TearDown() override
        {
            // Released only when SetUp got as far as creating it.
            if (plugin != nullptr)
                plugin->releaseResources();

            plugin.reset();
        }

        /** Every parameter a host sees; the host's bypass switch is the plug-in's own "bypass". */
        juce::Array<juce::AudioProcessorParameter*> ownParameters() const
        {
            // Every host-visible parameter, with nothing left out; the publishing test counts them
            // to show no extra bypass was added.
            juce::Array<juce::AudioProcessorParameter*> result;

            for (auto* parameter : plugin->getParameters())
                result.add (parameter);

            return result;
        }

        juce::AudioProcessorParameter* findParameter (const juce::String& id) const
        {
            // Matches on the VST3 id the wrapper publishes, not on the display name.
            const auto wanted = vst3ParameterId (id);

            for (auto* parameter : ownParameters())
                if (auto* withId = dynamic_cast<juce::HostedAudioProcessorParameter*> (parameter))
                    if (withId->getParameterID() == wanted)
                        return parameter;

            // A missing id fails the test but still returns null, so callers check.
            ADD_FAILURE() << "no parameter " << id;
            return nullptr;
        }

        void set (const juce::String& id, float normalised)
        {
            // Takes a normalised value; a missing parameter is skipped after the failure.
            if (auto* parameter = findParameter (id))
                parameter->setValueNotifyingHost (normalised);
        }

        float valueOf (const juce::String& id) const
        {
            auto* parameter = findParameter (id);
            // -1 lies outside 0..1, so a missing parameter matches no expected value.
            return parameter != nullptr ? parameter->getValue() : -1.0f;
        }

        // In host index order, the same order as parameterCases.
        std::vector<float> ownValues() const
        {
            std::vector<float> values;

            for (auto* parameter : ownParameters())
                values.push_back (parameter->getValue());

            return values;
        }

        //==============================================================================
        void prepare() { plugin->prepareToPlay (hostRate, blockSize); }

        // With the sidechain enabled this is 4, so the buffer carries inputs beyond the two
        // outputs.
        int bufferChannels() const
        {
            return std::max (plugin->getTotalNumInputChannels(), plugin->getTotalNumOutputChannels());
        }

        /** Runs `blocks` blocks of a stereo 1 kHz sine (right channel quieter and shifted, so a
            swapped or summed channel shows) through the plug-in, with noise on any further input
            channels, and returns the largest |output - gain * input| of channels 0 and 1 over
            the last `measured` blocks. */
        float runSine (int blocks, int measured, float gain)
        {
            // `input` keeps each block before processing, since processBlock works in place.
            juce::AudioBuffer<float> buffer (bufferChannels(), blockSize), input;
            juce::MidiBuffer midi;
            // Fixed seed, so the noise is the same on every run.
            juce::Random noise (7);
            float worst = 0.0f;

            for (int block = 0; block < blocks; ++block)
            {
                for (int i = 0; i < blockSize; ++i)
                {
                    // samplePosition is a fixture member, so the sine keeps its phase across
                    // calls: a warm-up call and a measuring call form one continuous signal.
                    const double phase = 2.0 * juce::MathConstants<double>::pi * 1000.0 * (double) samplePosition++ / hostRate;
                    // Left at 0.5, right at 0.25 and shifted by one radian.
                    buffer.setSample (0, i, 0.5f * (float) std::sin (phase));
                    buffer.setSample (1, i, 0.25f * (float) std::sin (phase + 1.0));

                    for (int c = 2; c < buffer.getNumChannels(); ++c)
                        buffer.setSample (c, i, noise.nextFloat() - 0.5f);
                }

                input.makeCopyOf (buffer);
                plugin->processBlock (buffer, midi);

                // `measured` counts from the end: runSine(16, 8, g) skips blocks 0..7 and measures
                // 8..15; a `measured` of 0 measures nothing and returns 0.
                if (block >= blocks - measured)
                    for (int c = 0; c < 2; ++c)
                        for (int i = 0; i < blockSize; ++i)
                            worst = std::max (worst, std::abs (buffer.getSample (c, i) - gain * input.getSample (c, i)));
            }

            return worst;
        }

        //==============================================================================
        juce::MemoryBlock saveHostState() const
        {
            juce::MemoryBlock hostState;
            plugin->getStateInformation (hostState);
            return hostState;
        }

        // Host blob, then component state, then the trailer removed: the plug-in's own block.
        juce::MemoryBlock savePluginBlock() const { return pluginBlockOf (componentStateOf (saveHostState())); }

        std::unique_ptr<juce::XmlElement> savePluginState() const
        {
            const auto block = savePluginBlock();
            // Null when the block is not binary XML.
            return juce::AudioProcessor::getXmlFromBinary (block.getData(), (int) block.getSize());
        }

        void restorePluginBlock (const juce::MemoryBlock& block)
        {
            // Wraps the block without a trailer and restores it through the wrapper as a host
            // would.
            const auto hostState = hostStateFor (block);
            plugin->setStateInformation (hostState.getData(), (int) hostState.getSize());
        }

        void restore (const juce::XmlElement& pluginState) { restorePluginBlock (blockFor (pluginState)); }

        //==============================================================================
        // Further instances of the same bundle, as a host makes for each track or session.
        std::unique_ptr<juce::AudioPluginInstance> freshInstance()
        {
            juce::String error;
            // Same description and settings as the fixture's instance, but unprepared and
            // independent of it.
            auto instance = format.createInstanceFromDescription (description, hostRate, blockSize, error);
            EXPECT_NE (instance, nullptr) << error;
            return instance;
        }

        // Every parameter of another instance, in host index order.
        static std::vector<float> valuesOf (juce::AudioPluginInstance& instance)
        {
            std::vector<float> values;

            for (auto* parameter : instance.getParameters())
                values.push_back (parameter->getValue());

            return values;
        }

        // The same unwrapping as savePluginState, for another instance.
        static std::unique_ptr<juce::XmlElement> pluginStateOf (juce::AudioPluginInstance& instance)
        {
            juce::MemoryBlock hostState;
            instance.getStateInformation (hostState);
            const auto block = pluginBlockOf (componentStateOf (hostState));
            return juce::AudioProcessor::getXmlFromBinary (block.getData(), (int) block.getSize());
        }

        // The same wrapping as restore, for another instance.
        static void restoreInto (juce::AudioPluginInstance& instance, const juce::XmlElement& pluginState)
        {
            const auto hostState = hostStateFor (blockFor (pluginState));
            instance.setStateInformation (hostState.getData(), (int) hostState.getSize());
        }

        juce::VST3PluginFormat format;
        juce::PluginDescription description;
        std::unique_ptr<juce::AudioPluginInstance> plugin;
        juce::int64 samplePosition = 0;
    };
}

//==============================================================================
TEST_F (HostedTessaron, IdentifiesAsAStereoEffectWithoutMidi)
{
    // These fields come from scanning the bundle; the instance below must report the same name and
    // version.
    EXPECT_EQ (description.name, "Tessaron");
    EXPECT_EQ (description.manufacturerName, "OrvelAudio");
    EXPECT_EQ (description.version, JucePlugin_VersionString);
    EXPECT_FALSE (description.isInstrument);
    EXPECT_TRUE (description.category.contains ("Fx")) << description.category;

    EXPECT_EQ (plugin->getName(), "Tessaron");
    EXPECT_EQ (plugin->getPluginDescription().version, JucePlugin_VersionString);
    EXPECT_FALSE (plugin->acceptsMidi());
    EXPECT_FALSE (plugin->producesMidi());
    EXPECT_FALSE (plugin->isMidiEffect());
    EXPECT_EQ (plugin->getTailLengthSeconds(), 0.0);
}

TEST_F (HostedTessaron, PublishesThirteenParametersWithTheirRangesDefaultsAndAutomation)
{
    // The host's bypass switch is the plug-in's own "bypass", not a fourteenth parameter.
    ASSERT_NE (plugin->getBypassParameter(), nullptr);
    EXPECT_EQ (plugin->getBypassParameter(), findParameter ("bypass"));

    const auto own = ownParameters();
    // Exactly 13, so the wrapper added no bypass of its own.
    ASSERT_EQ (own.size(), numOwnParameters);

    for (int index = 0; index < numOwnParameters; ++index)
    {
        const auto& expected = parameterCases[index];
        SCOPED_TRACE (expected.id);
        auto* parameter = own[index];

        auto* withId = dynamic_cast<juce::HostedAudioProcessorParameter*> (parameter);
        ASSERT_NE (withId, nullptr);
        // The host position is part of the check: the rows must appear in this order.
        EXPECT_EQ (withId->getParameterID(), vst3ParameterId (expected.id)) << "position " << index;

        EXPECT_EQ (parameter->getName (1024), expected.name);
        EXPECT_EQ (parameter->getLabel(), expected.label);
        EXPECT_EQ (parameter->isAutomatable(), expected.automatable);

        // Stepped parameters report their own count and are discrete; continuous ones report the
        // framework's default count.
        if (expected.numSteps > 0)
        {
            EXPECT_EQ (parameter->getNumSteps(), expected.numSteps);
            EXPECT_TRUE (parameter->isDiscrete());
        }
        else
        {
            EXPECT_EQ (parameter->getNumSteps(), juce::AudioProcessor::getDefaultNumParameterSteps());
            EXPECT_FALSE (parameter->isDiscrete());
        }

        // Texts at both ends of the range, as a host shows them.
        EXPECT_EQ (parameter->getText (0.0f, 1024), expected.textAtMin);
        EXPECT_EQ (parameter->getText (1.0f, 1024), expected.textAtMax);

        // The default is what a fresh instance holds, and its text reads back as the default value.
        EXPECT_NEAR (parameter->getDefaultValue(), expected.defaultNormalised, 1e-5f);
        EXPECT_NEAR (parameter->getValue(), expected.defaultNormalised, 1e-5f);

        const auto defaultText = parameter->getText (parameter->getDefaultValue(), 1024);
        // A stepped default's text is parsed back through the parameter; a continuous default's
        // text is read as a plain number, e.g. "0.0" for gain.
        if (expected.numSteps > 0)
        {
            EXPECT_NEAR (parameter->getValueForText (defaultText), expected.defaultNormalised, 1e-5f) << defaultText;
        }
        else
        {
            EXPECT_NEAR (defaultText.getDoubleValue(), expected.defaultValue, 1e-3) << defaultText;
        }

        if (expected.choices != nullptr)
        {
            const auto items = juce::StringArray::fromTokens (expected.choices, "|", "");
            // One item per step.
            ASSERT_EQ (items.size(), expected.numSteps);

            for (int item = 0; item < items.size(); ++item)
                EXPECT_EQ (parameter->getText ((float) item / (float) (items.size() - 1), 1024), items[item]);
        }
    }
}

TEST_F (HostedTessaron, TextTypedByTheUserMapsIntoTheRange)
{
    struct Case { const char* id; const char* text; float normalised; };
    // gain "-6" maps to (-6 + 60) / 72 = 0.75; "100" lies above 12 dB and clamps to 1;
    // transientLength "0" lies below 0.1 ms and clamps to 0; level "-30" is halfway in -60..0;
    // 1000 Hz lands at 0.5 though it is not the middle of 20..20000, so that range is not linear.
    const Case cases[] = {
        { "gain", "-6", 0.75f },
        { "gain", "100", 1.0f },          // clamped to the top
        { "dryWet", "50", 0.5f },
        { "transientLength", "0", 0.0f }, // clamped to the bottom
        { "testSignalFreq", "1000", 0.5f },
        { "testSignalLevelDb", "-30", 0.5f },
        { "testSignalDcOffset", "0", 0.5f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.id) + " <- " + c.text);
        auto* parameter = findParameter (c.id);
        ASSERT_NE (parameter, nullptr);
        EXPECT_NEAR (parameter->getValueForText (c.text), c.normalised, 1e-4f);
    }
}

//==============================================================================
TEST_F (HostedTessaron, HasAStereoInputADisabledStereoSidechainAndAStereoOutput)
{
    // Two inputs, main and sidechain, and one output.
    ASSERT_EQ (plugin->getBusCount (true), 2);
    ASSERT_EQ (plugin->getBusCount (false), 1);

    const auto stereo = juce::AudioChannelSet::stereo();
    auto* input = plugin->getBus (true, 0);
    auto* sidechain = plugin->getBus (true, 1);
    auto* output = plugin->getBus (false, 0);

    EXPECT_EQ (input->getName(), "Input");
    EXPECT_TRUE (input->isEnabled());
    EXPECT_EQ (input->getCurrentLayout(), stereo);

    EXPECT_EQ (sidechain->getName(), "Sidechain");
    // Off by default, yet it keeps a stereo layout for when it is enabled.
    EXPECT_FALSE (sidechain->isEnabled());
    EXPECT_FALSE (sidechain->isEnabledByDefault());
    EXPECT_EQ (sidechain->getLastEnabledLayout(), stereo);

    EXPECT_EQ (output->getName(), "Output");
    EXPECT_TRUE (output->isEnabled());
    EXPECT_EQ (output->getCurrentLayout(), stereo);

    // The disabled sidechain adds no channels.
    EXPECT_EQ (plugin->getTotalNumInputChannels(), 2);
    EXPECT_EQ (plugin->getTotalNumOutputChannels(), 2);
}

TEST_F (HostedTessaron, AcceptsOnlyStereoMainBusesAndADisabledOrStereoSidechain)
{
    using Set = juce::AudioChannelSet;

    struct Case { const char* name; Set input, sidechain, output; bool accepted; };
    const Case cases[] = {
        { "stereo, no sidechain", Set::stereo(), Set::disabled(), Set::stereo(), true },
        { "stereo with stereo sidechain", Set::stereo(), Set::stereo(), Set::stereo(), true },
        { "mono main buses", Set::mono(), Set::disabled(), Set::mono(), false },
        { "mono input, stereo output", Set::mono(), Set::disabled(), Set::stereo(), false },
        { "stereo input, mono output", Set::stereo(), Set::disabled(), Set::mono(), false },
        { "mono sidechain", Set::stereo(), Set::mono(), Set::stereo(), false },
        { "5.1 main buses", Set::create5point1(), Set::disabled(), Set::create5point1(), false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Buses are added in the plug-in's order: main input, sidechain, then output.
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (c.input);
        layout.inputBuses.add (c.sidechain);
        layout.outputBuses.add (c.output);
        // Asks about support without changing the current layout.
        EXPECT_EQ (plugin->checkBusesLayoutSupported (layout), c.accepted);
    }

    // A refused layout is not applied.
    juce::AudioProcessor::BusesLayout mono;
    mono.inputBuses.add (Set::mono());
    mono.inputBuses.add (Set::disabled());
    mono.outputBuses.add (Set::mono());
    // The mono layout is refused as a whole, and both main buses keep stereo.
    EXPECT_FALSE (plugin->setBusesLayout (mono));
    EXPECT_EQ (plugin->getChannelLayoutOfBus (true, 0), Set::stereo());
    EXPECT_EQ (plugin->getChannelLayoutOfBus (false, 0), Set::stereo());
}

TEST_F (HostedTessaron, EnabledSidechainIsStereoAndLeavesTheMainSignalAlone)
{
    auto* sidechain = plugin->getBus (true, 1);
    ASSERT_NE (sidechain, nullptr);
    // enable returns true once the bus is on.
    ASSERT_TRUE (sidechain->enable (true));

    EXPECT_TRUE (sidechain->isEnabled());
    EXPECT_EQ (sidechain->getCurrentLayout(), juce::AudioChannelSet::stereo());
    // Four inputs, two main and two sidechain, while outputs stay at two.
    EXPECT_EQ (plugin->getTotalNumInputChannels(), 4);
    EXPECT_EQ (plugin->getTotalNumOutputChannels(), 2);

    prepare();
    ASSERT_EQ (bufferChannels(), 4);
    // Channels 2 and 3 carry noise; the main outputs must still equal the main inputs within 1e-3.
    EXPECT_LT (runSine (16, 8, 1.0f), 1e-3f);
}

//==============================================================================
TEST_F (HostedTessaron, DefaultSettingsPassASineUnchanged)
{
    prepare();
    // Unity gain: the second half of 16 blocks must match the input within 1e-3.
    EXPECT_LT (runSine (16, 8, 1.0f), 1e-3f);
}

TEST_F (HostedTessaron, GainOfMinusSixDecibelsHalvesTheAmplitude)
{
    auto* gain = findParameter ("gain");
    ASSERT_NE (gain, nullptr);

    // -6 in -60..12 gives 54/72 = 0.75; the 0.1 step does not move it.
    const float normalised = juce::NormalisableRange<float> (-60.0f, 12.0f, 0.1f).convertTo0to1 (-6.0f);
    EXPECT_EQ (gain->getText (normalised, 1024), "-6.0");

    prepare();
    // Warm-up at the default gain, so the change arrives mid-stream.
    runSine (4, 0, 1.0f);
    gain->setValueNotifyingHost (normalised);

    // 50 ms of ramp is under five blocks; measure well after it.
    EXPECT_LT (runSine (16, 8, juce::Decibels::decibelsToGain (-6.0f)), 1e-3f);
}

TEST_F (HostedTessaron, BypassPassesTheInputExactly)
{
    auto* gain = findParameter ("gain");
    ASSERT_NE (gain, nullptr);

    // Both the plug-in's own switch and the one the host gets from the VST3 wrapper.
    const std::pair<const char*, juce::AudioProcessorParameter*> switches[] = {
        { "plug-in bypass", findParameter ("bypass") },
        { "host bypass", plugin->getBypassParameter() },
    };

    // Both switches share one prepared instance and the continuing sine.
    prepare();
    // 0.5 normalised is 0.5 × 72 − 60 = −24 dB, a gain near 0.063, so an unbypassed left channel
    // differs from its input by about 0.47.
    gain->setValueNotifyingHost (0.5f); // a gain the output would show if it were not bypassed

    for (const auto& [name, bypass] : switches)
    {
        SCOPED_TRACE (name);
        ASSERT_NE (bypass, nullptr);

        // Plays unbypassed first, so the switch happens mid-stream.
        runSine (4, 0, 1.0f);
        bypass->setValueNotifyingHost (1.0f);
        // All eight blocks right after the switch must equal the input exactly, so bypass takes
        // effect with no fade.
        EXPECT_EQ (runSine (8, 8, 1.0f), 0.0f);

        bypass->setValueNotifyingHost (0.0f);
        // Once released, the -24 dB gain shows again.
        EXPECT_GT (runSine (16, 8, 1.0f), 0.1f) << "gain not applied after bypass was released";
    }
}

//==============================================================================
TEST_F (HostedTessaron, SavedStateIsBinaryXmlWithParametersAndAnEmptyDisplay)
{
    const auto block = savePluginBlock();
    // More than the 9 bytes of header and terminator, so some text is present.
    ASSERT_GT (block.getSize(), 9u);

    const auto* bytes = static_cast<const char*> (block.getData());
    // The framework's binary XML: 4 magic bytes, a 4-byte little-endian text length, the text,
    // then a zero byte; hence the length is size - 9.
    EXPECT_EQ (std::memcmp (bytes, "VC2!", 4), 0);
    EXPECT_EQ ((size_t) juce::ByteOrder::littleEndianInt (bytes + 4), block.getSize() - 9);
    EXPECT_EQ (bytes[block.getSize() - 1], 0);

    // The text starts after the 8-byte header.
    const auto text = juce::String::fromUTF8 (bytes + 8, (int) block.getSize() - 9);
    EXPECT_TRUE (text.startsWith ("<?xml version=\"1.0\" encoding=\"UTF-8\"?> <PluginState")) << text;
    EXPECT_FALSE (text.containsAnyOf ("\r\n")) << "the tree is written on one line";

    auto xml = juce::AudioProcessor::getXmlFromBinary (block.getData(), (int) block.getSize());
    ASSERT_NE (xml, nullptr);
    EXPECT_TRUE (xml->hasTagName ("PluginState"));
    EXPECT_EQ (xml->getStringAttribute ("version"), "1");
    // Exactly Parameters then Display.
    ASSERT_EQ (xml->getNumChildElements(), 2);
    EXPECT_TRUE (xml->getChildElement (0)->hasTagName ("Parameters"));

    auto* display = xml->getChildElement (1);
    EXPECT_TRUE (display->hasTagName ("Display"));
    // A fresh instance has no display state to write.
    EXPECT_EQ (display->getNumAttributes(), 0);
    EXPECT_EQ (display->getNumChildElements(), 0);

    for (const auto& expected : parameterCases)
    {
        SCOPED_TRACE (expected.id);
        auto* param = paramElement (*xml, expected.id);
        ASSERT_NE (param, nullptr);
        // Values are stored in plain units; the -1e9 fallback makes a missing attribute fail.
        EXPECT_NEAR (param->getDoubleAttribute ("value", -1.0e9), expected.defaultValue, 1e-3);
    }
}

TEST_F (HostedTessaron, StateRoundTripRestoresChangedParameters)
{
    // Normalised values chosen to differ from every default.
    const std::pair<const char*, float> changes[] = {
        { "gain", 0.75f },                   // -6 dB
        { "dryWet", 0.5f },
        { "outputSecondaryEnable", 0.0f },
        { "transientLength", juce::NormalisableRange<float> (0.1f, 10.0f, 0.1f).convertTo0to1 (5.0f) },
        { "testSignalType", 0.75f },         // Pink Noise
        { "testSignalFreq", 0.25f },
        { "testSignalDcOffset", juce::NormalisableRange<float> (-10.0f, 10.0f, 0.01f, 0.4f, true).convertTo0to1 (3.0f) },
    };

    for (const auto& [id, value] : changes)
        set (id, value);

    // The values before saving are what the restore must reproduce.
    const auto changed = ownValues();
    const auto hostState = saveHostState();

    auto saved = savePluginState();
    ASSERT_NE (saved, nullptr);
    auto* gainParam = paramElement (*saved, "gain");
    ASSERT_NE (gainParam, nullptr);
    // 0.75 normalised is -6 dB in plain units, which the state stores.
    EXPECT_NEAR (gainParam->getDoubleAttribute ("value"), -6.0, 1e-4) << "the host's change reached the processor";

    // Back to defaults so the restore has something to undo.
    for (auto* parameter : ownParameters())
        parameter->setValueNotifyingHost (parameter->getDefaultValue());

    // Rules out a restore that only seems to work because nothing had changed.
    ASSERT_NE (ownValues(), changed);

    plugin->setStateInformation (hostState.getData(), (int) hostState.getSize());

    const auto restored = ownValues();
    ASSERT_EQ (restored.size(), changed.size());
    // Index i of the instance lines up with row i of parameterCases.
    for (size_t i = 0; i < restored.size(); ++i)
        EXPECT_NEAR (restored[i], changed[i], 1e-5f) << parameterCases[i].id;
}

TEST_F (HostedTessaron, RestoredDisplayStateIsKeptAndSavedAgain)
{
    auto state = savePluginState();
    ASSERT_NE (state, nullptr);
    auto* display = state->getChildByName ("Display");
    ASSERT_NE (display, nullptr);
    // Set in the plug-in block directly, as an editor would have left them.
    display->setAttribute ("channelMode", 2);
    display->setAttribute ("viewMode", 1);
    display->setAttribute ("refFilePath", "/music/reference.wav");

    // Restored with no editor open; the next save must carry the values unchanged.
    restore (*state);

    auto saved = savePluginState();
    ASSERT_NE (saved, nullptr);
    auto* savedDisplay = saved->getChildByName ("Display");
    ASSERT_NE (savedDisplay, nullptr);
    EXPECT_EQ (savedDisplay->getIntAttribute ("channelMode", -1), 2);
    EXPECT_EQ (savedDisplay->getIntAttribute ("viewMode", -1), 1);
    EXPECT_EQ (savedDisplay->getStringAttribute ("refFilePath"), "/music/reference.wav");
}

TEST_F (HostedTessaron, LegacyDisplaySettingsAreRestoredAndLaterModernStatesStillApply)
{
    auto legacy = savePluginState();
    ASSERT_NE (legacy, nullptr);
    auto* display = legacy->getChildByName ("Display");
    ASSERT_NE (display, nullptr);
    // The older tag name; the restore reads it and keeps its attributes.
    display->setTagName ("DisplaySettings");
    display->setAttribute ("viewMode", 2);
    // An attribute with no known meaning still travels with a legacy display state.
    display->setAttribute ("wtfColorScheme", 3);

    restore (*legacy);

    auto afterLegacy = savePluginState();
    ASSERT_NE (afterLegacy, nullptr);
    EXPECT_EQ (afterLegacy->getChildByName ("DisplaySettings"), nullptr);
    auto* kept = afterLegacy->getChildByName ("Display");
    ASSERT_NE (kept, nullptr) << "the legacy display state is kept as \"Display\"";
    EXPECT_EQ (kept->getIntAttribute ("viewMode", -1), 2);
    EXPECT_EQ (kept->getIntAttribute ("wtfColorScheme", -1), 3);

    // A modern state restored afterwards replaces the display state as a whole.
    auto modern = std::make_unique<juce::XmlElement> (*afterLegacy);
    auto* modernDisplay = modern->getChildByName ("Display");
    ASSERT_NE (modernDisplay, nullptr);
    // Only viewMode remains in the modern display child.
    modernDisplay->removeAllAttributes();
    modernDisplay->setAttribute ("viewMode", 1);

    restore (*modern);

    auto afterModern = savePluginState();
    ASSERT_NE (afterModern, nullptr);
    auto* replaced = afterModern->getChildByName ("Display");
    ASSERT_NE (replaced, nullptr);
    EXPECT_EQ (replaced->getIntAttribute ("viewMode", -1), 1);
    // The legacy attribute is gone, so the modern display state replaced the old one rather than
    // merging with it.
    EXPECT_FALSE (replaced->hasAttribute ("wtfColorScheme"));
}

TEST_F (HostedTessaron, StateSavedWithTheTestSignalOnRestoresWithItOff)
{
    // Gain moves as well, so after the restore gain shows the state was loaded while the switch
    // shows it was forced off.
    set ("testSignalEnable", 1.0f);
    set ("gain", 0.75f);
    const auto hostState = saveHostState();

    auto saved = savePluginState();
    ASSERT_NE (saved, nullptr);
    ASSERT_NE (paramElement (*saved, "testSignalEnable"), nullptr);
    EXPECT_EQ (paramElement (*saved, "testSignalEnable")->getDoubleAttribute ("value"), 1.0) << "it travels in the state";

    // Back to default so the restore must move gain again.
    set ("gain", findParameter ("gain")->getDefaultValue());
    plugin->setStateInformation (hostState.getData(), (int) hostState.getSize());

    EXPECT_NEAR (valueOf ("gain"), 0.75f, 1e-5f) << "the state was restored";
    EXPECT_EQ (valueOf ("testSignalEnable"), 0.0f);

    auto after = savePluginState();
    ASSERT_NE (after, nullptr);
    ASSERT_NE (paramElement (*after, "testSignalEnable"), nullptr);
    // The forced Off is also what the next save writes.
    EXPECT_EQ (paramElement (*after, "testSignalEnable")->getDoubleAttribute ("value"), 0.0);

    // Silence in, silence out: no test tone starts with the restored project.
    prepare();
    // Zero input each block: with the test signal off, every output sample must be exactly 0.
    juce::AudioBuffer<float> buffer (bufferChannels(), blockSize);
    juce::MidiBuffer midi;
    for (int block = 0; block < 4; ++block)
    {
        buffer.clear();
        plugin->processBlock (buffer, midi);
        EXPECT_EQ (buffer.getMagnitude (0, blockSize), 0.0f) << "block " << block;
    }
}

TEST_F (HostedTessaron, DamagedStateBlocksChangeNothingAndAValueThatIsNoNumberCountsAsMissing)
{
    // The current state: a few parameters away from their defaults.
    set ("gain", 0.9f);
    // Several parameters away from their defaults, so an unwanted change to any of them shows.
    set ("dryWet", 0.3f);
    set ("bypass", 1.0f);
    set ("testSignalFreq", 0.9f);
    set ("testSignalStereoMode", 0.4f);

    auto current = savePluginState();
    ASSERT_NE (current, nullptr);
    // The text and values every damaged restore is compared with.
    const auto currentText = current->toString();
    const auto currentValues = ownValues();

    // A valid state that differs in parameters and display; every damaged block derives from it.
    auto other = std::make_unique<juce::XmlElement> (*current);
    // Plain units: -30 dB, 80 %, bypass off and test type index 2.
    const std::pair<const char*, double> otherValues[] = {
        { "gain", -30.0 }, { "dryWet", 80.0 }, { "bypass", 0.0 }, { "testSignalType", 2.0 },
    };
    for (const auto& [id, value] : otherValues)
    {
        auto* param = paramElement (*other, id);
        ASSERT_NE (param, nullptr) << id;
        param->setAttribute ("value", value);
    }
    if (auto* display = other->getChildByName ("Display"))
        display->setAttribute ("viewMode", 2);

    // The base for every truncation and byte patch below.
    const auto valid = blockFor (*other);
    const auto* validBytes = static_cast<const char*> (valid.getData());

    std::vector<std::pair<juce::String, juce::MemoryBlock>> damaged;
    damaged.emplace_back ("empty", juce::MemoryBlock());

    // Cut at every length up to the root's closing tag, except inside the closing tag of the
    // parameters: the framework's XML reader takes a closing tag cut short as complete, and
    // then the whole parameter tree is there and the missing display child is a valid case.
    const std::string validText (validBytes, valid.getSize());
    // rfind takes the last occurrence of each tag in the text.
    const auto parametersEnd = validText.rfind ("</Parameters>");
    const auto displayStart = validText.rfind ("<Display");
    const auto rootEnd = validText.rfind ("</PluginState>");
    // "</Parameters>" is 13 characters, so the display child must follow it directly for the
    // skipped range below to cover exactly that closing tag.
    ASSERT_TRUE (parametersEnd != std::string::npos && displayStart == parametersEnd + 13 && rootEnd > displayStart);

    // Lengths run up to rootEnd + 1, whose last byte is the "<" of the root's closing tag. Lengths
    // from parametersEnd + 2 to displayStart - 1 are skipped: with parametersEnd at 500, 502..512
    // go while 501, ending on "<", stays.
    for (size_t length = 1; length <= rootEnd + 1; ++length)
        if (length < parametersEnd + 2 || length >= displayStart)
            damaged.emplace_back ("truncated to " + juce::String ((int) length), juce::MemoryBlock (validBytes, length));

    juce::Random random (20240501);
    // Random blocks of 1, 9, 100 and 4096 bytes, and one as long as the valid block.
    for (size_t length : { (size_t) 1, (size_t) 9, (size_t) 100, (size_t) 4096, valid.getSize() })
    {
        juce::MemoryBlock bytes (length);
        random.fillBitsRandomly (bytes.getData(), bytes.getSize());
        damaged.emplace_back ("random bytes " + juce::String ((int) length), std::move (bytes));
    }

    {
        // A correct header over 200 random bytes and a closing zero.
        juce::MemoryOutputStream out;
        out.write ("VC2!", 4);
        out.writeInt (200);
        for (int i = 0; i < 200; ++i)
            out.writeByte ((char) random.nextInt (256));
        out.writeByte (0);
        damaged.emplace_back ("valid header, random text", out.getMemoryBlock());
    }

    // Overwrites `count` bytes at `offset` in a copy of the valid block.
    const auto patched = [&] (size_t offset, const void* bytes, size_t count)
    {
        juce::MemoryBlock copy (valid);
        copy.copyFrom (bytes, (int) offset, count);
        return copy;
    };
    damaged.emplace_back ("wrong magic", patched (0, "VC3!", 4));
    const char zeroLength[4] = { 0, 0, 0, 0 };
    // The length field set to zero, and to all bits set, which reads as -1 as a signed int.
    damaged.emplace_back ("zero length", patched (4, zeroLength, 4));
    const unsigned char negativeLength[4] = { 0xff, 0xff, 0xff, 0xff };
    damaged.emplace_back ("negative length", patched (4, negativeLength, 4));

    {
        // A well-formed header whose text is not XML; the length leaves out the zero that sizeof
        // brings along.
        juce::MemoryOutputStream out;
        const char text[] = "this is not xml at all";
        out.write ("VC2!", 4);
        out.writeInt ((int) sizeof (text) - 1);
        out.write (text, sizeof (text));
        damaged.emplace_back ("text that is not XML", out.getMemoryBlock());
    }

    // Each variant is well-formed XML taken from `other` and changed in one point.
    const auto variant = [&] (const juce::String& name, const std::function<void (juce::XmlElement&)>& change)
    {
        juce::XmlElement copy (*other);
        change (copy);
        damaged.emplace_back (name, blockFor (copy));
    };

    // A wrong root, versions 2 and 0, a missing or non-numeric version, and a missing Parameters
    // child must each be refused as a whole.
    variant ("wrong root", [] (juce::XmlElement& x) { x.setTagName ("TessaronState"); });
    variant ("version 2", [] (juce::XmlElement& x) { x.setAttribute ("version", 2); });
    variant ("version 0", [] (juce::XmlElement& x) { x.setAttribute ("version", 0); });
    variant ("no version", [] (juce::XmlElement& x) { x.removeAttribute ("version"); });
    variant ("version not a number", [] (juce::XmlElement& x) { x.setAttribute ("version", "one"); });
    variant ("no Parameters child", [] (juce::XmlElement& x) { x.removeChildElement (x.getChildByName ("Parameters"), true); });

    {
        // A bare parameter tree as the root, without the "PluginState" wrapper.
        auto parameters = std::make_unique<juce::XmlElement> (*other->getChildByName ("Parameters"));
        damaged.emplace_back ("bare Parameters root", blockFor (*parameters));
    }

    // Used to undo a restore that changed something.
    const auto currentBlock = blockFor (*current);
    juce::StringArray changedSomething;

    for (const auto& [name, block] : damaged)
    {
        restorePluginBlock (block);

        const auto values = ownValues();
        // Normalised values may differ by at most 1e-6.
        bool same = values.size() == currentValues.size();
        for (size_t i = 0; same && i < values.size(); ++i)
            same = std::abs (values[i] - currentValues[i]) <= 1e-6f;

        auto after = savePluginState();
        // A change in values or saved text marks the case, and so does a save that no longer
        // parses.
        if (! same || after == nullptr || after->toString() != currentText)
        {
            changedSomething.add (name);
            restorePluginBlock (currentBlock); // keep the next case independent of this one
        }
    }

    EXPECT_TRUE (changedSomething.isEmpty()) << "changed by: " << changedSomething.joinIntoString (", ");

    // The undamaged block does change the state, so the checks above could have seen a change.
    restorePluginBlock (valid);
    auto restored = savePluginState();
    ASSERT_NE (restored, nullptr);
    EXPECT_NE (restored->toString(), currentText);
    // -30 dB in -60..12 is 30/72 ≈ 0.417.
    EXPECT_NEAR (valueOf ("gain"), juce::NormalisableRange<float> (-60.0f, 12.0f, 0.1f).convertTo0to1 (-30.0f), 1e-5f);

    // A value that is no number is no damage to the rest: the parameter counts as missing and
    // takes its default.
    for (const char* badValue : { "abc", "nan", "NaN", "inf", "-inf", "1e999", "" })
    {
        SCOPED_TRACE (juce::String ("gain value \"") + badValue + "\"");
        // Starts from the reference, so gain sits at 4.8 dB (0.9 normalised) and a default can
        // only come from the load.
        restorePluginBlock (currentBlock);
        juce::XmlElement copy (*other);
        if (auto* param = paramElement (copy, "gain"))
            param->setAttribute ("value", badValue);
        restorePluginBlock (blockFor (copy));

        // Gain takes its 0 dB default, 60/72, while dryWet still takes 80 %, 0.8, from the same
        // block.
        EXPECT_NEAR (valueOf ("gain"), juce::NormalisableRange<float> (-60.0f, 12.0f, 0.1f).convertTo0to1 (0.0f), 1e-5f);
        EXPECT_NEAR (valueOf ("dryWet"), 0.8f, 1e-5f);
    }
}

namespace
{
    // Wraps any text in the framework's binary XML header, even text its writer would not produce;
    // the length counts the text plus its closing zero.
    juce::MemoryBlock blockForText (const juce::String& text)
    {
        juce::MemoryOutputStream out;
        out.write ("VC2!", 4);
        out.writeInt ((int) text.getNumBytesAsUTF8() + 1);
        out.write (text.toRawUTF8(), text.getNumBytesAsUTF8() + 1);
        return out.getMemoryBlock();
    }
}

TEST_F (HostedTessaron, HostileStateBlocksAreIgnoredAndUnknownContentIsDropped)
{
    // 0.9 normalised, so a change is visible.
    set ("gain", 0.9f);
    auto current = savePluginState();
    ASSERT_NE (current, nullptr);
    const auto currentText = current->toString();

    // A temporary file outside the plug-in's reach; its "0.1" is a gain an entity would bring in.
    const auto secret = juce::File::createTempFile (".txt");
    secret.replaceWithText ("0.1");
    const auto gainParam = "<PARAM id=\"gain\" value=\"&x;\"/>";
    using namespace tessaron::test::hostileXml;

    // The same four hostile shapes as in the preset test, under a PluginState root.
    const std::pair<const char*, juce::String> hostile[] = {
        { "external entity", withExternalEntity (secret.getFullPathName(),
                                                 juce::String ("<PluginState version=\"1\"><Parameters>") + gainParam + "</Parameters></PluginState>") },
        { "endless entity", withExternalEntity ("/dev/zero", "<PluginState version=\"1\"><Parameters/><Display refFilePath=\"&x;\"/></PluginState>") },
        { "deep nesting", deeplyNested ("PluginState", 100000) },
        { "oversized", padded ("<PluginState version=\"1\"><Parameters/><Display refFilePath=\"", 1100000, "\"/></PluginState>") },
    };

    for (const auto& [name, text] : hostile)
    {
        restorePluginBlock (blockForText (text));
        auto after = savePluginState();
        ASSERT_NE (after, nullptr) << name;
        // Each leaves the saved text exactly as it was.
        EXPECT_EQ (after->toString(), currentText) << name;
    }
    secret.deleteFile();

    // Unknown parameters, elements and display keys are not carried into the next save.
    const auto filler = juce::String::repeatedString ("z", 200000);
    juce::XmlElement stuffed (*current);
    stuffed.setAttribute ("extra", filler);
    auto* parameters = stuffed.getChildByName ("Parameters");
    ASSERT_NE (parameters, nullptr);
    auto* unknownParam = parameters->createNewChildElement ("PARAM");
    unknownParam->setAttribute ("id", "notAParameter");
    unknownParam->setAttribute ("value", 1.0);
    parameters->createNewChildElement ("Blob")->setAttribute ("data", filler);
    // Unknown attribute on a known PARAM.
    paramElement (stuffed, "gain")->setAttribute ("note", filler);
    auto* display = stuffed.getChildByName ("Display");
    ASSERT_NE (display, nullptr);
    display->setAttribute ("strangeKey", filler);
    display->setAttribute ("viewMode", 2);
    display->createNewChildElement ("Child")->setAttribute ("data", filler);
    restore (stuffed);

    const auto saved = savePluginBlock();
    // None of the fillers could fit under 8192 bytes, so none was kept.
    EXPECT_LT (saved.getSize(), 8192u);
    auto after = savePluginState();
    ASSERT_NE (after, nullptr);
    const auto afterText = after->toString();
    for (const auto* unknown : { "notAParameter", "Blob", "extra", "note", "strangeKey", "Child" })
        EXPECT_FALSE (afterText.contains (unknown)) << unknown;
    // viewMode 2 shows the block was taken, not ignored as a whole.
    EXPECT_EQ (after->getChildByName ("Display")->getIntAttribute ("viewMode"), 2) << "known content was taken";
}

TEST_F (HostedTessaron, ComponentStatesWithAFooterTheyCannotHoldLoadAsPlainStates)
{
    namespace hostile = tessaron::test::hostileXml;

    // The plug-in's own block at gain 0.2, its text length reaching past everything, as in a
    // crafted state; each case appends the wrapper's footer with another private-data size.
    set ("gain", 0.2f);
    const auto ownBlock = savePluginBlock();
    // Copied into a string so header bytes can be patched.
    std::string block (static_cast<const char*> (ownBlock.getData()), ownBlock.getSize());
    // INT32_MAX as the text length, byte-swapped on big-endian machines so the header stays
    // little-endian.
    const juce::uint32 reachingLength = juce::ByteOrder::swapIfBigEndian ((juce::uint32) std::numeric_limits<juce::int32>::max());
    std::memcpy (block.data() + 4, &reachingLength, 4);

    // Sizes the framework's wrapper subtracted unchecked: wrapping, it handed the plug-in
    // a length past the end of the host's data, or a negative one.
    const auto past = [] (std::uint64_t bytes) { return 0 - (bytes + 31); }; // footer without data: 31 bytes
    // The block itself, with no room for private data.
    const auto holds = (std::uint64_t) block.size(); // the largest size that fits
    // The largest 64-bit size, 2^63, three sizes that wrap below zero (past(1) is 2^64 − 32), and
    // three that exceed the block by 1 byte, 4 KiB and 1 MiB.
    const std::pair<const char*, std::uint64_t> footerSizes[] = {
        { "2^64 - 1", ~(std::uint64_t) 0 },
        { "2^63", (std::uint64_t) 1 << 63 },
        { "wraps to 1 byte past the end", past (1) },
        { "wraps to 4 KiB past the end", past (4096) },
        { "wraps to 1 MiB past the end", past (1 << 20) },
        { "1 byte too long", holds + 1 },
        { "4 KiB too long", holds + 4096 },
        { "1 MiB too long", holds + (1 << 20) },
    };

    for (const auto& [name, footerSize] : footerSizes)
    {
        // Moved away each round, so 0.2 can only come from the block.
        set ("gain", 0.9f);
        const auto component = hostile::withWrapperFooter (block, footerSize);
        // The footer lies inside the block handed to the wrapper, since hostStateFor appends none
        // of its own.
        restorePluginBlock ({ component.data(), component.size() });
        EXPECT_NEAR (valueOf ("gain"), 0.2f, 1e-5f) << name << ": loaded as a plain state";
    }

    // A state whose text is not UTF-8 is ignored.
    set ("gain", 0.9f);
    // The reference for the UTF-8 cases below.
    const auto current = savePluginState();
    ASSERT_NE (current, nullptr);

    for (const auto& [name, text] : hostile::withInvalidUtf8 (hostile::gainStateBefore, hostile::gainStateAfter))
    {
        const auto stateBlock = hostile::stateBlock (text);
        restorePluginBlock ({ stateBlock.data(), stateBlock.size() });
        const auto after = savePluginState();
        ASSERT_NE (after, nullptr) << name;
        EXPECT_EQ (after->toString(), current->toString()) << name;
    }
}

TEST_F (HostedTessaron, NonFiniteAndOutOfRangeValuesNeverReachTheOutput)
{
    prepare();
    // Test signal on, so the generator runs under every hostile setting.
    set ("testSignalEnable", 1.0f);

    juce::AudioBuffer<float> buffer (bufferChannels(), blockSize);
    juce::MidiBuffer midi;
    // Refills the buffer with the same sine each call and reports whether both outputs stayed
    // finite.
    const auto runBlock = [&]
    {
        for (int c = 0; c < buffer.getNumChannels(); ++c)
            for (int i = 0; i < blockSize; ++i)
                buffer.setSample (c, i, 0.25f * (float) std::sin (0.03 * (double) i));
        plugin->processBlock (buffer, midi);

        bool finite = true;
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < blockSize; ++i)
                finite = finite && std::isfinite (buffer.getSample (c, i));
        return finite;
    };

    // NaN, both infinities, two values outside 0..1 and one very large value.
    const float hostile[] = { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                              -std::numeric_limits<float>::infinity(), 2.0f, -1.0f, 1.0e30f };

    // Type k of five sits at k / 4, so 0..3 covers every generator but Silence.
    for (int type = 0; type < 4; ++type) // sine, sweep, white and pink noise
    {
        set ("testSignalType", (float) type / 4.0f);

        for (auto* parameter : ownParameters())
        {
            const auto name = parameter->getName (64);
            // The switch, bypass and type stay as set: the outer loop chooses the type and keeps
            // the test signal on.
            if (name == "Test Signal" || name == "Bypass" || name == "Test Type")
                continue;

            // The value to return to after each hostile one.
            const float finite = parameter->getValue();

            for (const float value : hostile)
            {
                // Each hostile value must give finite output for two blocks; then the valid value
                // is restored, one block allowed to pass and the next checked.
                parameter->setValueNotifyingHost (value);
                EXPECT_TRUE (runBlock()) << name << " = " << value << ", type " << type;
                EXPECT_TRUE (runBlock()) << name << " = " << value << ", type " << type;

                parameter->setValueNotifyingHost (finite);
                runBlock();
                EXPECT_TRUE (runBlock()) << name << " = " << value << ", type " << type;
            }

            // Leaves the parameter as it was before moving to the next.
            parameter->setValueNotifyingHost (finite);
        }

        // The signal continues after all of it.
        runBlock();
        // The left channel still carries more than 0.01 after every hostile value.
        EXPECT_GT (buffer.getMagnitude (0, 0, blockSize), 0.01f) << "type " << type;
    }
}

//==============================================================================
TEST_F (HostedTessaron, RestoredChannelModeIsHeardWithoutAnEditor)
{
    struct Case { const char* name; int mode; const char* switchedOff; };
    // Channel modes 1 to 3, each with the output switch named beside it set off.
    const Case cases[] = {
        { "Left/Right, right output off", 1, "outputSecondaryEnable" },
        { "Tonal/Transient, tonal output off", 2, "outputSecondaryEnable" },
        { "Mono, output off", 3, "outputPrimaryEnable" },
    };

    auto state = savePluginState();
    ASSERT_NE (state, nullptr);
    // 24 blocks.
    constexpr int blocks = 24;

    for (const auto& c : cases)
    {
        // Both orders: restored before prepareToPlay and restored while already prepared.
        for (const bool restoreBeforePrepare : { true, false })
        {
            SCOPED_TRACE (juce::String (c.name) + (restoreBeforePrepare ? ", restored before prepare" : ", restored while prepared"));

            juce::XmlElement modeState (*state);
            modeState.getChildByName ("Display")->setAttribute ("channelMode", c.mode);
            // The chosen output switch is Off in the state the instance restores.
            paramElement (modeState, c.switchedOff)->setAttribute ("value", 0);

            // What the mode makes of the signal: the engine with the same settings, in the
            // same order, given the mode the way the editor gives it.
            TessaronDSP engine;
            // 0 dB, fully wet and 1 ms: the parameter defaults, which the unchanged state also
            // holds.
            engine.setGainDb (0.0f);
            engine.setDryWet (1.0f);
            engine.setTransientLengthMs (1.0f);
            // Sets the output switch before the channel mode, on both paths.
            const auto switchOff = [&]
            {
                if (juce::String (c.switchedOff) == "outputPrimaryEnable")
                    engine.setOutputPrimaryEnabled (false);
                else
                    engine.setOutputSecondaryEnabled (false);
                engine.setChannelMode (c.mode);
            };

            auto instance = freshInstance();
            ASSERT_NE (instance, nullptr);

            // The engine is set and prepared in the same order as the instance is restored and
            // prepared, case by case.
            if (restoreBeforePrepare)
            {
                restoreInto (*instance, modeState);
                instance->prepareToPlay (hostRate, blockSize);
                switchOff();
                engine.prepare ({ hostRate, (juce::uint32) blockSize, 2 });
            }
            else
            {
                instance->prepareToPlay (hostRate, blockSize);
                engine.prepare ({ hostRate, (juce::uint32) blockSize, 2 });
                restoreInto (*instance, modeState);
                switchOff();
            }

            // Wide enough for every input channel the instance reports.
            juce::AudioBuffer<float> buffer (std::max (instance->getTotalNumInputChannels(), instance->getTotalNumOutputChannels()), blockSize);
            juce::AudioBuffer<float> expected (2, blockSize);
            juce::MidiBuffer midi;
            float worst = 0.0f, loudest = 0.0f;

            for (int block = 0; block < blocks; ++block)
            {
                for (int i = 0; i < blockSize; ++i)
                {
                    const double n = (double) (block * blockSize + i);
                    // The left sine is full every fourth block and at 0.3 otherwise, giving level
                    // jumps; the right is a sine at another frequency and phase.
                    buffer.setSample (0, i, 0.5f * (float) std::sin (0.0131 * n) * (block % 4 == 0 ? 1.0f : 0.3f));
                    buffer.setSample (1, i, 0.4f * (float) std::sin (0.0173 * n + 1.0));
                }

                // The reference engine gets the same input.
                expected.copyFrom (0, 0, buffer, 0, 0, blockSize);
                expected.copyFrom (1, 0, buffer, 1, 0, blockSize);
                instance->processBlock (buffer, midi);
                engine.process (expected);

                for (int ch = 0; ch < 2; ++ch)
                    for (int i = 0; i < blockSize; ++i)
                    {
                        worst = std::max (worst, std::abs (buffer.getSample (ch, i) - expected.getSample (ch, i)));
                        loudest = std::max (loudest, std::abs (expected.getSample (ch, i)));
                    }
            }

            // Every sample from block 0 on matches within 1e-6, so the restored mode applies from
            // the first block.
            EXPECT_LT (worst, 1e-6f) << "from the first block on";
            // Mode 3 is left out of the loudness check.
            if (c.mode != 3)
            {
                EXPECT_GT (loudest, 0.05f) << "the mode lets a signal through";
            }

            auto saved = pluginStateOf (*instance);
            ASSERT_NE (saved, nullptr);
            // The restored mode is also what the instance saves again.
            EXPECT_EQ (saved->getChildByName ("Display")->getIntAttribute ("channelMode", -1), c.mode);
        }
    }
}

TEST_F (HostedTessaron, PartialStatesLoadWithDefaultsAndWhatTheyWriteLoadsBack)
{
    // Every parameter away from its default in the state, and away from both in the instance
    // that loads it, so a value left as it was shows. The test signal stays off: a restore
    // switches it off anyway.
    const auto away = [] (juce::AudioProcessorParameter& parameter, float shift)
    {
        if (parameter.getName (64) == "Test Signal")
            return parameter.getDefaultValue();
        if (parameter.getNumSteps() == 2)
            return 1.0f - parameter.getDefaultValue();
        return std::fmod (parameter.getDefaultValue() + shift, 1.0f);
    };

    for (auto* parameter : ownParameters())
        parameter->setValueNotifyingHost (away (*parameter, 0.37f));

    const auto full = savePluginState();
    ASSERT_NE (full, nullptr);

    // The values as the state holds them, snapped to each parameter's steps.
    auto reference = freshInstance();
    ASSERT_NE (reference, nullptr);
    // Restoring into another instance gives the state's values as the parameters hold them.
    restoreInto (*reference, *full);
    const auto stateValues = valuesOf (*reference);

    struct Case
    {
        juce::String name;
        juce::StringArray missing;
        std::function<void (juce::XmlElement&)> change;
    };

    std::vector<Case> cases;
    // One case per parameter, each removing its PARAM.
    for (const auto& p : parameterCases)
        cases.push_back ({ juce::String ("without ") + p.id, { p.id }, [id = juce::String (p.id)] (juce::XmlElement& x)
                           { x.getChildByName ("Parameters")->removeChildElement (paramElement (x, id), true); } });

    juce::StringArray allIds;
    for (const auto& p : parameterCases)
        allIds.add (p.id);
    cases.push_back ({ "without any parameter", allIds, [] (juce::XmlElement& x)
                       { x.getChildByName ("Parameters")->deleteAllChildElements(); } });

    // What an earlier version wrote after loading a state that lacked one.
    cases.push_back ({ "transientLength without a value", { "transientLength" }, [] (juce::XmlElement& x)
                       { paramElement (x, "transientLength")->removeAttribute ("value"); } });

    // An unknown id: nothing is missing, and the id must not be written again.
    cases.push_back ({ "with an unknown id", {}, [] (juce::XmlElement& x)
                       {
                           auto* unknown = x.getChildByName ("Parameters")->createNewChildElement ("PARAM");
                           unknown->setAttribute ("id", "futureParameter");
                           unknown->setAttribute ("value", 3.0);
                       } });

    for (const auto& c : cases)
    for (const bool loaderAtDefaults : { true, false })
    {
        SCOPED_TRACE (c.name + (loaderAtDefaults ? ", into an instance at its defaults" : ", into an instance set elsewhere"));

        juce::XmlElement partial (*full);
        c.change (partial);

        // A parameter already at its default is where a value could go missing on the way
        // back out; one set elsewhere is where an old value could stay.
        auto loader = freshInstance();
        ASSERT_NE (loader, nullptr);
        // Shifted by 0.71 so the loader differs from both the defaults and the state.
        if (! loaderAtDefaults)
            for (auto* parameter : loader->getParameters())
                parameter->setValueNotifyingHost (away (*parameter, 0.71f));

        restoreInto (*loader, partial);

        const auto loaded = valuesOf (*loader);
        ASSERT_EQ (loaded.size(), (size_t) numOwnParameters);
        for (int i = 0; i < numOwnParameters; ++i)
        {
            const auto& p = parameterCases[i];
            // A missing parameter takes its default, not the loader's earlier value; the rest take
            // the state's.
            const float wanted = c.missing.contains (p.id) ? p.defaultNormalised : stateValues[(size_t) i];
            EXPECT_NEAR (loaded[(size_t) i], wanted, 1e-5f) << p.id;
        }

        auto written = pluginStateOf (*loader);
        ASSERT_NE (written, nullptr);
        const auto* parameters = written->getChildByName ("Parameters");
        ASSERT_NE (parameters, nullptr);
        // Exactly 13 PARAMs are written back, each with a value.
        EXPECT_EQ (parameters->getNumChildElements(), numOwnParameters);
        for (auto* param : parameters->getChildIterator())
            EXPECT_TRUE (param->hasAttribute ("value")) << param->toString();
        EXPECT_FALSE (written->toString().contains ("futureParameter"));

        auto fresh = freshInstance();
        ASSERT_NE (fresh, nullptr);
        // Yet another instance loading what was written reproduces the loaded values.
        restoreInto (*fresh, *written);

        const auto reloaded = valuesOf (*fresh);
        for (int i = 0; i < numOwnParameters; ++i)
            EXPECT_NEAR (reloaded[(size_t) i], loaded[(size_t) i], 1e-5f) << "into a fresh instance: " << parameterCases[i].id;
    }
}

TEST_F (HostedTessaron, BlocksLongerThanPreparedSoundAsPreparedSizeBlocksDo)
{
    namespace bp = tessaron::test::blockPattern;

    // Runs bp::totalSamples stereo samples through a fresh instance prepared for preparedSize, in
    // blocks of the lengths `next` gives, the last cut to what remains, and returns them
    // interleaved left then right.
    const auto render = [this] (int preparedSize, const std::function<int()>& next)
    {
        auto instance = freshInstance();
        std::vector<float> output;
        // An empty result fails the size check below.
        if (instance == nullptr)
            return output;

        // Gain and dry/wet ramp across the first blocks, so the slices must hand them on.
        for (auto* parameter : instance->getParameters())
        {
            // Set before prepare, so gain and dry/wet ramp over the first blocks.
            if (parameter->getName (64) == "Gain")
                parameter->setValueNotifyingHost (0.75f);
            if (parameter->getName (64) == "Dry/Wet")
                parameter->setValueNotifyingHost (0.6f);
        }
        instance->prepareToPlay (hostRate, preparedSize);

        const int channels = std::max (instance->getTotalNumInputChannels(), instance->getTotalNumOutputChannels());
        juce::AudioBuffer<float> buffer;
        juce::MidiBuffer midi;
        // Seeded on every render, so both renders get the same noise.
        juce::Random noise (3);
        output.reserve (2 * bp::totalSamples);

        for (int done = 0; done < bp::totalSamples;)
        {
            const int length = std::min (next(), bp::totalSamples - done);
            // Resizes in place for each block length, keeping the allocation where it can.
            buffer.setSize (channels, length, false, false, true);
            for (int i = 0; i < length; ++i)
            {
                const auto n = (double) (done + i);
                buffer.setSample (0, i, 0.5f * (float) std::sin (0.0131 * n) + 0.05f * (noise.nextFloat() - 0.5f));
                buffer.setSample (1, i, 0.4f * (float) std::sin (0.0173 * n + 1.0));
            }

            instance->processBlock (buffer, midi);

            for (int i = 0; i < length; ++i)
                for (int c = 0; c < 2; ++c)
                    output.push_back (buffer.getSample (c, i));
            done += length;
        }

        instance->releaseResources();
        return output;
    };

    for (const auto& pattern : bp::oversizePatterns())
    {
        SCOPED_TRACE (pattern.name);
        // The expected render uses blocks of exactly the prepared size; the pattern brings longer
        // ones.
        const auto expected = render (pattern.preparedSize, [size = pattern.preparedSize] { return size; });
        const auto actual = render (pattern.preparedSize, pattern.next);
        ASSERT_EQ (expected.size(), (size_t) 2 * bp::totalSamples);
        // -1 means no sample differs.
        EXPECT_EQ (bp::firstDifference (actual, expected), -1);
    }
}
