#pragma once

#include <juce_core/juce_core.h>

#include <cstddef>
#include <memory>
#include <optional>

/** The one reader of every XML document that comes from outside the program: preset files,
    the settings file and the host's state. A document is refused (null) when it is larger
    than maxBytes, is not valid UTF-8 (the framework's decoder reads past the end of a cut
    sequence), declares a document type (whose entities the framework's parser would
    resolve against files and expand without end), nests elements deeper than maxDepth
    (the parser recurses once per level), or does not parse. The text ends at its first
    null byte, as the framework's strings do. Files must be regular files directly inside
    their folder, not links. */
namespace ExternalXml
{
    inline constexpr int64_t maxBytes = 1 << 20;
    inline constexpr int maxDepth = 64;

    std::unique_ptr<juce::XmlElement> parse (const juce::String& text);

    /** Reads `file` if it is a regular file (not a link) directly inside `folder`, at most
        maxBytes long. */
    std::unique_ptr<juce::XmlElement> readFile (const juce::File& file, const juce::File& folder);

    /** The text of such a file, or nothing when it is refused (see readFile) or is not UTF-8. */
    std::optional<juce::String> readFileText (const juce::File& file, const juce::File& folder);

    /** True when the bytes are UTF-8 in its shortest form: no cut or stray sequence, no
        overlong form, surrogate or code point past U+10FFFF. */
    bool isValidUtf8 (const char* data, size_t size);

    /** True when the text passes the checks that come before parsing. */
    bool isAcceptableText (const juce::String& text);

    /** A state block written by AudioProcessor::copyXmlToBinary. */
    std::unique_ptr<juce::XmlElement> fromBinaryState (const void* data, int sizeInBytes);
}
