#pragma once

#include <juce_core/juce_core.h>

#include <functional>
#include <memory>
#include <vector>

namespace tessaron::test
{
    /** A tiny HTTP/1.1 server on 127.0.0.1 (a free port) that records every request and
        answers it with whatever the handler returns. One connection at a time, which is
        all the services use. */
    class LocalHttpServer : private juce::Thread
    {
    public:
        struct Request
        {
            juce::String method, path, query;
            juce::StringPairArray headers;
            juce::String body;
        };

        struct Response
        {
            int status = 200;
            juce::String body;
            juce::MemoryBlock rawBody; // sent in place of body when not empty
            juce::String contentType = "application/json";
            bool hang = false; // accept the request, then never answer
            juce::String location; // sent as a Location header when not empty
        };

        using Handler = std::function<Response (const Request&)>;

        /** Listens on `host`, a loopback address. */
        explicit LocalHttpServer (const juce::String& host = "127.0.0.1");
        ~LocalHttpServer() override;

        bool isListening() const { return listener.isConnected(); }
        juce::String baseUrl() const;

        void setHandler (Handler newHandler);
        void respondWith (Response response);

        std::vector<Request> requests() const;
        size_t requestCount() const;

        /** Waits until at least count requests have arrived; false on time-out. */
        bool waitForRequests (size_t count, int timeoutMs) const;

    private:
        void run() override;
        void serve (std::unique_ptr<juce::StreamingSocket> connection);
        bool readRequest (juce::StreamingSocket& connection, Request& request);

        juce::String hostAddress;
        juce::StreamingSocket listener;
        mutable juce::CriticalSection lock;
        Handler handler;
        std::vector<Request> received;
        std::vector<std::unique_ptr<juce::StreamingSocket>> hungConnections;

        JUCE_DECLARE_NON_COPYABLE (LocalHttpServer)
    };
}
