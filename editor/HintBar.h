#pragma once

#include "ui/DropdownPill.h"
#include "ui/HintManager.h"
#include "ui/VerticalDivider.h"
#include "views/IFftSettings.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <functional>

/** The strip along the bottom of the editor: the current help text on the left and, in the
    spectrum view, the five analysis pills (FFT size, overlap, decay, tilt, smoothing) on the right. */
class HintBar : public juce::Component
{
public:
    HintBar();
    ~HintBar() override;

    /** Shows the content; repaints only when it differs from what is shown. */
    void setHint (const HintManager::HintContent& content);
    const HintManager::HintContent& getHint() const noexcept { return content; }

    /** Hovering a pill then pushes its help text onto the manager. */
    void setHintManager (HintManager* manager);

    void setAnalysisControlsVisible (bool visible);

    /** Shows the analyser's values on the pills (without firing them), then makes each choice
        set the analyser and call afterChange (the editor saves the analyser defaults there). */
    void bindAnalysisPills (IFftSettings& settings, std::function<void()> afterChange);

    void mouseEnter (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void resized() override;
    void paint (juce::Graphics&) override;

    DropdownPill fftPill;
    DropdownPill overlapPill;
    DropdownPill decayPill;
    DropdownPill slopePill;
    DropdownPill smoothingPill;

private:
    std::array<DropdownPill*, 5> pills() noexcept;

    HintManager::HintContent content;
    HintManager* hintManager = nullptr;
    HintManager::Handle hintHandle;
    std::array<juce::Rectangle<int>, 5> labelAreas;
    std::array<VerticalDivider, 4> dividers;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (HintBar)
};
