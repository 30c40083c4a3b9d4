/*
 * Implements the message's interface lookup, its self-deleting release and its integer attributes,
 * kept in a map by key text. queryInterface only offers IAttributeList when attributes were kept.
 */
#include "support/barehost/HostMessage.h"

using namespace Steinberg;

namespace tessaron::barehost
{
    tresult PLUGIN_API HostMessage::queryInterface (const TUID requested, void** obj)
    {
        QUERY_INTERFACE (requested, obj, FUnknown::iid, Vst::IMessage)
        QUERY_INTERFACE (requested, obj, Vst::IMessage::iid, Vst::IMessage)
        if (withAttributes)
            QUERY_INTERFACE (requested, obj, Vst::IAttributeList::iid, Vst::IAttributeList)
        *obj = nullptr;
        return kNoInterface;
    }

    uint32 PLUGIN_API HostMessage::release()
    {
        const auto left = --references;
        // left is returned from the local copy because the object may already be deleted.
        if (left == 0)
            delete this;
        return left;
    }

    tresult PLUGIN_API HostMessage::setInt (AttrID key, int64 value)
    {
        if (key == nullptr)
            return kInvalidArgument;
        // The key text is copied into the map, so the caller's buffer need not outlive the call;
        // setting the same key again overwrites the value.
        integers[key] = value;
        return kResultTrue;
    }

    tresult PLUGIN_API HostMessage::getInt (AttrID key, int64& value)
    {
        // A null key counts as missing: the result is kResultFalse and value is left unchanged.
        const auto found = key != nullptr ? integers.find (key) : integers.end();
        if (found == integers.end())
            return kResultFalse;
        value = found->second;
        return kResultTrue;
    }
}
