#pragma once

#include "preferences/ColourSwatch.h"
#include "preferences/CurveOrderPanel.h"
#include "preferences/PreferenceTab.h"

#include <array>
#include <functional>
#include <memory>

struct ISpectrumDisplaySettings;

/** The "Traces" page: the four trace colours, applied to the spectrum at once and announced
    through onColoursChanged (stored only by the window's Save and Reset), and the stacking
    editor, which stores the layer order itself. */
class TracesTab : public PreferenceTab
{
public:
    /** spectrum and scope only go to the stacking editor, which exists only with a spectrum. */
    TracesTab (ISpectrumDisplaySettings& settings, std::function<void()>* onColoursChanged,
               SpectrumAnalyzer* spectrum, OscilloscopeView* scope);

    void applyTheme() override;
    void revert() override;
    void resetToDefaults() override;
    void layOut() override;

    /** The colours captured when the window opened: primary, secondary, reference P, reference S. */
    const std::array<juce::Colour, 4>& getOpeningColours() const noexcept { return openingColours; }

    /** Sets the spectrum's four colours to the opening ones and announces them, without
        touching the settings file. */
    void applyOpeningColours();

    juce::Label coloursTitle, stackingTitle;
    std::array<ColourSwatch, 4> swatches;
    std::array<juce::Label, 4> captions;
    std::unique_ptr<CurveOrderPanel> stackingPanel;

private:
    void refreshSwatches();
    void setColour (int index, juce::Colour colour);
    juce::Colour getColour (int index) const;
    void notifyColoursChanged();

    ISpectrumDisplaySettings& settings;
    std::function<void()>* onColoursChanged;
    std::array<juce::Colour, 4> openingColours;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TracesTab)
};
