#pragma once

#include <juce_core/juce_core.h>

#include <memory>
#include <optional>

/** The one reader of every XML document that comes from outside the program: preset files,
    the settings file and the host's state. A document is refused (null) when it is larger
    than maxBytes, declares a document type (whose entities the framework's parser would
    resolve against files and expand without end), nests elements deeper than maxDepth
    (the parser recurses once per level), or does not parse. Files must be regular files
    directly inside their folder, not links. */
namespace ExternalXml
{
    inline constexpr int64_t maxBytes = 1 << 20;
    inline constexpr int maxDepth = 64;

    std::unique_ptr<juce::XmlElement> parse (const juce::String& text);

    /** Reads `file` if it is a regular file (not a link) directly inside `folder`, at most
        maxBytes long. */
    std::unique_ptr<juce::XmlElement> readFile (const juce::File& file, const juce::File& folder);

    /** The text of such a file, or nothing when it is refused (see readFile). */
    std::optional<juce::String> readFileText (const juce::File& file, const juce::File& folder);

    /** True when the text passes the checks that come before parsing. */
    bool isAcceptableText (const juce::String& text);

    /** A state block written by AudioProcessor::copyXmlToBinary. */
    std::unique_ptr<juce::XmlElement> fromBinaryState (const void* data, int sizeInBytes);
}
