/*
 * Declares the spectrum view, which turns the audio handed over by its base class and the
 * reference blocks pushed through pushGhostBlock into per-bin level curves. It paints those curves
 * over a cached grid and adds mouse-driven overlays. Settings arrive through the control, range,
 * colour, FFT and guide-line interfaces and change fields that the paint and mouse code read.
 * Callbacks report audition and level-range changes back to the owner. Each paint draws, in order,
 * the grid image from rebuildGrid, the low-frequency glow, and the curve layers in drawOrder,
 * either straight into the frame or through curveImage. The audition marker, hovered band, band
 * audition, hover readout and piano highlight follow last. A large set of const getters exposes
 * the internal state read-only.
 */
#pragma once

#include "core/IGhostDataSink.h"
#include "ui/HintManager.h"
#include "ui/ToggleButton.h"
#include "views/AudioVisualizerBase.h"
#include "views/FrequencyAxis.h"
#include "views/ISpectrumControls.h"
#include "views/ISpectrumDisplaySettings.h"
#include "views/ReferenceLine.h"
#include "views/SpectrumEngine.h"
#include "views/spectrum/AuditionMarker.h"
#include "views/spectrum/CurveDrawOrder.h"
#include "views/spectrum/CurvePathBuilder.h"
#include "views/spectrum/GhostTrace.h"
#include "views/spectrum/HoverReadout.h"
#include "views/spectrum/PeakHold.h"

#include <array>
#include <functional>

/** The FFT spectrum view: two live traces that follow the channel mode, the reference
    ("ghost") traces, infinite peak hold, guide lines, band and point audition with the mouse,
    a hover readout and a low-frequency warning glow.

    Every 16 ms tick the new samples are analysed once per completed hop, each frame being the
    N samples that end at the hop's sample. The live and the reference signal each have their
    own engine, so the tonal/transient split of one never carries the other's magnitudes.
    A tick repaints the plot only when it brought new curves. The grid is a cached image;
    new curves are drawn straight into the frame, and a cached curve image serves the
    repaints that only move an overlay. */
class SpectrumAnalyzer : public AudioVisualizerBase,
                         public IGhostDataSink,
                         public ISpectrumControls,
                         public ISpectrumDisplaySettings
{
public:
    // Upper bound on the sample queue length that queueCapacityFor returns. By its rule, an
    // 8192-point FFT at 48 kHz needs 2 × 8192 + 4800 = 21184 samples, well under this cap.
    static constexpr int maxQueueCapacity = 131072;

    SpectrumAnalyzer();
    ~SpectrumAnalyzer() override;

    // Fired by a right-button press in the plot and by each drag after it, with the marker's
    // frequency and Q. The matching release sends false with fixed values of 1000 Hz and Q 0.5.
    std::function<void (bool active, float frequencyHz, float q)> onAuditionChanged;
    // Fired when a band audition starts or moves to another band, with the band's centre and its Q
    // (centre over width). Ending it sends false, 1000 Hz, Q 1 and no reject.
    std::function<void (bool active, float frequencyHz, float q, bool reject)> onBandAuditionChanged;
    std::function<void (bool)> onFullscreenToggled;
    // Fired after a Ctrl+wheel zoom has actually changed the level range.
    std::function<void()> onLevelRangeChanged;
    /** The same callback under the name the editor uses. */
    std::function<void()>& onSettingsChanged = onLevelRangeChanged;

    // Its layers are walked in sequence by drawCurveLayers, so later entries paint over earlier
    // ones. Entries outside 0–4 are neither counted nor drawn.
    CurveDrawOrder drawOrder;
    // Placed by resized as a 24 × 24 box whose left edge sits 50 px from the right edge, 28 px
    // from the top.
    ToggleButton fullscreenButton { "FS", 0, 14.0f };

    /** Set by the editor while the reference is heard in place of the input. */
    bool listening = false;
    /** The curve layer is re-rendered at the next paint. */
    bool curvesDirty = true;
    /** Not owned; no hints are shown until it is set. */
    HintManager* hintManager = nullptr;

    //==============================================================================
    void pushGhostBlock (const juce::AudioBuffer<float>& reference) override;

    // IVisualizerControls, ISpectrumControls
    void setPrimaryVisible (bool visible) override;
    void setSecondaryVisible (bool visible) override;
    void setGhostVisible (bool visible) override;
    void setFrozen (bool shouldFreeze) override  { frozen = shouldFreeze; }
    bool isFrozen() const override               { return frozen; }
    void setChannelMode (int mode) override;
    void setGhostAvailable (bool available) override { ghostAvailable = available; }
    void setPeakHold (bool enabled) override;
    bool isPeakHold() const override             { return peaks.enabled; }
    // Lets the owner report an audition begun elsewhere; the frequency, Q and reject flag match
    // the onBandAuditionChanged arguments.
    void notifyAudition (bool active, float frequencyHz, float q, bool reject) override;

    // IRangeSettings
    void setLevelRange (float minDb, float maxDb) override;
    void setFrequencyRange (float minHz, float maxHz) override;
    float getMinDb() const override              { return axis.minDb; }
    float getMaxDb() const override              { return axis.maxDb; }
    float getMinFreq() const override            { return axis.minFreq; }
    // Reports the user's requested ceiling, kept in userMaxFreq. getEffectiveMaxFreq reports the
    // axis ceiling that painting and mouse mapping actually use; the two live in separate fields.
    float getMaxFreq() const override            { return userMaxFreq; }
    void setFollowNyquist (bool follow) override;
    bool getFollowNyquist() const override       { return followNyquist; }
    float getEffectiveMaxFreq() const override   { return axis.maxFreq; }

    // ISpectrumDisplaySettings
    void setFillMode (int mode) override;
    int getFillMode() const override             { return fillMode; }
    void setHighDpi (bool shouldUseHighDpi) override;
    void setShowTooltip (bool show) override;
    bool getShowTooltip() const override         { return showTooltip; }
    void setInterpolation (bool interpolate) override { interpolation = interpolate; }
    bool getInterpolation() const override       { return interpolation; }
    void setCurveSimplify (bool simplify) override;
    bool getCurveSimplify() const override       { return curveSimplify; }
    void setBrightness (float newBrightness) override;
    float getBrightness() const override         { return brightness; }
    void setFrequencyScale (int scale) override;
    int getFrequencyScale() const override       { return axis.scale; }
    void setSplitSpectrum (bool split) override;
    bool getSplitSpectrum() const override       { return splitSpectrum; }

    // IColorSettings
    void setPrimaryColour (juce::Colour colour) override;
    void setSecondaryColour (juce::Colour colour) override;
    void setReferencePrimaryColour (juce::Colour colour) override;
    void setReferenceSecondaryColour (juce::Colour colour) override;
    juce::Colour getPrimaryColour() const override            { return primaryColour; }
    juce::Colour getSecondaryColour() const override          { return secondaryColour; }
    juce::Colour getReferencePrimaryColour() const override   { return referencePrimaryColour; }
    juce::Colour getReferenceSecondaryColour() const override { return referenceSecondaryColour; }

    // IFftSettings
    void setFftOrder (int order) override;
    int getFftOrder() const override             { return fftOrder; }
    void setOverlapFactor (int factor) override;
    int getOverlapFactor() const override        { return overlapFactor; }
    void setSmoothingMode (int mode) override;
    int getSmoothingMode() const override        { return smoothingMode; }
    void setCurveDecay (float decay) override;
    float getCurveDecay() const override         { return curveDecay; }
    void setSlopeDb (float dbPerOctave) override;
    float getSlopeDb() const override            { return slopeDb; }

    // IReferenceLineSettings
    int getCount() const override                { return referenceLineCount; }
    void setCount (int count) override;
    int addLine() override;
    void removeLine (int index) override;
    void setSlope (int index, float dbPerOctave) override;
    float getSlope (int index) const override;
    void setEnabled (int index, bool enabled) override;
    bool isEnabled (int index) const override;
    void setAnchorDb (int index, float db) override;
    float getAnchorDb (int index) const override;
    void setColour (int index, juce::Colour colour) override;
    juce::Colour getColour (int index) const override;
    void setLabel (int index, juce::String label) override;
    juce::String getLabel (int index) const override;

    //==============================================================================
    /** Re-reads the palette and the user's trace colours of the theme on show. */
    void applyTheme();
    void setBandHints (bool show);
    void setPianoKeyboard (bool show);
    void setListening (bool isListening);
    void resetCurves();
    void rebuildPaths();
    void rebuildGrid();
    void updateFrequencyRange();

    //==============================================================================
    void renderContent (juce::Graphics& g) override;
    void processNewSamples (int n) override;
    void sampleRateChanged() override;
    void resized() override;

    void mouseMove (const juce::MouseEvent& e) override;
    void mouseExit (const juce::MouseEvent& e) override;
    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    void mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel) override;

    //==============================================================================
    struct BandAudition
    {
        // Index into spectrumBands; -1 means no band is auditioned, which is what endBandAudition
        // restores by resetting to {}.
        int index = -1;
        // Edges are copied from the band when it starts or moves. The drawing clips them to the
        // visible axis range.
        float loHz = 0.0f;
        float hiHz = 0.0f;
        // Set when Command was held at the press. mouseUp then leaves the audition running, and a
        // later left click in the plot ends it.
        bool keep = false;
        // Set by a right-button press. It turns the band overlay red with dashed edges and is
        // passed on through onBandAuditionChanged.
        bool reject = false;
    };

    /** Queue length for an FFT size at a rate: two frames and a tenth of a second, at most
        the queue's allocation, so a 16 ms tick never loses audio. */
    static int queueCapacityFor (int fftSize, double sampleRate) noexcept;
    /** Display interpolation step toward a new analysis: 1 with interpolation off. */
    float interpolationFactor() const noexcept;
    /** Render scale of the curve image for a physical scale and a display scale. */
    static float curveRenderScale (bool highDpi, float physicalScale, float displayScale) noexcept;
    /** Colour of a peak trace: the trace colour 45 % toward white. */
    static juce::Colour peakColourFor (juce::Colour trace) noexcept;

    void setHoverReadout (float x, float y);
    // Empty when the piano keyboard is off. Otherwise it is a 16 px strip directly under the plot,
    // as wide as the plot.
    juce::Rectangle<float> pianoStripArea() const noexcept;

    // Read-only views of the analysis state, for the editor's readouts and the tests.
    const std::vector<float>& getTargetPrimary() const noexcept   { return targetPrimary; }
    const std::vector<float>& getTargetSecondary() const noexcept { return targetSecondary; }
    const std::vector<float>& getDisplayPrimary() const noexcept  { return displayPrimary; }
    const GhostTrace& getGhost() const noexcept                   { return ghost; }
    const PeakHold& getPeaks() const noexcept                     { return peaks; }
    const FrequencyAxis& getAxis() const noexcept                 { return axis; }
    const HoverReadout& getHover() const noexcept                 { return hover; }
    const BandAudition& getBandAudition() const noexcept          { return bandAudition; }
    const AuditionMarker& getAuditionMarker() const noexcept      { return auditionMarker; }
    juce::Rectangle<float> getPlotArea() const noexcept           { return plotArea; }
    const juce::Path& getPrimaryPath() const noexcept             { return primaryPath; }
    const juce::Path& getSecondaryPath() const noexcept           { return secondaryPath; }
    const juce::Image& getCurveImage() const noexcept             { return curveImage; }
    float getSubsonicLevel() const noexcept                       { return subsonicLevel; }
    int getHopSize() const noexcept                               { return hopSize; }
    int getFifoSize() const noexcept                              { return fifoSize; }
    int getNumBins() const noexcept                               { return numBins; }
    int getStartupCountdown() const noexcept                      { return startupCountdown; }
    int getHoverZone() const noexcept                             { return hoverZone; }
    int getHoveredBand() const noexcept                           { return hoveredBand; }
    int getChannelMode() const noexcept                           { return channelMode; }
    int getLiveAnalysisCount() const noexcept                     { return liveAnalyses; }
    int getGhostAnalysisCount() const noexcept                    { return ghostAnalyses; }
    int getPeakPathBuildCount() const noexcept                    { return peakPathBuilds; }
    bool isGhostVisible() const noexcept                          { return ghostVisible; }
    bool isListening() const noexcept                             { return listening; }
    // Clamps the layer into 0–4 so any argument reads one of the five counters.
    int getLayerDrawCount (int layer) const noexcept              { return layerDraws[(size_t) juce::jlimit (0, 4, layer)]; }
    const ReferenceLine& getReferenceLine (int slot) const noexcept { return referenceLines[(size_t) juce::jlimit (0, 5, slot)]; }

private:
    void repaintAll();
    void markDirty();
    int runHops (StereoSampleFifo& queue, int n, int firstHop, int& counter, SpectrumEngine& analyser,
                 std::vector<float>& outA, std::vector<float>& outB);
    void updateLiveCurves (float w, float h, bool analysed);
    void updateGhostCurves (float w, float h, bool analysed);
    void updateSubsonicLevel();
    void rebuildLivePeakPaths();
    void rebuildGhostPeakPaths();
    void rebuildBinPositions();
    void buildCurvePoints (juce::Path& path, const std::vector<float>& curve, float width, float bandHeight,
                           bool closed, float yOffset, juce::Path* outline = nullptr);
    void applyQueueSizes();
    // Applies the same change to the live engine and then to the reference engine, so both analyse
    // with matching settings.
    template <typename Fn> void forEachEngine (Fn&& fn) { fn (engine); fn (ghostEngine); }

    // Drawing
    void renderCurveLayers();
    void drawCurveLayers (juce::Graphics& g);
    bool canDrawCurvesDirectly (juce::Graphics& g) const;
    float currentCurveScale() const;
    void drawTrace (juce::Graphics& g, const juce::Path& path, const juce::Path& outline, juce::Colour colour);
    const juce::ColourGradient& getFillGradient (juce::Colour colour, float b, float m);
    void drawGhostTrace (juce::Graphics& g, const juce::Path& path, const juce::Path& outline, juce::Colour colour) const;
    void drawPeakTrace (juce::Graphics& g, const juce::Path& path, juce::Colour colour) const;
    void drawLevelGrid (juce::Graphics& g, float top, float height, std::vector<juce::Rectangle<int>>& labelBoxes) const;
    void drawBandHintStrip (juce::Graphics& g) const;
    void drawPianoStrip (juce::Graphics& g) const;
    void drawGuideLines (juce::Graphics& g, float top, float height) const;
    void drawGuideLineLayer (juce::Graphics& g) const;
    void drawHoverReadout (juce::Graphics& g) const;
    void drawPianoHighlight (juce::Graphics& g) const;
    void drawBandAudition (juce::Graphics& g) const;
    void drawHoveredBand (juce::Graphics& g) const;
    float xOf (float frequency) const noexcept;
    float levelY (float levelDb, float top, float height) const noexcept;

    // Interaction
    bool inBandStrip (juce::Point<float> p) const noexcept;
    bool inPlot (juce::Point<float> p) const noexcept;
    juce::Rectangle<int> readoutArea() const noexcept;
    juce::Rectangle<int> bandStripArea() const noexcept;
    int bandAtX (float x) const noexcept;
    void startBandAudition (int band, bool keep, bool reject);
    void moveBandAudition (int band);
    void endBandAudition();
    void clearHover();

    //==============================================================================
    int fftOrder = 13;
    int fftSize = 8192;
    int fifoSize = 16384;
    int numBins = 4097;
    int overlapFactor = 4;
    int hopSize = 2048;
    SpectrumEngine engine;
    SpectrumEngine ghostEngine;
    int hopCounter = 0;
    int startupCountdown = 0;
    // Per-bin levels of the latest analysis. The hover readout reads them at bin round(f /
    // (sampleRate / fftSize)), so its dots show the newest values, not the interpolated display.
    std::vector<float> targetPrimary, targetSecondary;
    std::vector<float> displayPrimary, displaySecondary;
    bool seedDisplay = true;
    /** Something changed what the curves show since the last tick rebuilt the paths. */
    bool pathsNeedTick = true;
    juce::Path primaryPath, secondaryPath;
    juce::Path primaryOutline, secondaryOutline; // the curves alone, for the strokes

    // Opaque image holding the background, band strip, grid lines, labels, piano strip and plot
    // border. It is rendered at gridScale with gridPhase folded into its transform and is replaced
    // by each rebuildGrid.
    juce::Image gridImage;
    // Physical pixels per component unit the grid was rendered at. renderContent rebuilds the grid
    // when the scale no longer matches.
    float gridScale = 0.0f;
    juce::Point<float> gridPhase;
    // Transparent image of the curve layers at currentCurveScale, blended over the grid only
    // within the plot rectangle.
    juce::Image curveImage;
    // Cleared after curves are drawn straight into a frame, so the next overlay-only repaint
    // re-renders the image instead of showing older curves.
    bool curveImageCurrent = false;
    // While true, canDrawCurvesDirectly refuses, so new curves go into the image that the moving
    // overlays keep reusing.
    bool lastPaintOverlayOnly = false;
    juce::ColourGradient fillGradient;
    juce::Colour fillGradientColour;
    // Starts at -1 so the first cache comparison in getFillGradient fails and a gradient is built.
    float fillGradientBrightness = -1.0f;
    juce::Rectangle<float> fillGradientArea;

    // Set by rebuildGrid to x 40, y 24, width W − 62, height H − 50 minus the piano strip. An 800
    // × 400 view gives 40, 24, 738 × 350, or a height of 334 with the keyboard shown.
    juce::Rectangle<float> plotArea;
    FrequencyAxis axis;
    float userMinFreq = 20.0f;
    float userMaxFreq = 20000.0f;
    bool followNyquist = true;
    CurvePathBuilder curveBuilder;
    std::vector<float> binX;

    juce::Colour primaryColour, secondaryColour, referencePrimaryColour, referenceSecondaryColour;
    bool primaryVisible = true;
    bool secondaryVisible = true;
    bool ghostVisible = false;
    bool ghostAvailable = false;
    juce::Colour backgroundColour, gridColour, labelColour;
    // Drives the orange glow at the plot's left edge. Its width is 0.18 × level × plot width and
    // its opacity is 0.45 × level, and nothing is drawn at or below 0.001.
    float subsonicLevel = 0.0f;
    HoverReadout hover;
    bool bandHints = true;
    bool pianoKeyboard = false;
    BandAudition bandAudition;
    // Band under the pointer in the band strip, or -1. Paint highlights it only while no band
    // audition is active.
    int hoveredBand = -1;
    bool frozen = false;
    std::array<ReferenceLine, ReferenceLine::maxLines> referenceLines;
    // Only the first this-many slots are drawn or labelled.
    int referenceLineCount = 4;
    PeakHold peaks;
    juce::Path peakPrimaryPath, peakSecondaryPath, ghostPeakPrimaryPath, ghostPeakSecondaryPath;
    // Added to every guide line's own slope. A line anchored at -20 dB with 3 dB/oct plus a tilt
    // of 1.5 sits at -20 + 4.5 × log2(4000 / 1000) = -11 dB at 4 kHz.
    float slopeDb = 0.0f;
    // 0 strokes the curve only, 1 adds a vertical gradient fill, 2 adds a flat fill.
    int fillMode = 0;
    bool highDpi = true;
    bool showTooltip = true;
    bool interpolation = false;
    bool curveSimplify = false;
    // Scales stroke and fill opacity. Above 1 it also brightens the colour, while below 1 it only
    // fades.
    float brightness = 1.0f;
    AuditionMarker auditionMarker;
    bool splitSpectrum = false;
    int smoothingMode = 0;
    float curveDecay = 0.95f;
    GhostTrace ghost;
    int channelMode = 0;
    HintManager::Handle hint;
    // 0 outside, 1 over the band strip, 2 over the plot. Hints and the cursor change only when
    // this value changes.
    int hoverZone = 0;

    int liveAnalyses = 0;
    int ghostAnalyses = 0;
    int peakPathBuilds = 0;
    // One counter per curve layer, raised each time drawCurveLayers passes over that layer.
    std::array<int, 5> layerDraws {};

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SpectrumAnalyzer)
};
