/*
 * Draws an oscilloscope whose window spans a beat-based time division. Each tick reduces new
 * samples from the live fifo, and optionally the reference ghost fifo, into per-position arrays.
 * Each position holds the largest-magnitude sample of samplesPerPosition samples, split into two
 * traces by channel mode. With spectral colouring, a hue is computed per chunk of positions, and
 * then only the written columns are rendered. While the host plays, the write position follows the
 * beat phase inside the division; otherwise it advances freely and wraps at traceLength. Division,
 * tempo and rate changes alter windowMs or the queues, and the next tick resizes the arrays when
 * the length or step no longer matches.
 */
#include "views/oscilloscope/OscilloscopeView.h"
#include "core/ChannelMode.h"
#include "core/StereoHalves.h"
#include "ui/Theme.h"
#include "views/FifoCapacity.h"
#include "views/ViewRenderHelpers.h"

#include <algorithm>
#include <cmath>

namespace
{
    // Hues are computed once per 512 positions, and every position in the chunk takes the hue
    // found at its centre.
    constexpr int centroidChunk = 512;

    /** x mod m, taken into [0, m). */
    double wrapInto (double x, double m) noexcept
    {
        auto r = std::fmod (x, m);
        if (r < 0.0)
            r += m;
        // For a tiny negative x, r + m can round to exactly m, so that case maps to 0 to keep the
        // result below m.
        return r >= m ? 0.0 : r;
    }

    int wrapIndex (juce::int64 i, int n) noexcept
    {
        // % keeps the sign of the dividend: -3 % 8 is -3, which becomes 5.
        const auto r = (int) (i % n);
        return r < 0 ? r + n : r;
    }
}

OscilloscopeView::OscilloscopeView()
    : AudioVisualizerBase (fifoCapacityFor (maxSampleRate, minimumFifoCapacity), historyLength),
      primaryColour (Theme::accentGreen),
      secondaryColour (Theme::accentYellow),
      referencePrimaryColour (Theme::lightBlue),
      referenceSecondaryColour (Theme::accentPink),
      ghostFifo (fifoCapacityFor (maxSampleRate, minimumFifoCapacity), historyLength)
{
    // Room for the highest rate is allocated once; the queues only hold what the current rate needs.
    const auto capacity = fifoCapacityFor (sampleRate, minimumFifoCapacity);
    resetFifo (capacity);
    ghostFifo.reset (capacity);

    applyTheme();
    setOpaque (true);
    // A stored order that does not parse falls back to 0, 1, 2.
    traceOrder = parseDrawOrder (loadCurveDrawOrder());
}

OscilloscopeView::~OscilloscopeView()
{
    stopTimer();
    hintHandle.reset();
}

//==============================================================================
void OscilloscopeView::setPrimaryVisible (bool visible)
{
    primaryVisible = visible;
    traceDirty = true;
    repaint();
}

void OscilloscopeView::setSecondaryVisible (bool visible)
{
    secondaryVisible = visible;
    traceDirty = true;
    repaint();
}

void OscilloscopeView::setGhostVisible (bool visible)
{
    ghostVisible = visible;
    traceDirty = true;
    repaint();
}

void OscilloscopeView::setChannelMode (int mode)
{
    channelMode = toInt (toChannelMode (mode));
    // The follower states are used only by the tonal/transient split, so zeroing them keeps a new
    // mode from inheriting an old envelope.
    splitState[0] = splitState[1] = 0.0f;
    ghostSplitState[0] = ghostSplitState[1] = 0.0f;
    traceDirty = true;
    repaint();
}

void OscilloscopeView::setGhostAvailable (bool available)
{
    if (available == ghostAvailable)
        return;

    ghostAvailable = available;
    traceDirty = true;
    repaint();
}

void OscilloscopeView::setVerticalScale (float scale)
{
    // The scale is clamped to 0.1–5, and NaN or infinity falls back to 0.75.
    verticalScale = std::isfinite (scale) ? juce::jlimit (0.1f, 5.0f, scale) : 0.75f;
    traceDirty = true;
    rebuildGrid();
    repaint();
}

void OscilloscopeView::setTimeDivision (int index)
{
    timeDivision = juce::jlimit (0, (int) beatsPerDivision.size() - 1, index);
    recomputeWindow();

    // A new division changes what each position means in time, so every array, position and carry
    // restarts from zero.
    for (auto* v : { &traceA, &traceB, &ghostA, &ghostB, &centroidA, &centroidB })
        std::fill (v->begin(), v->end(), 0.0f);

    centroidProgress = writePos = highWater = loopStartPos = loopLengthSamples = 0;
    samplesSinceReset = 0;
    freeRunCarry = 0;

    if (traceImage.isValid())
        traceImage.clear (traceImage.getBounds());

    repaint();
}

void OscilloscopeView::setTimeOffset (double beats)
{
    // The offset is kept in [0, 32) beats, so -1 becomes 31.
    const auto a = std::isfinite (beats) ? wrapInto (beats, 32.0) : 0.0;

    if (a == timeOffsetBeats)
        return;

    const auto L = traceLength;

    if (L > 0 && sampleRate > 0.0 && bpm > 0.0)
    {
        const auto B = beatsPerDivision[(size_t) timeDivision];
        // The offset change is wrapped into one division, then converted from beats to samples to
        // positions. With B = 4, a change of 1 beat at 48000 Hz, 120 BPM and s = 100, the shift is
        // 240 positions.
        const auto shift = wrapInto (a - timeOffsetBeats, B) * 60.0 * sampleRate / bpm / samplesPerPosition;
        const auto g = wrapIndex ((juce::int64) std::llround (shift), L);

        // Rotating left by g moves position p to p − g, matching the phase ppq − offset, which
        // drops by the shift, so drawn data stays in place.
        if (g != 0)
            rotateWindow (g);
    }

    timeOffsetBeats = a;
    traceDirty = true;
    repaint();
}

void OscilloscopeView::rotateWindow (int g)
{
    const auto L = traceLength;

    if (L <= 0)
        return;

    g = wrapIndex (g, L);

    if (g == 0)
        return;

    for (auto* v : { &traceA, &traceB, &ghostA, &ghostB, &centroidA, &centroidB })
        if ((int) v->size() == L)
            std::rotate (v->begin(), v->begin() + g, v->end());

    // The write and loop positions move with the data they index.
    writePos = wrapIndex ((juce::int64) writePos - g, L);
    loopStartPos = wrapIndex ((juce::int64) loopStartPos - g, L);
    // After a rotation any position may hold data, so a window that had any data counts as full.
    if (highWater > 0)
        highWater = L;
    centroidProgress = 0;
}

void OscilloscopeView::setBpm (double newBpm)
{
    if (! std::isfinite (newBpm))
        return;

    // The tempo is floored at 20 BPM, and changes under 0.01 BPM are ignored so host jitter does
    // not trigger recomputation.
    newBpm = std::max (20.0, newBpm);

    if (std::abs (newBpm - bpm) < 0.01)
        return;

    bpm = newBpm;
    recomputeWindow();
}

void OscilloscopeView::recomputeWindow()
{
    // The window is milliseconds per beat times beats per division: 120 BPM and 4 beats give 500 ×
    // 4 = 2000 ms.
    windowMs = (float) (60000.0 / bpm) * (float) beatsPerDivision[(size_t) timeDivision];
    rebuildGrid();
    repaint();
}

void OscilloscopeView::setSpectralColoring (bool on)
{
    spectralColoring = on;
    traceDirty = true;
    repaint();
}

void OscilloscopeView::setSplitView (bool on)
{
    splitView = on;
    traceDirty = true;
    rebuildGrid();
    repaint();
}

void OscilloscopeView::setDbCursor (bool on)
{
    dbCursor = on;
    if (! on)
        cursorVisible = false;
    repaint();
}

void OscilloscopeView::setBrightness (float newBrightness)
{
    brightness = std::isfinite (newBrightness) ? juce::jlimit (0.0f, 2.0f, newBrightness) : 1.0f;
    traceDirty = true;
    repaint();
}

//==============================================================================
void OscilloscopeView::setTransportInfo (double ppqAtBlockEnd, bool playing, double loopLength, double loopStart)
{
    // These are four separate relaxed stores read by separate relaxed loads, so a tick can see
    // them as individual values, not as one set.
    ppqPosition.store (ppqAtBlockEnd, std::memory_order_relaxed);
    isPlaying.store (playing, std::memory_order_relaxed);
    loopLengthPpq.store (loopLength, std::memory_order_relaxed);
    loopStartPpq.store (loopStart, std::memory_order_relaxed);
}

void OscilloscopeView::pushGhostBlock (const juce::AudioBuffer<float>& reference)
{
    ghostFifo.push (reference);
}

void OscilloscopeView::sampleRateChanged()
{
    const auto capacity = fifoCapacityFor (sampleRate, minimumFifoCapacity);
    // Both queues return to the capacity the new rate needs, and their histories start empty.
    resetFifo (capacity);
    ghostFifo.reset (capacity);
    rebuildGrid();
}

void OscilloscopeView::applyTheme()
{
    ghostBaseColour = juce::Colour (Theme::dimText);
    labelColour = juce::Colour (Theme::dimText);
    backgroundColour = juce::Colour (Theme::windowBackground);
    gridColour = juce::Colour (Theme::controlBackground).withAlpha ((juce::uint8) 0x80);
    traceDirty = true;
    rebuildGrid();
    repaint();
}

std::vector<int> OscilloscopeView::parseDrawOrder (const juce::String& setting)
{
    std::vector<int> order;

    for (const auto& piece : juce::StringArray::fromTokens (setting, ",", ""))
    {
        const auto value = piece.trim().getIntValue();
        if (value >= 0 && value <= 2)
            order.push_back (value);
    }

    // Values outside 0–2 are dropped, and anything other than exactly three surviving entries
    // gives the default; "2, 0, 1" is kept, "0,1,5" is not.
    if (order.size() != 3)
        return { 0, 1, 2 };

    return order;
}

//==============================================================================
void OscilloscopeView::splitChannels (float a, float b, int mode, float* state, float& p, float& s) noexcept
{
    // One stray NaN or infinity would poison the envelopes for good.
    if (! std::isfinite (a)) a = 0.0f;
    if (! std::isfinite (b)) b = 0.0f;

    // halfSum is the mono and mid signal used by every mode except left/right.
    const auto c = halfSum (a, b);

    switch (toChannelMode (mode))
    {
        case ChannelMode::leftRight:
            p = a;
            s = b;
            return;

        case ChannelMode::mono:
            p = s = c;
            return;

        case ChannelMode::tonalTransient:
        {
            const auto x = std::abs (c);
            auto& fast = state[0];
            auto& slow = state[1];
            // A fast (0.02) and a slow (0.0003) follower of |c|. r = (fast − slow) / fast is large
            // when the level jumps above its long-term average: fast 0.5 and slow 0.1 give r =
            // 0.8. p takes that share of c and s the rest, so p + s = c. The 1e-6 guard keeps
            // near-silence from dividing by almost zero.
            fast += (x - fast) * 0.02f;
            slow += (x - slow) * 0.0003f;
            const auto r = fast <= 1.0e-6f ? 0.0f : juce::jlimit (0.0f, 1.0f, (fast - slow) / fast);
            p = r * c;
            s = (1.0f - r) * c;
            return;
        }

        case ChannelMode::midSide:
            p = c;
            s = halfDifference (a, b);
            return;
    }
}

void OscilloscopeView::resetWindowVectors (int length)
{
    for (auto* v : { &traceA, &traceB, &ghostA, &ghostB, &centroidA, &centroidB })
        v->assign ((size_t) length, 0.0f);
}

int OscilloscopeView::writeRun (const StereoSampleFifo& source, float* state, std::vector<float>& a, std::vector<float>& b,
                                int startPos, int count, int newestBack)
{
    // Position startPos + j holds the s samples that end (count - 1 - j)·s + newestBack samples
    // before the newest one; the sample of largest magnitude stands for them.
    const auto& left = source.getHistoryLeft();
    const auto& right = source.getHistoryRight();
    const auto H = source.getHistoryLength();
    const auto s = samplesPerPosition;
    const auto L = traceLength;

    if (H <= 0 || L <= 0 || (int) a.size() != L || (int) b.size() != L)
        return 0;

    // Index of the newest sample; wrapIndex later takes care of a write position of 0.
    const auto newest = (juce::int64) source.getHistoryWritePos() - 1;

    for (int j = 0; j < count; ++j)
    {
        const auto pos = wrapIndex ((juce::int64) startPos + j, L);
        // With count 3, s 4 and newestBack 0, j = 0 covers samples 8–11 before the newest, and j =
        // 2 covers the newest four.
        const auto back = (juce::int64) (count - 1 - j) * s + newestBack;

        if (back + s > H)
        {
            a[(size_t) pos] = b[(size_t) pos] = 0.0f;  // those samples have left the history
            continue;
        }

        float bestP = 0.0f, bestS = 0.0f;

        // k runs oldest to newest so the tonal/transient followers advance in time order.
        for (int k = s - 1; k >= 0; --k)
        {
            const auto index = (size_t) wrapIndex (newest - back - k, H);
            float p, q;
            splitChannels (left[index], right[index], channelMode, state, p, q);
            // The signed sample is kept, so a negative peak stays negative; on equal magnitudes
            // the earlier sample wins.
            if (std::abs (p) > std::abs (bestP)) bestP = p;
            if (std::abs (q) > std::abs (bestS)) bestS = q;
        }

        a[(size_t) pos] = bestP;
        b[(size_t) pos] = bestS;
    }

    return count;
}

void OscilloscopeView::updateCentroids (int from, int to, int validEnd, bool wrapRun)
{
    const auto L = traceLength;
    // Positions per second, the rate the traces are sampled at.
    const auto rate = sampleRate / samplesPerPosition;

    if (L <= 0 || (int) centroidA.size() != L)
        return;

    for (int chunkStart = from; chunkStart < to; chunkStart += centroidChunk)
    {
        const auto chunkEnd = std::min (to, chunkStart + centroidChunk);
        // A free-running run may pass L, so both its centre and its positions are wrapped.
        const auto centre = wrapRun ? wrapIndex ((chunkStart + chunkEnd) / 2, L) : (chunkStart + chunkEnd) / 2;
        const auto hueA = centroidAnalyzer.centroidHue (traceA.data(), validEnd, centre, rate);
        const auto hueB = centroidAnalyzer.centroidHue (traceB.data(), validEnd, centre, rate);

        for (int i = chunkStart; i < chunkEnd; ++i)
        {
            const auto pos = (size_t) (wrapRun ? wrapIndex (i, L) : i);
            centroidA[pos] = hueA;
            centroidB[pos] = hueB;
        }
    }
}

//==============================================================================
void OscilloscopeView::processNewSamples (int n)
{
    if (frozen || ! isVisible())
    {
        // The reference queue is drained so blocks do not pile up while nothing is drawn; the live
        // fifo is not touched here.
        ghostFifo.discardAll();
        return;
    }

    // Reference blocks often arrive just after the tick that read their live block: they wait
    // for the next tick with live samples, or the reference history would have gaps.
    if (n <= 0)
        return;

    ghostFifo.readIntoHistory();

    if (sampleRate <= 0.0)
        return;

    // Window length in samples: 2000 ms at 48 kHz gives 96000.
    const auto wide = (juce::int64) ((double) windowMs * sampleRate / 1000.0);
    if (wide <= 0 || wide > std::numeric_limits<int>::max())
        return;

    const auto W = (int) wide;

    if (samplesSinceReset < W)
        samplesSinceReset = (int) std::min<juce::int64> ((juce::int64) samplesSinceReset + n, std::numeric_limits<int>::max());

    // s = ceil(W / historyLength) and L = ceil(W / s), so L never exceeds historyLength. If
    // historyLength were 4096, W = 96000 would give s = 24 and L = 4000.
    const auto s = (int) ((wide + historyLength - 1) / historyLength);
    const auto L = (int) ((wide + s - 1) / s);

    if (L != traceLength || s != samplesPerPosition)
    {
        traceLength = L;
        samplesPerPosition = s;
        resetWindowVectors (L);
        writePos = highWater = loopStartPos = loopLengthSamples = centroidProgress = 0;
        freeRunCarry = 0;
        traceDirty = true;
    }

    const auto playing = isPlaying.load (std::memory_order_relaxed);

    if (playing && bpm > 0.0)
    {
        tempoLockedTick (ppqPosition.load (std::memory_order_relaxed),
                         loopLengthPpq.load (std::memory_order_relaxed),
                         loopStartPpq.load (std::memory_order_relaxed), W);
        return;
    }

    // While wasPlaying is set, a stopped transport leaves the trace as it stands.
    if (! playing && wasPlaying)
        return;

    freeRunningTick (n);
}

void OscilloscopeView::tempoLockedTick (double ppq, double loopLength, double loopStart, int)
{
    wasPlaying = true;

    const auto L = traceLength;
    const auto s = samplesPerPosition;
    const auto B = beatsPerDivision[(size_t) timeDivision];
    // At 48 kHz, 120 BPM and s = 24, this gives 24000 / 24 = 1000 positions per beat.
    const auto positionsPerBeat = 60.0 * sampleRate / bpm / s;

    const auto phase = std::isfinite (ppq) ? wrapInto (ppq - timeOffsetBeats, B) : 0.0;
    // m is the position of the current beat phase within the division, clamped to [0, L].
    const auto m = (int) juce::jlimit (0.0, (double) L, phase * positionsPerBeat);

    // The loop is cleared each tick and set only for a loop of at least one position that is
    // shorter than the window.
    loopLengthSamples = loopStartPos = 0;

    if (std::isfinite (loopLength) && std::isfinite (loopStart) && loopLength > 0.0)
    {
        const auto length = loopLength * positionsPerBeat;

        if (length >= 1.0 && length < (double) L)
        {
            loopLengthSamples = (int) length;
            loopStartPos = std::min ((int) (wrapInto (loopStart - timeOffsetBeats, B) * positionsPerBeat), L - 1);
        }
    }

    // Just after a reset fewer samples exist than the phase asks for, so end cannot pass the
    // positions those samples fill.
    const auto end = std::min (samplesSinceReset / s, m);
    const auto t = writePos;
    writePos = end;
    int from = end;

    // Moving forward writes from t to end. A small step back, within max(64, 10 ms) samples (480
    // at 48 kHz, so 20 positions at s = 24), keeps writePos. A larger step back is a new pass,
    // which rewrites from 0.
    if (t < end)
    {
        from = t;
    }
    else if (t - end <= std::max (64, (int) (sampleRate * 0.01)) / s)
    {
        writePos = t;  // the host position jittered back a little
    }
    else
    {
        if (toChannelMode (channelMode) == ChannelMode::tonalTransient)
        {
            if (traceImage.isValid())
                traceImage.clear (traceImage.getBounds());
            highWater = 0;
        }
        from = 0;
    }

    if (from < end)
    {
        // A newestBack of 0 makes position end − 1 end at the newest sample.
        writeRun (fifo, splitState, traceA, traceB, from, end - from, 0);

        if (ghostVisible && ghostAvailable)
            writeRun (ghostFifo, ghostSplitState, ghostA, ghostB, from, end - from, 0);

        // The hues go first, so the columns are drawn in the colours of what was just written.
        if (spectralColoring && end >= 1)
        {
            // A phase that wrapped below the hue progress recomputes the hues from the start.
            if (end < centroidProgress)
                centroidProgress = 0;
            updateCentroids (centroidProgress, end, end, false);
            centroidProgress = end;
        }

        renderColumns (from, end);
    }

    // highWater records the furthest position written since the last reset.
    highWater = std::max (highWater, writePos);

    if (loopLengthSamples > 0 && loopLengthSamples < L)
        blankOutsideLoop();
}

void OscilloscopeView::freeRunningTick (int n)
{
    const auto L = traceLength;
    const auto s = samplesPerPosition;
    const auto pending = (juce::int64) freeRunCarry + n;
    // Only whole positions are written, and the remainder carries over. A carry of 10, n = 100 and
    // s = 24 give pending 110, k = 4 and a new carry of 14. That carry becomes newestBack, so the
    // last position ends 14 samples before the newest.
    const auto k = (int) std::min<juce::int64> (L, pending / s);
    freeRunCarry = (int) (pending % s);

    if (k <= 0)
        return;

    const auto start = writePos;
    writeRun (fifo, splitState, traceA, traceB, start, k, freeRunCarry);

    if (ghostVisible && ghostAvailable)
        writeRun (ghostFifo, ghostSplitState, ghostA, ghostB, start, k, freeRunCarry);

    if (spectralColoring)
        updateCentroids (start, start + k, L, true);

    const auto stop = start + k;
    writePos = stop % L;

    // A run that crosses L renders as two spans, and after a wrap every position holds data.
    if (stop > L)
    {
        renderColumns (start, L);
        renderColumns (0, stop - L);
        highWater = L;
    }
    else
    {
        renderColumns (start, stop);
        highWater = std::max (highWater, stop == L ? L : writePos);
    }
}
