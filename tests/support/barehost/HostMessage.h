/*
 * Declares a reference-counted message that serves as its own attribute list and stores only
 * integers. It starts with one reference held by its creator and deletes itself at the matching
 * release. Because the destructor is private, it can only live on the heap. Float, string and
 * binary attributes are all refused with kResultFalse.
 */
#pragma once

#include "pluginterfaces/vst/ivstattributes.h"
#include "pluginterfaces/vst/ivstmessage.h"

#include <atomic>
#include <map>
#include <string>

namespace tessaron::barehost
{
    /** A message as a host makes it for a plug-in (IHostApplication::createInstance) or sends
        on its own: an id and integer attributes, or no attribute list at all. Counted: it
        deletes itself at the last release. */
    class HostMessage final : public Steinberg::Vst::IMessage,
                              public Steinberg::Vst::IAttributeList
    {
    public:
        enum class Attributes { kept, none };

        explicit HostMessage (Attributes attributes = Attributes::kept) : withAttributes (attributes == Attributes::kept) {}

        Steinberg::tresult PLUGIN_API queryInterface (const Steinberg::TUID requested, void** obj) override;
        Steinberg::uint32 PLUGIN_API addRef() override  { return ++references; }
        Steinberg::uint32 PLUGIN_API release() override;

        Steinberg::FIDString PLUGIN_API getMessageID() override { return id.c_str(); }
        /* A null id becomes the empty string, so getMessageID never returns null. */
        void PLUGIN_API setMessageID (Steinberg::FIDString newId) override { id = newId != nullptr ? newId : ""; }
        /* With Attributes::none this returns null, consistent with queryInterface refusing
           IAttributeList. */
        Steinberg::Vst::IAttributeList* PLUGIN_API getAttributes() override { return withAttributes ? this : nullptr; }

        Steinberg::tresult PLUGIN_API setInt (AttrID key, Steinberg::int64 value) override;
        Steinberg::tresult PLUGIN_API getInt (AttrID key, Steinberg::int64& value) override;
        Steinberg::tresult PLUGIN_API setFloat (AttrID, double) override { return Steinberg::kResultFalse; }
        Steinberg::tresult PLUGIN_API getFloat (AttrID, double&) override { return Steinberg::kResultFalse; }
        Steinberg::tresult PLUGIN_API setString (AttrID, const Steinberg::Vst::TChar*) override { return Steinberg::kResultFalse; }
        Steinberg::tresult PLUGIN_API getString (AttrID, Steinberg::Vst::TChar*, Steinberg::uint32) override { return Steinberg::kResultFalse; }
        Steinberg::tresult PLUGIN_API setBinary (AttrID, const void*, Steinberg::uint32) override { return Steinberg::kResultFalse; }
        Steinberg::tresult PLUGIN_API getBinary (AttrID, const void*&, Steinberg::uint32&) override { return Steinberg::kResultFalse; }

    private:
        /* Private so that only release can destroy the message; it must be created with new. */
        ~HostMessage() = default;

        const bool withAttributes;
        std::string id;
        std::map<std::string, Steinberg::int64> integers;
        /* Starts at 1 for the creator's reference; the release that brings it to 0 deletes the
           message. */
        std::atomic<Steinberg::uint32> references { 1 };
    };
}
