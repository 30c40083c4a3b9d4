/*
 * Holds the shared plumbing of the analysis views. The audio thread feeds blocks to the stereo
 * FIFO. A message-thread timer drains the FIFO into the history, applies any pending sample rate,
 * calls the view's hooks and decides whether to repaint. Painting either calls renderContent
 * straight onto the screen or, while the fade is above zero, renders into a cached ARGB image,
 * tints it pixel by pixel and draws it. The fade moves toward its target by a fixed step on each
 * tick.
 */
#include "views/AudioVisualizerBase.h"

#include <algorithm>
#include <cmath>

namespace
{
    // With the 16 ms tick, a full 0→1 fade takes 20 ticks, about 320 ms.
    constexpr float fadeStep = 0.05f;
}

AudioVisualizerBase::AudioVisualizerBase (int fifoCapacity, int historyLength)
    : fifo (fifoCapacity, historyLength)
{
    startTimer (timerIntervalMs);
}

AudioVisualizerBase::~AudioVisualizerBase()
{
    stopTimer();
    overlayImage = {};
    columnFalloff = {};
}

void AudioVisualizerBase::pushAudioBlock (const juce::AudioBuffer<float>& block)
{
    fifo.push (block);
}

void AudioVisualizerBase::setSampleRate (double newSampleRate)
{
    // A lock-free store; the value only takes effect at the next tick.
    pendingSampleRate.store (newSampleRate);
}

void AudioVisualizerBase::setTransportInfo (double, bool, double, double)
{
}

//==============================================================================
void AudioVisualizerBase::timerCallback()
{
    // Exchanging with 0 consumes the request, so each rate is applied once. A 0 (nothing pending),
    // NaN or out-of-range value such as 500 Hz fails the check and is dropped.
    const auto newRate = pendingSampleRate.exchange (0.0);

    if (std::isfinite (newRate) && newRate >= minSampleRate && newRate <= maxSampleRate)
    {
        sampleRate = newRate;
        sampleRateChanged();
    }

    const auto n = fifo.readIntoHistory();
    processNewSamples (n);

    const auto fadeBefore = fadeAmount;
    stepFade();

    // The step that reaches zero is drawn too, or the last faint overlay frame would stay
    // on screen until something else repaints.
    const auto changed = (n > 0 && ! tickRepaintHandled) || newRate > 0.0 || needsRepaint
                      || fadeAmount > 0.0f || fadeTarget > 0.0f || fadeAmount != fadeBefore;
    // Reset every tick, so the view must set it again inside each processNewSamples call.
    tickRepaintHandled = false;

    if (changed)
    {
        needsRepaint = false;
        repaint();
    }
}

void AudioVisualizerBase::stepFade() noexcept
{
    // The step is clamped at the target. For example, 0.98 heading to 1 lands on 1, not 1.03.
    if (fadeAmount < fadeTarget)
        fadeAmount = std::min (fadeAmount + fadeStep, fadeTarget);
    else if (fadeAmount > fadeTarget)
        fadeAmount = std::max (fadeAmount - fadeStep, fadeTarget);
}

void AudioVisualizerBase::setFadeActive (bool on)
{
    needsRepaint = true;

    if (on)
    {
        fadeTarget = 1.0f;
        // Restarting the frame counter restarts the flicker's sine phase.
        overlayFrame = 0;
    }
    else
    {
        fadeTarget = 0.0f;
    }
}

void AudioVisualizerBase::resetFifo (int newCapacity) noexcept
{
    fifo.reset (newCapacity);
}

void AudioVisualizerBase::resizeHistory (int n)
{
    fifo.resizeHistory (n);
}

//==============================================================================
void AudioVisualizerBase::paint (juce::Graphics& g)
{
    const auto width = getWidth();
    const auto height = getHeight();

    // Fully faded out or zero-sized: the view draws directly and no image is used.
    if (fadeAmount <= 0.0f || width < 1 || height < 1)
    {
        renderContent (g);
        return;
    }

    // The image is reallocated only when the size changes. A reused image is not cleared, so
    // renderContent draws over the previous frame's pixels.
    if (! overlayImage.isValid() || overlayImage.getWidth() != width || overlayImage.getHeight() != height)
        overlayImage = juce::Image (juce::Image::ARGB, width, height, true, juce::NativeImageType());

    {
        // The inner scope ends the image context before the pixels are edited in place.
        juce::Graphics imageGraphics (overlayImage);
        renderContent (imageGraphics);
    }

    const auto strength = juce::jlimit (0.0f, 1.0f, fadeAmount);

    if (strength > 0.0f)
        applyPhosphorOverlay (overlayImage, strength);

    if (overlayImage.isValid() && ! g.isClipEmpty())
    {
        const juce::Graphics::ScopedSaveState state (g);
        g.setOpacity (1.0f);
        g.drawImageAt (overlayImage, 0, 0);
    }
}

void AudioVisualizerBase::applyPhosphorOverlay (juce::Image& image, float f)
{
    const auto width = image.getWidth();
    const auto height = image.getHeight();

    if (width < 1 || height < 1)
        return;

    ++overlayFrame;
    const auto r = overlayRandom.nextFloat();
    const auto s = std::sin ((float) overlayFrame * 0.55f);
    // Frame-wide flicker: up to 8% random dimming and up to 13% sine dimming, both scaled by
    // strength. For example, f=1, r=0.5 and s=0 give 0.96 × 0.935 ≈ 0.898.
    const auto frameGain = (1.0f - f * 0.08f * r) * (1.0f - f * 0.13f * (0.5f * s + 0.5f));

    const auto cy = (float) height * 0.5f;
    const auto cx = (float) width * 0.5f;
    // k scales the squared distance from the centre to 1 at a corner, so the vignette factor there
    // is 1 − 0.55 = 0.45.
    const auto k = 1.0f / (cy * cy + cx * cx);

    if (! contrastTableBuilt)
    {
        for (size_t i = 0; i < contrastTable.size(); ++i)
        {
            // Built once: contrast is stretched 1.45× around mid-grey and clamped, then scaled by
            // 1.3. Luma 0 → 0, 128 → about 166.7, 255 → 331.5; values above 255 are clipped when
            // written.
            const auto t = juce::jlimit (0.0f, 1.0f, ((float) i / 255.0f - 0.5f) * 1.45f + 0.5f);
            contrastTable[i] = t * 1.3f * 255.0f;
        }

        contrastTableBuilt = true;
    }

    // The buffer is resized only when the width changes, which keeps allocation off the
    // steady-state path.
    if (columnFalloff.size() != (size_t) width)
        columnFalloff.resize ((size_t) width);

    for (int x = 0; x < width; ++x)
    {
        const auto dx = (float) x - cx;
        columnFalloff[(size_t) x] = dx * dx * 0.55f * k;
    }

    constexpr auto iB = (size_t) juce::PixelARGB::indexB;
    constexpr auto iG = (size_t) juce::PixelARGB::indexG;
    constexpr auto iR = (size_t) juce::PixelARGB::indexR;

    // Moves the channel toward target by fraction f, clamped to the byte range.
    const auto blendOne = [f] (juce::uint8& channel, float target)
    {
        const auto old = (float) channel;
        channel = (juce::uint8) (int) juce::jlimit (0.0f, 255.0f, old + (target - old) * f);
    };

    const juce::Image::BitmapData pixels (image, juce::Image::BitmapData::readWrite);

    for (int y = 0; y < height; ++y)
    {
        const auto dy = (float) y - cy;
        const auto v = 1.0f - dy * dy * 0.55f * k;
        // Odd rows are 10% darker, giving the scan lines.
        const auto w = frameGain * ((y & 1) != 0 ? 0.9f : 1.0f);
        auto* line = pixels.getLinePointer (y);

        for (int x = 0; x < width; ++x)
        {
            auto* p = line + (size_t) x * (size_t) pixels.pixelStride;
            // min keeps the table index at 255 or below.
            const auto luma = std::min (255, (int) (0.299f * (float) p[iR] + 0.587f * (float) p[iG] + 0.114f * (float) p[iB]));
            // Brightness combines vignette, row gain and contrasted luma. Green gets all of it,
            // blue 45% and red 30%, giving the green tint.
            const auto b = (v - columnFalloff[(size_t) x]) * w * contrastTable[(size_t) luma];

            // At full strength the pixels are replaced outright; below it they are blended by f.
            if (f >= 1.0f)
            {
                p[iB] = (juce::uint8) (int) std::min (0.45f * b, 255.0f);
                p[iG] = (juce::uint8) (int) std::min (b, 255.0f);
                p[iR] = (juce::uint8) (int) std::min (0.3f * b, 255.0f);
            }
            else
            {
                blendOne (p[iB], 0.45f * b);
                blendOne (p[iG], b);
                blendOne (p[iR], 0.3f * b);
            }
        }
    }
}
