#pragma once

#include "pluginterfaces/base/ipluginbase.h"

#include <string>

namespace tessaron::barehost
{
    /** A VST3 bundle's library, opened as a Linux host opens it: dlopen, ModuleEntry with the
        library's handle, GetPluginFactory; and closed in the reverse order. */
    class Module
    {
    public:
        explicit Module (const std::string& bundlePath);
        ~Module();

        Module (const Module&) = delete;
        Module& operator= (const Module&) = delete;

        /** Null when the bundle could not be opened; error() then tells why. */
        Steinberg::IPluginFactory* factory() const { return pluginFactory; }
        const std::string& error() const { return failure; }

    private:
        void* handle = nullptr;
        bool entered = false;
        Steinberg::IPluginFactory* pluginFactory = nullptr;
        std::string failure;
    };
}
