#pragma once

#include "editor/KeyAction.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

struct ISpectrumControls;

/** The editor's keyboard layer: the key of every action, a one-shot capture for the Keys
    tab, and the table of functions through which the actions reach the editor's children.
    The editor's periodic reference poll goes through the same table. Message thread only. */
class UIController
{
public:
    /** The footer toggles an action needs to know before it acts. */
    struct PillState
    {
        bool frozen = false;
        bool primaryOn = false;
        bool secondaryOn = false;
        bool listening = false;
        bool stereoPanelOn = false;
    };

    /** What the editor binds; an empty slot makes its action do nothing. */
    struct Callbacks
    {
        std::function<bool()> isReferenceAvailable;                 // 0
        std::function<void (bool)> setListeningOnly;                // 1
        std::function<void (bool)> referenceAvailabilityChanged;    // 2
        std::function<PillState()> getPillState;                    // 3
        std::function<void (bool)> setViewsFrozen;                  // 4
        std::function<void()> clickPrimary;                         // 5
        std::function<void()> clickSecondary;                       // 6
        std::function<void()> togglePrimaryOutput;                  // 7
        std::function<void()> toggleSecondaryOutput;                // 8
        std::function<void (bool)> listen;                          // 9
        std::function<void()> toggleGhost;                          // 10
        std::function<void()> togglePeakHold;                       // 11
        std::function<void()> toggleFullscreen;                     // 12
        std::function<void()> cycleChannelMode;                     // 13
        std::function<void()> cycleSlope;                           // 14
        std::function<void()> cycleDecay;                           // 15
        std::function<void()> cycleOverlap;                         // 16
        std::function<void()> cycleFftSize;                         // 17
        std::function<void (bool)> setStereoPanel;                  // 18
        std::function<void()> performance;                          // 19
        std::function<void()> cycleViewMode;                        // 20
        std::function<void()> toggleSpectralColour;                 // 21
        std::function<void()> toggleSplitView;                      // 22
        std::function<void()> snapshot;                             // 23
        std::function<void()> toggleReferencePanel;                 // 24
    };

    /** Tells whether a key (a juce::KeyPress code) is held right now. */
    using KeyPoller = std::function<bool (int keyCode)>;

    UIController();

    /** The key of each action in force, indexed by action id; 0 means no key. The
        preferences window writes here; stored codes are folded like incoming ones. */
    KeyCodes keyCodes;

    /** One-shot capture of the next key press (the Keys tab's learning of a key). It is
        emptied before it runs and sees the key code folded. */
    std::function<bool (const juce::KeyPress&)> keyCapture;

    void setCallbacks (Callbacks&& newCallbacks);
    void setSpectrumControls (ISpectrumControls* controls) noexcept { spectrumControls = controls; }

    /** Replaces the key poller (tests; the default asks juce::KeyPress::isKeyCurrentlyDown). */
    void setKeyPoller (KeyPoller poller);

    /** Dispatches a key press; true when consumed. Ctrl and Alt combinations are left to the
        host or the window. */
    bool handleKeyPress (const juce::KeyPress& key);

    /** A change of the modifier keys (juce::ModifierKeys::currentModifiers). A lone tap of
        Ctrl, pressed and released with nothing else between, toggles listening once, at its
        release, while a reference is available. Ctrl held with another modifier, or around
        a key, a click or a wheel turn (handleOtherInput), is a modifier and toggles nothing.
        `keyboardIsOurs` is false while a dialog, a menu, a text field or another window has
        the keyboard focus, or the editor's gates refuse keys: a tap that begins or ends then
        toggles nothing. Always false (never consumes). */
    bool handleModifierChange (bool keyboardIsOurs);

    /** A key other than a modifier, a mouse button going down or up, or a wheel turn: a Ctrl
        held meanwhile is used as a modifier. */
    void handleOtherInput() noexcept { ctrlTapPending = false; }

    /** The periodic availability poll: reports the first result and every change. */
    void syncReferenceAvailability();

    /** The action a key selects, or -1. Exposed for the Keys tab and tests. */
    int findAction (const juce::KeyPress& key) const;

private:
    ISpectrumControls* spectrumControls = nullptr;
    bool lastReferenceAvailable = false;
    bool referenceAvailabilityKnown = false;
    bool ctrlDown = false;
    bool ctrlTapPending = false;
    Callbacks callbacks;
    KeyPoller keyPoller;

    void run (int action, bool shift);
    void toggleListening();

    JUCE_DECLARE_NON_COPYABLE (UIController)
};
