/*
 * Forwards each message to the target after recording one integer from it: the attribute whose key
 * is the message's own id. A message without an id, without attributes or without that integer is
 * forwarded without being recorded. Without a target, notify still returns kResultTrue.
 */
#include "support/barehost/MessageLink.h"

using namespace Steinberg;

namespace tessaron::barehost
{
    tresult PLUGIN_API MessageLink::queryInterface (const TUID requested, void** obj)
    {
        QUERY_INTERFACE (requested, obj, FUnknown::iid, Vst::IConnectionPoint)
        QUERY_INTERFACE (requested, obj, Vst::IConnectionPoint::iid, Vst::IConnectionPoint)
        *obj = nullptr;
        return kNoInterface;
    }

    tresult PLUGIN_API MessageLink::notify (Vst::IMessage* message)
    {
        if (message != nullptr && message->getMessageID() != nullptr)
            if (auto* attributes = message->getAttributes())
                if (int64 value = 0; attributes->getInt (message->getMessageID(), value) == kResultTrue)
                    integers.push_back (value);

        return target != nullptr ? target->notify (message) : kResultTrue;
    }
}
