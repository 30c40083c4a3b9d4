/*
 * Base for preference page tests that keeps settings in a temporary home and restores the palette
 * afterwards, with static helpers that open a ScopedSettings for each read or write. Reads treat a
 * settings file that could not be opened as holding no key, while store and removeKey fail the
 * test in that case. renderPage draws a page as the window shows it, in the shared look-and-feel
 * on the panel background, and savePage writes that picture out.
 */
#pragma once

#include "support/ComponentTestSupport.h"
#include "support/TempHome.h"
#include "ui/ScopedSettings.h"
#include "ui/TessaronLnfHolder.h"
#include "ui/Theme.h"

#include <gtest/gtest.h>

namespace tessaron::test
{
    /** Settings in a fresh temporary home and the default palette restored afterwards. */
    struct PreferenceTestBase : ::testing::Test
    {
        TempHome home;
        uitest::ThemeGuard themeGuard;

        static juce::var stored (const juce::String& key)
        {
            ScopedSettings settings;
            /* A missing key gives a void var, so a test can tell it from an empty string. */
            return settings && settings->containsKey (key) ? juce::var (settings->getValue (key)) : juce::var();
        }

        static bool has (const juce::String& key)
        {
            ScopedSettings settings;
            return settings && settings->containsKey (key);
        }

        static void store (const juce::String& key, const juce::var& value)
        {
            ScopedSettings settings;
            /* A failed ASSERT returns from this helper only; the calling test keeps running. */
            ASSERT_TRUE (settings);
            settings->setValue (key, value);
        }

        static void removeKey (const juce::String& key)
        {
            ScopedSettings settings;
            ASSERT_TRUE (settings);
            settings->removeValue (key);
        }

        /** A page on its card background at the window's content size, in the editor's
            look-and-feel as the user sees it. */
        static juce::Image renderPage (juce::Component& page)
        {
            const auto lookAndFeel = getSharedLookAndFeel();
            /* The shared look-and-feel takes the theme first, then the page is told of the change
               so its children pick up the new colours before drawing. */
            lookAndFeel->lookAndFeel.applyTheme();
            page.sendLookAndFeelChange();
            page.setSize (596, 464);
            juce::Image image (juce::Image::ARGB, page.getWidth(), page.getHeight(), true);
            juce::Graphics g (image);
            /* Background first, so the translucent card fill is seen over it as in the window. */
            g.fillAll (juce::Colour (Theme::panelBackground));
            page.paintEntireComponent (g, true);
            return image;
        }

        static void savePage (juce::Component& page, const juce::String& name)
        {
            uitest::savePng (renderPage (page), name);
        }
    };
}
