#pragma once

#include "editor/ExternalLauncher.h"

#include <juce_core/juce_core.h>

/** The maker's pages, built from the "siteBaseUrl" setting; empty when none is set. */
namespace WebPages
{
    juce::String homePageUrl();
    juce::String downloadPageUrl();
    juce::String manualPageUrl();

    /** The host name shown for a page address ("" for an empty address). */
    juce::String hostOf (const juce::String& url);

    /** Opens the page unless its address is empty; false when nothing was started. */
    bool open (const ExternalLauncher& launcher, const juce::String& url);
}
