#include "services/ServiceEndpoints.h"

#include "ServiceDefaults.h"
#include "ServiceTestSettings.h"
#include "support/TempHome.h"

#include <gtest/gtest.h>

TEST (ServiceEndpointsTest, AcceptsHttpsAnywhereAndHttpOnlyToThisMachine)
{
    struct Case { const char* url; bool accepted; };

    const Case cases[] = {
        { "https://example.com", true },
        { "https://example.com/", true },
        { "https://Sub.example.com:8443/base/", true },
        { "HTTPS://example.com", true },
        { "http://127.0.0.1:8080", true },
        { "http://localhost", true },
        { "http://LOCALHOST:1/", true },
        { "http://example.com", false },
        { "http://127.0.0.2", false },
        { "http://127.0.0.1.example.com", false },
        { "http://localhost.example.com", false },
        { "http://127.0.0.1@example.com", false },
        { "https://user:pass@example.com", false },
        { "https://example.com?x=1", false },
        { "https://example.com/#top", false },
        { "https://exa mple.com", false },
        { "https://example.com:", false },
        { "https://example.com:99999", false },
        { "https://example.com:80x", false },
        { "https://", false },
        { "https:///path", false },
        { "ftp://127.0.0.1", false },
        { "file:///etc/passwd", false },
        { "127.0.0.1", false },
        { "", false },
    };

    for (const auto& c : cases)
        EXPECT_EQ (ServiceEndpoints::isAcceptedBaseUrl (c.url), c.accepted) << c.url;
}

TEST (ServiceEndpointsTest, SettingsOverrideTheBuildDefaults)
{
    tessaron::test::TempHome home;

    EXPECT_EQ (ServiceEndpoints::versionDocumentUrl(),
               ServiceEndpoints::joinUrl (tessaron::serviceDefaults::siteBaseUrl, "/plugins/tessaron/version.json"));
    EXPECT_EQ (ServiceEndpoints::analytics().apiSecret, juce::String (tessaron::serviceDefaults::analyticsApiSecret));

    tessaron::test::setSetting ("siteBaseUrl", "https://site.example/");
    tessaron::test::setSetting ("analyticsBaseUrl", " http://127.0.0.1:9 ");
    tessaron::test::setSetting ("analyticsMeasurementId", "G-ABCDEFGHIJ");
    tessaron::test::setSetting ("analyticsApiSecret", "secret");

    EXPECT_EQ (ServiceEndpoints::versionDocumentUrl(), "https://site.example/plugins/tessaron/version.json");

    const auto analytics = ServiceEndpoints::analytics();
    EXPECT_EQ (analytics.collectUrl, "http://127.0.0.1:9/mp/collect");
    EXPECT_EQ (analytics.measurementId, "G-ABCDEFGHIJ");
    EXPECT_EQ (analytics.apiSecret, "secret");
    EXPECT_TRUE (analytics.isComplete());

    tessaron::test::setSetting ("siteBaseUrl", "http://site.example");
    EXPECT_EQ (ServiceEndpoints::versionDocumentUrl(), "");
}
