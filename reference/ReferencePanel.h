#pragma once

#include "core/ILufsSource.h"
#include "reference/ReferenceFileLoader.h"
#include "reference/ReferenceFiles.h"
#include "reference/ReferencePlayer.h"
#include "reference/ReferenceSource.h"
#include "reference/ReferenceWaveform.h"
#include "ui/HintManager.h"
#include "ui/PillButton.h"
#include "ui/ToggleButton.h"
#include "ui/VerticalDivider.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

class ReferencePanel;

/** Opens the file chooser for a reference file; the chosen file is loaded into the panel. */
void browseForReferenceFile (ReferencePanel& panel);

/** The editor's reference strip: chooses the reference source, loads a reference file in the
    background, shows its overview and loop, plays the loop through the processor's player and
    sets its gain from a user trim and an optional loudness match against the mix. */
class ReferencePanel : public juce::Component,
                       private juce::Timer
{
public:
    ReferencePanel (ReferencePlayer& player, ILufsSource& lufsSource);
    ~ReferencePanel() override;

    //==============================================================================
    // Set by the editor; each is called only when set.
    std::function<double()> getHostSampleRate;
    std::function<void()> onStateChanged;
    std::function<void (bool ready)> onFileReadyChanged;
    std::function<bool()> isListening;
    std::function<void (ReferenceSource)> onSourceChanged;
    std::function<void()> onCloseRequested;

    /** Set by the editor's state restore just before it loads a file; cleared by user loads. */
    bool restoredFileLoad = false;

    //==============================================================================
    void setHintManager (HintManager* manager);

    void loadFile (const juce::String& path);
    void clearReference();
    void setPlaying (bool shouldPlay);
    void setTrimDb (float dB);
    void setMatchEnabled (bool shouldMatch);
    void setLoopRegion (double start, double end);
    void setSourceState (ReferenceSource source, bool sidechainAvailable);
    void updateLoudnessMatch (bool forced);
    void requestLoopRender();
    bool isFileReady() const noexcept { return analysis.valid; }

    // What the editor stores in its display state.
    const juce::String& getFilePath() const noexcept { return filePath; }
    double getLoopStart() const noexcept { return waveform.getLoopStart(); }
    double getLoopEnd() const noexcept { return waveform.getLoopEnd(); }
    bool isMatchEnabled() const noexcept { return matchButton.getToggleState(); }
    float getUserTrimDb() const noexcept { return userTrimDb; }
    bool isPlaying() const noexcept { return playButton.getToggleState(); }

    /** Loudness-match offset currently applied, dB. */
    float getMatchOffsetDb() const noexcept { return matchOffsetDb; }

    //==============================================================================
    void paint (juce::Graphics&) override;
    void resized() override;
    void lookAndFeelChanged() override;
    void mouseEnter (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;

    static constexpr int timerIntervalMs = 33;
    static constexpr const char* dropMessage = "Drop an audio file here or click to browse";

    // The children, for the editor's layout tests and keyboard focus.
    ToggleButton sidechainButton { "SC", 0, 14.0f };
    ToggleButton fileButton { "FILE", 0, 14.0f };
    VerticalDivider firstDivider;
    ToggleButton playButton { "PLAY", 0, 14.0f };
    PillButton filePill { "No reference file", 0, 14.0f };
    PillButton clearButton { "Clear", 0, 14.0f };
    ReferenceWaveform waveform;
    ToggleButton matchButton { "MATCH", 0, 14.0f };
    VerticalDivider secondDivider;
    PillButton closeButton { "Close", 0, 14.0f };

private:
    friend void browseForReferenceFile (ReferencePanel&);

    void timerCallback() override;
    void applyAccents();
    void collectAnalysis();
    void updateFileLabel();
    void updatePlayIcon();
    void showRecentFilesMenu();
    void onLoopChanged (bool final);
    void resetWaveform (const juce::String& text);
    juce::Rectangle<int> trimArea() const;

    ReferencePlayer& player;
    ILufsSource& lufsSource;
    ReferenceFileLoader loader;

    juce::String filePath;
    ReferenceAnalysis analysis;
    float userTrimDb = 0.0f;
    float matchOffsetDb = 0.0f;
    int matchCountdown = 0;
    bool matchRefreshPending = false;
    int loopRenderCountdown = 0;
    bool trimDragging = false;
    float trimDragStartDb = 0.0f;
    std::unique_ptr<juce::FileChooser> fileChooser;
    HintManager* hintManager = nullptr;
    HintManager::Handle hintHandle;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ReferencePanel)
};
