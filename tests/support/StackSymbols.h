#pragma once

#include <juce_core/juce_core.h>

#include <map>
#include <vector>

namespace tessaron::test
{
    /** Names the functions of one loaded object (the program or a shared library) that
        return addresses fall in, from the object's symbol table, and tells this project's
        own functions from those of the framework, the VST3 SDK and the C++ library. */
    class StackSymbols
    {
    public:
        /** The object that holds `addressInObject`. */
        explicit StackSymbols (const void* addressInObject);

        /** The demangled names of the frames of `stack` that lie in the object, innermost
            first; the other frames are left out. */
        juce::StringArray namesInObject (const std::vector<const void*>& stack);

        /** The first of `stack`'s frames in the object that is the project's own code, or an
            empty string when the stack passes through none. */
        juce::String firstProjectFunction (const std::vector<const void*>& stack);

        /** A name as the symbol table gives it (return type, thunk prefix, clone suffix
            included): anything outside the framework, the VST3 SDK and the C++ library, and
            a standard wrapper around a lambda of the project's own. */
        static bool isProjectFunction (const juce::String& name);

    private:
        bool inObject (const void* address) const;
        void resolve (const std::vector<const void*>& addresses);

        juce::File file;
        const void* base = nullptr;
        std::map<const void*, juce::String> names;
    };
}
