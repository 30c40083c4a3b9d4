#pragma once

#include "pluginterfaces/base/ibstream.h"
#include "pluginterfaces/base/ipluginbase.h"
#include "pluginterfaces/vst/ivstaudioprocessor.h"
#include "pluginterfaces/vst/ivstcomponent.h"
#include "pluginterfaces/vst/ivsteditcontroller.h"
#include "pluginterfaces/vst/ivsthostapplication.h"
#include "pluginterfaces/vst/ivstmessage.h"

#include <atomic>
#include <memory>
#include <string>
#include <vector>

namespace tessaron::barehost
{
    /** What the host gives a plug-in: its application interface and the controller's
        component handler. It lives as long as the host does, so counting references is
        all a plug-in needs of it. */
    class HostContext final : public Steinberg::Vst::IHostApplication,
                              public Steinberg::Vst::IComponentHandler
    {
    public:
        Steinberg::tresult PLUGIN_API queryInterface (const Steinberg::TUID requested, void** obj) override;
        Steinberg::uint32 PLUGIN_API addRef() override  { return ++references; }
        Steinberg::uint32 PLUGIN_API release() override { return --references; }

        Steinberg::tresult PLUGIN_API getName (Steinberg::Vst::String128 name) override;
        Steinberg::tresult PLUGIN_API createInstance (Steinberg::TUID cid, Steinberg::TUID iid, void** obj) override;

        Steinberg::tresult PLUGIN_API beginEdit (Steinberg::Vst::ParamID) override { return Steinberg::kResultOk; }
        Steinberg::tresult PLUGIN_API performEdit (Steinberg::Vst::ParamID, Steinberg::Vst::ParamValue) override { return Steinberg::kResultOk; }
        Steinberg::tresult PLUGIN_API endEdit (Steinberg::Vst::ParamID) override { return Steinberg::kResultOk; }
        Steinberg::tresult PLUGIN_API restartComponent (Steinberg::int32) override { return Steinberg::kResultOk; }

    private:
        std::atomic<Steinberg::uint32> references { 1 };
    };

    /** A byte stream over memory, for the component's and the controller's state. */
    class MemoryStream final : public Steinberg::IBStream
    {
    public:
        explicit MemoryStream (std::vector<char> content) : bytes (std::move (content)) {}

        const std::vector<char>& content() const { return bytes; }

        Steinberg::tresult PLUGIN_API queryInterface (const Steinberg::TUID requested, void** obj) override;
        Steinberg::uint32 PLUGIN_API addRef() override  { return ++references; }
        Steinberg::uint32 PLUGIN_API release() override { return --references; }

        Steinberg::tresult PLUGIN_API read (void* buffer, Steinberg::int32 numBytes, Steinberg::int32* numBytesRead) override;
        Steinberg::tresult PLUGIN_API write (void* buffer, Steinberg::int32 numBytes, Steinberg::int32* numBytesWritten) override;
        Steinberg::tresult PLUGIN_API seek (Steinberg::int64 pos, Steinberg::int32 mode, Steinberg::int64* result) override;
        Steinberg::tresult PLUGIN_API tell (Steinberg::int64* pos) override;

    private:
        std::vector<char> bytes;
        size_t position = 0;
        std::atomic<Steinberg::uint32> references { 1 };
    };

    class MessageLink;

    /** One instance of the module's audio effect: its component and its edit controller,
        created, initialised and connected to each other. Nothing here reorders or adds calls
        behind the caller's back: a scenario tears it down as it chooses. */
    class Plugin
    {
    public:
        enum class Connection
        {
            direct,       // each side is given the other's connection point
            throughHost,  // each side sees a host's link that carries messages to the other
            none          // neither is connected
        };

        Plugin (Steinberg::IPluginFactory& factory, HostContext& host, Connection connection = Connection::direct);
        ~Plugin();

        Plugin (const Plugin&) = delete;
        Plugin& operator= (const Plugin&) = delete;

        bool isValid() const { return component != nullptr && processor != nullptr && controller != nullptr; }
        const std::string& error() const { return failure; }

        /** Gives both the component and the controller the same state. */
        void setState (const std::vector<char>& state);

        /** The component's state. */
        std::vector<char> getState();

        /** The integers the controller's messages carried to the component (through the host). */
        std::vector<Steinberg::int64> controllerMessages() const;

        /** Sets up 48 kHz blocks of 512 samples and starts processing with these buses
            (channels per bus). */
        void startAudio (const std::vector<int>& inputChannels, const std::vector<int>& outputChannels);

        /** One block: a 1 kHz sine of the given amplitude on the first input bus, silence on
            the others, and the host's parameter changes when given. Gives the peak of the
            first output bus. */
        float processBlock (float amplitude, Steinberg::Vst::IParameterChanges* changes = nullptr);

        void stopAudio();

        /** Stops audio and ends both halves, controller first, without asking about anything
            that may still use them. */
        void terminateAndRelease();

        Steinberg::Vst::IComponent* component = nullptr;
        Steinberg::Vst::IAudioProcessor* processor = nullptr;
        Steinberg::Vst::IEditController* controller = nullptr;

    private:
        void connect (bool shouldConnect);

        HostContext& hostContext;
        const Connection connection;
        std::unique_ptr<MessageLink> toComponent, toController;
        Steinberg::Vst::IConnectionPoint* componentPoint = nullptr;
        Steinberg::Vst::IConnectionPoint* controllerPoint = nullptr;
        bool audioRunning = false;
        long long samplesDone = 0;
        std::vector<std::vector<std::vector<float>>> inputs, outputs;
        std::vector<std::vector<float*>> inputPointers, outputPointers;
        std::vector<Steinberg::Vst::AudioBusBuffers> inputBuses, outputBuses;
        std::string failure;
    };

    std::string toUtf8 (const Steinberg::Vst::TChar* text);
    void toString128 (const std::string& text, Steinberg::Vst::String128 destination);
}
