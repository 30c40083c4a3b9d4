#pragma once

#include "pluginterfaces/vst/ivstmessage.h"

#include <atomic>
#include <vector>

namespace tessaron::barehost
{
    /** What a host that carries messages between component and controller puts in between:
        the other side sees only this connection point, and each message is handed on to the
        target (or dropped without one). It keeps the integers the messages carried. */
    class MessageLink final : public Steinberg::Vst::IConnectionPoint
    {
    public:
        explicit MessageLink (Steinberg::Vst::IConnectionPoint* deliverTo) : target (deliverTo) {}

        Steinberg::tresult PLUGIN_API queryInterface (const Steinberg::TUID requested, void** obj) override;
        Steinberg::uint32 PLUGIN_API addRef() override  { return ++references; }
        Steinberg::uint32 PLUGIN_API release() override { return --references; }

        Steinberg::tresult PLUGIN_API connect (Steinberg::Vst::IConnectionPoint*) override    { return Steinberg::kResultTrue; }
        Steinberg::tresult PLUGIN_API disconnect (Steinberg::Vst::IConnectionPoint*) override { return Steinberg::kResultTrue; }
        Steinberg::tresult PLUGIN_API notify (Steinberg::Vst::IMessage* message) override;

        /** The integers named as the message's id, in the order they passed. */
        const std::vector<Steinberg::int64>& carried() const { return integers; }

    private:
        Steinberg::Vst::IConnectionPoint* target;
        std::vector<Steinberg::int64> integers;
        std::atomic<Steinberg::uint32> references { 1 };
    };
}
