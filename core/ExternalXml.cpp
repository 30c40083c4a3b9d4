#include "core/ExternalXml.h"

#include <cerrno>
#include <climits>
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
        juce::String realPathOf (const juce::File& file)
        {
            char resolved[PATH_MAX];
            if (::realpath (file.getFullPathName().toRawUTF8(), resolved) == nullptr)
                return {};
            return juce::String::fromUTF8 (resolved);
        }

        // Skips to just past `terminator`; false when it never comes.
        bool skipPast (juce::CharPointer_UTF8& p, const char* terminator)
        {
            const auto length = (int) std::strlen (terminator);
            for (; ! p.isEmpty(); ++p)
                if (p.compareUpTo (juce::CharPointer_UTF8 (terminator), length) == 0)
                {
                    p += length;
                    return true;
                }
            return false;
        }
    }

    bool isAcceptableText (const juce::String& text)
    {
        if ((int64_t) text.getNumBytesAsUTF8() > maxBytes)
            return false;

        int depth = 0;
        auto p = text.getCharPointer();

        while (! p.isEmpty())
        {
            if (*p != '<')
            {
                ++p;
                continue;
            }

            if (p.compareUpTo (juce::CharPointer_UTF8 ("<!--"), 4) == 0)
            {
                if (! skipPast (p, "-->"))
                    return false;
            }
            else if (p.compareUpTo (juce::CharPointer_UTF8 ("<![CDATA["), 9) == 0)
            {
                if (! skipPast (p, "]]>"))
                    return false;
            }
            else if (p.compareUpTo (juce::CharPointer_UTF8 ("<?"), 2) == 0)
            {
                if (! skipPast (p, "?>"))
                    return false;
            }
            else if (p[1] == '!')
            {
                return false; // a document type: none of the program's own files has one
            }
            else if (p[1] == '/')
            {
                --depth;
                if (! skipPast (p, ">"))
                    return false;
            }
            else
            {
                // An opening tag; quoted attribute values may hold '>' and '/'.
                ++p;
                juce::juce_wchar quote = 0, previous = 0;
                for (; ! p.isEmpty(); ++p)
                {
                    const auto c = *p;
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

                if (p.isEmpty())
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
        const auto real = realPathOf (file);
        const auto realFolder = realPathOf (folder);
        if (real.isEmpty() || realFolder.isEmpty() || juce::File (real).getParentDirectory() != juce::File (realFolder))
            return std::nullopt;

        // Non-blocking, so a FIFO cannot hold the open; the checks below run on what was opened.
        const int fd = ::open (real.toRawUTF8(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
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
