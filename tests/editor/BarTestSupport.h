/*
 * Shared helpers for the editor bar tests. They build synthetic mouse events routed through the
 * top-level window's peer, click sequences built on them, a menu chooser for DropdownPill that
 * goes through accessibility, a temporary home whose update check is already marked done, and
 * recorders that stand in for the visualiser controls and the hint callback. The mouse helpers
 * need the component to sit on a desktop window; without a peer they do nothing.
 */
#pragma once

#include "core/TessaronAudioProcessor.h"
#include "services/UpdateChecker.h"
#include "support/ComponentTestSupport.h"
#include "support/TempHome.h"
#include "ui/DropdownPill.h"
#include "ui/ScopedSettings.h"
#include "views/IOscilloscopeControls.h"
#include "views/ISpectrumControls.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

namespace bartest
{
    /** The mouse as the window system delivers it: through the component's peer. */
    inline void mouseAt (juce::Component& c, juce::Point<float> pos, juce::ModifierKeys mods = {})
    {
        // Events enter through the top-level component's peer, so the position is converted into
        // that component's coordinates first.
        auto* top = c.getTopLevelComponent();
        auto* peer = top->getPeer();

        if (peer == nullptr)
            return;

        const auto inPeer = top->getLocalPoint (&c, pos);
        // Global modifier state is set too, so code that queries it while handling the event sees
        // the same buttons.
        juce::ModifierKeys::currentModifiers = mods;
        peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, inPeer, mods,
                                juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                                juce::Time::currentTimeMillis());
    }

    inline void click (juce::Component& c, juce::Point<float> pos, juce::ModifierKeys mods = {})
    {
        // A move, a press with the left button flag, then a release at the same point.
        mouseAt (c, pos, mods);
        mouseAt (c, pos, mods.withFlags (juce::ModifierKeys::leftButtonModifier));
        mouseAt (c, pos, mods);
        // Clearing the global modifiers keeps later events from seeing a stuck button.
        juce::ModifierKeys::currentModifiers = {};
    }

    inline void clickCentre (juce::Component& c, juce::ModifierKeys mods = {})
    {
        click (c, c.getLocalBounds().toFloat().getCentre(), mods);
    }

    /** Moves the mouse well away, so the next move enters afresh. */
    inline void leave (juce::Component& top)
    {
        mouseAt (top, { -50.0f, -50.0f });
    }

    /** Clicks the pill and picks entry `index` of the menu it opens, as a user would;
        returns once the pill has reported the choice. */
    inline bool chooseFromMenu (DropdownPill& pill, int index)
    {
        // A pill does not reopen its menu within 200 ms of closing it: try again until it opens.
        juce::Component* menu = nullptr;

        // Up to 400 tries with 50 ms of message pumping between them, about 20 seconds, before
        // giving up.
        for (int attempt = 0; attempt < 400 && menu == nullptr; ++attempt)
        {
            if (attempt > 0)
                uitest::pumpMessages (50);

            clickCentre (pill);
            // An open menu shows up as the currently modal component.
            menu = juce::Component::getCurrentlyModalComponent();
        }

        // Each child of the menu is taken as one entry, in order, so index must name an existing
        // child.
        if (menu == nullptr || ! juce::isPositiveAndBelow (index, menu->getNumChildComponents()))
            return false;

        auto* handler = menu->getChildComponent (index)->getAccessibilityHandler();

        if (handler == nullptr)
            return false;

        // onChange is wrapped for this call only: the wrapper notes that a choice was reported and
        // still calls the test's own handler. The original is put back afterwards, even when the
        // press fails.
        const auto original = pill.onChange;
        bool reported = false;
        pill.onChange = [&reported, original] (int i)
        {
            reported = true;
            if (original)
                original (i);
        };

        // The entry is pressed through its accessibility action; a failed press skips the wait and
        // returns false.
        const auto pressed = handler->getActions().invoke (juce::AccessibilityActionType::press);
        if (pressed)
            uitest::waitFor ([&reported] { return reported; });
        pill.onChange = original;
        return reported;
    }

    /** A processor whose version check is already done today, so no network thread starts. */
    struct QuietProcessorHome
    {
        // The member home is constructed before this body runs, so the date is written into the
        // temporary home. If the settings are unavailable, nothing is written.
        QuietProcessorHome()
        {
            ScopedSettings settings;
            if (settings)
            {
                settings->setValue ("lastUpdateCheckDate", UpdateChecker::todayString());
                settings->saveIfNeeded();
            }
        }

        tessaron::test::TempHome home;
    };

    /** Records what the footer asks of the spectrum and the oscilloscope. */
    struct RecordingVisualiser : ISpectrumControls, IOscilloscopeControls
    {
        bool primaryVisible = true, secondaryVisible = true, ghostVisible = true, frozen = false, peakHold = false;
        bool ghostAvailable = false, spectral = false, split = false, dbCursor = true;
        // secondaryCalls and ghostCalls count calls as well as keeping the last value, so a test
        // can detect repeated or missing calls.
        int channelMode = 0, timeDivision = 2, secondaryCalls = 0, ghostCalls = 0;
        float verticalScale = 1.0f, brightness = 1.0f;
        double offset = 0.0, bpm = 120.0;

        void setPrimaryVisible (bool v) override { primaryVisible = v; }
        void setSecondaryVisible (bool v) override { secondaryVisible = v; ++secondaryCalls; }
        void setGhostVisible (bool v) override { ghostVisible = v; ++ghostCalls; }
        void setFrozen (bool f) override { frozen = f; }
        bool isFrozen() const override { return frozen; }
        void setChannelMode (int m) override { channelMode = m; }
        void setGhostAvailable (bool a) override { ghostAvailable = a; }
        void setPeakHold (bool h) override { peakHold = h; }
        bool isPeakHold() const override { return peakHold; }
        // Audition notifications are ignored, and getWindowMs always returns 0.
        void notifyAudition (bool, float, float, bool) override {}
        void setVerticalScale (float s) override { verticalScale = s; }
        void setTimeDivision (int i) override { timeDivision = i; }
        float getWindowMs() const override { return 0.0f; }
        void setTimeOffset (double b) override { offset = b; }
        double getTimeOffset() const override { return offset; }
        void setBpm (double b) override { bpm = b; }
        void setSpectralColoring (bool s) override { spectral = s; }
        bool isSpectralColoring() const override { return spectral; }
        void setSplitView (bool s) override { split = s; }
        bool isSplitView() const override { return split; }
        void setDbCursor (bool d) override { dbCursor = d; }
        bool isDbCursor() const override { return dbCursor; }
        void setBrightness (float b) override { brightness = b; }
        float getBrightness() const override { return brightness; }
    };

    /** The hint contents shown, consecutive repeats folded. */
    struct HintLog
    {
        std::vector<std::pair<juce::String, juce::String>> shown;

        void operator() (const juce::String& gesture, const juce::String& text)
        {
            // A pair equal to the previous one is dropped, so A, A, B records two entries while A,
            // B, A records three.
            if (shown.empty() || shown.back() != std::make_pair (gesture, text))
                shown.emplace_back (gesture, text);
        }

        // Gives the most recent distinct hint.
        const std::pair<juce::String, juce::String>& last() const { return shown.back(); }
    };
}
