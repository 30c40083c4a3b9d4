/*
 * Builds service addresses from user settings, with build-time defaults as the fallback. Each
 * public function reads its values inside a ScopedSettings block that closes before the URL is
 * checked and joined. A base URL that fails isAcceptedBaseUrl produces an empty address, which
 * callers treat as not configured.
 */
#include "services/ServiceEndpoints.h"

#include "ServiceDefaults.h"
#include "ui/ScopedSettings.h"

namespace
{
    juce::String settingOrDefault (juce::PropertiesFile* settings, const char* key, const char* fallback)
    {
        // A present key wins even when empty. A setting of "  " trims to "", joinUrl refuses it,
        // and the address comes out empty.
        if (settings != nullptr && settings->containsKey (key))
            return settings->getValue (key).trim();

        return juce::String (fallback).trim();
    }
}

bool ServiceEndpoints::isAcceptedBaseUrl (const juce::String& url)
{
    // Refuses spaces, control characters and anything outside ASCII before any other check.
    for (auto p = url.getCharPointer(); ! p.isEmpty(); ++p)
        if (*p <= ' ' || *p >= 0x7f)
            return false;

    const bool isHttps = url.startsWithIgnoreCase ("https://");
    const bool isHttp = url.startsWithIgnoreCase ("http://");

    // '@' rules out user info, '?' and '#' a query or fragment.
    if (! (isHttps || isHttp) || url.containsAnyOf ("?#@\\"))
        return false;

    const auto rest = url.fromFirstOccurrenceOf ("://", false, false);
    const auto authority = rest.upToFirstOccurrenceOf ("/", false, false);
    const auto host = authority.upToFirstOccurrenceOf (":", false, false);

    if (host.isEmpty() || ! host.containsOnly ("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789.-"))
        return false;

    if (authority.containsChar (':'))
    {
        const auto port = authority.fromFirstOccurrenceOf (":", false, false);

        // The length test comes before getIntValue, so a long run of digits cannot overflow. Port
        // "0" or "70000" is refused.
        if (port.isEmpty() || port.length() > 5 || ! port.containsOnly ("0123456789")
            || port.getIntValue() < 1 || port.getIntValue() > 65535)
            return false;
    }

    if (isHttp)
        return host == "127.0.0.1" || host.equalsIgnoreCase ("localhost");

    return true;
}

juce::String ServiceEndpoints::joinUrl (const juce::String& baseUrl, const juce::String& absolutePath)
{
    if (! isAcceptedBaseUrl (baseUrl))
        return {};

    auto base = baseUrl;

    while (base.endsWithChar ('/'))
        base = base.dropLastCharacters (1);

    return base + absolutePath;
}

juce::String ServiceEndpoints::versionDocumentUrl()
{
    juce::String base;

    {
        ScopedSettings settings;
        base = settingOrDefault (settings.get(), siteBaseUrlKey, tessaron::serviceDefaults::siteBaseUrl);
    }

    return joinUrl (base, "/plugins/tessaron/version.json");
}

juce::String ServiceEndpoints::sitePageUrl (const juce::String& absolutePath)
{
    juce::String base;

    {
        ScopedSettings settings;
        base = settingOrDefault (settings.get(), siteBaseUrlKey, tessaron::serviceDefaults::siteBaseUrl);
    }

    return joinUrl (base, absolutePath);
}

ServiceEndpoints::Analytics ServiceEndpoints::analytics()
{
    Analytics result;
    juce::String base;

    {
        // All three values are read through one settings access.
        ScopedSettings settings;
        base = settingOrDefault (settings.get(), analyticsBaseUrlKey, tessaron::serviceDefaults::analyticsBaseUrl);
        result.measurementId = settingOrDefault (settings.get(), analyticsMeasurementIdKey, tessaron::serviceDefaults::analyticsMeasurementId);
        result.apiSecret = settingOrDefault (settings.get(), analyticsApiSecretKey, tessaron::serviceDefaults::analyticsApiSecret);
    }

    result.collectUrl = joinUrl (base, "/mp/collect");
    return result;
}
