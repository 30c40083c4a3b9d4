/*
 * Loads the built VST3 bundle through JUCE's VST3 host format, checks its description and runs 1
 * kHz sine blocks through it. loadBuiltPlugin scans the bundle and creates its single type at 48
 * kHz and 512 samples. hostStateHolding wraps plug-in state XML the way the framework's host saves
 * it, so setStateInformation reaches the plug-in's own restore. One test checks that default
 * settings pass stereo audio through. The other checks that restored channel modes pick Mid/Side
 * or Mono (L+R).
 */
#include "support/BuildPaths.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <gtest/gtest.h>

#include <cmath>

namespace
{
    // On failure it records an error and returns null, and the caller asserts on that; description
    // is filled in for the caller to check.
    std::unique_ptr<juce::AudioPluginInstance> loadBuiltPlugin (juce::PluginDescription& description)
    {
        juce::VST3PluginFormat format;
        juce::OwnedArray<juce::PluginDescription> types;
        format.findAllTypesForFile (types, tessaron::test::vst3Bundle().getFullPathName());
        EXPECT_EQ (types.size(), 1) << "plug-in types found in " << tessaron::test::vst3Bundle().getFullPathName();
        if (types.size() != 1)
            return {};

        description = *types[0];
        juce::String error;
        auto instance = format.createInstanceFromDescription (description, 48000.0, 512, error);
        EXPECT_TRUE (error.isEmpty()) << error;
        return instance;
    }
}

TEST (BuiltPlugin, LoadsInAVst3HostAndProcessesABlock)
{
    ASSERT_TRUE (tessaron::test::vst3Bundle().isDirectory()) << tessaron::test::vst3Bundle().getFullPathName();

    juce::PluginDescription description;
    auto plugin = loadBuiltPlugin (description);
    ASSERT_NE (plugin, nullptr);

    EXPECT_EQ (description.name, "Tessaron");
    EXPECT_EQ (description.manufacturerName, "OrvelAudio");
    EXPECT_EQ (description.version, JucePlugin_VersionString);
    EXPECT_FALSE (description.isInstrument);
    EXPECT_TRUE (description.category.contains ("Fx")) << description.category;

    // Sets the stereo in and out layout before prepareToPlay.
    plugin->setPlayConfigDetails (2, 2, 48000.0, 512);
    plugin->prepareToPlay (48000.0, 512);

    juce::AudioBuffer<float> buffer (2, 512);
    juce::MidiBuffer midi;
    double peakIn = 0.0;
    for (int block = 0; block < 8; ++block)
    {
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < 512; ++i)
                buffer.setSample (c, i, 0.5f * (float) std::sin (2.0 * juce::MathConstants<double>::pi * 1000.0
                                                                  * (double) (block * 512 + i) / 48000.0));
        // The buffer is processed in place, so the input peak is taken before processBlock.
        peakIn = buffer.getMagnitude (0, 0, 512);
        plugin->processBlock (buffer, midi);
    }

    // Default settings pass the audio through.
    EXPECT_NEAR (buffer.getMagnitude (0, 0, 512), peakIn, 1e-3);
    EXPECT_NEAR (buffer.getMagnitude (1, 0, 512), peakIn, 1e-3);

    plugin->releaseResources();
}

namespace
{
    /** A host's saved state for the built plug-in that holds the plug-in's own state text:
        the framework's VST3 host keeps the component's bytes as base64 in "IComponent". */
    juce::MemoryBlock hostStateHolding (const juce::String& pluginStateXml)
    {
        // The plug-in's XML becomes binary, then base64 text inside the host wrapper, which is
        // itself stored as binary XML.
        juce::MemoryBlock inner;
        juce::AudioProcessor::copyXmlToBinary (*juce::parseXML (pluginStateXml), inner);

        juce::XmlElement state ("VST3PluginState");
        state.createNewChildElement ("IComponent")->addTextElement (inner.toBase64Encoding());

        juce::MemoryBlock block;
        juce::AudioProcessor::copyXmlToBinary (state, block);
        return block;
    }
}

// With the secondary output off, Mid/Side plays the mid on both sides while Mono (L+R)
// passes the two channels as they are: a left-only signal tells them apart on the right.
TEST (BuiltPlugin, ARestoredChannelModeOutsideOneToThreePlaysMidSide)
{
    // Stored values 0, 4 and 7 lie outside 1 to 3 and must play as Mid/Side, while 3 must not.
    const std::pair<const char*, bool> cases[] = { { "7", true }, { "4", true }, { "0", true }, { "3", false } };

    for (const auto& [stored, midSide] : cases)
    {
        SCOPED_TRACE (stored);
        juce::PluginDescription description;
        auto plugin = loadBuiltPlugin (description);
        ASSERT_NE (plugin, nullptr);
        plugin->setPlayConfigDetails (2, 2, 48000.0, 512);
        plugin->prepareToPlay (48000.0, 512);

        const auto state = hostStateHolding (juce::String ("<PluginState version=\"1\"><Parameters>"
                                                           "<PARAM id=\"outputSecondaryEnable\" value=\"0\"/></Parameters>"
                                                           "<Display channelMode=\"") + stored + "\"/></PluginState>");
        plugin->setStateInformation (state.getData(), (int) state.getSize());

        juce::AudioBuffer<float> buffer (2, 512);
        juce::MidiBuffer midi;
        for (int block = 0; block < 8; ++block)
        {
            // Only the left channel gets the sine; the right is cleared each block.
            buffer.clear();
            for (int i = 0; i < 512; ++i)
                buffer.setSample (0, i, 0.5f * (float) std::sin (2.0 * juce::MathConstants<double>::pi * 1000.0
                                                                 * (double) (block * 512 + i) / 48000.0));
            plugin->processBlock (buffer, midi);
        }

        // The mid of a left-only 0.5 sine, half of L+R, puts 0.25 on the right, while passing
        // channels through leaves the right at 0.
        EXPECT_NEAR (buffer.getMagnitude (1, 0, 512), midSide ? 0.25f : 0.0f, 0.01f);
        plugin->releaseResources();
    }
}
