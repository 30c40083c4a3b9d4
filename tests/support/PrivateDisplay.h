#pragma once

#include <juce_core/juce_core.h>

#include <functional>
#include <string>
#include <vector>

#include <sys/types.h>

namespace tessaron::test
{
    // Generous: a loaded machine may take long to start a program or a display server.
    constexpr juce::uint32 patienceMs = 60000;

    /** Sleeps between checks until the condition holds (no messages are dispatched); false
        when the limit passed first. */
    bool waitFor (const std::function<bool()>& condition, juce::uint32 limitMs = patienceMs);

    /** This process's environment with DISPLAY set to the given one. */
    std::vector<std::string> environmentOn (const juce::String& display);

    /** Starts a program with DISPLAY set to the given one; its output goes nowhere, and the
        optional descriptor becomes its descriptor 3. */
    pid_t spawnOn (const juce::String& display, const juce::StringArray& command, int descriptor3 = -1);

    /** SIGTERM, then SIGKILL if the child is still there after the limit; true when it quit by itself. */
    bool endChild (pid_t child, juce::uint32 limitMs = patienceMs);

    /** An X display of its own, so that a window manager started on it touches no other test. */
    class PrivateDisplay
    {
    public:
        PrivateDisplay (int width, int height);
        ~PrivateDisplay();

        bool isUp() const { return name.isNotEmpty(); }

        /** Output of an X tool run against this display. */
        juce::String query (juce::StringArray command) const;

        /** Runs a tool that finds the display through DISPLAY (xdotool) to its end; true when it succeeded. */
        bool send (const juce::StringArray& command) const;

        bool startWindowManager();

        juce::String name;

    private:
        pid_t server = 0, windowManager = 0;

        JUCE_DECLARE_NON_COPYABLE (PrivateDisplay)
    };
}
