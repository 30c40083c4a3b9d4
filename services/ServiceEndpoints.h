#pragma once

#include <juce_core/juce_core.h>

/** Where the online services send their requests.

    Nothing of the kind is written into the program: each value is a user setting,
    read when a request is built, with a build-time default that is empty unless a
    packager sets it. A present setting, even an empty one, replaces the default. A base
    URL is used only when it is https, or http to 127.0.0.1 or localhost. The analytics
    API secret is never logged or shown. */
class ServiceEndpoints
{
public:
    static constexpr const char* siteBaseUrlKey = "siteBaseUrl";
    static constexpr const char* analyticsBaseUrlKey = "analyticsBaseUrl";
    static constexpr const char* analyticsMeasurementIdKey = "analyticsMeasurementId";
    static constexpr const char* analyticsApiSecretKey = "analyticsApiSecret";

    struct Analytics
    {
        juce::String collectUrl;    // empty when no acceptable base URL is configured
        juce::String measurementId;
        juce::String apiSecret;

        bool isComplete() const { return collectUrl.isNotEmpty() && measurementId.isNotEmpty() && apiSecret.isNotEmpty(); }
    };

    /** The address of the version document, or empty when no acceptable site URL is set. */
    static juce::String versionDocumentUrl();

    /** A page of the maker's web site, or empty when no acceptable site URL is set. */
    static juce::String sitePageUrl (const juce::String& absolutePath);

    /** The collect endpoint and the credentials of the analytics property, read in one access. */
    static Analytics analytics();

    /** True for "https://host[:port][/path]", and for "http://" when the host is 127.0.0.1
        or localhost; never with user info, a query or a fragment. */
    static bool isAcceptedBaseUrl (const juce::String& url);

    /** The accepted base URL with the given absolute path appended, or empty. */
    static juce::String joinUrl (const juce::String& baseUrl, const juce::String& absolutePath);
};
