#include "core/ExternalXml.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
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

        // Scans bytes already known to be UTF-8 in its shortest form: no other encoding of
        // '<' or '>' can hide markup from this scan and show it to the parser.
        bool hasAcceptableMarkup (const char* p, const char* end)
        {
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

        // The framework's strings, and so its parser, end at the first null byte.
        size_t lengthToFirstNull (const char* bytes, size_t size)
        {
            const auto* nul = static_cast<const char*> (std::memchr (bytes, 0, size));
            return nul != nullptr ? (size_t) (nul - bytes) : size;
        }

        bool isAcceptableBytes (const char* bytes, size_t size)
        {
            return size <= (size_t) maxBytes && isValidUtf8 (bytes, size) && hasAcceptableMarkup (bytes, bytes + size);
        }

        // The bytes are checked before any string is made of them: the framework's decoder
        // takes a sequence's length from its first byte and reads on past the text's end
        // when the sequence is cut short.
        std::unique_ptr<juce::XmlElement> parseBytes (const char* bytes, size_t size)
        {
            size = lengthToFirstNull (bytes, size);
            if (! isAcceptableBytes (bytes, size))
                return {};

            // From text, the parser has no file to resolve anything against.
            juce::XmlDocument document (juce::String::fromUTF8 (bytes, (int) size));
            return document.getDocumentElement();
        }

        std::optional<std::string> readFileBytes (const juce::File& file, const juce::File& folder)
        {
            // Directly inside the folder, and not a link (O_NOFOLLOW): nothing leads elsewhere.
            if (file.getParentDirectory() != folder)
                return std::nullopt;

            // Non-blocking, so a FIFO cannot hold the open; the checks below run on what was opened.
            const int fd = ::open (file.getFullPathName().toRawUTF8(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
            if (fd < 0)
                return std::nullopt;

            struct stat info {};
            std::optional<std::string> result;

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
                        data.resize (total);
                        result = std::move (data);
                        break;
                    }
                    total += (size_t) n;
                }
            }

            ::close (fd);
            return result;
        }
    }

    bool isValidUtf8 (const char* data, size_t size)
    {
        const auto* p = reinterpret_cast<const unsigned char*> (data);
        const auto* end = p + size;

        while (p < end)
        {
            // Markup and most values are ASCII: eight such bytes at a time.
            if (end - p >= 8)
            {
                std::uint64_t word;
                std::memcpy (&word, p, 8);
                if ((word & 0x8080808080808080ull) == 0)
                {
                    p += 8;
                    continue;
                }
            }

            const auto lead = *p++;
            if (lead < 0x80)
                continue;

            // The second byte's range rules out overlong forms, surrogates and code points
            // past U+10FFFF; any further bytes are plain continuation bytes.
            int following = 0;
            unsigned char low = 0x80, high = 0xbf;

            if (lead >= 0xc2 && lead <= 0xdf)      { following = 1; }
            else if (lead == 0xe0)                 { following = 2; low = 0xa0; }
            else if (lead == 0xed)                 { following = 2; high = 0x9f; }
            else if (lead >= 0xe1 && lead <= 0xef) { following = 2; }
            else if (lead == 0xf0)                 { following = 3; low = 0x90; }
            else if (lead >= 0xf1 && lead <= 0xf3) { following = 3; }
            else if (lead == 0xf4)                 { following = 3; high = 0x8f; }
            else                                   { return false; }

            if (end - p < following || *p < low || *p > high)
                return false;

            for (int i = 1; i < following; ++i)
                if ((p[i] & 0xc0) != 0x80)
                    return false;

            p += following;
        }
        return true;
    }

    bool isAcceptableText (const juce::String& text)
    {
        const auto* bytes = text.toRawUTF8();
        return isAcceptableBytes (bytes, std::strlen (bytes));
    }

    std::unique_ptr<juce::XmlElement> parse (const juce::String& text)
    {
        const auto* bytes = text.toRawUTF8();
        return parseBytes (bytes, std::strlen (bytes));
    }

    std::optional<juce::String> readFileText (const juce::File& file, const juce::File& folder)
    {
        const auto bytes = readFileBytes (file, folder);
        if (! bytes)
            return std::nullopt;

        const auto length = lengthToFirstNull (bytes->data(), bytes->size());
        if (! isValidUtf8 (bytes->data(), length))
            return std::nullopt;

        return juce::String::fromUTF8 (bytes->data(), (int) length);
    }

    std::unique_ptr<juce::XmlElement> readFile (const juce::File& file, const juce::File& folder)
    {
        const auto bytes = readFileBytes (file, folder);
        return bytes ? parseBytes (bytes->data(), bytes->size()) : nullptr;
    }

    std::unique_ptr<juce::XmlElement> fromBinaryState (const void* data, int sizeInBytes)
    {
        // The layout of AudioProcessor::copyXmlToBinary: a magic number, the text's length, the text.
        constexpr juce::uint32 magic = 0x21324356;

        if (data == nullptr || sizeInBytes <= 8 || juce::ByteOrder::littleEndianInt (data) != magic)
            return {};

        // Read as signed, as the framework writes and reads it: a negative length is damage.
        // Nothing past sizeInBytes is read, whatever the block states.
        const auto stated = (int64_t) (int32_t) juce::ByteOrder::littleEndianInt (juce::addBytesToPointer (data, 4));
        const auto length = std::min (stated, (int64_t) sizeInBytes - 8);
        if (length <= 0 || length > maxBytes)
            return {};

        return parseBytes (static_cast<const char*> (data) + 8, (size_t) length);
    }
}
