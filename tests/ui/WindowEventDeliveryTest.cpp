#include "support/ComponentTestSupport.h"

#include <gtest/gtest.h>

namespace
{
    /** A window that is never shown: nothing but the test sends it anything. */
    struct QuietWindow : juce::Component
    {
        QuietWindow()
        {
            setBounds (100, 100, 200, 120);
            addToDesktop (juce::ComponentPeer::windowHasTitleBar);
        }

        ~QuietWindow() override { removeFromDesktop(); }
    };

    juce::String windowId (juce::Component& window)
    {
        return "0x" + juce::String::toHexString ((juce::pointer_sized_int) window.getPeer()->getNativeHandle());
    }
}

// Whenever the program waits for a reply from the X server (a pointer query, a property read,
// as timers and menus make all the time), the library reads the events that came before the
// reply off the connection and keeps them. A message loop that only watched the connection
// left them there until something else arrived: a mouse button released over a pop-up menu
// was seen only with the next mouse move.
TEST (WindowEventDelivery, AnEventReadWhileWaitingForAReplyArrivesWithoutAnyOther)
{
    if (! uitest::hasDisplay())
        GTEST_SKIP() << "no X display";

    QuietWindow window;
    ASSERT_NE (window.getPeer(), nullptr);
    uitest::pumpMessages (200);
    ASSERT_FALSE ((bool) window.getPeer()->getFrameSizeIfPresent());

    // Another client gives the window the frame a window manager would: the window hears of
    // it by an event. The tool has ended, so the server has sent that event.
    juce::ChildProcess tool;
    ASSERT_TRUE (tool.start (juce::StringArray { "xprop", "-id", windowId (window), "-f", "_NET_FRAME_EXTENTS", "32c",
                                                 "-set", "_NET_FRAME_EXTENTS", "3, 4, 21, 5" }));
    ASSERT_TRUE (tool.waitForProcessToFinish (20000));
    ASSERT_EQ (tool.getExitCode(), 0u);

    // A question to the server before the message loop runs again reads the event off the
    // connection along with the answer.
    juce::ignoreUnused (juce::Desktop::getMousePosition());

    ASSERT_TRUE (uitest::waitFor ([&] { return (bool) window.getPeer()->getFrameSizeIfPresent(); }))
        << "the event stayed unread in the queue";
    EXPECT_EQ (*window.getPeer()->getFrameSizeIfPresent(), juce::BorderSize<int> (21, 3, 5, 4));
}
