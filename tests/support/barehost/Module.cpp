/*
 * Opens a VST3 bundle's Linux library and brings it up through its exports, keeping the first
 * failure as text. Each constructor step runs only after the previous one succeeded, and the
 * destructor undoes just the steps that were reached, in reverse order.
 */
#include "support/barehost/Module.h"

#include <dlfcn.h>
#include <sys/utsname.h>

namespace tessaron::barehost
{
    namespace
    {
        // <bundle>/Contents/<machine>-linux/<bundle name without .vst3>.so
        std::string libraryInBundle (const std::string& bundlePath)
        {
            // Trailing slashes are dropped so that the name is the last path part; a lone "/" is
            // kept.
            auto bundle = bundlePath;
            while (bundle.size() > 1 && bundle.back() == '/')
                bundle.pop_back();

            auto name = bundle.substr (bundle.find_last_of ('/') + 1);
            if (const auto dot = name.rfind (".vst3"); dot != std::string::npos)
                name.erase (dot);

            utsname machine {};
            ::uname (&machine);
            // For "/p/Gain.vst3/" on an x86_64 machine this gives
            // "/p/Gain.vst3/Contents/x86_64-linux/Gain.so".
            return bundle + "/Contents/" + machine.machine + "-linux/" + name + ".so";
        }
    }

    Module::Module (const std::string& bundlePath)
    {
        const auto library = libraryInBundle (bundlePath);
        handle = ::dlopen (library.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (handle == nullptr)
        {
            const char* why = ::dlerror();
            failure = "dlopen " + library + ": " + (why != nullptr ? why : "?");
            return;
        }

        using Entry = bool (*) (void*);
        using GetFactory = Steinberg::IPluginFactory* (*)();
        auto entry = reinterpret_cast<Entry> (::dlsym (handle, "ModuleEntry"));
        auto getFactory = reinterpret_cast<GetFactory> (::dlsym (handle, "GetPluginFactory"));

        if (entry == nullptr || getFactory == nullptr)
        {
            failure = "the library exports no ModuleEntry or GetPluginFactory";
            return;
        }

        // Recorded so that the destructor calls ModuleExit only after an entry that succeeded.
        entered = entry (handle);
        if (! entered)
        {
            failure = "ModuleEntry failed";
            return;
        }

        pluginFactory = getFactory();
        if (pluginFactory == nullptr)
            failure = "GetPluginFactory gave no factory";
    }

    // The factory is released before ModuleExit, and the library is closed last, because both
    // calls run code inside it.
    Module::~Module()
    {
        if (pluginFactory != nullptr)
            pluginFactory->release();

        if (entered)
            if (auto exit = reinterpret_cast<bool (*)()> (::dlsym (handle, "ModuleExit")))
                exit();

        if (handle != nullptr)
            ::dlclose (handle);
    }
}
