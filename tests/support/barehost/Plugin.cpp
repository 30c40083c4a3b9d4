/*
 * Drives a plug-in as a minimal host would: it supplies the host interfaces, memory streams for
 * state, and a Plugin wrapper that creates the factory's first audio effect class and runs its
 * lifecycle. The constructor creates and initialises the component, takes its processor interface,
 * creates and initialises the controller, connects the two and sets the component handler. It
 * stops at the first failure and leaves a message in failure. startAudio must come before
 * processBlock, and stopAudio and terminateAndRelease leave the state so that running them again
 * does nothing.
 */
#include "support/barehost/Plugin.h"

#include "support/barehost/HostMessage.h"
#include "support/barehost/MessageLink.h"

#include <algorithm>
#include <cmath>
#include <cstring>

using namespace Steinberg;

namespace tessaron::barehost
{
    // Every block is 512 samples at 48 kHz, so the 1 kHz test tone repeats every 48 samples.
    constexpr double hostRate = 48000.0;
    constexpr int blockSize = 512;
    constexpr double twoPi = 6.283185307179586;

    // Copies UTF-16 code units up to the terminator and turns each unit at or above 0x80 into '?'.
    std::string toUtf8 (const Vst::TChar* text)
    {
        // The plug-in's names and texts here are ASCII.
        std::string result;
        for (; *text != 0; ++text)
            result += *text < 0x80 ? (char) *text : '?';
        return result;
    }

    // Writes at most 127 units and always a terminator, so the 128 units of a String128 never
    // overflow. Each byte is widened as unsigned, so bytes above 0x7F keep their value.
    void toString128 (const std::string& text, Vst::String128 destination)
    {
        size_t i = 0;
        for (; i < text.size() && i < 127; ++i)
            destination[i] = (Vst::TChar) (unsigned char) text[i];
        destination[i] = 0;
    }

    //==============================================================================
    tresult PLUGIN_API HostContext::queryInterface (const TUID requested, void** obj)
    {
        // FUnknown is answered with the IHostApplication base, which picks one of the two FUnknown
        // bases.
        QUERY_INTERFACE (requested, obj, FUnknown::iid, Vst::IHostApplication)
        QUERY_INTERFACE (requested, obj, Vst::IHostApplication::iid, Vst::IHostApplication)
        QUERY_INTERFACE (requested, obj, Vst::IComponentHandler::iid, Vst::IComponentHandler)
        *obj = nullptr;
        return kNoInterface;
    }

    tresult PLUGIN_API HostContext::getName (Vst::String128 name)
    {
        toString128 ("Tessaron bare host", name);
        return kResultOk;
    }

    tresult PLUGIN_API HostContext::createInstance (TUID cid, TUID iid, void** obj)
    {
        // A message is made only when both the class and the interface are IMessage; every other
        // pair gets null and kResultFalse.
        if (FUnknownPrivate::iidEqual (cid, Vst::IMessage::iid) && FUnknownPrivate::iidEqual (iid, Vst::IMessage::iid))
        {
            *obj = static_cast<Vst::IMessage*> (new HostMessage());
            return kResultTrue;
        }

        *obj = nullptr;
        return kResultFalse;
    }

    //==============================================================================
    tresult PLUGIN_API MemoryStream::queryInterface (const TUID requested, void** obj)
    {
        QUERY_INTERFACE (requested, obj, FUnknown::iid, IBStream)
        QUERY_INTERFACE (requested, obj, IBStream::iid, IBStream)
        *obj = nullptr;
        return kNoInterface;
    }

    tresult PLUGIN_API MemoryStream::read (void* buffer, int32 numBytes, int32* numBytesRead)
    {
        // Clamps to what is left: with 10 bytes at position 7, asking for 5 gives 3, and a
        // negative count gives 0. A short read still answers kResultTrue.
        const auto count = (size_t) std::max (0, std::min (numBytes, (int32) (bytes.size() - position)));
        std::memcpy (buffer, bytes.data() + position, count);
        position += count;
        if (numBytesRead != nullptr)
            *numBytesRead = (int32) count;
        return kResultTrue;
    }

    tresult PLUGIN_API MemoryStream::write (void* buffer, int32 numBytes, int32* numBytesWritten)
    {
        if (numBytes < 0)
            return kInvalidArgument;

        // Grows only when the write runs past the end: 3 bytes at position 2 of 10 overwrite in
        // place and keep the size at 10.
        bytes.resize (std::max (bytes.size(), position + (size_t) numBytes));
        std::memcpy (bytes.data() + position, buffer, (size_t) numBytes);
        position += (size_t) numBytes;
        if (numBytesWritten != nullptr)
            *numBytesWritten = numBytes;
        return kResultTrue;
    }

    tresult PLUGIN_API MemoryStream::seek (int64 pos, int32 mode, int64* result)
    {
        // Any mode other than current or end counts from the start. A target beyond the end is
        // refused rather than growing the stream.
        const auto base = mode == kIBSeekCur ? (int64) position : mode == kIBSeekEnd ? (int64) bytes.size() : 0;
        const auto target = base + pos;
        if (target < 0 || target > (int64) bytes.size())
            return kInvalidArgument;

        position = (size_t) target;
        if (result != nullptr)
            *result = target;
        return kResultTrue;
    }

    tresult PLUGIN_API MemoryStream::tell (int64* pos)
    {
        if (pos == nullptr)
            return kInvalidArgument;
        *pos = (int64) position;
        return kResultTrue;
    }

    //==============================================================================
    Plugin::Plugin (IPluginFactory& factory, HostContext& host, Connection connectionToMake)
        : hostContext (host), connection (connectionToMake)
    {
        TUID componentClass {};
        bool found = false;
        // Takes the first class whose category is the audio effect category; the loop stops as
        // soon as one is found.
        for (int32 i = 0; i < factory.countClasses() && ! found; ++i)
        {
            PClassInfo info {};
            if (factory.getClassInfo (i, &info) == kResultOk && std::strcmp (info.category, kVstAudioEffectClass) == 0)
            {
                std::memcpy (componentClass, info.cid, sizeof (TUID));
                found = true;
            }
        }

        if (! found)
        {
            failure = "the factory has no audio effect class";
            return;
        }

        if (factory.createInstance (componentClass, Vst::IComponent::iid, (void**) &component) != kResultOk || component == nullptr)
        {
            failure = "the component could not be created";
            // Reset so that a pointer left by a failed createInstance is never used or released.
            component = nullptr;
            return;
        }

        // The initialise result is not checked. A component without IAudioProcessor leaves
        // processor null, which only isValid reports.
        component->initialize (static_cast<Vst::IHostApplication*> (&hostContext));
        component->queryInterface (Vst::IAudioProcessor::iid, (void**) &processor);

        TUID controllerClass {};
        if (component->getControllerClassId (controllerClass) != kResultOk
            || factory.createInstance (controllerClass, Vst::IEditController::iid, (void**) &controller) != kResultOk
            || controller == nullptr)
        {
            failure = "the edit controller could not be created";
            controller = nullptr;
            return;
        }

        controller->initialize (static_cast<Vst::IHostApplication*> (&hostContext));
        // The two halves are connected before the component handler is set.
        connect (true);
        controller->setComponentHandler (&hostContext);
    }

    Plugin::~Plugin()
    {
        terminateAndRelease();
    }

    void Plugin::connect (bool shouldConnect)
    {
        // With Connection::none neither point is queried, so teardown has nothing to disconnect or
        // release.
        if (connection == Connection::none)
            return;

        if (shouldConnect)
        {
            component->queryInterface (Vst::IConnectionPoint::iid, (void**) &componentPoint);
            controller->queryInterface (Vst::IConnectionPoint::iid, (void**) &controllerPoint);
            // If either side has no connection point, nothing is connected, and whichever point
            // was obtained is still released by connect(false).
            if (componentPoint == nullptr || controllerPoint == nullptr)
                return;

            // toComponent wraps the component's point and toController wraps the controller's
            // point. Each side then connects to the link around the other side instead of to the
            // other side directly.
            if (connection == Connection::throughHost)
            {
                toComponent = std::make_unique<MessageLink> (componentPoint);
                toController = std::make_unique<MessageLink> (controllerPoint);
            }

            // The controller is connected last: it sends its first message at once.
            componentPoint->connect (toController != nullptr ? toController.get() : controllerPoint);
            controllerPoint->connect (toComponent != nullptr ? toComponent.get() : componentPoint);
            return;
        }

        // Each side is disconnected from exactly what it was connected to.
        if (componentPoint != nullptr && controllerPoint != nullptr)
        {
            componentPoint->disconnect (toController != nullptr ? toController.get() : controllerPoint);
            controllerPoint->disconnect (toComponent != nullptr ? toComponent.get() : componentPoint);
        }

        // The points came from queryInterface, which holds a reference, so each point is released
        // once and then cleared.
        for (auto** point : { &componentPoint, &controllerPoint })
            if (*point != nullptr)
            {
                (*point)->release();
                *point = nullptr;
            }
    }

    void Plugin::setState (const std::vector<char>& state)
    {
        // Uses two streams because each half reads from position 0, and a shared stream would
        // stand at the end after the component had read it. Neither result is checked.
        MemoryStream componentState (state);
        component->setState (&componentState);

        MemoryStream controllerState (state);
        controller->setComponentState (&controllerState);
    }

    std::vector<char> Plugin::getState()
    {
        // Starts empty. The component's result is not checked, so a failed save gives whatever it
        // wrote.
        MemoryStream state ({});
        component->getState (&state);
        return state.content();
    }

    std::vector<int64> Plugin::controllerMessages() const
    {
        // Empty unless the connection is throughHost and both points were found.
        return toComponent != nullptr ? toComponent->carried() : std::vector<int64> {};
    }

    void Plugin::startAudio (const std::vector<int>& inputChannels, const std::vector<int>& outputChannels)
    {
        // The nested vectors own the samples and the pointer arrays that each AudioBusBuffers
        // points into, so they must not change between startAudio and processing.
        const auto makeBuses = [] (const std::vector<int>& channels, auto& samples, auto& pointers, auto& buses)
        {
            samples.assign (channels.size(), {});
            pointers.assign (channels.size(), {});
            buses.assign (channels.size(), {});
            for (size_t bus = 0; bus < channels.size(); ++bus)
            {
                samples[bus].assign ((size_t) channels[bus], std::vector<float> (blockSize, 0.0f));
                for (auto& channel : samples[bus])
                    pointers[bus].push_back (channel.data());
                buses[bus].numChannels = channels[bus];
                buses[bus].channelBuffers32 = pointers[bus].data();
            }
        };

        makeBuses (inputChannels, inputs, inputPointers, inputBuses);
        makeBuses (outputChannels, outputs, outputPointers, outputBuses);

        // The host's buses carry audio: it says so before it activates the component.
        for (int32 bus = 0; bus < (int32) inputChannels.size(); ++bus)
            component->activateBus (Vst::kAudio, Vst::kInput, bus, true);
        for (int32 bus = 0; bus < (int32) outputChannels.size(); ++bus)
            component->activateBus (Vst::kAudio, Vst::kOutput, bus, true);

        // Setup, activation and the start of processing follow bus activation in this order, and
        // none of their results is checked.
        Vst::ProcessSetup setup { Vst::kRealtime, Vst::kSample32, blockSize, hostRate };
        processor->setupProcessing (setup);
        component->setActive (true);
        processor->setProcessing (true);
        audioRunning = true;
    }

    float Plugin::processBlock (float amplitude, Vst::IParameterChanges* changes)
    {
        // samplesDone keeps the sine's phase across blocks, so the second block starts at sample
        // 512. The channels of the other input buses stay silent.
        for (size_t bus = 0; bus < inputs.size(); ++bus)
            for (auto& channel : inputs[bus])
                for (int i = 0; i < blockSize; ++i)
                    channel[(size_t) i] = bus == 0 ? amplitude * (float) std::sin (twoPi * 1000.0 * (double) (samplesDone + i) / hostRate)
                                                   : 0.0f;
        // Outputs are cleared so that the peak reflects only what process() wrote.
        for (auto& bus : outputs)
            for (auto& channel : bus)
                std::fill (channel.begin(), channel.end(), 0.0f);

        // No process context and no output parameter changes are passed.
        Vst::ProcessData data;
        data.processMode = Vst::kRealtime;
        data.symbolicSampleSize = Vst::kSample32;
        data.numSamples = blockSize;
        data.numInputs = (int32) inputBuses.size();
        data.numOutputs = (int32) outputBuses.size();
        data.inputs = inputBuses.data();
        data.outputs = outputBuses.data();
        data.inputParameterChanges = changes;
        processor->process (data);
        samplesDone += blockSize;

        // The peak covers every channel of the first output bus only, and it is 0 when there are
        // no output buses.
        float peak = 0.0f;
        if (! outputs.empty())
            for (auto& channel : outputs.front())
                for (float sample : channel)
                    peak = std::max (peak, std::abs (sample));
        return peak;
    }

    void Plugin::stopAudio()
    {
        // Makes stopping twice, or stopping before startAudio, do nothing.
        if (! audioRunning)
            return;

        processor->setProcessing (false);
        component->setActive (false);
        audioRunning = false;
    }

    void Plugin::terminateAndRelease()
    {
        // Audio is stopped first and the connection undone next, before either half is terminated.
        if (component != nullptr)
            stopAudio();

        if (component != nullptr && controller != nullptr)
            connect (false);

        if (controller != nullptr)
        {
            // The handler is cleared before terminate, so the controller keeps no pointer to the
            // host.
            controller->setComponentHandler (nullptr);
            controller->terminate();
            controller->release();
            controller = nullptr;
        }

        if (processor != nullptr)
        {
            // The processor interface is released before its component is terminated.
            processor->release();
            processor = nullptr;
        }

        if (component != nullptr)
        {
            component->terminate();
            component->release();
            component = nullptr;
        }
    }
}
