/*
 * Drives the spectrogram view. On each tick processNewSamples asks rowClock how many rows are due,
 * analyses the newest frame once through the engine or the reassigner, and pushes the result into
 * mainImage, and into ghostImage when the reference is shown. Setting changes pass through
 * reconfigure, sampleRateChanged, updateFrequencyRange and layoutImages, which rebuild the column
 * map and grid and mostly clear the pictures. renderContent paints the pictures first and then the
 * grid lines and labels.
 */
#include "views/waterfall/WaterfallView.h"

#include "core/ChannelMode.h"
#include "ui/Theme.h"
#include "ui/Typography.h"
#include "views/AxisLabels.h"
#include "views/FifoCapacity.h"

#include <algorithm>
#include <cmath>

namespace
{
    // The dB span that new rows are scaled over, and the floor that empty spectra and rows are
    // filled with.
    constexpr float floorDb = -100.0f;
    constexpr float topDb = 0.0f;
    constexpr int initialHistoryLength = 4096;
    constexpr int ghostGap = 4;

    // Room for the largest frame at the highest rate the views accept; the queues' logical
    // length follows the current rate.
    const int allocatedQueueCapacity = fifoCapacityFor (AudioVisualizerBase::maxSampleRate,
                                                        2 << WaterfallView::maxFftOrder);
}

WaterfallView::WaterfallView()
    : AudioVisualizerBase (allocatedQueueCapacity, initialHistoryLength),
      ghostFifo (allocatedQueueCapacity, initialHistoryLength)
{
    setOpaque (true);

    axis.minFreq = userMinFreq;
    axis.maxFreq = userMaxFreq;
    // For 20 Hz to 20 kHz this is log2(1000), about 9.97 octaves.
    axis.octaves = std::log2 (userMaxFreq / userMinFreq);
    axis.minDb = floorDb;
    axis.maxDb = topDb;
    axis.scale = 0;

    for (auto* e : { &engine, &ghostEngine })
    {
        e->channelMode = 0;
        e->decay = 0.0f;
        e->floorDb = floorDb;
    }

    colourTable = makeWaterfallColourTable (colourScheme);
    // Order 12 gives fftSize 4096 and 2049 bins.
    reconfigure (12);
    // This sets backgroundColour, which the pictures take once layoutImages gives them a size.
    applyTheme();
}

WaterfallView::~WaterfallView() = default;

void WaterfallView::pushGhostBlock (const juce::AudioBuffer<float>& reference)
{
    ghostFifo.push (reference);
}

//==============================================================================
void WaterfallView::setFftOrder (int order)
{
    // An order of 14 becomes 13. An unchanged order skips reconfigure, so the pictures are kept.
    order = std::clamp (order, minFftOrder, maxFftOrder);

    if (order != fftOrder)
        reconfigure (order);
}

void WaterfallView::reconfigure (int order)
{
    fftOrder = order;
    fftSize = 1 << order;
    numBins = fftSize / 2 + 1;
    // The clock holds back rows until fftSize new samples arrive, so the first row comes from a
    // whole frame of the new size.
    rowClock.restart (sampleRate, fftSize);

    for (auto* e : { &engine, &ghostEngine })
    {
        e->setup (fftOrder, axis.minDb);
        e->setSampleRate (sampleRate);
    }

    for (auto* r : { &reassigner, &ghostReassigner })
        r->setup (fftOrder, sampleRate, axis.minDb);

    // The histories hold exactly one frame, and the queues hold two frames at the current rate.
    resizeHistory (fftSize);
    ghostFifo.resizeHistory (fftSize);
    resetFifo (fifoCapacityFor (sampleRate, 2 * fftSize));
    ghostFifo.reset (fifoCapacityFor (sampleRate, 2 * fftSize));

    // The spectra are resized to the new bin count and reset to the floor.
    for (auto* s : { &spectrumA, &spectrumB, &ghostSpectrumA, &ghostSpectrumB })
        s->assign ((size_t) numBins, axis.minDb);

    // This runs before clearHistory so the column map matches the new fftSize before any row is
    // drawn.
    updateFrequencyRange();
    clearHistory();
}

void WaterfallView::limitQueues()
{
    // A tick that comes late must not lose samples: at least a tenth of a second queued.
    const auto capacity = fifoCapacityFor (sampleRate, 2 * fftSize);

    if (fifo.getCapacity() != capacity)
        resetFifo (capacity);

    if (ghostFifo.getCapacity() != capacity)
        ghostFifo.reset (capacity);
}

void WaterfallView::sampleRateChanged()
{
    for (auto* e : { &engine, &ghostEngine })
        e->setSampleRate (sampleRate);

    for (auto* r : { &reassigner, &ghostReassigner })
        r->setup (fftOrder, sampleRate, axis.minDb);

    // The scroll speed and the samples already counted toward a row are kept, and only the hop
    // changes.
    rowClock.setSampleRate (sampleRate, fftSize);
    limitQueues();
    updateFrequencyRange();
    clearHistory();
}

void WaterfallView::setScrollSpeed (int rowsPerSecond)
{
    rowClock.setScrollSpeed (rowsPerSecond, sampleRate, fftSize);
}

void WaterfallView::setColourScheme (int scheme)
{
    const auto newScheme = waterfallColourSchemeFromIndex (scheme);

    if (newScheme == colourScheme)
        return;

    colourScheme = newScheme;
    colourTable = makeWaterfallColourTable (colourScheme);
    // Both pictures are repainted from their stored levels, so the history survives a scheme
    // change.
    mainImage.recolour (colourTable, backgroundColour);
    ghostImage.recolour (colourTable, backgroundColour);
    repaint();
}

void WaterfallView::clearHistory()
{
    mainImage.clear (backgroundColour);
    ghostImage.clear (backgroundColour);
    // The rows keep their length and are only reset to the floor.
    std::fill (row.begin(), row.end(), axis.minDb);
    std::fill (ghostRow.begin(), ghostRow.end(), axis.minDb);
    repaint();
}

void WaterfallView::applyTheme()
{
    const auto previousBackground = backgroundColour;
    backgroundColour = juce::Colour (Theme::windowBackground);
    labelColour = juce::Colour (Theme::dimText);
    gridColour = juce::Colour (Theme::controlBackground).withAlpha ((juce::uint8) 128);

    // The pictures hold the background where no row was drawn yet: only a new one clears
    // them. The same palette applied again (a new text size) keeps the history.
    if (backgroundColour != previousBackground)
        clearHistory();
    else
        repaint();
}

void WaterfallView::setChannelMode (int mode)
{
    const auto newMode = toInt (toChannelMode (mode));

    if (newMode == channelMode)
        return;

    channelMode = newMode;
    engine.channelMode = newMode;
    ghostEngine.channelMode = newMode;
    clearHistory();
}

void WaterfallView::setReassign (bool on)
{
    if (on == reassign)
        return;

    reassign = on;
    clearHistory();
}

void WaterfallView::setBrightness (float newBrightness) noexcept
{
    // NaN or infinity gives 1, and 3 gives 2. Only rows pushed later are affected.
    brightness = std::isfinite (newBrightness) ? std::clamp (newBrightness, 0.0f, 2.0f) : 1.0f;
}

void WaterfallView::setShowGhost (bool show)
{
    if (show == showGhost)
        return;

    showGhost = show;
    layoutImages();
    clearHistory();
}

void WaterfallView::setFollowNyquist (bool follow)
{
    if (follow == followNyquist)
        return;

    followNyquist = follow;
    updateFrequencyRange();
    clearHistory();
}

//==============================================================================
void WaterfallView::updateFrequencyRange()
{
    // At 48000 Hz and fftSize 4096 one bin is about 11.7 Hz, so the lower bound stays at 20 Hz.
    // The lower bound is never below one bin. A rate of 0 makes binHz 0, which falls back to
    // userMinFreq.
    auto binHz = (float) sampleRate / (float) fftSize;
    if (! (binHz > 0.0f))
        binHz = userMinFreq;

    axis.minFreq = std::max (userMinFreq, binHz);

    // At 48000 Hz the upper bound is 24000 Hz. It is capped at 400 kHz, and a non-finite value
    // falls back to 20 kHz.
    auto upper = followNyquist && sampleRate > 0.0 ? (float) (sampleRate * 0.5) : userMaxFreq;
    upper = std::isfinite (upper) ? std::min (upper, 400000.0f) : 20000.0f;

    // Keeping maxFreq at least 1 Hz above minFreq keeps the octave count positive.
    axis.maxFreq = std::max (upper, axis.minFreq + 1.0f);
    axis.octaves = std::log2 (axis.maxFreq / axis.minFreq);

    columnMap.build (imageWidth, axis, sampleRate, fftSize);
    rebuildGrid();
}

void WaterfallView::resized()
{
    layoutImages();
    updateFrequencyRange();
}

void WaterfallView::layoutImages()
{
    imageLeft = imageMarginLeft;
    imageTop = imageMarginTop;
    // Fixed total margins are taken off each side, and a window smaller than the margins gives 0.
    imageWidth = std::max (0, getWidth() - 62);
    imageHeight = std::max (0, getHeight() - 50);

    juce::Rectangle<int> liveArea { imageLeft, imageTop, imageWidth, imageHeight };
    juce::Rectangle<int> ghostArea;

    if (showGhost)
    {
        // With imageHeight 300, the ghost gets 148 rows starting at top + 152, and the live area
        // gets 152 - 4 = 148. With imageHeight 2, both heights come out 0.
        const auto g = std::min (imageHeight, std::max (0, (imageHeight - ghostGap) / 2));
        const auto rest = imageHeight - g;
        liveArea = { imageLeft, imageTop, imageWidth, rest - std::min (rest, ghostGap) };
        ghostArea = { imageLeft, imageTop + rest, imageWidth, g };
    }

    // setArea keeps a picture whose size did not change, so the history clears only on a real
    // resize.
    mainImage.setArea (liveArea, backgroundColour);
    ghostImage.setArea (ghostArea, backgroundColour);

    // Here the map is rebuilt only for a new width, while updateFrequencyRange always rebuilds it.
    if (columnMap.getWidth() != imageWidth)
        columnMap.build (imageWidth, axis, sampleRate, fftSize);

    rebuildGrid();
}

void WaterfallView::rebuildGrid()
{
    gridLineXs.clear();
    gridLabels.clear();

    if (imageWidth <= 0 || imageHeight <= 0)
        return;

    const auto width = (float) imageWidth;
    const auto inRange = [this] (float f) { return f >= axis.minFreq && f <= axis.maxFreq; };
    const auto addLine = [&] (float f)
    {
        if (inRange (f))
            gridLineXs.push_back ((int) std::lround (axis.frequencyToX (f, width) + (float) imageLeft));
    };

    // Lines go at 1..9, 10..90 and 100..900 Hz, then every 500 Hz from 1 to 20 kHz, then every 1
    // kHz above that up to maxFreq.
    for (int decade = 1; decade <= 100; decade *= 10)
        for (int step = 1; step <= 9; ++step)
            addLine ((float) (step * decade));

    for (int f = 1000; f <= 20000; f += 500)
        addLine ((float) f);

    if (std::isfinite (axis.maxFreq) && axis.maxFreq >= 0.0f)
    {
        // The same 400 kHz cap as the axis keeps this loop bounded.
        const auto top = (int) std::min (axis.maxFreq, 400000.0f);
        for (int f = 21000; f <= top; f += 1000)
            addLine ((float) f);
    }

    for (int i = 0; i < logFrequencyLabels.size; ++i)
    {
        const auto f = logFrequencyLabels.values[i];
        if (inRange (f))
            gridLabels.push_back ({ logFrequencyLabels.texts[i], axis.frequencyToX (f, width) + (float) imageLeft });
    }
}

//==============================================================================
void WaterfallView::processNewSamples (int n)
{
    // While frozen or hidden, the queued reference samples are dropped and the row clock does not
    // advance.
    if (frozen || ! isVisible())
    {
        ghostFifo.discardAll();
        return;
    }

    // The reference history is refreshed on every tick, even ones with no row due, so it holds the
    // newest frame when one is analysed.
    ghostFifo.readIntoHistory();

    const auto due = rowClock.advance (n);
    if (due == 0)
        return;

    // When several rows are due, one analysis fills all of them. For example, 7 due rows push 4
    // copies and the remaining 3 are not drawn.
    analyseRow (fifo, engine, reassigner, spectrumA, spectrumB, row);

    if (showGhost)
        analyseRow (ghostFifo, ghostEngine, ghostReassigner, ghostSpectrumA, ghostSpectrumB, ghostRow);

    // One analysis serves every row that came due in this tick.
    for (int i = 0; i < std::min (due, maxRowsPerTick); ++i)
    {
        mainImage.pushRow (row, axis.minDb, axis.maxDb, brightness, colourTable);

        if (showGhost)
            ghostImage.pushRow (ghostRow, axis.minDb, axis.maxDb, brightness, colourTable);
    }

    needsRepaint = true;
}

void WaterfallView::analyseRow (const StereoSampleFifo& source, SpectrumEngine& rowEngine,
                                ReassignmentAnalyzer& rowReassigner, std::vector<float>& outA,
                                std::vector<float>& outB, std::vector<float>& outRow)
{
    // With no columns, outRow is left as it was.
    if (imageWidth < 1)
        return;

    const auto& left = source.getHistoryLeft();
    const auto& right = source.getHistoryRight();
    const auto oldest = source.getHistoryWritePos();

    // Tonal/transient separation exists only in the engine.
    if (reassign && toChannelMode (channelMode) != ChannelMode::tonalTransient)
    {
        // The reassigner renders straight into one value per column, so the column map is not used
        // on this path.
        rowReassigner.renderRow (left, right, oldest, channelMode, imageWidth, axis, outRow);
        return;
    }

    rowEngine.process (left, right, oldest, outA, outB);
    outRow.assign ((size_t) imageWidth, axis.minDb);

    // If the rate gives no positive bin width, such as a rate of 0, the row stays at the floor.
    if (! (sampleRate / fftSize > 0.0))
        return;

    // columnMap turns the bins of outA into one value per image column.
    columnMap.map (outA, outRow);
}

//==============================================================================
void WaterfallView::renderContent (juce::Graphics& g)
{
    g.fillAll (backgroundColour);
    mainImage.draw (g);

    const auto font = Typography::monoFont (12.0f * Theme::textScale);

    if (showGhost && ghostImage.getImage().isValid())
    {
        ghostImage.draw (g);

        const auto refArea = ghostImage.getArea();
        g.setColour (juce::Colour (Theme::lightBlue));
        g.setFont (font);
        // The label sits in the ghost picture's top-left corner.
        g.drawText ("REF", refArea.getX() + 4, refArea.getY() + 2, 40, 14, juce::Justification::centredLeft, false);
    }

    if (imageWidth <= 0 || imageHeight <= 0)
        return;

    // Plain grid lines get 72% of the grid alpha, which is 92 of 128, while labelled lines use the
    // full alpha and stand out.
    const auto lineAlpha = (juce::uint8) std::min (255, (int) std::lround (gridColour.getAlpha() * 0.72f));
    g.setColour (gridColour.withAlpha (lineAlpha));

    for (const auto x : gridLineXs)
        g.fillRect (x, imageTop, 1, imageHeight);

    g.setFont (font);

    for (const auto& label : gridLabels)
    {
        g.setColour (gridColour);
        g.fillRect ((int) std::lround (label.x), imageTop, 1, imageHeight);
        g.setColour (labelColour);
        // Each label is centred in a 36-pixel box just below the image, on its line's x.
        g.drawText (label.text, (int) label.x - 18, imageTop + imageHeight + 2, 36, 14,
                    juce::Justification::centred, false);
    }
}
