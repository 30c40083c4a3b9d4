#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace juce
{
    // The framework's own message-queue step; lets tests deliver posted messages without a modal loop.
    bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
}

/** Helpers shared by the component tests: rendering into images, saving them for a person
    to look at, synthetic mouse events and message pumping. */
namespace uitest
{
    /** TESSARON_TEST_OUTPUT when set, else ./test-output; created on demand. */
    juce::File outputFolder();

    /** Writes the image as <name>.png into the output folder, each pixel as a zoom × zoom block
        (small widgets are easier to inspect enlarged). */
    void savePng (const juce::Image& image, const juce::String& name, int zoom = 1);

    /** What the X server shows in the area of a display (":N"; empty: $DISPLAY) as a PNG
        among the test pictures: native windows, which a component snapshot cannot see. */
    void grabScreen (juce::Rectangle<int> area, const juce::String& name, juce::String display = {});

    /** What the X server shows in the area, as grabScreen keeps it; invalid when the grab
        failed. */
    juce::Image screenPicture (juce::Rectangle<int> area, const juce::String& name, juce::String display = {});

    /** screenPicture once two grabs in a row agree: a window's paint may be half done. Invalid
        when the screen never holds still within the limit. */
    juce::Image settledScreenPicture (juce::Rectangle<int> area, const juce::String& name, juce::String display = {});

    /** Paints the component (not through its cache) into a cleared ARGB image at the given scale. */
    juce::Image render (juce::Component& component, float scale = 1.0f);

    /** A mouse event on the component at pos (component coordinates). */
    juce::MouseEvent mouseEvent (juce::Component& component, juce::Point<float> pos,
                                 juce::ModifierKeys mods = {});

    /** A mouse press and release at pos, the way the framework delivers them. */
    void click (juce::Component& component, juce::Point<float> pressPos, juce::Point<float> releasePos,
                juce::ModifierKeys mods = {});

    /** Dispatches pending messages for the given time, or until `until` returns true. */
    void pumpMessages (int milliseconds, std::function<bool()> until = {});

    /** Dispatches messages until the condition holds; the limit only ends a wait for
        something that never comes, so it is generous enough for a loaded machine.
        Returns whether the condition held. */
    bool waitFor (const std::function<bool()>& condition, int limitMilliseconds = 20000);

    /** Button::triggerClick, then messages until the click has been handled (or the button
        is gone). Returns whether it was handled. */
    bool clickAndWait (juce::Button& button);

    /** What the desktop last told its focus listeners; it tells them asynchronously. */
    struct FocusReport : juce::FocusChangeListener
    {
        FocusReport();
        ~FocusReport() override;
        void globalFocusChanged (juce::Component* focused) override;

        juce::Component* last = nullptr;
        int count = 0;

        JUCE_DECLARE_NON_COPYABLE (FocusReport)
    };

    /** Gives the component the keyboard focus, then messages until the desktop's focus
        listeners have heard of it. Returns whether both happened. */
    bool focusAndWait (juce::Component& target);

    /** A pop-up menu or another temporary window is on screen. */
    bool temporaryWindowShows();

    /** The newest such window, or null. */
    juce::Component* temporaryWindow();

    /** The newest visible window on the desktop of the given kind, or null. */
    template <typename Window>
    Window* newestWindow()
    {
        auto& desktop = juce::Desktop::getInstance();
        for (int i = desktop.getNumComponents(); --i >= 0;)
            if (auto* window = dynamic_cast<Window*> (desktop.getComponent (i)); window != nullptr && window->isVisible())
                return window;
        return nullptr;
    }

    /** The text tesseract reads in the image: the words of a picture a user could read.
        Empty when tesseract is not installed (see scripts/common.sh) or fails. */
    juce::String readText (const juce::Image& image);

    /** True when both images have the same size and every pixel is the same. */
    bool samePixels (const juce::Image& a, const juce::Image& b);

    /** True when a display is available (tests that move the pointer need one). */
    bool hasDisplay();

    /** Runs xdotool with the arguments to its end while this program's messages keep
        flowing, so that the X events it makes are taken in as they come; true when it
        succeeded. */
    bool xdotool (const juce::StringArray& arguments);

    /** Number of pixels within tolerance of the colour (all four channels). */
    int countPixels (const juce::Image& image, juce::Colour colour, int tolerance = 2,
                     juce::Rectangle<int> area = {});

    /** Number of pixels in the area (all of a when empty) that differ between the images by
        more than tolerance in some channel. */
    int countDifferingPixels (const juce::Image& a, const juce::Image& b, int tolerance = 0,
                              juce::Rectangle<int> area = {});

    /** True when the two colours differ by at most tolerance in every channel. */
    bool near (juce::Colour a, juce::Colour b, int tolerance = 2);

    /** Restores the default palette and text scale when a test ends. */
    struct ThemeGuard
    {
        ThemeGuard() = default;
        ~ThemeGuard();
        JUCE_DECLARE_NON_COPYABLE (ThemeGuard)
    };
}
