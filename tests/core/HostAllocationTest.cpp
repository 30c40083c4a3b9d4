// The built Tessaron.vst3 driven as a host drives it, with a counter on the calling thread
// around every processing call: neither the plug-in nor the framework's VST3 wrapper
// compiled into it allocates or frees on the audio thread, and the plug-in's own code takes
// no lock there (the wrapper takes its callback lock for each block, as it must).

#include "support/AllocationCounter.h"
#include "support/BuildPaths.h"
#include "support/ComponentTestSupport.h"
#include "support/StackSymbols.h"
#include "support/TempHome.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <iostream>
#include <map>
#include <thread>
#include <vector>

#include <dlfcn.h>

namespace
{
    // Loads the built bundle through the framework's VST3 hosting and prepares it for 512-sample
    // blocks. countedBlock wraps each processing call in an armed AllocationCounter scope, adds
    // the scope's counts to a shared Counts, and keeps every recorded event whose stack passes
    // through the bundle's loaded image. projectEvents then uses StackSymbols to keep only the
    // events that name one of the plug-in's own functions. That lets the tests demand zero
    // allocations and frees everywhere on the audio thread, but zero locks only in the plug-in's
    // code. The other tests check that the counter sees work done inside the bundle, check how
    // stack names are sorted, and repeat the count on a separate audio thread while an editor is
    // opened and closed.
    constexpr int preparedBlockSize = 512;
    // The test buffer is allocated once at this size, 8192 samples, before any counted call, so
    // every shorter block is a view into it and needs no allocation of its own.
    constexpr int largestBlockSize = 16 * preparedBlockSize; // longer than prepared: some hosts send them
    // Uncounted calls made after prepareToPlay and before counting starts.
    constexpr int warmUpBlocks = 8;

    // Returns null when the bundle yields anything but exactly one plug-in type, or when no
    // instance can be made; callers still call prepareToPlay themselves after choosing the bus
    // layout.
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

    // Linear search by name, truncated to 64 characters; null when nothing matches, which callers
    // turn into a failed assertion.
    juce::AudioProcessorParameter* parameterNamed (juce::AudioPluginInstance& plugin, const juce::String& name)
    {
        for (auto* parameter : plugin.getParameters())
            if (parameter->getName (64) == name)
                return parameter;
        return nullptr;
    }

    using tessaron::test::AllocationCounter;

    /** An address inside the loaded bundle: its exported factory. */
    const void* bundleAddress()
    {
        // The Linux x86-64 library inside the bundle, so the address is only found on that
        // platform.
        const auto library = tessaron::test::vst3Bundle().getChildFile ("Contents/x86_64-linux/Tessaron.so");
        // RTLD_NOLOAD hands back a handle only if the library is already loaded, so this never
        // loads a second copy; before any instance exists it yields null.
        void* handle = ::dlopen (library.getFullPathName().toRawUTF8(), RTLD_NOW | RTLD_NOLOAD);
        if (handle == nullptr)
            return nullptr;

        // An address inside the bundle's image, which dladdr later maps to that image's base so
        // bundle frames can be told from all others.
        const void* factory = ::dlsym (handle, "GetPluginFactory");
        ::dlclose (handle); // the host's instance keeps it loaded
        return factory;
    }

    /** What the audio thread did inside the processing calls. */
    struct Counts
    {
        std::atomic<juce::int64> blocks { 0 };
        juce::int64 allocations = 0, frees = 0, locks = 0;
        // Becomes false for good once any scope reports that it could not record every event,
        // since inBundle may then be incomplete.
        bool recordedAll = true;

        // Every counted call whose stack passes through the bundle (the framework's wrapper
        // in it, or the plug-in's own code), with how often that same call came.
        std::map<std::pair<AllocationCounter::Kind, std::vector<const void*>>, juce::int64> inBundle;
    };

    /** Runs one processing call with the counter armed around it. */
    void countedBlock (juce::AudioPluginInstance& plugin, juce::AudioBuffer<float>& buffer, int numSamples, Counts& counts)
    {
        // The view, the MIDI buffer and the event vector are built before the scope is armed, so
        // their own work is not counted.
        juce::AudioBuffer<float> view (buffer.getArrayOfWritePointers(), buffer.getNumChannels(), numSamples);
        juce::MidiBuffer midi;
        std::vector<AllocationCounter::Event> events;

        {
            // Only the processing call and the reading of the scope's results run while counting
            // is armed on this thread.
            AllocationCounter::Scope scope (true);
            plugin.processBlock (view, midi);
            counts.allocations += scope.allocations();
            counts.frees += scope.frees();
            counts.locks += scope.locks();
            counts.recordedAll = counts.recordedAll && scope.recordedAll();
            events = scope.recordedEvents();
        }

        // The bundle's image base, found from its exported factory; each frame of each event is
        // compared against it.
        Dl_info bundleInfo {};
        ::dladdr (bundleAddress(), &bundleInfo);

        // An event belongs to the bundle as soon as one of its frames lies in the bundle's image.
        // Equal kind-and-stack pairs share one map entry whose value counts repeats, so the same
        // lock taken in 300 blocks is one entry holding 300.
        for (auto& event : events)
            for (const auto* frame : event.stack)
            {
                Dl_info info {};
                if (::dladdr (frame, &info) != 0 && info.dli_fbase == bundleInfo.dli_fbase)
                {
                    // Moving the stack out is possible because the loop breaks at once and the
                    // events vector is discarded afterwards.
                    ++counts.inBundle[{ event.kind, std::move (event.stack) }];
                    break;
                }
            }

        ++counts.blocks;
    }

    /** The counted calls made by the plug-in's own code, by kind; the first few are printed
        with their stacks. */
    struct ProjectEvents
    {
        juce::int64 allocations = 0, frees = 0, locks = 0;
    };

    // Sums the repeat counts of the in-bundle events whose stack names a project function, per
    // kind. Events that pass only through framework code in the bundle are dropped, which keeps
    // the wrapper's per-block callback lock out of the lock total.
    ProjectEvents projectEvents (const Counts& counts)
    {
        tessaron::test::StackSymbols symbols (bundleAddress());
        ProjectEvents found;
        int printed = 0;

        for (const auto& [event, times] : counts.inBundle)
        {
            const auto& [kind, stack] = event;
            const auto function = symbols.firstProjectFunction (stack);
            // An empty name means no frame on this stack belongs to the plug-in's own code.
            if (function.isEmpty())
                continue;

            // Any kind that is neither a lock nor a free is counted as an allocation.
            auto& count = kind == AllocationCounter::Kind::lock ? found.locks
                        : kind == AllocationCounter::Kind::free ? found.frees
                                                                : found.allocations;
            count += times;

            // Only the first five project events in map order are printed, each with every name
            // its stack has inside the bundle.
            if (printed++ < 5)
                std::cout << (kind == AllocationCounter::Kind::lock ? "lock" : kind == AllocationCounter::Kind::free ? "free" : "allocation")
                          << " in " << function << ", " << times << " times:\n    "
                          << symbols.namesInObject (stack).joinIntoString ("\n    ") << "\n";
        }
        return found;
    }

    // Fills the whole buffer, including samples beyond the next view, with random values in the
    // range -0.15 to 0.15.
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

    // A single Counts accumulates over every rate and sidechain setting, so the totals checked
    // below cover all six configurations.
    Counts counts;
    juce::Random random (24);

    // 3 rates × 2 sidechain settings × 6 signal types × 16 sizes gives 576 counted blocks, well
    // above the 300 the test requires.
    for (const double rate : { 44100.0, 48000.0, 96000.0 })
    {
        for (const bool sidechain : { false, true })
        {
            // Each configuration gets a fresh instance, so each starts from its own preparation.
            auto plugin = loadBuiltPlugin (rate);
            ASSERT_NE (plugin, nullptr);

            auto layout = plugin->getBusesLayout();
            // When there is a second input bus it is treated as the sidechain and set to stereo or
            // disabled; a plug-in without one is tested the same way twice.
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

            // Sized at the larger of the input and output channel counts and at the largest block,
            // and allocated before any counted call.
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

            // The sizes include a single sample, odd sizes, sizes just either side of 512, and
            // sizes up to 16 times it; 64 and 512 each appear twice, so each also follows a
            // different size.
            const std::vector<int> sizes { 64, 512, 1, 17, 100, 257, 333, 480, 511, 64, 512, 513, 1024, 4096, largestBlockSize, 700 };

            for (int type = 0; type <= 5; ++type) // off, then sine, sweep, white, pink, silence
            {
                // Type 0 turns the test signal off and leaves the type as it was; types 1 to 5 set
                // the normalised type value to 0, 0.25, 0.5, 0.75 and 1.
                testSignal->setValueNotifyingHost (type == 0 ? 0.0f : 1.0f);
                if (type > 0)
                    testType->setValueNotifyingHost ((float) (type - 1) / 4.0f);

                for (size_t b = 0; b < sizes.size(); ++b)
                {
                    // The host moves parameters between blocks, as automation does.
                    gain->setValueNotifyingHost (random.nextFloat());
                    dryWet->setValueNotifyingHost (random.nextFloat());
                    frequency->setValueNotifyingHost (random.nextFloat());

                    // The input is refilled outside the counted call, so writing the samples is
                    // not counted.
                    fill (buffer, random);
                    countedBlock (*plugin, buffer, sizes[b], counts);
                }
            }

            plugin->releaseResources();
        }
    }

    std::cout << "blocks " << counts.blocks << ", allocations " << counts.allocations << ", frees " << counts.frees
              << ", locks " << counts.locks << "\n";
    EXPECT_GT (counts.blocks, 300);
    // Allocations and frees must be zero on every frame, the framework's wrapper included, whereas
    // locks are only required to be zero in the plug-in's own code.
    EXPECT_EQ (counts.allocations, 0);
    EXPECT_EQ (counts.frees, 0);

    const auto own = projectEvents (counts);
    EXPECT_EQ (own.locks, 0);
    // If events were dropped, a zero count of the plug-in's own locks would prove nothing.
    EXPECT_TRUE (counts.recordedAll);
}

TEST (HostAllocation, TheCounterSeesAllocationsAndLocksMadeInsideTheBundle)
{
    if (! tessaron::test::AllocationCounter::available())
        GTEST_SKIP() << "allocations cannot be counted under a sanitizer";

    auto plugin = loadBuiltPlugin (48000.0);
    ASSERT_NE (plugin, nullptr);
    // The factory address both marks the bundle's image for allocationsCalledFrom and seeds
    // StackSymbols.
    const auto* factory = bundleAddress();
    ASSERT_NE (factory, nullptr);

    // Saving the state runs code inside the bundle that builds and writes a tree under the
    // processor's own lock: those allocations and that lock, made in the bundle, reach the
    // counter in this test program, so a count of zero around a processing call means the
    // bundle made none.
    juce::MemoryBlock state;
    std::int64_t fromBundle = 0;
    std::vector<AllocationCounter::Event> events;
    {
        AllocationCounter::Scope scope (true);
        plugin->getStateInformation (state);
        fromBundle = scope.allocationsCalledFrom (factory);
        // A lock must be seen here; otherwise the lock checks in the other tests could pass only
        // because locks are never seen.
        EXPECT_GT (scope.locks(), 0);
        events = scope.recordedEvents();
    }
    EXPECT_GT (fromBundle, 0);
    EXPECT_GT (state.getSize(), 0u);

    // And the stacks name the plug-in's own function that took it.
    tessaron::test::StackSymbols symbols (factory);
    juce::StringArray lockers;
    for (const auto& event : events)
        if (event.kind == AllocationCounter::Kind::lock)
            lockers.add (symbols.firstProjectFunction (event.stack));
    // Compared against the demangled signature exactly as firstProjectFunction returns it; on
    // failure every name that was found is printed.
    EXPECT_TRUE (lockers.contains ("TessaronAudioProcessor::getStateInformation(juce::MemoryBlock&)"))
        << lockers.joinIntoString ("\n");
}

TEST (HostAllocation, StackNamesTellTheProjectsCodeFromTheFrameworks)
{
    using tessaron::test::StackSymbols;
    const std::pair<const char*, bool> cases[] = {
        { "FooterBar::parameterChanged(juce::String const&, float)", true },
        { "non-virtual thunk to FooterBar::parameterChanged(juce::String const&, float)", true },
        { "TessaronDSP::process(juce::AudioBuffer<float>&) [clone .cold]", true },
        { "(anonymous namespace)::svg(char const*, char const*)", true },
        { "void DisplayStateKeys::visit<int>(int)", true },
        { "std::_Function_handler<void (), TessaronAudioProcessorEditor::TessaronAudioProcessorEditor(TessaronAudioProcessor&)::{lambda()#3}>::_M_invoke(std::_Any_data const&)", true },
        { "juce::MessageManager::existsAndIsCurrentThread()", false },
        { "void juce::ListenerList<juce::AudioProcessorValueTreeState::Listener, juce::Array<juce::AudioProcessorValueTreeState::Listener*, juce::DummyCriticalSection, 0> >::call<FooterBar>(FooterBar&&)", false },
        { "unsigned int Steinberg::tstrlen<char16_t>(char16_t const*)", false },
        { "std::_Function_handler<void (int, float), juce::Slider::Pimpl::Pimpl(juce::Slider&, int, float)::{lambda(int, float)#2}>::_M_invoke(std::_Any_data const&, int&&, float&&)", false },
        { "juce::JuceVST3Component::process(Steinberg::Vst::ProcessData&)", false },
        { "??", false },
    };

    for (const auto& [name, own] : cases)
        EXPECT_EQ (StackSymbols::isProjectFunction (name), own) << name;
}

TEST (HostAllocation, WithTheEditorOpenAndEveryParameterAutomatedTheProjectNeitherLocksNorAllocatesOnTheAudioThread)
{
    if (! tessaron::test::AllocationCounter::available())
        GTEST_SKIP() << "allocations cannot be counted under a sanitizer";
    if (! uitest::hasDisplay())
        GTEST_SKIP() << "needs a display";

    tessaron::test::TempHome home;
    auto plugin = loadBuiltPlugin (48000.0);
    ASSERT_NE (plugin, nullptr);
    plugin->prepareToPlay (48000.0, preparedBlockSize);
    const auto parameters = plugin->getParameters();
    // At least 13 parameters must exist, because every one of them is moved before each block.
    ASSERT_GE (parameters.size(), 13);

    Counts counts;
    std::atomic<bool> stop { false };
    std::atomic<juce::int64> blocksWithEditor { 0 };
    std::atomic<bool> editorShown { false };

    // The host's audio thread: before each block it moves every parameter, and the plug-in
    // takes the changes inside the processing call, as it does automation.
    std::thread audio ([&]
    {
        juce::Random random (40);
        juce::AudioBuffer<float> buffer (std::max (plugin->getTotalNumInputChannels(), plugin->getTotalNumOutputChannels()),
                                         preparedBlockSize);

        while (! stop.load())
        {
            // Parameters are set from the audio thread itself, as automation does, and the plug-in
            // has to take the new values inside the next processing call.
            for (auto* parameter : parameters)
                parameter->setValueNotifyingHost (random.nextFloat());

            fill (buffer, random);
            // A block is credited to blocksWithEditor only if the editor was shown both before and
            // after the call, so blocks that straddle opening or closing the window are not
            // counted.
            const auto shown = editorShown.load();
            countedBlock (*plugin, buffer, preparedBlockSize, counts);
            if (shown && editorShown.load())
                ++blocksWithEditor;

            // Some room for the editor's timers between blocks, as real time gives.
            std::this_thread::sleep_for (std::chrono::milliseconds (2));
        }
    });

    // If an assertion returns early, this stops and joins the audio thread, so the std::thread is
    // never destroyed while still joinable, which would call std::terminate.
    struct Joiner
    {
        std::atomic<bool>& stop;
        std::thread& thread;
        ~Joiner()
        {
            stop.store (true);
            if (thread.joinable())
                thread.join();
        }
    } joiner { stop, audio };

    constexpr int cycles = 3;
    constexpr juce::int64 blocksPerCycle = 150;

    // Each cycle creates a new editor, shows it, waits for 150 more blocks with it shown, then
    // tears it down. The editor is therefore built and destroyed while the audio thread keeps
    // running.
    for (int cycle = 0; cycle < cycles; ++cycle)
    {
        std::unique_ptr<juce::AudioProcessorEditor> editor (plugin->createEditorIfNeeded());
        ASSERT_NE (editor, nullptr);

        juce::DocumentWindow window ("Tessaron host", juce::Colours::black, 0);
        window.setContentNonOwned (editor.get(), true);
        window.setVisible (true);
        // Pumps messages so the window is shown and laid out before blocks are credited as running
        // with the editor.
        uitest::pumpMessages (200);

        const auto target = blocksWithEditor.load() + blocksPerCycle;
        editorShown.store (true);
        // Blocks until the audio thread has credited 150 more blocks, with 60000 passed as the
        // limit.
        uitest::waitFor ([&] { return blocksWithEditor.load() >= target; }, 60000);
        editorShown.store (false);

        // The content is detached before the editor is destroyed, because the window was given it
        // without ownership.
        window.clearContentComponent();
        editor.reset();
        uitest::pumpMessages (100);
    }

    // Stopped and joined here so counts is read only after the audio thread has finished; the
    // Joiner then finds the thread no longer joinable.
    stop.store (true);
    audio.join();
    plugin->releaseResources();

    const auto own = projectEvents (counts);
    std::cout << "blocks " << counts.blocks << " (" << blocksWithEditor << " with the editor shown); everywhere: allocations "
              << counts.allocations << ", frees " << counts.frees << ", locks " << counts.locks << "; in the plug-in's own code: allocations "
              << own.allocations << ", frees " << own.frees << ", locks " << own.locks << "\n";

    // 3 cycles × 150 blocks means at least 450 blocks ran with the editor shown.
    EXPECT_GE (blocksWithEditor.load(), cycles * blocksPerCycle);
    EXPECT_TRUE (counts.recordedAll) << "more events in a block than the counter keeps";
    EXPECT_EQ (own.locks, 0);
    EXPECT_EQ (own.allocations, 0);
    EXPECT_EQ (own.frees, 0);
}
