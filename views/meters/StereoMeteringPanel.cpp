/*
 * Runs the stereo panel. Each batch of new samples updates one goniometer reading from the fifo's
 * stereo history, chosen by mode: either the polar bins, or the faded-and-replotted persistence
 * image. The same batch also updates the smoothed overall correlation and the smoothed per-band
 * correlations. resized fixes the layout and keeps the persistence image at the goniometer
 * square's size in physical pixels, and renderContent draws every reading into that layout. The
 * image is refilled with the window background whenever the mode or the background colour changes.
 */
#include "views/meters/StereoMeteringPanel.h"

#include "core/NearlyEqual.h"
#include "ui/PixelAlignedCachedImage.h"
#include "ui/Theme.h"
#include "views/FifoCapacity.h"
#include "views/ViewRenderHelpers.h"
#include "views/meters/StereoCorrelation.h"
#include "views/meters/StereoMeteringDrawing.h"

#include <algorithm>
#include <cmath>

namespace
{
    // Caps the samples each tick passes to the goniometer analyses.
    constexpr int goniometerSamples = 1024;
    constexpr int minimumFifoCapacity = 8192;

}

StereoMeteringPanel::StereoMeteringPanel()
    : AudioVisualizerBase (fifoCapacityFor (maxSampleRate, minimumFifoCapacity), OctaveCorrelation::fftSize)
{
    // Room for the highest rate is allocated once; the queue in use follows the rate.
    resetFifo (fifoCapacityFor (sampleRate, minimumFifoCapacity));
}

StereoMeteringPanel::~StereoMeteringPanel()
{
    // The timer is stopped first so no tick reaches the panel while its members are destroyed.
    stopTimer();
    hintHandle.reset();
}

void StereoMeteringPanel::sampleRateChanged()
{
    const auto capacity = fifoCapacityFor (sampleRate, minimumFifoCapacity);

    // The queue is rebuilt only when the rate needs a different capacity, so an unchanged capacity
    // keeps its history.
    if (capacity != fifo.getCapacity())
        resetFifo (capacity);
}

void StereoMeteringPanel::setGoniometerMode (int mode)
{
    // Re-selecting the current mode returns here, so the existing plot is not wiped.
    if (mode == goniometerMode)
        return;

    goniometerMode = mode;
    polarBins.fill (0.0f);

    if (persistenceImage.isValid())
    {
        // Both mode switches start the image afresh; imageBackground is updated so the next tick
        // does not clear it again.
        persistenceImage.clear (persistenceImage.getBounds(), juce::Colour (Theme::windowBackground));
        imageBackground = Theme::windowBackground;
    }

    repaint();
}

void StereoMeteringPanel::mouseEnter (const juce::MouseEvent&)
{
    if (hintManager != nullptr)
        hintHandle = hintManager->push ("DRAG", "Divider resize  |  Gonio  |  Correlation / Octave", HintManager::hoverPriority);
}

void StereoMeteringPanel::mouseExit (const juce::MouseEvent&)
{
    hintHandle.reset();
}

//==============================================================================
void StereoMeteringPanel::processNewSamples (int n)
{
    if (n == 0)
        return;

    // Seconds this batch covers, used by the smoothing: 480 samples at 48000 Hz give 0.01 s. The
    // rate is floored at 1 so a zero rate cannot divide by zero.
    const auto dt = std::max (0.0f, (float) ((double) n / std::max (sampleRate, 1.0)));
    const StereoHistory history { fifo.getHistoryLeft().data(), fifo.getHistoryRight().data(),
                                  fifo.getHistoryLength(), fifo.getHistoryWritePos() };
    // The goniometer receives at most 1024 samples, and fewer when the history is shorter.
    const auto m = std::min (history.length, goniometerSamples);

    if (goniometerMode == GoniometerMode::Polar)
    {
        PolarHistogram::smooth (polarBins, PolarHistogram::analyse (history, m), dt);
    }
    else if (persistenceImage.isValid())
    {
        // A theme change restarts the plot on the new background.
        if (Theme::windowBackground != imageBackground)
        {
            persistenceImage.clear (persistenceImage.getBounds(), juce::Colour (Theme::windowBackground));
            imageBackground = Theme::windowBackground;
        }

        // The fade runs before the plot, so this tick's points land at full strength over the
        // older, dimmed ones.
        persistence.fade (persistenceImage, juce::Colour (imageBackground));
        LissajousPersistence::plot (persistenceImage, history, m, juce::Colour (Theme::accentGreen));
    }

    correlation = smoothCorrelation (correlation, stereoCorrelation (history));

    // bandScratch receives this tick's raw band values, and smooth then moves bandCorrelation
    // toward them over dt.
    octaves.analyse (history, sampleRate, bandScratch);
    OctaveCorrelation::smooth (bandCorrelation, bandScratch, dt);
}

//==============================================================================
void StereoMeteringPanel::resized()
{
    layout = StereoMeteringLayout::compute (getWidth(), getHeight());
    const auto d = layout.goniometerSquare.getWidth();

    if (d <= 0)
        return;

    // The product of component and display scale gives physical pixels per logical pixel.
    const auto scale = juce::Component::getApproximateScaleFactorForComponent (this) * getComponentDisplayScale (*this);

    // The image is rebuilt only for a new side or scale; nearlyEqual stops float noise in the
    // scale from forcing a rebuild.
    if (persistenceImage.isValid() && d == imageSide && nearlyEqual (scale, imageScale))
        return;

    makePersistenceImage (d, scale);
}

void StereoMeteringPanel::makePersistenceImage (int side, float scale)
{
    imageScale = scale;
    imageSide = side;

    // A 180-pixel square at scale 1.5 gets a 270-pixel image, and the size is never below 1.
    const auto pixels = std::max (1, roundHalfEven ((float) side * scale));
    juce::Image image (juce::Image::ARGB, pixels, pixels, true, juce::NativeImageType());

    {
        // The old plot carries over, stretched, so a resize keeps the persistence.
        juce::Graphics g (image);
        // The fill gives the first image, with no old plot to stretch, a plain background.
        g.fillAll (juce::Colour (Theme::windowBackground));

        if (persistenceImage.isValid())
            g.drawImage (persistenceImage, 0, 0, pixels, pixels,
                         0, 0, persistenceImage.getWidth(), persistenceImage.getHeight());
    }

    persistenceImage = image;
    // Recording the background lets processNewSamples notice a later theme change.
    imageBackground = Theme::windowBackground;
}

//==============================================================================
void StereoMeteringPanel::renderContent (juce::Graphics& g)
{
    g.fillAll (juce::Colour (Theme::windowBackground));

    auto scale = imageScale;

    // If updateRenderScale returns true, the image is rebuilt at the same side with the scale it
    // left in scale.
    if (persistenceImage.isValid() && updateRenderScale (*this, scale))
        makePersistenceImage (imageSide, scale);

    StereoMeteringDrawing::drawGoniometer (g, layout, goniometerMode, polarBins, persistenceImage);

    g.setColour (juce::Colour (Theme::border));
    // The divider sits on the goniometer area's bottom edge, the first row of the correlation
    // area.
    g.fillRect (0, layout.goniometerArea.getBottom(), getWidth(), 1);
    StereoMeteringDrawing::drawCorrelation (g, layout.correlationArea, correlation);

    g.setColour (juce::Colour (Theme::border));
    g.fillRect (0, layout.correlationArea.getBottom(), getWidth(), 1);
    StereoMeteringDrawing::drawOctaves (g, layout.octaveArea, bandCorrelation);
}
