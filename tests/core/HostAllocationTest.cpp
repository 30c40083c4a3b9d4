// The built Tessaron.vst3 driven as a host drives it, with a counter on the calling thread
// around every processing call: neither the plug-in nor the framework's VST3 wrapper
// compiled into it allocates or frees on the audio thread.

#include "support/AllocationCounter.h"
#include "support/BuildPaths.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <gtest/gtest.h>

#include <cmath>
#include <iostream>
#include <vector>

#include <dlfcn.h>

namespace
{
    constexpr int preparedBlockSize = 512;
    constexpr int largestBlockSize = 16 * preparedBlockSize; // longer than prepared: some hosts send them
    constexpr int warmUpBlocks = 8;

    std::unique_ptr<juce::AudioPluginInstance> loadBuiltPlugin (double rate)
    {
        juce::VST3PluginFormat format;
        juce::OwnedArray<juce::PluginDescription> types;
        format.findAllTypesForFile (types, tessaron::test::vst3Bundle().getFullPathName());
        if (types.size() != 1)
            return {};

        juce::String error;
        return format.createInstanceFromDescription (*types[0], rate, preparedBlockSize, error);
    }

    juce::AudioProcessorParameter* parameterNamed (juce::AudioPluginInstance& plugin, const juce::String& name)
    {
        for (auto* parameter : plugin.getParameters())
            if (parameter->getName (64) == name)
                return parameter;
        return nullptr;
    }

    struct Counts
    {
        juce::int64 blocks = 0, allocations = 0, frees = 0;
    };

    /** Runs one processing call with the counter armed around it. */
    void countedBlock (juce::AudioPluginInstance& plugin, juce::AudioBuffer<float>& buffer, int numSamples, Counts& counts)
    {
        juce::AudioBuffer<float> view (buffer.getArrayOfWritePointers(), buffer.getNumChannels(), numSamples);
        juce::MidiBuffer midi;

        tessaron::test::AllocationCounter::Scope scope;
        plugin.processBlock (view, midi);
        counts.allocations += scope.allocations();
        counts.frees += scope.frees();
        ++counts.blocks;
    }

    void fill (juce::AudioBuffer<float>& buffer, juce::Random& random)
    {
        for (int c = 0; c < buffer.getNumChannels(); ++c)
            for (int i = 0; i < buffer.getNumSamples(); ++i)
                buffer.setSample (c, i, 0.3f * (random.nextFloat() - 0.5f));
    }
}

TEST (HostAllocation, ProcessingCallsThroughTheBuiltBundleAllocateAndFreeNothing)
{
    if (! tessaron::test::AllocationCounter::available())
        GTEST_SKIP() << "allocations cannot be counted under a sanitizer";

    Counts counts;
    juce::Random random (24);

    for (const double rate : { 44100.0, 48000.0, 96000.0 })
    {
        for (const bool sidechain : { false, true })
        {
            auto plugin = loadBuiltPlugin (rate);
            ASSERT_NE (plugin, nullptr);

            auto layout = plugin->getBusesLayout();
            if (layout.inputBuses.size() > 1)
                layout.inputBuses.getReference (1) = sidechain ? juce::AudioChannelSet::stereo() : juce::AudioChannelSet::disabled();
            ASSERT_TRUE (plugin->setBusesLayout (layout));
            plugin->prepareToPlay (rate, preparedBlockSize);

            auto* testSignal = parameterNamed (*plugin, "Test Signal");
            auto* testType = parameterNamed (*plugin, "Test Type");
            auto* gain = parameterNamed (*plugin, "Gain");
            auto* dryWet = parameterNamed (*plugin, "Dry/Wet");
            auto* frequency = parameterNamed (*plugin, "Test Freq");
            ASSERT_TRUE (testSignal != nullptr && testType != nullptr && gain != nullptr && dryWet != nullptr && frequency != nullptr);

            juce::AudioBuffer<float> buffer (std::max (plugin->getTotalNumInputChannels(), plugin->getTotalNumOutputChannels()),
                                             largestBlockSize);

            // Warm-up: the first calls after preparing may set things up.
            for (int i = 0; i < warmUpBlocks; ++i)
            {
                fill (buffer, random);
                juce::AudioBuffer<float> view (buffer.getArrayOfWritePointers(), buffer.getNumChannels(), preparedBlockSize);
                juce::MidiBuffer midi;
                plugin->processBlock (view, midi);
            }

            const std::vector<int> sizes { 64, 512, 1, 17, 100, 257, 333, 480, 511, 64, 512, 513, 1024, 4096, largestBlockSize, 700 };

            for (int type = 0; type <= 5; ++type) // off, then sine, sweep, white, pink, silence
            {
                testSignal->setValueNotifyingHost (type == 0 ? 0.0f : 1.0f);
                if (type > 0)
                    testType->setValueNotifyingHost ((float) (type - 1) / 4.0f);

                for (size_t b = 0; b < sizes.size(); ++b)
                {
                    // The host moves parameters between blocks, as automation does.
                    gain->setValueNotifyingHost (random.nextFloat());
                    dryWet->setValueNotifyingHost (random.nextFloat());
                    frequency->setValueNotifyingHost (random.nextFloat());

                    fill (buffer, random);
                    countedBlock (*plugin, buffer, sizes[b], counts);
                }
            }

            plugin->releaseResources();
        }
    }

    std::cout << "blocks " << counts.blocks << ", allocations " << counts.allocations << ", frees " << counts.frees << "\n";
    EXPECT_GT (counts.blocks, 300);
    EXPECT_EQ (counts.allocations, 0);
    EXPECT_EQ (counts.frees, 0);
}

TEST (HostAllocation, TheCounterSeesAllocationsMadeInsideTheBundle)
{
    if (! tessaron::test::AllocationCounter::available())
        GTEST_SKIP() << "allocations cannot be counted under a sanitizer";

    auto plugin = loadBuiltPlugin (48000.0);
    ASSERT_NE (plugin, nullptr);

    // An address inside the loaded bundle: its exported factory.
    const auto library = tessaron::test::vst3Bundle().getChildFile ("Contents/x86_64-linux/Tessaron.so");
    void* handle = ::dlopen (library.getFullPathName().toRawUTF8(), RTLD_NOW | RTLD_NOLOAD);
    ASSERT_NE (handle, nullptr) << library.getFullPathName();
    const void* factory = ::dlsym (handle, "GetPluginFactory");
    ASSERT_NE (factory, nullptr);

    // Saving the state runs code inside the bundle that builds and writes a tree: those
    // allocations, called from the bundle, reach the counter in this test program, so a
    // count of zero around a processing call means the bundle made none.
    juce::MemoryBlock state;
    std::int64_t fromBundle = 0;
    {
        tessaron::test::AllocationCounter::Scope scope;
        plugin->getStateInformation (state);
        fromBundle = scope.allocationsCalledFrom (factory);
    }
    EXPECT_GT (fromBundle, 0);
    EXPECT_GT (state.getSize(), 0u);

    ::dlclose (handle);
}
