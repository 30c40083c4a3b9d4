/*
 * Fixture for tests that need a whole preference panel or a single page: it keeps settings in a
 * temporary home, restores the palette and holds the models the pages edit. makePanel builds a
 * panel on these members, with or without the oscilloscope, and a theme callback that logs "theme"
 * into events. hasKey and stored read the settings file directly.
 */
#pragma once

#include "core/TessaronAudioProcessor.h"
#include "preferences/PreferencePanel.h"
#include "support/ComponentTestSupport.h"
#include "support/FakeSpectrumSettings.h"
#include "support/StubProcessor.h"
#include "support/TempHome.h"
#include "ui/ScopedSettings.h"
#include "views/oscilloscope/OscilloscopeView.h"
#include "views/spectrum/SpectrumAnalyzer.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

/** Settings in a temporary home, a fake spectrum, a real oscilloscope and the palette restored. */
struct PreferencesFixture : testing::Test
{
    /* Declared first, so it is built before and destroyed after every member below. */
    tessaron::test::TempHome home;
    uitest::ThemeGuard themeGuard;
    FakeSpectrumSettings spectrum;
    OscilloscopeView scope;
    SpectrumAnalyzer spectrumView;
    ParameterHost host;
    std::vector<std::string> events;

    std::unique_ptr<PreferencePanel> makePanel (bool withScope = true)
    {
        auto panel = std::make_unique<PreferencePanel> (spectrum, host.parameters, spectrumView,
                                                        withScope ? &scope : nullptr,
                                                        [this] { events.push_back ("theme"); });
        /* Each call builds a new 620 by 550 panel owned by the caller. */
        panel->setSize (620, 550);
        return panel;
    }

    static bool hasKey (const char* key)
    {
        ScopedSettings settings;
        return settings && settings->containsKey (key);
    }

    static juce::String stored (const char* key)
    {
        ScopedSettings settings;
        /* An unopened settings file reads as an empty string, the same as a missing key. */
        return settings ? settings->getValue (key) : juce::String();
    }
};
