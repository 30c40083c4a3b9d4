#pragma once

#include "core/NearlyEqual.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <vector>

/** The reference file's min/max overview with its loop region and playhead. The user moves
    and resizes the loop with the mouse; without an overview it shows a message, and a click
    asks for a file. Knows nothing of files or audio. */
class ReferenceWaveform : public juce::Component
{
public:
    ReferenceWaveform();

    /** Loop changed by the user; final on mouse release and on a click that moves the loop. */
    std::function<void (double start, double end, bool final)> onLoopChanged;

    /** A click while there is no overview. */
    std::function<void()> onBrowseRequested;

    void setOverview (std::vector<float> minima, std::vector<float> maxima, double duration);

    /** Clamps the loop to 1 s .. 60 s inside the file and notifies. */
    void setLoop (double start, double end, bool final);

    /** Stores the loop as given, without clamping or notification. */
    void setLoopUnchecked (double start, double end);

    void setPlayhead (double seconds);
    void setMessage (const juce::String& text);

    /** 0 outside the loop, 1 inside, 2 near the start edge, 3 near the end edge. */
    int hitTest (float x) const;
    using juce::Component::hitTest;

    double getLoopStart() const noexcept { return loopStart; }
    double getLoopEnd() const noexcept { return loopEnd; }
    double getDuration() const noexcept { return durationSeconds; }
    double getPlayhead() const noexcept { return playheadSeconds; }
    const juce::String& getMessage() const noexcept { return message; }

    void paint (juce::Graphics&) override;
    void resized() override;
    void mouseMove (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;

    static constexpr double maxLoopSeconds = 60.0;
    static constexpr float edgeDistance = 6.0f;

private:
    float timeToX (double seconds) const;
    double xToTime (float x) const;
    void updateColumns();

    struct LayerKey
    {
        juce::uint32 background = 0, bars = 0, loop = 0, border = 0;
        float scale = 0.0f;

        bool operator== (const LayerKey& o) const noexcept
        {
            return background == o.background && bars == o.bars && loop == o.loop && border == o.border
                && nearlyEqual (scale, o.scale);
        }
    };

    void paintBackground (juce::Graphics&) const;
    void paintBorder (juce::Graphics&) const;
    void renderLayer (const LayerKey& key);

    std::vector<float> overviewMin;
    std::vector<float> overviewMax;
    double durationSeconds = 0.0;
    double loopStart = 0.0;
    double loopEnd = 20.0;
    double playheadSeconds = -1.0;
    juce::String message;
    int dragMode = 0;
    double grabOffset = 0.0;

    // Top and bottom of each pixel column's bar, recomputed only when the overview or width changes.
    std::vector<juce::Rectangle<float>> columns;

    // The picture without the playhead, and what it was drawn with.
    juce::Image layer;
    LayerKey layerKey;
    bool layerValid = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ReferenceWaveform)
};
