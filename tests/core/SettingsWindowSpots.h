#pragma once

#include "core/TessaronAudioProcessor.h"
#include "editor/HeaderBar.h"
#include "editor/TessaronAudioProcessorEditor.h"
#include "preferences/PreferencePanel.h"
#include "support/ComponentTestSupport.h"

/** Where the settings window and its Level range boxes sit in an editor of the smallest size
    (the hosted and the standalone editor's first size), as the program lays it out; editor
    coordinates, and the window as the program draws it. */
struct SettingsWindowSpots
{
    juce::Point<int> settings, maxDb, minDb, save;
    juce::Rectangle<int> window;
    juce::Image picture;

    static SettingsWindowSpots ofTheSmallestEditor()
    {
        SettingsWindowSpots spots;
        TessaronAudioProcessor processor;
        std::unique_ptr<juce::AudioProcessorEditor> made (processor.createEditor());
        auto* editor = dynamic_cast<TessaronAudioProcessorEditor*> (made.get());
        if (editor == nullptr)
            return spots;

        editor->setSize (1100, 600);
        const auto area = [editor] (juce::Component& c) { return editor->getLocalArea (&c, c.getLocalBounds()); };
        const auto numberBoxOf = [] (juce::Slider& slider) -> juce::Component&
        {
            for (auto* child : slider.getChildren())
                if (dynamic_cast<juce::Label*> (child) != nullptr)
                    return *child;
            return slider;
        };

        spots.settings = area (editor->header->getSettingsButton()).getCentre();
        editor->togglePreferences();
        if (auto* panel = editor->getPreferencePanel())
        {
            spots.window = area (*panel);
            spots.picture = uitest::render (*panel);
            spots.maxDb = area (numberBoxOf (panel->spectrumTab.maxDbSlider)).getCentre();
            spots.minDb = area (numberBoxOf (panel->spectrumTab.minDbSlider)).getCentre();
            spots.save = area (panel->saveButton).getCentre();
        }
        return spots;
    }

    /** The share of the window's pixels that a picture of the screen shows otherwise. */
    double shareUnlike (const juce::Image& shown) const
    {
        if (! shown.isValid() || shown.getBounds() != picture.getBounds())
            return -1.0;
        return uitest::countDifferingPixels (shown, picture, 24) / (double) (window.getWidth() * window.getHeight());
    }
};
