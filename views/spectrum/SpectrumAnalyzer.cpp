/*
 * Turns queued audio into spectrum curves for the live signal and a reference. Each
 * processNewSamples call takes the new samples and runs analysis hops on the circular history, at
 * the hop cadence, into per-bin dB targets. It then glides the displayed curves toward those
 * targets and rebuilds the paths, held peaks and a subsonic level. Setters store a value, pass
 * engine settings to each engine, then rebuild bin positions, grid or paths before repainting.
 * setFftOrder sizes curves, peaks and queues together. Every restart sets a countdown so no hop
 * runs until N new samples have arrived.
 */
#include "views/spectrum/SpectrumAnalyzer.h"

#include "core/ChannelMode.h"
#include "ui/ScopedSettings.h"
#include "ui/SettingsAccessors.h"
#include "ui/Theme.h"
#include "views/FifoCapacity.h"
#include "views/FftOrder.h"
#include "views/spectrum/SpectrumBands.h"

#include <algorithm>
#include <cmath>

namespace
{
    const char* const fullscreenIcon =
        R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 12 12">)"
        R"(<path d="M0,3.5 L0,0 L3.5,0" fill="none" stroke="#000000" stroke-width="1.5" stroke-linecap="round" stroke-linejoin="round"/>)"
        R"(<path d="M8.5,0 L12,0 L12,3.5" fill="none" stroke="#000000" stroke-width="1.5" stroke-linecap="round" stroke-linejoin="round"/>)"
        R"(<path d="M0,8.5 L0,12 L3.5,12" fill="none" stroke="#000000" stroke-width="1.5" stroke-linecap="round" stroke-linejoin="round"/>)"
        R"(<path d="M12,8.5 L12,12 L8.5,12" fill="none" stroke="#000000" stroke-width="1.5" stroke-linecap="round" stroke-linejoin="round"/>)"
        R"(</svg>)";

    // Keeps results in 0..m-1 even for negative a: a = -3 with m = 10 gives 7.
    int positiveModulo (int a, int m) noexcept
    {
        return ((a % m) + m) % m;
    }

    // Counts n new samples off those still missing from the first whole frame after a restart,
    // and returns the offset of the first of them whose frame holds no zeroed history.
    int takeFromFirstFrame (int& unfilled, int n) noexcept
    {
        // Example with N = 8192 and 512 samples a tick after a restart: the first tick returns
        // 8191, so nothing runs. By the sixteenth tick 512 remain and 511 comes back, the offset
        // of the 8192nd new sample. Once unfilled reaches 0 it returns -1 and every hop runs.
        const auto firstHop = unfilled - 1;
        unfilled = std::max (0, unfilled - n);
        return firstHop;
    }
}

SpectrumAnalyzer::SpectrumAnalyzer()
    : AudioVisualizerBase (maxQueueCapacity, 8192)
{
    // Default lines fill the first slots and fresh lines fill the rest, so every slot up to
    // maxLines holds a usable line.
    for (size_t i = 0; i < defaultReferenceLines().size(); ++i)
        referenceLines[i] = defaultReferenceLines()[i];
    for (int i = (int) defaultReferenceLines().size(); i < ReferenceLine::maxLines; ++i)
        referenceLines[(size_t) i] = makeNewReferenceLine (i);

    auditionMarker.colour = juce::Colour (Theme::brightText);

    applyTheme();

    forEachEngine ([this] (SpectrumEngine& e)
    {
        e.channelMode = channelMode;
        e.slopeDbPerOctave = slopeDb;
        e.updateTiltTable();
        e.decay = std::clamp (curveDecay, 0.0f, 1.0f);
    });

    // Order 13 gives an 8192-point analysis with 4097 bins, and the queues and histories are sized
    // to match.
    setFftOrder (13);
    setOpaque (true);

    drawOrder.onChanged = [this] { markDirty(); repaintAll(); };
    drawOrder.loadStored();

    fullscreenButton.accent = Theme::interactiveBlue;
    fullscreenButton.setIcon (fullscreenIcon);
    fullscreenButton.framed = true;
    fullscreenButton.setClickingTogglesState (true);
    // The button toggles itself, and the callback passes its new state out.
    fullscreenButton.onClick = [this]
    {
        if (onFullscreenToggled)
            onFullscreenToggled (fullscreenButton.getToggleState());
    };
    addAndMakeVisible (fullscreenButton);
}

SpectrumAnalyzer::~SpectrumAnalyzer()
{
    stopTimer();
    hint.reset();
}

void SpectrumAnalyzer::pushGhostBlock (const juce::AudioBuffer<float>& reference)
{
    ghost.fifo.push (reference);
}

void SpectrumAnalyzer::repaintAll()
{
    repaint();
}

void SpectrumAnalyzer::markDirty()
{
    // pathsNeedTick stops the next processNewSamples tick from skipping its redraw when no new
    // analysis arrives.
    curvesDirty = true;
    pathsNeedTick = true;
}

//==============================================================================
void SpectrumAnalyzer::setPrimaryVisible (bool visible)
{
    primaryVisible = visible;
    markDirty();
    repaintAll();
}

void SpectrumAnalyzer::setSecondaryVisible (bool visible)
{
    secondaryVisible = visible;
    markDirty();
    repaintAll();
}

void SpectrumAnalyzer::setGhostVisible (bool visible)
{
    // No glide from stale values when the reference comes back.
    if (visible && ! ghostVisible)
    {
        ghost.displayPrimary = ghost.targetPrimary;
        ghost.displaySecondary = ghost.targetSecondary;
    }

    ghostVisible = visible;
    markDirty();
    repaintAll();
}

void SpectrumAnalyzer::setChannelMode (int mode)
{
    channelMode = toInt (toChannelMode (mode));
    forEachEngine ([this] (SpectrumEngine& e) { e.channelMode = channelMode; });
    // Curves measured in the old mode are cleared.
    resetCurves();
}

void SpectrumAnalyzer::setPeakHold (bool enabled)
{
    peaks.enabled = enabled;
    // Toggling peak hold clears peaks and curves, so held values never predate the switch.
    resetCurves();
}

void SpectrumAnalyzer::notifyAudition (bool active, float frequencyHz, float q, bool reject)
{
    if (onBandAuditionChanged)
        onBandAuditionChanged (active, frequencyHz, q, reject);
}

void SpectrumAnalyzer::setListening (bool isListening)
{
    listening = isListening;
    markDirty();
    repaintAll();
}

//==============================================================================
void SpectrumAnalyzer::setLevelRange (float minDb, float maxDb)
{
    // Every bin quieter than the floor reads the floor, and the decay, the smoothing and the
    // held peaks carry that on: under a lower floor it would stand as a level, so they start
    // afresh. A higher floor leaves them true.
    const auto floorLowered = minDb < engine.floorDb;

    axis.minDb = minDb;
    // The range is kept at least 1 dB tall: a min of -60 with a max of -80 gives a max of -59.
    axis.maxDb = std::max (maxDb, minDb + 1.0f);
    forEachEngine ([minDb] (SpectrumEngine& e) { e.floorDb = minDb; });

    if (floorLowered)
        resetCurves();

    rebuildGrid();
    rebuildPaths();
    repaintAll();
}

void SpectrumAnalyzer::setFrequencyRange (float minHz, float maxHz)
{
    userMaxFreq = maxHz;
    // The minimum frequency stays at 1 Hz or more, so the log of max/min stays finite.
    userMinFreq = std::max (minHz, 1.0f);
    axis.minFreq = userMinFreq;
    updateFrequencyRange();
}

void SpectrumAnalyzer::setFollowNyquist (bool follow)
{
    if (follow == followNyquist)
        return;

    followNyquist = follow;
    updateFrequencyRange();
}

void SpectrumAnalyzer::updateFrequencyRange()
{
    // Example: following at 48 kHz gives 24 kHz. Without a rate, or when not following, the user's
    // maximum is used. A non-finite value falls back to 20 kHz, and anything above 400 kHz is
    // capped.
    auto upper = followNyquist && sampleRate > 0.0 ? (float) (sampleRate * 0.5) : userMaxFreq;
    upper = std::isfinite (upper) ? std::min (upper, 400000.0f) : 20000.0f;

    // maxFreq stays at least 1 Hz above minFreq, so octaves stays positive: 20 Hz to 20 kHz gives
    // about 9.97.
    axis.maxFreq = std::max (upper, axis.minFreq + 1.0f);
    axis.octaves = std::log2 (axis.maxFreq / axis.minFreq);

    // Bin positions are skipped while the plot has no width.
    if (plotArea.getWidth() > 0.0f)
        rebuildBinPositions();

    rebuildGrid();
    rebuildPaths();
    repaintAll();
}

void SpectrumAnalyzer::rebuildBinPositions()
{
    const auto binHz = (float) sampleRate / (float) fftSize;
    // Returns before a sample rate is known or the plot has width. The negated tests also reject
    // NaN.
    if (! (binHz > 0.0f) || ! (plotArea.getWidth() > 0.0f))
        return;

    // minFreq is restored to the user's value and octaves recomputed before each bin gets its x
    // position.
    axis.minFreq = userMinFreq;
    axis.octaves = std::log2 (axis.maxFreq / axis.minFreq);
    CurvePathBuilder::computeBinPositions (binX, numBins, binHz, axis, plotArea.getWidth());
}

//==============================================================================
void SpectrumAnalyzer::setFillMode (int mode)
{
    fillMode = mode;
    markDirty();
    repaintAll();
}

void SpectrumAnalyzer::setHighDpi (bool shouldUseHighDpi)
{
    highDpi = shouldUseHighDpi;
    markDirty();
    repaintAll();
}

void SpectrumAnalyzer::setShowTooltip (bool show)
{
    showTooltip = show;
    repaintAll();
}

void SpectrumAnalyzer::setCurveSimplify (bool simplify)
{
    curveSimplify = simplify;
    markDirty();
    repaintAll();
}

void SpectrumAnalyzer::setBrightness (float newBrightness)
{
    brightness = std::clamp (newBrightness, 0.0f, 2.0f);
    markDirty();
    repaintAll();
}

void SpectrumAnalyzer::setFrequencyScale (int scale)
{
    if (scale == axis.scale)
        return;

    axis.scale = scale;
    if (plotArea.getWidth() > 0.0f)
        rebuildBinPositions();
    rebuildGrid();
    rebuildPaths();
    repaintAll();
}

void SpectrumAnalyzer::setSplitSpectrum (bool split)
{
    if (split == splitSpectrum)
        return;

    splitSpectrum = split;
    rebuildGrid();
    rebuildPaths();
    repaintAll();
}

void SpectrumAnalyzer::setPrimaryColour (juce::Colour colour)             { primaryColour = colour; markDirty(); repaintAll(); }
void SpectrumAnalyzer::setSecondaryColour (juce::Colour colour)           { secondaryColour = colour; markDirty(); repaintAll(); }
void SpectrumAnalyzer::setReferencePrimaryColour (juce::Colour colour)    { referencePrimaryColour = colour; markDirty(); repaintAll(); }
void SpectrumAnalyzer::setReferenceSecondaryColour (juce::Colour colour)  { referenceSecondaryColour = colour; markDirty(); repaintAll(); }

//==============================================================================
int SpectrumAnalyzer::queueCapacityFor (int size, double rate) noexcept
{
    // Capacity for twice the FFT size at this rate, capped at maxQueueCapacity.
    return std::min (maxQueueCapacity, fifoCapacityFor (rate, 2 * size));
}

void SpectrumAnalyzer::applyQueueSizes()
{
    // The history holds the frame before the oldest sample a tick can bring, so every hop of
    // the tick sees its own N samples.
    fifoSize = queueCapacityFor (fftSize, sampleRate);
    // Both queues and both histories are resized together. Counters restart and the countdown is
    // set to N, so the first hop waits for N new samples.
    resetFifo (fifoSize);
    ghost.fifo.reset (fifoSize);
    // The history length is N plus the queue capacity: with N = 8192 and a 16384 capacity it holds
    // 24576 samples.
    resizeHistory (fftSize + fifoSize);
    ghost.reset (fftSize, axis.minDb, fftSize + fifoSize);
    hopCounter = 0;
    startupCountdown = fftSize;
}

void SpectrumAnalyzer::setFftOrder (int order)
{
    fftOrder = FftOrder::clamp (order);
    // Example: order 13 gives 8192 points and 4097 bins, and an overlap of 4 gives a hop of 2048.
    fftSize = 1 << fftOrder;
    numBins = fftSize / 2 + 1;
    hopSize = std::max (1, fftSize / overlapFactor);

    forEachEngine ([this] (SpectrumEngine& e)
    {
        e.setup (fftOrder, axis.minDb);
        e.setSampleRate (sampleRate);
    });

    const auto bins = (size_t) numBins;
    targetPrimary.assign (bins, axis.minDb);
    targetSecondary.assign (bins, axis.minDb);
    displayPrimary.assign (bins, axis.minDb);
    displaySecondary.assign (bins, axis.minDb);
    seedDisplay = true;
    peaks.reset (numBins, axis.minDb);

    // This must follow the new fftSize, since the history lengths and the countdown derive from
    // it.
    applyQueueSizes();

    if (plotArea.getWidth() > 0.0f)
    {
        rebuildBinPositions();
        rebuildGrid();
    }

    markDirty();
    repaintAll();
}

void SpectrumAnalyzer::setOverlapFactor (int factor)
{
    // Overlap is limited to 2..64 and the hop is at least 1 sample. The counter resets so the
    // cadence restarts with the new hop.
    overlapFactor = std::clamp (factor, 2, 64);
    hopSize = std::max (1, fftSize / overlapFactor);
    hopCounter = 0;
}

void SpectrumAnalyzer::setSmoothingMode (int mode)
{
    smoothingMode = mode;
    forEachEngine ([mode] (SpectrumEngine& e) { e.setSmoothingMode (mode); });
    markDirty();
    repaintAll();
}

void SpectrumAnalyzer::setCurveDecay (float decay)
{
    curveDecay = std::clamp (decay, 0.0f, 1.0f);
    forEachEngine ([this] (SpectrumEngine& e) { e.decay = curveDecay; });
}

void SpectrumAnalyzer::setSlopeDb (float dbPerOctave)
{
    // Slope is clamped to ±9 dB per octave, and each engine's tilt table is rebuilt after the
    // slope changes.
    slopeDb = std::clamp (dbPerOctave, -9.0f, 9.0f);
    forEachEngine ([this] (SpectrumEngine& e)
    {
        e.slopeDbPerOctave = slopeDb;
        e.updateTiltTable();
    });
    markDirty();
    repaintAll();
}

//==============================================================================
void SpectrumAnalyzer::setCount (int count)
{
    if (count == referenceLineCount)
        return;

    // The count is clamped to 0..maxLines. New slots get fresh lines in order, and dropped slots
    // are reset to fresh lines as well.
    const auto target = std::clamp (count, 0, ReferenceLine::maxLines);

    while (referenceLineCount < target)
    {
        referenceLines[(size_t) referenceLineCount] = makeNewReferenceLine (referenceLineCount);
        ++referenceLineCount;
    }

    while (referenceLineCount > target)
    {
        --referenceLineCount;
        referenceLines[(size_t) referenceLineCount] = makeNewReferenceLine (referenceLineCount);
    }

    markDirty();
    repaintAll();
}

int SpectrumAnalyzer::addLine()
{
    // Returns -1 when full, otherwise the index of the new line.
    if (referenceLineCount >= ReferenceLine::maxLines)
        return -1;

    const auto index = referenceLineCount;
    referenceLines[(size_t) index] = makeNewReferenceLine (index);
    ++referenceLineCount;
    markDirty();
    repaintAll();
    return index;
}

void SpectrumAnalyzer::removeLine (int index)
{
    if (index < 0 || index >= referenceLineCount)
        return;

    // Later lines shift down one slot, keeping their order, and the freed last slot is reset.
    for (int i = index; i + 1 < referenceLineCount; ++i)
        referenceLines[(size_t) i] = referenceLines[(size_t) i + 1];

    --referenceLineCount;
    referenceLines[(size_t) referenceLineCount] = makeNewReferenceLine (referenceLineCount);
    markDirty();
    repaintAll();
}

// Each generated setter ignores indexes outside 0..count-1, stores the value through the given
// expression and marks the curves for redraw.
#define TESSARON_LINE_SETTER(name, field, expression)              \
    void SpectrumAnalyzer::name (int index, decltype (ReferenceLine::field) value) \
    {                                                              \
        if (index < 0 || index >= referenceLineCount)              \
            return;                                                \
        referenceLines[(size_t) index].field = (expression);       \
        markDirty();                                               \
        repaintAll();                                              \
    }

TESSARON_LINE_SETTER (setSlope, slopeDbPerOct, std::clamp (value, -12.0f, 12.0f))
TESSARON_LINE_SETTER (setEnabled, enabled, value)
TESSARON_LINE_SETTER (setAnchorDb, anchorDb, value)
TESSARON_LINE_SETTER (setColour, colour, value)
TESSARON_LINE_SETTER (setLabel, label, value)
#undef TESSARON_LINE_SETTER

float SpectrumAnalyzer::getSlope (int i) const             { return i >= 0 && i < referenceLineCount ? referenceLines[(size_t) i].slopeDbPerOct : 0.0f; }
// For out-of-range indexes these getters and getSlope return 0, false, grey or an empty label.
bool SpectrumAnalyzer::isEnabled (int i) const             { return i >= 0 && i < referenceLineCount && referenceLines[(size_t) i].enabled; }
float SpectrumAnalyzer::getAnchorDb (int i) const          { return i >= 0 && i < referenceLineCount ? referenceLines[(size_t) i].anchorDb : 0.0f; }
juce::Colour SpectrumAnalyzer::getColour (int i) const     { return i >= 0 && i < referenceLineCount ? referenceLines[(size_t) i].colour : juce::Colour (0xff808080); }
juce::String SpectrumAnalyzer::getLabel (int i) const      { return i >= 0 && i < referenceLineCount ? referenceLines[(size_t) i].label : juce::String(); }

//==============================================================================
void SpectrumAnalyzer::applyTheme()
{
    // Theme defaults come first. Stored theme colours, when settings are available, then override
    // them.
    backgroundColour = juce::Colour (Theme::windowBackground);
    gridColour = juce::Colour (Theme::controlBackground).withAlpha ((juce::uint8) 128);
    labelColour = juce::Colour (Theme::dimText);
    auditionMarker.colour = juce::Colour (Theme::brightText);
    primaryColour = juce::Colour (Theme::accentGreen);
    secondaryColour = juce::Colour (Theme::accentYellow);
    referencePrimaryColour = juce::Colour (Theme::lightBlue);
    referenceSecondaryColour = juce::Colour (Theme::accentPink);

    {
        // The settings object lives only for this block.
        ScopedSettings settings;
        if (settings)
            loadThemeColours (*settings.get(), *this);
    }

    rebuildGrid();
    markDirty();
    repaintAll();
}

void SpectrumAnalyzer::setBandHints (bool show)
{
    // Band hints belong to the grid, so only the grid is rebuilt.
    bandHints = show;
    rebuildGrid();
    repaintAll();
}

void SpectrumAnalyzer::setPianoKeyboard (bool show)
{
    if (show == pianoKeyboard)
        return;

    pianoKeyboard = show;
    rebuildGrid();
    rebuildPaths();
    markDirty();
    repaintAll();
}

void SpectrumAnalyzer::resetCurves()
{
    // Everything restarts at the floor and seedDisplay is set, so the first analysis after a reset
    // shows at once instead of gliding.
    const auto bins = (size_t) numBins;
    targetPrimary.assign (bins, axis.minDb);
    targetSecondary.assign (bins, axis.minDb);
    displayPrimary.assign (bins, axis.minDb);
    displaySecondary.assign (bins, axis.minDb);
    forEachEngine ([this] (SpectrumEngine& e) { e.floorDb = axis.minDb; });
    seedDisplay = true;

    // The reference's history is zeroed too, and its first N new samples are waited for again.
    ghost.reset (fftSize, axis.minDb, fftSize + fifoSize);

    for (auto* path : { &primaryPath, &secondaryPath, &ghost.primaryPath, &ghost.secondaryPath,
                        &primaryOutline, &secondaryOutline, &ghost.primaryOutline, &ghost.secondaryOutline,
                        &peakPrimaryPath, &peakSecondaryPath, &ghostPeakPrimaryPath, &ghostPeakSecondaryPath })
        path->clear();

    peaks.reset (numBins, axis.minDb);
    markDirty();
    repaintAll();
}

void SpectrumAnalyzer::rebuildPaths()
{
    const auto w = plotArea.getWidth();
    const auto h = plotArea.getHeight();

    if (w <= 0.0f || h <= 0.0f)
        return;

    // analysed is false, so a relayout neither seeds the display nor raises held peaks.
    updateLiveCurves (w, h, false);

    if (ghostVisible)
        updateGhostCurves (w, h, false);

    if (peaks.enabled)
    {
        rebuildLivePeakPaths();
        rebuildGhostPeakPaths();
    }

    markDirty();
}

//==============================================================================
void SpectrumAnalyzer::sampleRateChanged()
{
    forEachEngine ([this] (SpectrumEngine& e) { e.setSampleRate (sampleRate); });

    // A faster rate needs a longer queue to carry a tick; the histories follow it.
    if (queueCapacityFor (fftSize, sampleRate) != fifoSize)
        applyQueueSizes();

    // When following, updateFrequencyRange rebuilds bin positions and grid itself. Otherwise they
    // are rebuilt here, since bin spacing depends on the rate.
    if (followNyquist)
    {
        updateFrequencyRange();
    }
    else if (plotArea.getWidth() > 0.0f)
    {
        rebuildBinPositions();
        rebuildGrid();
    }

    markDirty();
}

int SpectrumAnalyzer::runHops (StereoSampleFifo& queue, int n, int firstHop, int& counter, SpectrumEngine& analyser,
                               std::vector<float>& outA, std::vector<float>& outB)
{
    const auto length = queue.getHistoryLength();
    if (n <= 0 || length < fftSize)
        return 0;

    // oldest is where this tick's first new sample sits in the circular history.
    const auto oldest = positiveModulo (queue.getHistoryWritePos() - n, length);
    // counter holds the samples since the last hop. With a hop of 1024 and counter 0 the first hop
    // falls at offset 1023, so with 512 per tick none runs and counter becomes 512. The next tick
    // then hops at offset 511, and counter returns to 0.
    int hops = 0;
    int lastOffset = -1;

    // The frame of a hop is the N samples that end with the hop's sample. Hops before
    // firstHop keep the cadence but are not run: their frames still reach into the zeroed
    // history of a fresh start.
    for (auto offset = std::max (hopSize - counter - 1, 0); offset < n; offset += hopSize)
    {
        lastOffset = offset;

        if (offset < firstHop)
            continue;

        // The frame starts N - 1 samples before the hop's sample, wrapped: offset 511 with N 8192
        // starts 7680 samples before the first new one.
        analyser.process (queue.getHistoryLeft(), queue.getHistoryRight(), length,
                          positiveModulo (oldest + offset - fftSize + 1, length), outA, outB);
        ++hops;
    }

    // With no hop this tick, all n samples add to the gap. Otherwise the gap is the samples after
    // the last hop, skipped startup hops included, so the cadence holds.
    counter = lastOffset >= 0 ? n - 1 - lastOffset : counter + n;
    return hops;
}

void SpectrumAnalyzer::processNewSamples (int n)
{
    // While frozen or hidden, only the reference queue is emptied here, so it does not back up.
    if (frozen || ! isVisible())
    {
        ghost.fifo.discardAll();
        return;
    }

    if (n == 0)
        return;

    // The first hop comes no earlier than the N-th new sample, whose frame is the first
    // that holds no zeroed history.
    const auto firstLiveHop = takeFromFirstFrame (startupCountdown, n);
    // Until the N-th new sample the tick does nothing more, not even reading the reference queue.
    if (firstLiveHop >= n)
        return;

    const auto liveHops = runHops (fifo, n, firstLiveHop, hopCounter, engine, targetPrimary, targetSecondary);
    liveAnalyses += liveHops;

    // The reference keeps its own countdown and hop counter, so it starts independently of the
    // live signal.
    const auto m = ghost.fifo.readIntoHistory();
    const auto firstGhostHop = takeFromFirstFrame (ghost.unfilled, m);
    const auto ghostHops = runHops (ghost.fifo, m, firstGhostHop, ghost.hopCounter, ghostEngine,
                                    ghost.targetPrimary, ghost.targetSecondary);
    ghostAnalyses += ghostHops;

    // A hop spans several ticks at the larger sizes: without a new analysis, and with the
    // display already on its targets, this tick would redraw the same picture.
    if (liveHops == 0 && (ghostHops == 0 || ! ghostVisible) && interpolationFactor() >= 1.0f && ! pathsNeedTick)
    {
        tickRepaintHandled = true;
        return;
    }

    const auto w = plotArea.getWidth();
    const auto h = plotArea.getHeight();

    if (w > 0.0f && h > 0.0f)
    {
        updateLiveCurves (w, h, liveHops > 0);

        if (ghostVisible)
            updateGhostCurves (w, h, ghostHops > 0);

        curvesDirty = true;
        pathsNeedTick = false;

        // New curves, the glow and the readout's dots all lie on the plot; grid and labels stay.
        repaint (readoutArea());
        tickRepaintHandled = true;
    }
}

float SpectrumAnalyzer::interpolationFactor() const noexcept
{
    if (! interpolation)
        return 1.0f;

    // perFrame is sampleRate / 60 samples, and the factor is its share of a hop. 800 over a 1024
    // hop gives about 0.78, and hops of 800 or fewer give 1.
    const auto perFrame = sampleRate > 0.0 ? (float) (sampleRate / 60.0) : (float) hopSize;
    return std::clamp (perFrame / (float) hopSize, 0.0f, 1.0f);
}

void SpectrumAnalyzer::updateLiveCurves (float w, float h, bool analysed)
{
    // The first analysis is copied outright instead of glided to.
    if (analysed && seedDisplay)
    {
        displayPrimary = targetPrimary;
        displaySecondary = targetSecondary;
        seedDisplay = false;
    }

    const auto factor = interpolationFactor();
    // All four vectors are sized to numBins together by setFftOrder and resetCurves.
    for (size_t i = 0; i < (size_t) numBins && i < displayPrimary.size(); ++i)
    {
        displayPrimary[i] += (targetPrimary[i] - displayPrimary[i]) * factor;
        displaySecondary[i] += (targetSecondary[i] - displaySecondary[i]) * factor;
    }

    // In split view the primary fills the top half from 0 and the secondary the bottom half,
    // offset by h/2. Otherwise both share the full height.
    const auto band = splitSpectrum ? h * 0.5f : h;
    const auto offset = splitSpectrum ? h * 0.5f : 0.0f;
    buildCurvePoints (primaryPath, displayPrimary, w, band, true, 0.0f, &primaryOutline);
    buildCurvePoints (secondaryPath, displaySecondary, w, band, true, offset, &secondaryOutline);

    // The subsonic level and the held peaks move only on a new analysis, not on each glide step.
    if (analysed)
    {
        updateSubsonicLevel();

        if (peaks.enabled && peaks.accumulate (targetPrimary, targetSecondary, numBins))
            rebuildLivePeakPaths();
    }
}

void SpectrumAnalyzer::updateGhostCurves (float w, float h, bool analysed)
{
    ghost.updateDisplay (interpolationFactor(), analysed);

    const auto band = splitSpectrum ? h * 0.5f : h;
    const auto offset = splitSpectrum ? h * 0.5f : 0.0f;
    buildCurvePoints (ghost.primaryPath, ghost.displayPrimary, w, band, true, 0.0f, &ghost.primaryOutline);
    buildCurvePoints (ghost.secondaryPath, ghost.displaySecondary, w, band, true, offset, &ghost.secondaryOutline);

    if (analysed && peaks.enabled && peaks.accumulateGhost (ghost.targetPrimary, ghost.targetSecondary, numBins))
        rebuildGhostPeakPaths();
}

void SpectrumAnalyzer::updateSubsonicLevel()
{
    const auto binHz = sampleRate > 0.0 ? (float) sampleRate / (float) fftSize : 1.0f;
    // Covers the bins up to 20 Hz. At 48 kHz and N 8192 a bin is about 5.86 Hz, so m = 4 and bins
    // 0..4 are read. m stays at least 1 and inside the curve.
    auto m = (int) std::ceil (20.0f / binHz);
    m = m < 1 ? 1 : std::min (m, (int) targetPrimary.size() - 1);

    // A bin at the floor holds no signal, whatever level the floor is set to.
    auto peak = -20.0f;
    for (int i = 0; i <= m && i < (int) targetPrimary.size(); ++i)
        if (targetPrimary[(size_t) i] > axis.minDb)
            peak = std::max (peak, targetPrimary[(size_t) i]);

    // -20 dB maps to 0 and -1 dB or louder maps to 1. A rising level moves 60% of the gap per
    // call, a falling one 5%.
    const auto c = std::clamp ((peak + 20.0f) / 19.0f, 0.0f, 1.0f);
    subsonicLevel += (c - subsonicLevel) * (c > subsonicLevel ? 0.6f : 0.05f);
}

void SpectrumAnalyzer::buildCurvePoints (juce::Path& path, const std::vector<float>& curve, float width,
                                         float bandHeight, bool closed, float yOffset, juce::Path* outline)
{
    curveBuilder.build (path, curve, numBins, binX, axis, { width, bandHeight, yOffset }, closed, curveSimplify, outline);
}

void SpectrumAnalyzer::rebuildLivePeakPaths()
{
    const auto w = plotArea.getWidth();
    const auto h = plotArea.getHeight();
    const auto band = splitSpectrum ? h * 0.5f : h;
    // Peak paths are open (closed is false), and in split view the secondary is offset by one
    // band.
    buildCurvePoints (peakPrimaryPath, peaks.peakPrimary, w, band, false, 0.0f);
    buildCurvePoints (peakSecondaryPath, peaks.peakSecondary, w, band, false, splitSpectrum ? band : 0.0f);
    ++peakPathBuilds;
}

void SpectrumAnalyzer::rebuildGhostPeakPaths()
{
    const auto w = plotArea.getWidth();
    const auto h = plotArea.getHeight();
    const auto band = splitSpectrum ? h * 0.5f : h;
    buildCurvePoints (ghostPeakPrimaryPath, peaks.ghostPeakPrimary, w, band, false, 0.0f);
    buildCurvePoints (ghostPeakSecondaryPath, peaks.ghostPeakSecondary, w, band, false, splitSpectrum ? band : 0.0f);
}
