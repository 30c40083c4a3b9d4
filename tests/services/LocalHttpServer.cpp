#include "LocalHttpServer.h"

#include <cerrno>
#include <sys/socket.h>

namespace tessaron::test
{
    namespace
    {
        juce::String reasonPhrase (int status)
        {
            switch (status)
            {
                case 100: return "Continue";
                case 200: return "OK";
                case 204: return "No Content";
                case 302: return "Found";
                case 404: return "Not Found";
                case 500: return "Internal Server Error";
                default:  return "Status";
            }
        }

        // A client that gives up early must not kill the test with SIGPIPE.
        bool writeAll (juce::StreamingSocket& socket, const void* bytes, size_t remaining)
        {
            auto* data = static_cast<const char*> (bytes);

            while (remaining > 0)
            {
                const auto sent = ::send (socket.getRawSocketHandle(), data, remaining, MSG_NOSIGNAL);

                if (sent < 0 && errno == EINTR)
                    continue;

                if (sent <= 0)
                    return false;

                data += sent;
                remaining -= (size_t) sent;
            }

            return true;
        }

        bool writeAll (juce::StreamingSocket& socket, const juce::String& text)
        {
            return writeAll (socket, text.toRawUTF8(), text.getNumBytesAsUTF8());
        }
    }

    LocalHttpServer::LocalHttpServer (const juce::String& host)
        : juce::Thread ("LocalHttpServer"), hostAddress (host)
    {
        respondWith ({});

        if (listener.createListener (0, hostAddress))
            startThread();
    }

    LocalHttpServer::~LocalHttpServer()
    {
        stopThread (5000);
        listener.close();

        const juce::ScopedLock sl (lock);
        hungConnections.clear();
    }

    juce::String LocalHttpServer::baseUrl() const
    {
        return "http://" + hostAddress + ":" + juce::String (listener.getBoundPort());
    }

    void LocalHttpServer::setHandler (Handler newHandler)
    {
        const juce::ScopedLock sl (lock);
        handler = std::move (newHandler);
    }

    void LocalHttpServer::respondWith (Response response)
    {
        setHandler ([response] (const Request&) { return response; });
    }

    std::vector<LocalHttpServer::Request> LocalHttpServer::requests() const
    {
        const juce::ScopedLock sl (lock);
        return received;
    }

    size_t LocalHttpServer::requestCount() const
    {
        const juce::ScopedLock sl (lock);
        return received.size();
    }

    bool LocalHttpServer::waitForRequests (size_t count, int timeoutMs) const
    {
        const auto deadline = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;

        while (requestCount() < count)
        {
            if (juce::Time::getMillisecondCounter() > deadline)
                return false;

            juce::Thread::sleep (5);
        }

        return true;
    }

    void LocalHttpServer::run()
    {
        while (! threadShouldExit())
        {
            if (listener.waitUntilReady (true, 20) != 1)
                continue;

            if (auto* connection = listener.waitForNextConnection())
                serve (std::unique_ptr<juce::StreamingSocket> (connection));
        }
    }

    bool LocalHttpServer::readRequest (juce::StreamingSocket& connection, Request& request)
    {
        const auto deadline = juce::Time::getMillisecondCounter() + 3000;
        juce::MemoryBlock data;
        int headerEnd = -1;
        int contentLength = 0;
        bool continueSent = false;

        for (;;)
        {
            if (headerEnd < 0)
            {
                const auto text = juce::String::fromUTF8 (static_cast<const char*> (data.getData()), (int) data.getSize());
                const auto end = text.indexOf ("\r\n\r\n");

                if (end >= 0)
                {
                    headerEnd = (int) juce::String (text.substring (0, end)).getNumBytesAsUTF8() + 4;
                    auto lines = juce::StringArray::fromLines (text.substring (0, end));
                    auto requestLine = juce::StringArray::fromTokens (lines[0], " ", "");
                    request.method = requestLine[0];
                    request.path = requestLine[1].upToFirstOccurrenceOf ("?", false, false);
                    request.query = requestLine[1].fromFirstOccurrenceOf ("?", false, false);

                    for (int i = 1; i < lines.size(); ++i)
                        request.headers.set (lines[i].upToFirstOccurrenceOf (":", false, false).trim(),
                                             lines[i].fromFirstOccurrenceOf (":", false, false).trim());

                    contentLength = request.headers.getValue ("Content-Length", "0").getIntValue();

                    if (! continueSent && request.headers.getValue ("Expect", {}).equalsIgnoreCase ("100-continue"))
                        continueSent = writeAll (connection, "HTTP/1.1 100 Continue\r\n\r\n");
                }
            }

            if (headerEnd >= 0 && (int) data.getSize() >= headerEnd + contentLength)
            {
                request.body = juce::String::fromUTF8 (static_cast<const char*> (data.getData()) + headerEnd, contentLength);
                return true;
            }

            if (threadShouldExit() || juce::Time::getMillisecondCounter() > deadline)
                return false;

            if (connection.waitUntilReady (true, 20) != 1)
                continue;

            char buffer[4096];
            const auto bytesRead = connection.read (buffer, (int) sizeof (buffer), false);

            if (bytesRead <= 0)
                return false;

            data.append (buffer, (size_t) bytesRead);
        }
    }

    void LocalHttpServer::serve (std::unique_ptr<juce::StreamingSocket> connection)
    {
        Request request;

        if (! readRequest (*connection, request))
            return;

        Response response;

        {
            const juce::ScopedLock sl (lock);
            received.push_back (request);
            response = handler (request);

            if (response.hang)
            {
                hungConnections.push_back (std::move (connection));
                return;
            }
        }

        // Bytes that need not be text go out as they are.
        if (response.rawBody.isEmpty())
            response.rawBody.append (response.body.toRawUTF8(), response.body.getNumBytesAsUTF8());

        const auto bodySize = (int) response.rawBody.getSize();
        juce::String head;
        head << "HTTP/1.1 " << response.status << " " << reasonPhrase (response.status) << "\r\n"
             << "Content-Type: " << response.contentType << "\r\n"
             << "Content-Length: " << bodySize << "\r\n";
        if (response.location.isNotEmpty())
            head << "Location: " << response.location << "\r\n";
        head << "Connection: close\r\n\r\n";

        if (writeAll (*connection, head) && bodySize > 0)
            writeAll (*connection, response.rawBody.getData(), response.rawBody.getSize());

        connection->close();
    }
}
