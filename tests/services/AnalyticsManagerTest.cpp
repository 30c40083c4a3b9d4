#include "services/AnalyticsManager.h"

#include "LocalHttpServer.h"
#include "ServiceTestSettings.h"
#include "support/TempHome.h"

#include <gtest/gtest.h>

#include <chrono>

using tessaron::test::LocalHttpServer;
using tessaron::test::getSetting;
using tessaron::test::hasSetting;
using tessaron::test::setSetting;

namespace
{
    constexpr int testTimeoutMs = 1000;
    constexpr const char* measurementId = "G-TEST12345X";
    constexpr const char* apiSecret = "s3cr3t-Value_0123456789";

    AnalyticsEvent makeEvent (const juce::String& name, std::initializer_list<std::pair<const char*, const char*>> params = {})
    {
        AnalyticsEvent event;
        event.name = name;

        for (const auto& [key, value] : params)
            event.params.set (key, value);

        return event;
    }

    class AnalyticsManagerTest : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            ASSERT_TRUE (server.isListening());
            LocalHttpServer::Response accepted;
            accepted.status = 204;
            server.respondWith (accepted);

            setSetting ("analyticsBaseUrl", server.baseUrl());
            setSetting ("analyticsMeasurementId", measurementId);
            setSetting ("analyticsApiSecret", apiSecret);
        }

        static juce::var eventOf (const LocalHttpServer::Request& request)
        {
            const auto body = juce::JSON::parse (request.body);
            const auto* events = body.getProperty ("events", {}).getArray();
            return events != nullptr && events->size() == 1 ? events->getReference (0) : juce::var();
        }

        static juce::StringArray eventNames (const std::vector<LocalHttpServer::Request>& requests)
        {
            juce::StringArray names;

            for (const auto& request : requests)
                names.add (eventOf (request).getProperty ("name", {}).toString());

            return names;
        }

        tessaron::test::TempHome home;
        LocalHttpServer server;
    };
}

TEST_F (AnalyticsManagerTest, WithConsentPluginLoadedIsTheFirstPost)
{
    setSetting ("analyticsConsent", true);

    AnalyticsManager manager ({}, testTimeoutMs);
    manager.trackEvent (makeEvent ("editor_opened"));
    ASSERT_TRUE (server.waitForRequests (2, 10000));

    const auto requests = server.requests();
    const auto& first = requests[0];
    EXPECT_EQ (first.method, "POST");
    EXPECT_EQ (first.path, "/mp/collect");
    EXPECT_EQ (first.query, juce::String ("measurement_id=") + measurementId + "&api_secret=" + apiSecret);
    EXPECT_TRUE (first.headers.getValue ("Content-Type", {}).startsWith ("application/json"));

    // Keys in their documented order: client id before the events, name before params.
    EXPECT_LT (first.body.indexOf ("\"client_id\""), first.body.indexOf ("\"events\""));
    EXPECT_LT (first.body.indexOf ("\"name\""), first.body.indexOf ("\"params\""));

    const auto clientId = getSetting ("analyticsClientId");
    EXPECT_EQ (clientId.length(), 32);
    EXPECT_TRUE (clientId.containsOnly ("0123456789abcdef"));

    const auto body = juce::JSON::parse (first.body);
    EXPECT_EQ (body.getProperty ("client_id", {}).toString(), clientId);

    const auto loaded = eventOf (first);
    EXPECT_EQ (loaded.getProperty ("name", {}).toString(), "plugin_loaded");
    auto* params = loaded.getProperty ("params", {}).getDynamicObject();
    ASSERT_NE (params, nullptr);
    const auto& values = params->getProperties();
    ASSERT_EQ (values.size(), 3);
    EXPECT_EQ (values.getName (0).toString(), "version");
    EXPECT_EQ (values.getValueAt (0).toString(), JucePlugin_VersionString);
    EXPECT_EQ (values.getName (1).toString(), "os");
    EXPECT_EQ (values.getValueAt (1).toString(), "Unknown OS");
    EXPECT_EQ (values.getName (2).toString(), "format");
    EXPECT_EQ (values.getValueAt (2).toString(), "Unknown");

    const auto opened = eventOf (requests[1]);
    EXPECT_EQ (opened.getProperty ("name", {}).toString(), "editor_opened");
    ASSERT_NE (opened.getProperty ("params", {}).getDynamicObject(), nullptr);
    EXPECT_EQ (opened.getProperty ("params", {}).getDynamicObject()->getProperties().size(), 0);
    EXPECT_EQ (juce::JSON::parse (requests[1].body).getProperty ("client_id", {}).toString(), clientId);
}

TEST_F (AnalyticsManagerTest, WithoutConsentNothingIsSentAndNoClientIdMade)
{
    for (const bool storedAsFalse : { false, true })
    {
        if (storedAsFalse)
            setSetting ("analyticsConsent", false);

        AnalyticsManager manager ({}, testTimeoutMs);
        EXPECT_FALSE (manager.isEnabled());
        manager.trackEvent (makeEvent ("editor_opened"));
        juce::Thread::sleep (200);
    }

    EXPECT_EQ (server.requestCount(), 0u);
    EXPECT_FALSE (hasSetting ("analyticsClientId"));
}

TEST_F (AnalyticsManagerTest, EventsAreSentInTheOrderOfferedOnePostEach)
{
    setSetting ("analyticsConsent", true);

    AnalyticsManager manager ({}, testTimeoutMs);
    manager.trackEvent (makeEvent ("channel_mode_changed", { { "mode", "Left/Right" } }));
    manager.trackEvent (makeEvent ("view_mode_changed", { { "mode", "Waterfall" } }));
    manager.trackEvent (makeEvent ("preset_saved", { { "name", "Bright \"mix\" & more" } }));
    manager.trackEvent (makeEvent ("preset_loaded", { { "name", "Init" } }));
    ASSERT_TRUE (server.waitForRequests (5, 10000));

    const auto requests = server.requests();
    EXPECT_EQ (eventNames (requests),
               juce::StringArray ({ "plugin_loaded", "channel_mode_changed", "view_mode_changed", "preset_saved", "preset_loaded" }));
    EXPECT_EQ (eventOf (requests[3]).getProperty ("params", {}).getProperty ("name", {}).toString(), "Bright \"mix\" & more");

    // One client id for the whole session, kept for the next one.
    const auto clientId = getSetting ("analyticsClientId");
    for (const auto& request : requests)
        EXPECT_EQ (juce::JSON::parse (request.body).getProperty ("client_id", {}).toString(), clientId);
    EXPECT_EQ (AnalyticsManager::getClientId(), clientId);
}

TEST_F (AnalyticsManagerTest, QueuedEventsAreDroppedAtDestruction)
{
    setSetting ("analyticsConsent", true);
    LocalHttpServer::Response hang;
    hang.hang = true;
    server.respondWith (hang);

    const auto started = std::chrono::steady_clock::now();

    {
        // The full production time-out: only the cancel can end the hanging request in time.
        AnalyticsManager manager;
        ASSERT_TRUE (server.waitForRequests (1, 5000));

        for (int i = 0; i < 3; ++i)
            manager.trackEvent (makeEvent ("editor_opened"));
    }

    EXPECT_LT (std::chrono::steady_clock::now() - started, std::chrono::seconds (5));
    juce::Thread::sleep (200);
    EXPECT_EQ (server.requestCount(), 1u);
}

TEST_F (AnalyticsManagerTest, OnlyA2xxAnswerCountsAsSent)
{
    AnalyticsManager manager ({}, testTimeoutMs);
    const auto event = makeEvent ("editor_opened");

    for (const auto& [status, expected] : { std::pair (200, true), std::pair (204, true),
                                            std::pair (404, false), std::pair (500, false) })
    {
        LocalHttpServer::Response response;
        response.status = status;
        server.respondWith (response);
        EXPECT_EQ (manager.sendEvent (event), expected) << status;
    }

    EXPECT_EQ (server.requestCount(), 4u);
}

TEST_F (AnalyticsManagerTest, ARedirectIsNotFollowedAndTheSecretStaysHere)
{
    LocalHttpServer elsewhere ("127.0.0.2");
    if (! elsewhere.isListening())
        GTEST_SKIP() << "127.0.0.2 is not available";

    LocalHttpServer::Response redirect;
    redirect.status = 302;
    redirect.location = elsewhere.baseUrl() + "/mp/collect";
    server.respondWith (redirect);

    AnalyticsManager manager ({}, testTimeoutMs);
    EXPECT_FALSE (manager.sendEvent (makeEvent ("editor_opened"))) << "a redirect counts as not sent";

    ASSERT_EQ (server.requestCount(), 1u);
    juce::Thread::sleep (200);
    EXPECT_EQ (elsewhere.requestCount(), 0u) << "neither the event nor the secret went to the other address";
}

TEST_F (AnalyticsManagerTest, MissingAddressOrCredentialsSendNothing)
{
    AnalyticsManager manager ({}, testTimeoutMs);
    const auto event = makeEvent ("editor_opened");

    for (const auto* key : { "analyticsMeasurementId", "analyticsApiSecret", "analyticsBaseUrl" })
    {
        SCOPED_TRACE (key);
        const auto stored = getSetting (key);
        setSetting (key, "");
        EXPECT_FALSE (manager.sendEvent (event));
        setSetting (key, stored);
    }

    setSetting ("analyticsBaseUrl", "http://example.com");
    EXPECT_FALSE (manager.sendEvent (event));

    EXPECT_EQ (server.requestCount(), 0u);
    EXPECT_FALSE (hasSetting ("analyticsClientId"));
}

TEST_F (AnalyticsManagerTest, SenderHookReceivesEventsInOrderInsteadOfRequests)
{
    setSetting ("analyticsConsent", true);

    juce::CriticalSection lock;
    juce::StringArray received;
    juce::WaitableEvent allReceived;

    {
        AnalyticsManager manager ([&] (const AnalyticsEvent& event)
                                  {
                                      const juce::ScopedLock sl (lock);
                                      received.add (event.name);

                                      if (received.size() == 3)
                                          allReceived.signal();
                                  },
                                  testTimeoutMs);
        manager.trackEvent (makeEvent ("editor_opened"));
        manager.trackEvent (makeEvent ("preset_loaded", { { "name", "Init" } }));
        ASSERT_TRUE (allReceived.wait (10000));
    }

    EXPECT_EQ (received, juce::StringArray ({ "plugin_loaded", "editor_opened", "preset_loaded" }));
    EXPECT_EQ (server.requestCount(), 0u);
    EXPECT_FALSE (hasSetting ("analyticsClientId"));
}

TEST (AnalyticsEventTest, ParameterKeysIgnoreCaseAndKeepTheirOrder)
{
    AnalyticsEvent event;
    event.params.set ("version", "1");
    event.params.set ("os", "x");
    event.params.set ("VERSION", "2");

    ASSERT_EQ (event.params.size(), 2);
    EXPECT_EQ (event.params.getAllKeys()[0], "version");
    EXPECT_EQ (event.params["version"], "2");
}
