#include "core/ExternalXml.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace ExternalXml
{
    namespace
    {
        // Skips to just past `terminator`; false when it never comes. Markup is ASCII, so
        // the scan runs over the UTF-8 bytes.
        bool skipPast (const char*& p, const char* end, const char* terminator)
        {
            const auto length = std::strlen (terminator);
            const auto* found = std::search (p, end, terminator, terminator + length);
            if (found == end)
                return false;
            p = found + length;
            return true;
        }

        bool startsWith (const char* p, const char* end, const char* prefix)
        {
            const auto length = std::strlen (prefix);
            return (size_t) (end - p) >= length && std::memcmp (p, prefix, length) == 0;
        }
    }

    bool isAcceptableText (const juce::String& text)
    {
        const auto* p = text.toRawUTF8();
        const auto* end = p + text.getNumBytesAsUTF8();
        if (end - p > maxBytes)
            return false;

        int depth = 0;

        while (p < end)
        {
            p = static_cast<const char*> (std::memchr (p, '<', (size_t) (end - p)));
            if (p == nullptr)
                break;

            if (startsWith (p, end, "<!--"))
            {
                if (! skipPast (p, end, "-->"))
                    return false;
            }
            else if (startsWith (p, end, "<![CDATA["))
            {
                if (! skipPast (p, end, "]]>"))
                    return false;
            }
            else if (startsWith (p, end, "<?"))
            {
                if (! skipPast (p, end, "?>"))
                    return false;
            }
            else if (startsWith (p, end, "<!"))
            {
                return false; // a document type: none of the program's own files has one
            }
            else if (startsWith (p, end, "</"))
            {
                --depth;
                if (! skipPast (p, end, ">"))
                    return false;
            }
            else
            {
                // An opening tag; quoted attribute values may hold '>' and '/'.
                char quote = 0, previous = 0;
                for (++p; p < end; ++p)
                {
                    const char c = *p;
                    if (quote != 0)
                    {
                        if (c == quote)
                            quote = 0;
                    }
                    else if (c == '"' || c == '\'')
                        quote = c;
                    else if (c == '>')
                        break;
                    previous = c;
                }

                if (p == end)
                    return false;

                ++p;
                if (previous != '/' && ++depth > maxDepth)
                    return false;
            }
        }
        return true;
    }

    std::unique_ptr<juce::XmlElement> parse (const juce::String& text)
    {
        if (! isAcceptableText (text))
            return {};

        // From text, the parser has no file to resolve anything against.
        juce::XmlDocument document (text);
        return document.getDocumentElement();
    }

    std::optional<juce::String> readFileText (const juce::File& file, const juce::File& folder)
    {
        // Directly inside the folder, and not a link (O_NOFOLLOW): nothing leads elsewhere.
        if (file.getParentDirectory() != folder)
            return std::nullopt;

        // Non-blocking, so a FIFO cannot hold the open; the checks below run on what was opened.
        const int fd = ::open (file.getFullPathName().toRawUTF8(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0)
            return std::nullopt;

        struct stat info {};
        std::optional<juce::String> result;

        if (::fstat (fd, &info) == 0 && S_ISREG (info.st_mode) && (int64_t) info.st_size <= maxBytes)
        {
            // Room for what the file holds now and one byte more, to notice one that grows.
            std::string data ((size_t) info.st_size + 1, '\0');
            size_t total = 0;

            for (;;)
            {
                if (total == data.size())
                {
                    if (total > (size_t) maxBytes)
                        break;
                    data.resize (std::min (data.size() * 2, (size_t) maxBytes + 1));
                }

                const auto n = ::read (fd, data.data() + total, data.size() - total);
                if (n < 0 && errno == EINTR)
                    continue;
                if (n < 0)
                    break;
                if (n == 0)
                {
                    result = juce::String::fromUTF8 (data.data(), (int) total);
                    break;
                }
                total += (size_t) n;
            }
        }

        ::close (fd);
        return result;
    }

    std::unique_ptr<juce::XmlElement> readFile (const juce::File& file, const juce::File& folder)
    {
        const auto text = readFileText (file, folder);
        return text ? parse (*text) : nullptr;
    }

    std::unique_ptr<juce::XmlElement> fromBinaryState (const void* data, int sizeInBytes)
    {
        // The layout of AudioProcessor::copyXmlToBinary: a magic number, the text's length, the text.
        constexpr juce::uint32 magic = 0x21324356;

        if (data == nullptr || sizeInBytes <= 8 || juce::ByteOrder::littleEndianInt (data) != magic)
            return {};

        // Read as signed, as the framework writes and reads it: a negative length is damage.
        const auto stated = (int64_t) (int32_t) juce::ByteOrder::littleEndianInt (juce::addBytesToPointer (data, 4));
        const auto length = std::min (stated, (int64_t) sizeInBytes - 8);
        if (length <= 0 || length > maxBytes)
            return {};

        return parse (juce::String::fromUTF8 (static_cast<const char*> (data) + 8, (int) length));
    }
}
