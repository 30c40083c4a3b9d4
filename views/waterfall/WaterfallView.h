#pragma once

#include "core/IGhostDataSink.h"
#include "views/AudioVisualizerBase.h"
#include "views/FrequencyAxis.h"
#include "views/ReassignmentAnalyzer.h"
#include "views/SpectrumEngine.h"
#include "views/StereoSampleFifo.h"
#include "views/waterfall/WaterfallColourScheme.h"
#include "views/waterfall/WaterfallColumnMap.h"
#include "views/waterfall/WaterfallImage.h"
#include "views/waterfall/WaterfallRowClock.h"

#include <vector>

class HintManager;

/** The scrolling spectrogram: at a chosen number of rows per second it analyses the newest
    frame of the input, maps it onto the columns of a logarithmic frequency axis, colours it
    and adds it at the top of an image ring. The reference signal can be shown the same way
    in a second ring below. With reassignment on, steady tones draw as thin lines. */
class WaterfallView : public AudioVisualizerBase,
                      public IGhostDataSink
{
public:
    static constexpr int minFftOrder = 11;
    static constexpr int maxFftOrder = 13;
    static constexpr int maxRowsPerTick = 4;
    static constexpr int imageMarginLeft = 40;
    static constexpr int imageMarginTop = 24;

    WaterfallView();
    ~WaterfallView() override;

    /** Audio thread: queues the reference block; what does not fit is dropped. */
    void pushGhostBlock (const juce::AudioBuffer<float>& reference) override;

    /** 11..13; a new size restarts the analysis and clears the pictures. */
    void setFftOrder (int order);
    /** 1..1000 rows per second; the pictures stay. */
    void setScrollSpeed (int rowsPerSecond);
    /** 0 Jet, 1 Fire, 2 Viridis, 3 Mono; the pictures are recoloured. */
    void setColourScheme (int scheme);
    void clearHistory();
    void updateFrequencyRange();
    void layoutImages();
    /** Takes the palette in force; clears the pictures when its background is new. */
    void applyTheme();

    /** 1 Left/Right, 2 Tonal/Transient, 3 Mono, anything else Mid/Side; a change clears. */
    void setChannelMode (int mode);
    /** Rows by reassignment (not in Tonal/Transient); a change clears. */
    void setReassign (bool on);
    void setFrozen (bool shouldBeFrozen) noexcept  { frozen = shouldBeFrozen; }
    /** Gain on the level of new rows, 0..2. */
    void setBrightness (float newBrightness) noexcept;
    /** Shows the reference below the input; a change lays out again and clears. */
    void setShowGhost (bool show);
    /** Upper bound at half the sample rate, else 20 kHz; a change clears. */
    void setFollowNyquist (bool follow);

    /** The editor's help stack; the waterfall has no gestures to explain and shows no hints. */
    void setHintManager (HintManager* manager) noexcept { hintManager = manager; }
    HintManager* getHintManager() const noexcept   { return hintManager; }

    int getFftOrder() const noexcept               { return fftOrder; }
    int getFftSize() const noexcept                { return fftSize; }
    int getNumBins() const noexcept                { return numBins; }
    int getRowsPerSecond() const noexcept          { return rowClock.getRowsPerSecond(); }
    int getHopSize() const noexcept                { return rowClock.getHopSize(); }
    int getSampleAccumulator() const noexcept      { return rowClock.getSampleAccumulator(); }
    int getStartupCountdown() const noexcept       { return rowClock.getStartupCountdown(); }
    int getChannelMode() const noexcept            { return channelMode; }
    bool getReassign() const noexcept              { return reassign; }
    bool isFrozen() const noexcept                 { return frozen; }
    float getBrightness() const noexcept           { return brightness; }
    bool getShowGhost() const noexcept             { return showGhost; }
    bool getFollowNyquist() const noexcept         { return followNyquist; }
    int getColourScheme() const noexcept           { return (int) colourScheme; }
    const WaterfallColourTable& getColourTable() const noexcept { return colourTable; }
    const FrequencyAxis& getAxis() const noexcept  { return axis; }
    const WaterfallImage& getMainImage() const noexcept  { return mainImage; }
    const WaterfallImage& getGhostImage() const noexcept { return ghostImage; }
    juce::Rectangle<int> getImageBounds() const noexcept { return { imageLeft, imageTop, imageWidth, imageHeight }; }
    const std::vector<float>& getRow() const noexcept      { return row; }
    const std::vector<float>& getGhostRow() const noexcept { return ghostRow; }
    double getSampleRate() const noexcept          { return sampleRate; }
    int getQueueCapacity() const noexcept          { return fifo.getCapacity(); }
    int getGhostQueueCapacity() const noexcept     { return ghostFifo.getCapacity(); }
    juce::Colour getBackgroundColour() const noexcept { return backgroundColour; }

    /** Grid line positions and frequency labels, as drawn. */
    struct GridLabel
    {
        juce::String text;
        float x;
    };
    const std::vector<int>& getGridLineXs() const noexcept       { return gridLineXs; }
    const std::vector<GridLabel>& getGridLabels() const noexcept { return gridLabels; }

    void resized() override;
    void renderContent (juce::Graphics& g) override;

protected:
    void processNewSamples (int n) override;
    void sampleRateChanged() override;

private:
    void reconfigure (int order);
    void limitQueues();
    void analyseRow (const StereoSampleFifo& source, SpectrumEngine& rowEngine, ReassignmentAnalyzer& rowReassigner,
                     std::vector<float>& outA, std::vector<float>& outB, std::vector<float>& outRow);
    void rebuildGrid();

    int fftOrder = 0;
    int fftSize = 0;
    int numBins = 0;
    WaterfallRowClock rowClock;
    SpectrumEngine engine;
    ReassignmentAnalyzer reassigner;
    int channelMode = 0;
    bool reassign = true;
    std::vector<float> spectrumA, spectrumB;
    std::vector<float> row;
    StereoSampleFifo ghostFifo;
    SpectrumEngine ghostEngine;
    ReassignmentAnalyzer ghostReassigner;
    std::vector<float> ghostSpectrumA, ghostSpectrumB, ghostRow;
    bool showGhost = false;
    FrequencyAxis axis;
    float userMinFreq = 20.0f;
    float userMaxFreq = 20000.0f;
    bool followNyquist = true;
    int imageLeft = imageMarginLeft;
    int imageTop = imageMarginTop;
    int imageWidth = 0;
    int imageHeight = 0;
    WaterfallImage mainImage, ghostImage;
    WaterfallColourScheme colourScheme = WaterfallColourScheme::jet;
    WaterfallColourTable colourTable {};
    float brightness = 1.0f;
    bool frozen = false;
    juce::Colour backgroundColour, labelColour, gridColour;

    HintManager* hintManager = nullptr;
    WaterfallColumnMap columnMap;
    std::vector<int> gridLineXs;
    std::vector<GridLabel> gridLabels;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (WaterfallView)
};
