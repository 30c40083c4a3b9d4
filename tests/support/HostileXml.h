#pragma once

#include <juce_core/juce_core.h>

/** Documents an attacker or a damaged disk could hand the program in place of a preset, a
    settings file or a host's state. */
namespace tessaron::test::hostileXml
{
    /** `root` holding `levels` nested elements: the parser would recurse once per level. */
    inline juce::String deeplyNested (const juce::String& root, int levels)
    {
        juce::String text;
        text.preallocateBytes ((size_t) levels * 8 + 64);
        text << "<" << root << ">";
        for (int i = 0; i < levels; ++i)
            text << "<a>";
        for (int i = 0; i < levels; ++i)
            text << "</a>";
        text << "</" << root << ">";
        return text;
    }

    /** A document type whose entity names `path`; `body` uses it as &x;. */
    inline juce::String withExternalEntity (const juce::String& path, const juce::String& body)
    {
        return "<?xml version=\"1.0\"?>\n<!DOCTYPE Preset [ <!ENTITY x SYSTEM \"" + path + "\"> ]>\n" + body;
    }

    /** `before` + filler of about `bytes` bytes in an attribute + `after`. */
    inline juce::String padded (const juce::String& before, size_t bytes, const juce::String& after)
    {
        return before + juce::String::repeatedString ("x", (int) bytes) + after;
    }
}
