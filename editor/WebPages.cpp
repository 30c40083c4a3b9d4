/*
 * Builds the maker's page addresses from the service endpoints and gives the host name of an
 * address and a guarded way to open one.
 */
#include "editor/WebPages.h"

#include "services/ServiceEndpoints.h"

namespace WebPages
{
    juce::String homePageUrl()     { return ServiceEndpoints::sitePageUrl ("/"); }
    juce::String downloadPageUrl() { return ServiceEndpoints::sitePageUrl ("/plugins/tessaron.html#download"); }
    juce::String manualPageUrl()   { return ServiceEndpoints::sitePageUrl ("/documentation.html"); }

    juce::String hostOf (const juce::String& url)
    {
        // An empty address yields an empty host without being parsed as a URL.
        return url.isEmpty() ? juce::String() : juce::URL (url).getDomain();
    }

    bool open (const ExternalLauncher& launcher, const juce::String& url)
    {
        // The launcher is never asked to open an empty address.
        return url.isNotEmpty() && launcher.openWebPage (url);
    }
}
