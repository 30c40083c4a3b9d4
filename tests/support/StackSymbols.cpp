/*
 * Turns return addresses into function names for one loaded object and tells the project's
 * functions apart. The constructor finds the object's file and load base with dladdr.
 * namesInObject keeps the frames that dladdr places in that same object, and resolve asks
 * addr2line only for addresses not yet cached in names. isProjectFunction strips what the symbol
 * table adds around a name and judges it by its leading scope.
 */
#include "support/StackSymbols.h"

#include <cstring>

#include <dlfcn.h>

namespace tessaron::test
{
    namespace
    {
        // Judged by prefix only, so a name must already have lost its return type and thunk
        // prefix.
        bool isFrameworkScope (const juce::String& qualifiedName)
        {
            for (const auto* prefix : { "juce::", "Steinberg::", "VST3::", "std::", "__gnu_cxx::", "__cxxabiv1::" })
                if (qualifiedName.startsWith (prefix))
                    return true;
            return false;
        }

        // "void juce::Foo<int>::bar() [clone .cold]" -> "juce::Foo<int>::bar()": a template's
        // return type comes first, in words before the parameter list.
        juce::String withoutReturnType (juce::String name)
        {
            name = name.upToFirstOccurrenceOf (" [clone", false, false);
            // Operator names can hold spaces and angle brackets of their own, as in operator
            // new(unsigned long), which the scan below would take for a return type.
            if (name.startsWith ("operator"))
                return name;

            for (;;)
            {
                // Depth counts both angle brackets and parentheses, so a space inside template
                // arguments is skipped; the scan stops at the first top-level '('.
                int depth = 0, space = -1, parameters = -1;
                for (int i = 0; i < name.length() && parameters < 0; ++i)
                {
                    const auto c = name[i];
                    if (c == '(' && depth == 0)
                        parameters = i;
                    else if (c == '<' || c == '(')
                        ++depth;
                    else if (c == '>' || c == ')')
                        --depth;
                    else if (c == ' ' && depth == 0 && space < 0)
                        space = i;
                }

                // If a space comes before the parameter list, the first word is dropped and the
                // rest is scanned again: "const std::string& ns::f()" loses one word per round
                // until only "ns::f()" is left.
                if (space < 0 || (parameters >= 0 && parameters < space))
                    return name;
                name = name.substring (space + 1);
            }
        }
    }

    StackSymbols::StackSymbols (const void* addressInObject)
    {
        Dl_info info {};
        // A null address or a failed lookup leaves base null, so inObject rejects every frame and
        // every name list comes out empty.
        if (addressInObject != nullptr && ::dladdr (addressInObject, &info) != 0)
        {
            base = info.dli_fbase;
            file = juce::File (info.dli_fname);
        }
    }

    bool StackSymbols::inObject (const void* address) const
    {
        Dl_info info {};
        return base != nullptr && ::dladdr (address, &info) != 0 && info.dli_fbase == base;
    }

    void StackSymbols::resolve (const std::vector<const void*>& addresses)
    {
        juce::StringArray command { "addr2line", "-f", "-C", "-e", file.getFullPathName() };
        std::vector<const void*> asked;

        for (const auto* address : addresses)
            if (names.count (address) == 0)
            {
                // A return address: the call before it is what the stack went through.
                const auto offset = (juce::pointer_sized_int) address - (juce::pointer_sized_int) base - 1;
                // Offsets are taken from the load base: with base 0x400000, the address 0x401235
                // is asked for as 0x1234.
                command.add ("0x" + juce::String::toHexString ((juce::int64) offset));
                asked.push_back (address);
            }

        if (asked.empty())
            return;

        juce::ChildProcess tool;
        const auto lines = tool.start (command) ? juce::StringArray::fromLines (tool.readAllProcessOutput())
                                                : juce::StringArray();

        // Two lines an address: the function, then its file and line.
        for (size_t i = 0; i < asked.size(); ++i)
            names[asked[i]] = (int) (2 * i) < lines.size() ? lines[(int) (2 * i)] : juce::String ("??");
    }

    juce::StringArray StackSymbols::namesInObject (const std::vector<const void*>& stack)
    {
        std::vector<const void*> frames;
        for (const auto* address : stack)
            if (inObject (address))
                frames.push_back (address);

        // Addresses are asked for in stack order, and the names are read back in that order, so
        // the result stays innermost first.
        resolve (frames);

        juce::StringArray result;
        for (const auto* address : frames)
            result.add (names[address]);
        return result;
    }

    juce::String StackSymbols::firstProjectFunction (const std::vector<const void*>& stack)
    {
        for (const auto& name : namesInObject (stack))
            if (isProjectFunction (name))
                return name;
        return {};
    }

    bool StackSymbols::isProjectFunction (const juce::String& symbol)
    {
        auto name = symbol.trim();
        if (name.isEmpty() || name.startsWith ("??"))
            return false;

        for (const auto* thunk : { "non-virtual thunk to ", "virtual thunk to " })
            if (name.startsWith (thunk))
                name = name.substring ((int) std::strlen (thunk));

        name = withoutReturnType (name);

        if (! isFrameworkScope (name))
            return true;

        // std::function and friends around a lambda: the lambda's own scope decides.
        const auto lambda = name.indexOf ("::{lambda(");
        if (lambda < 0)
            return false;

        // Back from the lambda to the start of its template argument: a '<' or ',' outside
        // the enclosing function's parameter list.
        int scopeStart = 0, depth = 0;
        // Walking back, each ')' or '>' opens a nested span and its partner closes it. In
        // std::_Function_handler<void (), ns::f()::{lambda()#1}>, the walk skips f's parentheses
        // and stops at the ',', so "ns::f()" is judged.
        for (int i = lambda - 1; i >= 0 && scopeStart == 0; --i)
        {
            const auto c = name[i];
            if (c == ')' || c == '>')
                ++depth;
            else if ((c == '(' || c == '<') && depth > 0)
                --depth;
            else if ((c == '<' || c == ',') && depth == 0)
                scopeStart = i + 1;
        }

        // With no '<' or ',' found, scopeStart stays 0 and the whole enclosing name is judged, so
        // a lambda inside juce::Foo::bar() counts as framework code.
        return ! isFrameworkScope (name.substring (scopeStart, lambda).trimStart());
    }
}
