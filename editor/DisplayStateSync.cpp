/*
 * Moves display settings between a ValueTree and the live controls. applyDisplayState reads each
 * key the tree holds and clamps it to its control's range. It then sets the footer or hint bar
 * control without notification and pushes the value to the view, either directly or by calling the
 * control's own handler. captureDisplayState writes the same controls back into a new tree under
 * the same keys. A null pointer skips its keys in both directions. The reference file is loaded
 * before the source, loop and playback keys, so those apply to the newly loaded file.
 */
#include "editor/DisplayStateSync.h"

#include "core/DisplayStateKeys.h"
#include "editor/FooterBar.h"
#include "editor/HintBar.h"
#include "editor/PillTables.h"
#include "reference/ReferencePanel.h"
#include "views/oscilloscope/OscilloscopeView.h"
#include "views/spectrum/SpectrumAnalyzer.h"
#include "views/waterfall/WaterfallView.h"


namespace
{
    // The state is set silently. Each caller then either pushes the value into the views itself or
    // calls the button's handler, as the footer visibility toggles do.
    void setToggle (juce::Button& button, bool on)
    {
        button.setToggleState (on, juce::dontSendNotification);
    }

    void setPill (DropdownPill& pill, int index)
    {
        pill.setSelectedIndex (index);
        pill.repaint();
    }
}

void DisplayStateSync::applyDisplayState (const juce::ValueTree& state, const std::function<void (int)>& setViewMode) const
{
    if (! state.isValid() || state.getNumProperties() == 0)
        return;

    namespace K = DisplayStateKeys;
    const auto has = [&state] (const juce::Identifier& key) { return state.hasProperty (key); };
    const auto get = [&state] (const juce::Identifier& key) { return state.getProperty (key); };

    if (footer != nullptr)
    {
        // Primary and secondary visibility work the same way: a silent toggle, then the button's
        // onToggle, so the footer's own handler applies the change.
        for (auto [key, button] : { std::pair { &K::primaryVisible, &footer->primaryButton },
                                    std::pair { &K::secondaryVisible, &footer->secondaryButton } })
        {
            if (! has (*key))
                continue;
            setToggle (*button, (bool) get (*key));
            if (button->onToggle)
                button->onToggle();
        }

        if (has (K::ghostVisible))
            footer->setGhostToggleState ((bool) get (K::ghostVisible));
    }

    if (has (K::infinitePeak))
    {
        const bool hold = get (K::infinitePeak);
        if (footer != nullptr)
            setToggle (footer->holdButton, hold);
        // setPeakHold is called only when the stored value differs from the spectrum's current
        // one; the hold button is set in either case.
        if (spectrum != nullptr && hold != spectrum->isPeakHold())
            spectrum->setPeakHold (hold);
    }

    if (has (K::channelMode) && footer != nullptr)
    {
        // Out-of-range modes are clamped: a stored 7 becomes 3 and a stored -1 becomes 0. The
        // pill's onChange is then called with that mode so the footer's handler applies it.
        const int mode = juce::jlimit (0, 3, (int) get (K::channelMode));
        setPill (footer->channelPill, mode);
        if (footer->channelPill.onChange)
            footer->channelPill.onChange (mode);
    }

    if (has (K::viewMode) && setViewMode)
    {
        const int v = get (K::viewMode);
        // Unlike the clamped keys, an unknown view mode falls back to 0 rather than to the nearest
        // end: a stored 5 becomes 0, not 2.
        setViewMode (v == 1 || v == 2 ? v : 0);
    }

    if (has (K::vScale))
    {
        // The clamped index selects both the pill entry and the factor in verticalScaleFactors, so
        // the two cannot disagree.
        const int index = juce::jlimit (0, 4, (int) get (K::vScale));
        if (footer != nullptr)
            setPill (footer->verticalScalePill, index);
        if (oscilloscope != nullptr)
            oscilloscope->setVerticalScale (verticalScaleFactors[(size_t) index]);
    }

    if (has (K::timeDivision))
    {
        const int index = juce::jlimit (0, 7, (int) get (K::timeDivision));
        if (footer != nullptr)
            setPill (footer->timeDivisionPill, index);
        if (oscilloscope != nullptr)
            oscilloscope->setTimeDivision (index);
    }

    if (has (K::timeOffset) && oscilloscope != nullptr)
        oscilloscope->setTimeOffset ((double) get (K::timeOffset));

    if (has (K::spectralColoring))
    {
        const bool on = get (K::spectralColoring);
        if (footer != nullptr)
            setToggle (footer->spectralButton, on);
        if (oscilloscope != nullptr)
            oscilloscope->setSpectralColoring (on);
    }

    if (has (K::wtfFftIndex))
    {
        const int index = juce::jlimit (0, 2, (int) get (K::wtfFftIndex));
        if (footer != nullptr)
            setPill (footer->waterfallFftPill, index);
        if (waterfall != nullptr)
            waterfall->setFftOrder (waterfallFftOrderForIndex (index));
    }

    if (has (K::wtfScrollSpeed))
    {
        const int index = juce::jlimit (0, 3, (int) get (K::wtfScrollSpeed));
        if (footer != nullptr)
            setPill (footer->waterfallSpeedPill, index);
        if (waterfall != nullptr)
            waterfall->setScrollSpeed (waterfallScrollSpeedForIndex (index));
    }

    if (has (K::wtfReassign))
    {
        const bool on = get (K::wtfReassign);
        if (footer != nullptr)
            setToggle (footer->sharpButton, on);
        if (waterfall != nullptr && on != waterfall->getReassign())
            waterfall->setReassign (on);    // clears
    }

    if (has (K::wtfColorScheme))
    {
        const int index = juce::jlimit (0, 3, (int) get (K::wtfColorScheme));
        if (footer != nullptr)
            setPill (footer->waterfallColourPill, index);
        if (waterfall != nullptr)
            waterfall->setColourScheme (index);
    }

    if (spectrum != nullptr)
    {
        if (has (K::fftOrder))
        {
            // The spectrum stores the FFT order itself, not an index; its hint bar pill starts at
            // order 8, so a stored 12 selects pill 4, and a stored 20 is clamped to 16 and selects
            // pill 8.
            const int order = juce::jlimit (8, 16, (int) get (K::fftOrder));
            spectrum->setFftOrder (order);
            if (hintBar != nullptr)
                setPill (hintBar->fftPill, order - 8);
        }

        if (has (K::overlapFactor))
        {
            const int index = overlapFactorToIndex ((int) get (K::overlapFactor));
            // The spectrum gets the table entry at the mapped index, not the raw stored factor, so
            // the applied overlap always matches the pill.
            spectrum->setOverlapFactor (overlapFactors[(size_t) index]);
            if (hintBar != nullptr)
                setPill (hintBar->overlapPill, index);
        }

        if (has (K::curveDecay))
        {
            // The value is read as a double and narrowed to float; the pill index is found from it
            // by curveDecayToIndex with 0.001 as the second argument.
            const auto decay = (float) (double) get (K::curveDecay);
            spectrum->setCurveDecay (decay);
            if (hintBar != nullptr)
                setPill (hintBar->decayPill, curveDecayToIndex (decay, 0.001f));
        }

        if (has (K::slope))
        {
            const auto slope = (float) (double) get (K::slope);
            spectrum->setSlopeDb (slope);
            if (hintBar != nullptr)
                setPill (hintBar->slopePill, slopeDbToIndex (slope, 0.01f));
        }

        if (has (K::smoothing))
        {
            const int mode = juce::jlimit (0, 3, (int) get (K::smoothing));
            spectrum->setSmoothingMode (mode);
            if (hintBar != nullptr)
                setPill (hintBar->smoothingPill, mode);
        }
    }

    if (referencePanel != nullptr && has (K::refFilePath))
    {
        const auto path = get (K::refFilePath).toString();
        if (path.isNotEmpty())
        {
            // The flag is set before loadFile so that it is already in place while the load runs.
            // An empty stored path clears the reference instead.
            referencePanel->restoredFileLoad = true;
            referencePanel->loadFile (path);
        }
        else
        {
            referencePanel->clearReference();
        }
    }

    if (setReferenceSource)
    {
        // A stored source of 1 means File and any other number means Sidechain. Without that key,
        // a non-empty stored file path selects File and an empty one selects Sidechain.
        if (has (K::refSource))
            setReferenceSource ((int) get (K::refSource) == 1 ? ReferenceSource::File : ReferenceSource::Sidechain);
        else if (has (K::refFilePath))
            setReferenceSource (get (K::refFilePath).toString().isNotEmpty() ? ReferenceSource::File : ReferenceSource::Sidechain);
    }

    if (referencePanel != nullptr)
    {
        if (has (K::refLoopStart) && has (K::refLoopEnd))
        {
            // The start is floored at 0 and the end is kept between 1 and 60 seconds after it. For
            // example, start 10 with end 5 gives 11, and end 100 gives 70.
            const double start = std::max ((double) get (K::refLoopStart), 0.0);
            const double end = juce::jlimit (start + 1.0, start + 60.0, (double) get (K::refLoopEnd));
            referencePanel->setLoopRegion (start, end);
        }

        if (has (K::refMatchLoudness))
            referencePanel->setMatchEnabled ((bool) get (K::refMatchLoudness));

        if (has (K::refTrimDb))
            referencePanel->setTrimDb ((float) (double) get (K::refTrimDb));

        if (has (K::refPlaying))
            referencePanel->setPlaying ((bool) get (K::refPlaying));
    }

    if (has (K::refPanelVisible) && footer != nullptr)
    {
        const bool shown = get (K::refPanelVisible);
        // The footer's flag is set and its toggled handler is then called with the same value, so
        // whatever listens for the panel follows the restored state.
        footer->setReferencePanelVisible (shown);
        if (footer->onReferencePanelToggled)
            footer->onReferencePanelToggled (shown);
    }
}

juce::ValueTree DisplayStateSync::captureDisplayState (int viewMode) const
{
    namespace K = DisplayStateKeys;
    // Only the view mode is always written; every other key appears only when its source pointer
    // is set.
    juce::ValueTree state (K::display);
    const auto set = [&state] (const juce::Identifier& key, const juce::var& value) { state.setProperty (key, value, nullptr); };

    if (footer != nullptr)
        set (K::channelMode, footer->channelPill.getSelectedIndex());
    set (K::viewMode, viewMode);

    if (footer != nullptr)
    {
        // Footer pills are stored as selected indices, whereas the spectrum settings further down
        // store the actual order, factor, decay and slope values.
        set (K::vScale, footer->verticalScalePill.getSelectedIndex());
        set (K::timeDivision, footer->timeDivisionPill.getSelectedIndex());
    }

    if (oscilloscope != nullptr)
    {
        set (K::timeOffset, oscilloscope->getTimeOffset());
        set (K::spectralColoring, oscilloscope->isSpectralColoring());
    }

    if (footer != nullptr)
    {
        set (K::primaryVisible, footer->primaryButton.getToggleState());
        set (K::secondaryVisible, footer->secondaryButton.getToggleState());
        set (K::ghostVisible, footer->ghostButton.getToggleState());
    }

    if (spectrum != nullptr)
        set (K::infinitePeak, spectrum->isPeakHold());

    if (footer != nullptr)
    {
        set (K::wtfFftIndex, footer->waterfallFftPill.getSelectedIndex());
        set (K::wtfScrollSpeed, footer->waterfallSpeedPill.getSelectedIndex());
        set (K::wtfReassign, footer->sharpButton.getToggleState());
        set (K::wtfColorScheme, footer->waterfallColourPill.getSelectedIndex());
    }

    if (spectrum != nullptr)
    {
        set (K::fftOrder, spectrum->getFftOrder());
        set (K::overlapFactor, spectrum->getOverlapFactor());
        // Decay, slope and trim are stored as doubles, matching the double reads that
        // applyDisplayState performs before narrowing.
        set (K::curveDecay, (double) spectrum->getCurveDecay());
        set (K::slope, (double) spectrum->getSlopeDb());
        set (K::smoothing, spectrum->getSmoothingMode());
    }

    if (footer != nullptr)
        set (K::refPanelVisible, footer->referencePanelVisible);

    if (referencePanel != nullptr)
    {
        set (K::refFilePath, referencePanel->getFilePath());
        set (K::refLoopStart, referencePanel->getLoopStart());
        set (K::refLoopEnd, referencePanel->getLoopEnd());
        set (K::refMatchLoudness, referencePanel->isMatchEnabled());
        set (K::refTrimDb, (double) referencePanel->getUserTrimDb());
        set (K::refPlaying, referencePanel->isPlaying());
    }

    if (getReferenceSource)
        set (K::refSource, (int) getReferenceSource());

    return state;
}
