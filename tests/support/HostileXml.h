#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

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

    /** A named run of bytes. */
    struct Bytes
    {
        const char* name;
        std::string bytes;
    };

    /** The document `before` + `after` with bytes that are not UTF-8 at its end, between
        the two parts and at its start: cut sequences, stray bytes, a surrogate, a code
        point past U+10FFFF and an overlong '<'. The framework's parser reads past the end
        of a text that stops at a cut lead byte inside an element. */
    inline std::vector<Bytes> withInvalidUtf8 (const std::string& before, const std::string& after)
    {
        const auto document = before + after;
        auto between = [&] (const char* bytes) { return before + bytes + after; };

        return {
            { "cut 4-byte lead ending a text cut inside a value", before + "\xf4" },
            { "cut 4-byte lead ending a text cut before its last end tag", before + after.substr (0, after.rfind ("</")) + "\xf4" },
            { "cut 4-byte lead at the end", document + "\xf4" },
            { "cut 4-byte sequence at the end", document + "\xf0\x9d\x84" },
            { "cut 3-byte sequence at the end", document + "\xe2\x82" },
            { "stray byte in the middle", between ("\xff") },
            { "lone continuation in the middle", between ("\x80") },
            { "cut sequence in the middle", between ("\xf4\x8f") },
            { "surrogate in the middle", between ("\xed\xa0\x80") },
            { "past U+10FFFF in the middle", between ("\xf4\x90\x80\x80") },
            { "overlong '<' in the middle", between ("\xc0\xbc") },
            { "cut 4-byte lead at the start", "\xf4" + document },
            { "lone continuation at the start", "\x80" + document },
            { "cut byte-order mark at the start", "\xef\xbb" + document },
        };
    }

    /** The text of a plug-in state that sets the gain to -3 dB and names a reference file,
        in two parts for withInvalidUtf8. */
    inline const std::string gainStateBefore = "<PluginState version=\"1\"><Parameters><PARAM id=\"gain\" value=\"-3\"/>"
                                               "</Parameters><Display refFilePath=\"/music/";
    inline const std::string gainStateAfter = "mix.wav\"/></PluginState>";

    /** The bytes of a state block as AudioProcessor::copyXmlToBinary writes it, with
        `statedLength` in place of the text's length. */
    inline std::string stateBlock (const std::string& text, std::uint32_t statedLength)
    {
        std::string block (8, '\0');
        const std::uint32_t magic = juce::ByteOrder::swapIfBigEndian ((std::uint32_t) 0x21324356);
        const std::uint32_t length = juce::ByteOrder::swapIfBigEndian (statedLength);
        std::memcpy (block.data(), &magic, 4);
        std::memcpy (block.data() + 4, &length, 4);
        return block + text + '\0';
    }

    inline std::string stateBlock (const std::string& text)
    {
        return stateBlock (text, (std::uint32_t) text.size());
    }

    /** `pluginState` followed by the VST3 wrapper's private-data footer with no private data
        and `statedSize` as the private data's size. */
    inline std::string withWrapperFooter (const std::string& pluginState, std::uint64_t statedSize)
    {
        const std::uint64_t size = juce::ByteOrder::swapIfBigEndian (statedSize);
        std::string footer (16, '\0');
        std::memcpy (footer.data() + 8, &size, 8);
        return pluginState + footer + "JUCEPrivateData";
    }
}
