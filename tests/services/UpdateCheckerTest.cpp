#include "services/ServiceEndpoints.h"
#include "services/UpdateChecker.h"

#include "LocalHttpServer.h"
#include "ServiceTestSettings.h"
#include "support/TempHome.h"

#include <gtest/gtest.h>

#include <chrono>
#include <optional>

using tessaron::test::LocalHttpServer;

namespace
{
    constexpr int checkTimeoutMs = 1000;

    struct Delivery
    {
        juce::String version;
        bool available = false;
    };

    class UpdateCheckerTest : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            ASSERT_TRUE (server.isListening());
            tessaron::test::setSetting ("siteBaseUrl", server.baseUrl());
        }

        // Runs one check to its end on a new checker and delivers its result, as the message loop would.
        std::optional<Delivery> runCheck (const juce::String& runningVersion = "1.3.2")
        {
            std::optional<Delivery> delivered;
            UpdateChecker checker (runningVersion, checkTimeoutMs);
            checker.setUpdateCallback ([&] (juce::String version, bool available) { delivered = Delivery { version, available }; });
            checker.checkIfDue();
            EXPECT_TRUE (checker.waitForThreadToExit (10000));
            checker.handleUpdateNowIfNeeded();
            return delivered;
        }

        static LocalHttpServer::Response bytes (const std::string& body)
        {
            LocalHttpServer::Response response;
            response.rawBody.append (body.data(), body.size());
            return response;
        }

        static LocalHttpServer::Response json (const juce::String& body, int status = 200)
        {
            LocalHttpServer::Response response;
            response.status = status;
            response.body = body;
            return response;
        }

        tessaron::test::TempHome home;
        LocalHttpServer server;
    };
}

TEST_F (UpdateCheckerTest, DueCheckFetchesTheDocumentOnceStoresAndDeliversIt)
{
    server.respondWith (json (R"({"version": "1.4.0", "notes": "ignored"})"));

    std::optional<Delivery> delivered;
    UpdateChecker checker ("1.3.2", checkTimeoutMs);
    checker.setUpdateCallback ([&] (juce::String version, bool available) { delivered = Delivery { version, available }; });
    checker.checkIfDue();
    checker.checkIfDue();
    ASSERT_TRUE (checker.waitForThreadToExit (10000));
    checker.handleUpdateNowIfNeeded();

    const auto requests = server.requests();
    ASSERT_EQ (requests.size(), 1u);
    EXPECT_EQ (requests[0].method, "GET");
    EXPECT_EQ (requests[0].path, "/plugins/tessaron/version.json");

    ASSERT_TRUE (delivered.has_value());
    EXPECT_EQ (delivered->version, "1.4.0");
    EXPECT_TRUE (delivered->available);
    EXPECT_EQ (tessaron::test::getSetting ("lastUpdateCheckDate"), UpdateChecker::todayString());
    EXPECT_EQ (UpdateChecker::getLatestKnownVersion(), "1.4.0");
    EXPECT_TRUE (checker.hasCachedUpdate());

    // The date is stored, so a processor built later the same day does not ask again.
    EXPECT_FALSE (runCheck().has_value());
    EXPECT_EQ (server.requestCount(), 1u);
}

TEST_F (UpdateCheckerTest, NoRequestWhenAlreadyCheckedToday)
{
    tessaron::test::setSetting ("lastUpdateCheckDate", UpdateChecker::todayString());

    UpdateChecker checker ("1.3.2", checkTimeoutMs);
    checker.checkIfDue();
    EXPECT_FALSE (checker.isThreadRunning());
    juce::Thread::sleep (100);
    EXPECT_EQ (server.requestCount(), 0u);
}

TEST_F (UpdateCheckerTest, TodayIsTheLocalDateInIsoForm)
{
    const auto today = UpdateChecker::todayString();
    ASSERT_EQ (today.length(), 10);
    EXPECT_EQ (today, juce::Time::getCurrentTime().formatted ("%Y-%m-%d"));
}

TEST_F (UpdateCheckerTest, VersionsAreTrimmedStoredAndComparedAsIntegers)
{
    struct Case { const char* body; const char* running; const char* stored; bool available; };

    const Case cases[] = {
        { R"({"version": "1.10"})",       "1.9",   "1.10",  true },
        { R"({"version": "  1.4.0 \n"})", "1.3.2", "1.4.0", true },
        { R"({"version": "1.3"})",        "1.3.0", "1.3",   false },
        { R"({"version": "1.3.2"})",      "1.3.2", "1.3.2", false },
        { R"({"version": "1.2.9"})",      "1.3.2", "1.2.9", false },
        { R"({"version": 2})",            "1.3.2", "2",     true },
        { R"({"version": "1.000000000000000000000000000001"})", "1.3.2", "1.000000000000000000000000000001", false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.body);
        tessaron::test::setSetting ("lastUpdateCheckDate", "2000-01-01");
        server.respondWith (json (c.body));

        const auto delivered = runCheck (c.running);

        ASSERT_TRUE (delivered.has_value());
        EXPECT_EQ (delivered->version, c.stored);
        EXPECT_EQ (delivered->available, c.available);
        EXPECT_EQ (UpdateChecker::getLatestKnownVersion(), c.stored);
        EXPECT_EQ (UpdateChecker (c.running).hasCachedUpdate(), c.available);
    }
}

TEST_F (UpdateCheckerTest, UnusableResponsesAreIgnoredAndTheNextCheckerAsksAgain)
{
    tessaron::test::setSetting ("latestKnownVersion", "1.3.2");

    const auto padding = juce::String::repeatedString ("x", UpdateChecker::maxBodyBytes);

    struct Case { const char* what; LocalHttpServer::Response response; };

    const Case cases[] = {
        { "not JSON",            json ("version 9.9.9") },
        { "HTML page",           json ("<html><body>{\"version\": \"9.9.9\"}</body></html>") },
        { "JSON array",          json (R"(["9.9.9"])") },
        { "no version",          json (R"({"latest": "9.9.9"})") },
        { "empty version",       json (R"({"version": "  "})") },
        { "suffix",              json (R"({"version": "9.9.9-beta"})") },
        { "empty part",          json (R"({"version": "9..9"})") },
        { "five parts",          json (R"({"version": "9.9.9.9.9"})") },
        { "33 characters",       json (R"({"version": "1.0000000000000000000000000000000"})") },
        { "markup",              json (R"({"version": "<b>9</b>"})") },
        { "404 with a document", json (R"({"version": "9.9.9"})", 404) },
        { "500 with a document", json (R"({"version": "9.9.9"})", 500) },
        { "oversized",           json (R"({"version": "9.9.9", "pad": ")" + padding + "\"}") },
        { "hanging",             [] { LocalHttpServer::Response r; r.hang = true; return r; }() },
        // "\xC0\xBC" is no UTF-8 (an overlong '<'), nor is a lead byte that ends the body.
        { "not UTF-8 inside",    bytes ("{\"version\": \"9.9.9\", \"notes\": \"\xC0\xBC\"}") },
        { "not UTF-8 at the end", bytes ("{\"version\": \"9.9.9\"}\xF4") },
    };

    size_t expectedRequests = 0;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        server.respondWith (c.response);

        EXPECT_FALSE (runCheck().has_value());
        EXPECT_EQ (server.requestCount(), ++expectedRequests);
        EXPECT_FALSE (tessaron::test::hasSetting ("lastUpdateCheckDate"));
        EXPECT_EQ (UpdateChecker::getLatestKnownVersion(), "1.3.2");
    }

    // Just under the size limit is still read whole.
    server.respondWith (json (R"({"version": "9.9.9", "pad": ")" + padding.substring (100) + "\"}"));
    const auto delivered = runCheck();
    ASSERT_TRUE (delivered.has_value());
    EXPECT_EQ (delivered->version, "9.9.9");
}

TEST_F (UpdateCheckerTest, NoSiteAddressMeansNoRequest)
{
    server.respondWith (json (R"({"version": "9.9.9"})"));

    for (const auto* site : { "", "http://example.com", "ftp://127.0.0.1" })
    {
        SCOPED_TRACE (site);
        tessaron::test::setSetting ("siteBaseUrl", site);
        EXPECT_FALSE (runCheck().has_value());
    }

    EXPECT_EQ (server.requestCount(), 0u);
    EXPECT_FALSE (tessaron::test::hasSetting ("latestKnownVersion"));
}

TEST_F (UpdateCheckerTest, DestroyingDuringAHangingRequestReturnsAndNeverCallsBack)
{
    LocalHttpServer::Response hang;
    hang.hang = true;
    server.respondWith (hang);

    bool called = false;
    const auto started = std::chrono::steady_clock::now();

    {
        // The full production time-out: only the cancel can end this request in time.
        UpdateChecker checker ("1.3.2");
        checker.setUpdateCallback ([&] (juce::String, bool) { called = true; });
        checker.checkIfDue();
        ASSERT_TRUE (server.waitForRequests (1, 5000));
    }

    EXPECT_LT (std::chrono::steady_clock::now() - started, std::chrono::seconds (5));
    EXPECT_FALSE (called);
    EXPECT_FALSE (tessaron::test::hasSetting ("lastUpdateCheckDate"));
}

TEST (UpdateCheckerCompare, PartsCompareAsLeadingIntegers)
{
    struct Case { const char* a; const char* b; int expected; };

    const Case cases[] = {
        { "1.10", "1.9", 1 },    { "1.9", "1.10", -1 },   { "1.3", "1.3.0", 0 },
        { "1.3.2", "1.3.2", 0 }, { "2.0", "1.99.99", 1 }, { "", "0.0", 0 },
        { "", "0.1", -1 },       { "1..2", "1.0.2", 0 },  { "2-beta", "2", 0 },
        { "rc1", "0", 0 },       { " 3", "3", 0 },        { "99999999999999999999", "1", 1 },
    };

    for (const auto& c : cases)
        EXPECT_EQ (UpdateChecker::compareVersions (c.a, c.b), c.expected) << c.a << " vs " << c.b;
}

TEST_F (UpdateCheckerTest, ARedirectIsAFailedCheckAndIsNotFollowed)
{
    // A second loopback address that the address rule refuses, as any other host would be.
    LocalHttpServer elsewhere ("127.0.0.2");
    if (! elsewhere.isListening())
        GTEST_SKIP() << "127.0.0.2 is not available";
    elsewhere.respondWith (json (R"({"version": "9.9.9"})"));
    ASSERT_FALSE (ServiceEndpoints::isAcceptedBaseUrl (elsewhere.baseUrl()));

    auto redirect = json ({}, 302);
    redirect.location = elsewhere.baseUrl() + "/plugins/tessaron/version.json";
    server.respondWith (redirect);
    tessaron::test::setSetting ("latestKnownVersion", "1.3.2");

    EXPECT_FALSE (runCheck().has_value());
    EXPECT_EQ (server.requestCount(), 1u);
    EXPECT_EQ (elsewhere.requestCount(), 0u);
    EXPECT_FALSE (tessaron::test::hasSetting ("lastUpdateCheckDate"));
    EXPECT_EQ (UpdateChecker::getLatestKnownVersion(), "1.3.2");
}
