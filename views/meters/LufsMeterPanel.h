#pragma once

#include "core/ILufsSource.h"
#include "ui/HintManager.h"
#include "ui/PillButton.h"
#include "views/AudioVisualizerBase.h"
#include "views/meters/LufsMeterLayout.h"

#include <functional>

/** The loudness side panel: a bar of the short-term loudness on its scale, seven readout rows,
    three maximum cells, absolute ("LUFS") or target-relative ("LU") display, a target that is
    dragged on its header label, and a button that restarts the meter's measurement.

    It analyses no audio: every 16 ms tick it polls the processor's meter and repaints. */
class LufsMeterPanel : public AudioVisualizerBase
{
public:
    /** The circular arrow that restarts the meter. */
    class ResetButton : public juce::Button
    {
    public:
        ResetButton();
        ~ResetButton() override;

    protected:
        void paintButton (juce::Graphics&, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

    private:
        juce::Path icon;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ResetButton)
    };

    explicit LufsMeterPanel (ILufsSource& source);
    ~LufsMeterPanel() override;

    /** Called with the new mode when the user switches it with a pill. */
    std::function<void (bool)> onRelativeModeChanged;
    /** The same callback under the editor's name for it. */
    std::function<void (bool)>& onRelativeChanged = onRelativeModeChanged;
    /** Called with the new target after each drag step that changed it. */
    std::function<void (float)> onTargetChanged;

    void setTarget (float newTarget);
    void setScaleRange (float minimum, float maximum);
    void setRelativeMode (bool relative);
    void setHintManager (HintManager* manager) noexcept { hintManager = manager; }

    float getTarget() const noexcept        { return target; }
    float getScaleMin() const noexcept      { return scaleMin; }
    float getScaleMax() const noexcept      { return scaleMax; }
    bool isRelativeMode() const noexcept    { return relativeMode; }
    int getSelectedMax() const noexcept     { return selectedMax; }
    bool isDraggingTarget() const noexcept  { return draggingTarget; }

    /** The candidate label that fits the target label box, empty when none does. */
    juce::String fitTargetLabel (int width) const;
    bool isTargetLabelShown() const;

    void mouseMove (const juce::MouseEvent&) override;
    void mouseEnter (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void resized() override;
    void renderContent (juce::Graphics&) override;
    void processNewSamples (int n) override;

    /** The readings as last polled, in the order of the rows and then the maximum cells. */
    struct Readings
    {
        float shortTerm = -100.0f, integrated = -100.0f, loudnessRange = -100.0f;
        float psr = 0.0f, crest = 0.0f, plr = 0.0f;
        float maxMomentary = -100.0f, maxShortTerm = -100.0f, maxPeak = -100.0f;
        float dcOffset = -100.0f;
    };

    const Readings& getReadings() const noexcept               { return readings; }
    const LufsMeterLayout& getLayout() const noexcept          { return layout; }
    ResetButton& getResetButton() noexcept                     { return resetButton; }

private:
    void updateHover (juce::Point<int> position);
    void pushHint (bool overTargetLabel);
    void drawReadout (juce::Graphics& g, juce::Rectangle<int> box, int index, bool large) const;
    void drawMaxCell (juce::Graphics& g, int index) const;

    bool draggingTarget = false;
    float dragStartTarget = -7.0f;
    bool hoverOverTargetLabel = false;
    int selectedMax = -1;
    ILufsSource* source;
    float scaleMin = -15.0f;
    float scaleMax = 2.0f;
    float target = -7.0f;

public:
    /** Readings relative to the target; set it through setRelativeMode. */
    bool relativeMode = false;

private:
    ResetButton resetButton;

public:
    /** The mode pills, a radio group; "LUFS" is on at construction. */
    PillButton absoluteButton;
    PillButton relativeButton;

private:
    LufsMeterLayout layout;
    Readings readings;
    HintManager* hintManager = nullptr;
    HintManager::Handle hintHandle;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LufsMeterPanel)
};
