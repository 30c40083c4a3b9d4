#pragma once

#include "ui/HintManager.h"
#include "views/AudioVisualizerBase.h"
#include "views/meters/GoniometerMode.h"
#include "views/meters/LissajousPersistence.h"
#include "views/meters/OctaveCorrelation.h"
#include "views/meters/PolarHistogram.h"
#include "views/meters/StereoMeteringLayout.h"

#include <array>

/** The stereo side panel: a goniometer (Lissajous with persistence, or a polar histogram of
    the signal's direction), a correlation meter and a correlation meter per octave band.
    Fed with the monitored signal; analyses on every tick that brought samples. */
class StereoMeteringPanel : public AudioVisualizerBase
{
public:
    StereoMeteringPanel();
    ~StereoMeteringPanel() override;

    /** 0 Lissajous, 1 Polar (other values draw as Lissajous); a change restarts the plot. */
    void setGoniometerMode (int mode);
    int getGoniometerMode() const noexcept { return goniometerMode; }

    void setHintManager (HintManager* manager) noexcept { hintManager = manager; }

    void mouseEnter (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void resized() override;
    void renderContent (juce::Graphics&) override;
    void processNewSamples (int n) override;
    void sampleRateChanged() override;

    float getCorrelation() const noexcept                                       { return correlation; }
    const std::array<float, OctaveCorrelation::numBands>& getBandCorrelation() const noexcept { return bandCorrelation; }
    const PolarHistogram::Bins& getPolarBins() const noexcept                   { return polarBins; }
    const juce::Image& getPersistenceImage() const noexcept                     { return persistenceImage; }
    const StereoMeteringLayout& getLayout() const noexcept                      { return layout; }

private:
    void makePersistenceImage (int side, float scale);

    OctaveCorrelation octaves;
    LissajousPersistence persistence;
    int goniometerMode = GoniometerMode::Lissajous;
    PolarHistogram::Bins polarBins {};
    juce::Image persistenceImage;
    float imageScale = 0.0f;
    int imageSide = 0;
    juce::uint32 imageBackground = 0;
    float correlation = 0.0f;
    std::array<float, OctaveCorrelation::numBands> bandCorrelation {};
    std::array<float, OctaveCorrelation::numBands> bandScratch {};
    StereoMeteringLayout layout;
    HintManager* hintManager = nullptr;
    HintManager::Handle hintHandle;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (StereoMeteringPanel)
};
