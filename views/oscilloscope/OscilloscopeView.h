#pragma once

#include "core/IGhostDataSink.h"
#include "ui/HintManager.h"
#include "views/AudioVisualizerBase.h"
#include "views/IOscilloscopeControls.h"
#include "views/StereoSampleFifo.h"
#include "views/oscilloscope/SpectralCentroidAnalyzer.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <atomic>
#include <limits>
#include <vector>

/** Waveform of the two traces of the channel mode (and of the reference as a ghost) over a
    window one musical time division long. While the host plays, each sample is written where
    its beat phase falls, so a bar always draws at the same place; before the transport has
    ever run the window runs free, and once it has, a stopped transport holds the picture.

    A window longer than the history keeps one position per s consecutive samples (the one of
    largest magnitude, so peaks survive) and still spans the whole division. The trace layer
    is updated column by column as positions are written; the grid is a separate layer. */
class OscilloscopeView : public AudioVisualizerBase,
                         public IGhostDataSink,
                         public IOscilloscopeControls
{
public:
    static constexpr int minimumFifoCapacity = 8192;
    static constexpr int historyLength = 1048576;
    static constexpr std::array<double, 8> beatsPerDivision { 0.25, 0.5, 1.0, 2.0, 4.0, 8.0, 16.0, 32.0 };
    static constexpr float leftMargin = 40.0f, topMargin = 24.0f, rightMargin = 22.0f, bottomMargin = 26.0f;

    OscilloscopeView();
    ~OscilloscopeView() override;

    // IVisualizerControls
    void setPrimaryVisible (bool visible) override;
    void setSecondaryVisible (bool visible) override;
    void setGhostVisible (bool visible) override;
    void setFrozen (bool shouldFreeze) override   { frozen = shouldFreeze; }
    bool isFrozen() const override                { return frozen; }
    void setChannelMode (int mode) override;
    void setGhostAvailable (bool available) override;

    // IOscilloscopeControls
    void setVerticalScale (float scale) override;
    void setTimeDivision (int index) override;
    float getWindowMs() const override            { return windowMs; }
    void setTimeOffset (double beats) override;
    double getTimeOffset() const override         { return timeOffsetBeats; }
    void setBpm (double newBpm) override;
    void setSpectralColoring (bool on) override;
    bool isSpectralColoring() const override      { return spectralColoring; }
    void setSplitView (bool on) override;
    bool isSplitView() const override             { return splitView; }
    void setDbCursor (bool on) override;
    bool isDbCursor() const override              { return dbCursor; }
    void setBrightness (float newBrightness) override;
    float getBrightness() const override          { return brightness; }

    // Sinks (audio thread).
    void setTransportInfo (double ppqAtBlockEnd, bool playing, double loopLength, double loopStart) override;
    void pushGhostBlock (const juce::AudioBuffer<float>& reference) override;

    /** Re-reads the palette; the trace colours are the editor's to set. */
    void applyTheme();

    /** The editor's hint stack; null shows no hints. */
    void setHintManager (HintManager* manager) noexcept { hintManager = manager; }
    HintManager* getHintManager() const noexcept        { return hintManager; }

    /** One input sample into the traces p (primary) and s (secondary) of a channel mode;
        state is the fast and slow envelope of the Tonal/Transient split. */
    static void splitChannels (float a, float b, int mode, float* state, float& p, float& s) noexcept;

    /** The parsed "curveDrawOrder" setting: its 0, 1 and 2 in order when exactly three remain, else 0, 1, 2. */
    static std::vector<int> parseDrawOrder (const juce::String& setting);

    /** Rotates the window left by g positions (position g becomes position 0). */
    void rotateWindow (int g);

    // Component
    void resized() override;
    void mouseMove (const juce::MouseEvent& e) override;
    void mouseEnter (const juce::MouseEvent& e) override;
    void mouseExit (const juce::MouseEvent& e) override;
    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    void mouseDoubleClick (const juce::MouseEvent& e) override;
    void mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel) override;
    void modifierKeysChanged (const juce::ModifierKeys& modifiers) override;

    // AudioVisualizerBase
    void renderContent (juce::Graphics& g) override;
    void processNewSamples (int n) override;
    void sampleRateChanged() override;

    // Read-only views for the owner and for tests.
    const std::vector<float>& getTraceA() const noexcept     { return traceA; }
    const std::vector<float>& getTraceB() const noexcept     { return traceB; }
    const std::vector<float>& getGhostA() const noexcept     { return ghostA; }
    const std::vector<float>& getGhostB() const noexcept     { return ghostB; }
    const std::vector<float>& getCentroidA() const noexcept  { return centroidA; }
    const std::vector<float>& getCentroidB() const noexcept  { return centroidB; }
    int getTraceLength() const noexcept        { return traceLength; }
    int getWritePos() const noexcept           { return writePos; }
    int getHighWater() const noexcept          { return highWater; }
    int getLoopStartPos() const noexcept       { return loopStartPos; }
    int getLoopLengthSamples() const noexcept  { return loopLengthSamples; }
    int getSamplesPerPosition() const noexcept { return samplesPerPosition; }
    int getChannelMode() const noexcept        { return channelMode; }
    double getBpm() const noexcept             { return bpm; }
    int getTimeDivision() const noexcept       { return timeDivision; }
    float getVerticalScale() const noexcept    { return verticalScale; }
    float getZoom() const noexcept             { return zoom; }
    float getScroll() const noexcept           { return scroll; }
    juce::Rectangle<float> getPlotArea() const noexcept { return plotArea; }
    const juce::Image& getTraceImage() const noexcept   { return traceImage; }
    const StereoSampleFifo& getGhostFifo() const noexcept { return ghostFifo; }
    const StereoSampleFifo& getFifo() const noexcept    { return fifo; }

    /** Lines of the level readout for a value (1 = full scale): dB and linear. */
    static juce::String readoutDb (float value);
    static juce::String readoutValue (float value);
    /** The level label text of a grid value at a vertical scale. */
    static juce::String levelLabel (float value, float scale);
    /** The text of a time label at ms, for labels spacingMs apart. */
    static juce::String timeLabel (float ms, float spacingMs);
    /** The offset label, empty while hidden. */
    juce::String offsetLabel() const;
    /** The readout value under a y position (view coordinates). */
    float cursorValueAt (float y) const;

    // Written directly by the editor and the preferences.
    juce::Colour primaryColour, secondaryColour, referencePrimaryColour, referenceSecondaryColour;
    std::vector<int> traceOrder { 0, 1, 2 };
    std::vector<int>& drawOrder = traceOrder;
    bool needsRebuild = true;
    bool& traceDirty = needsRebuild;

protected:
    /** Fills one min/max envelope into the trace layer: entry i of top and bottom (layer pixels)
        is column firstColumn + i. */
    virtual void fillEnvelope (juce::Image& layer, int firstColumn, const float* top, const float* bottom, int count,
                               juce::Colour colour);

private:
    struct Lane { float centre, half; };
    struct Span { int first, end; };

    void recomputeWindow();
    void resetWindowVectors (int length);
    int writeRun (const StereoSampleFifo& source, float* state, std::vector<float>& a, std::vector<float>& b,
                  int startPos, int count, int newestBack);
    void updateCentroids (int from, int to, int validEnd, bool wrapRun);
    void tempoLockedTick (double ppq, double loopLength, double loopStart, int w);
    void freeRunningTick (int n);

    Lane laneFor (int trace, float h) const noexcept;
    float levelToY (float value, Lane lane) const noexcept;
    Span visibleSpan() const noexcept;
    float visibleStart() const noexcept;

    void rebuildGrid();
    void rebuildTraceLayer();
    void renderColumns (int a, int b, bool clearFirst = true);
    void clearColumns (int a, int b);
    void markInk (float top, float bottom) noexcept;
    void blankOutsideLoop();
    void drawEnvelope (const std::vector<float>& values, Lane lane, juce::Colour colour,
                       int c0, int c1, int b, Span span, double v);
    void drawSpectral (juce::Graphics& g, const std::vector<float>& values, const std::vector<float>& hues,
                       Lane lane, float factor, int c0, int c1, int b, Span span, double v);
    juce::Colour traceColour (juce::Colour base, float factor) const;
    void drawCursorReadout (juce::Graphics& g);
    void updateCursor (juce::Point<float> point);
    void updateHint (bool altDown);
    juce::Rectangle<float> scrollbarTrack() const;
    juce::Rectangle<float> scrollbarThumb() const;
    void viewChanged();

    double bpm = 120.0;
    int timeDivision = 2;
    float windowMs = 500.0f;
    double timeOffsetBeats = 0.0;
    float verticalScale = 0.75f;
    bool spectralColoring = false;
    bool splitView = false;
    bool dbCursor = true;
    bool cursorVisible = false;
    float cursorX = 0.0f, cursorY = 0.0f;
    float brightness = 1.0f;
    int channelMode = 0;
    bool frozen = false;
    bool primaryVisible = true, secondaryVisible = true;
    bool ghostVisible = false;
    bool ghostAvailable = false;
    juce::Colour ghostBaseColour, backgroundColour, gridColour, labelColour;
    std::vector<float> traceA, traceB;
    int traceLength = 0;
    StereoSampleFifo ghostFifo;
    std::vector<float> ghostA, ghostB;
    float ghostSplitState[2] {};
    juce::Image gridImage, traceImage;
    int inkTop = 0, inkBottom = 0;  // rows of the trace layer drawn into since it was last cleared
    juce::Rectangle<float> plotArea;

    // Written by the audio thread once per block, read by the tick.
    std::atomic<double> ppqPosition { 0.0 };
    std::atomic<bool> isPlaying { false };
    std::atomic<double> loopLengthPpq { 0.0 }, loopStartPpq { 0.0 };

    bool wasPlaying = false;
    SpectralCentroidAnalyzer centroidAnalyzer;
    std::vector<float> centroidA, centroidB;
    int centroidProgress = 0;
    int writePos = 0;
    int highWater = 0;
    int loopStartPos = 0, loopLengthSamples = 0;
    int samplesSinceReset = std::numeric_limits<int>::max();
    float splitState[2] {};
    int samplesPerPosition = 1;
    int freeRunCarry = 0;
    float zoom = 1.0f;
    float scroll = 0.0f;

    bool panning = false;
    float panStartScroll = 0.0f, panStartX = 0.0f;
    bool offsetDragging = false, offsetMoved = false;
    double offsetStartBeats = 0.0;
    float offsetStartX = 0.0f;
    bool scrollbarDragging = false;
    float scrollbarStartScroll = 0.0f, scrollbarStartX = 0.0f;

    float lastScale = 0.0f;
    juce::Point<float> lastPhase;
    HintManager* hintManager = nullptr;
    HintManager::Handle hintHandle;

    std::vector<float> columnTop, columnBottom;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (OscilloscopeView)
};
