/*
 * Hosts a plug-in view in an X window and serves the Linux run loop that the view reaches through
 * its frame. attach hands the view this frame and the window id. After that, runFor or runUntil
 * repeat serveOneTurn, which polls the registered file descriptors for up to 5 ms, calls the
 * handlers that are ready, fires due timers and then drains the X event queue. Handlers and timers
 * are kept by raw pointer in watches and timers; registration edits these lists, and each turn
 * walks copies of them. prepareXlib calls XInitThreads, which has to come before any frame's
 * XOpenDisplay.
 */
#include "support/barehost/EditorFrame.h"

#include "pluginterfaces/gui/iplugviewcontentscalesupport.h"

#include <X11/Xlib.h>

#include <poll.h>

#include <algorithm>
#include <chrono>
#include <cstdio>

using namespace Steinberg;

// No source of the SDK that a host compiles defines the view interfaces' ids.
namespace Steinberg
{
    // DEF_CLASS_IID defines the storage for each interface's iid, which queryInterface and the
    // plug-in compare against.
    DEF_CLASS_IID (IPlugView)
    DEF_CLASS_IID (IPlugFrame)
    DEF_CLASS_IID (IPlugViewContentScaleSupport)

    namespace Linux
    {
        DEF_CLASS_IID (IEventHandler)
        DEF_CLASS_IID (ITimerHandler)
        DEF_CLASS_IID (IRunLoop)
    }
}

namespace tessaron::barehost
{
    namespace
    {
        // steady_clock is used so that wall-clock changes cannot move deadlines; its epoch is
        // arbitrary, so these values are only compared with each other.
        long long nowMs()
        {
            using namespace std::chrono;
            return duration_cast<milliseconds> (steady_clock::now().time_since_epoch()).count();
        }
    }

    void prepareXlib()
    {
        // XInitThreads only takes effect as the first Xlib call in the process, and it is what
        // lets other threads use Xlib alongside the host's.
        XInitThreads();
        // Returning 0 lets the process go on after the error; the message gives the error code and
        // the request as major.minor.
        XSetErrorHandler ([] (Display*, XErrorEvent* error)
        {
            std::fprintf (stderr, "X error %d, request %d.%d\n", (int) error->error_code, (int) error->request_code, (int) error->minor_code);
            return 0;
        });
    }

    // If XOpenDisplay fails, display stays null and every method below checks it, so the frame
    // still works as an IPlugFrame without a window; hasDisplay reports which case holds.
    EditorFrame::EditorFrame (RunLoop runLoop)
        : offersRunLoop (runLoop == RunLoop::offered),
          display (XOpenDisplay (nullptr))
    {
        if (display == nullptr)
            return;

        const auto screen = DefaultScreen (display);
        // The 100 by 100 size lasts only until attach or resizeView sets the view's size.
        window = XCreateSimpleWindow (display, RootWindow (display, screen), 0, 0, 100, 100, 0,
                                      BlackPixel (display, screen), BlackPixel (display, screen));
        XStoreName (display, window, "Tessaron bare host");
        // XFlush sends the create and name requests now rather than at the next call that waits on
        // the server.
        XFlush (display);
    }

    EditorFrame::~EditorFrame()
    {
        if (display == nullptr)
            return;

        XDestroyWindow (display, window);
        XCloseDisplay (display);
    }

    // Returns kResultFalse without a display or without X11 embedding support. setFrame comes
    // before getSize and attached, so the view can already resize or register handlers while it
    // attaches. A size that is zero or negative in either dimension leaves the window as it is.
    tresult EditorFrame::attach (IPlugView& view)
    {
        if (display == nullptr || view.isPlatformTypeSupported (kPlatformTypeX11EmbedWindowID) != kResultTrue)
            return kResultFalse;

        view.setFrame (this);

        ViewRect size;
        if (view.getSize (&size) == kResultOk && size.getWidth() > 0 && size.getHeight() > 0)
            XResizeWindow (display, window, (unsigned) size.getWidth(), (unsigned) size.getHeight());

        XMapWindow (display, window);
        // XSync waits until the server has processed the resize and map, so the window exists
        // there when the plug-in receives its id.
        XSync (display, False);
        return view.attached (reinterpret_cast<void*> (window), kPlatformTypeX11EmbedWindowID);
    }

    // With zero or negative milliseconds no turn runs. Each turn may wait up to 5 ms in poll plus
    // handler time, so the last turn can run past the end; with nothing ready, runFor (100) gives
    // about 20 turns.
    void EditorFrame::runFor (int milliseconds, const std::function<void()>& eachTurn)
    {
        const auto end = nowMs() + milliseconds;

        while (nowMs() < end)
        {
            serveOneTurn();

            if (eachTurn)
                eachTurn();
        }
    }

    // The condition is checked before the first turn, so a condition that already holds returns
    // true without serving anything; a condition that is false with 0 ms returns false at once.
    bool EditorFrame::runUntil (int milliseconds, const std::function<bool()>& condition)
    {
        const auto end = nowMs() + milliseconds;

        while (! condition())
        {
            if (nowMs() >= end)
                return false;

            serveOneTurn();
        }

        return true;
    }

    void EditorFrame::serveOneTurn()
    {
        // fds is built in the order of watches, so fds[i] belongs to ready[i].
        std::vector<pollfd> fds;
        for (const auto& watch : watches)
            fds.push_back ({ watch.fd, POLLIN, 0 });

        ::poll (fds.data(), (nfds_t) fds.size(), 5);

        // A handler may unregister itself or another one while it runs.
        const auto ready = watches;
        // POLLHUP and POLLERR count as ready too, so a closed descriptor still reaches its
        // handler. isWatched checks the live list, so a handler that an earlier one removed is
        // skipped.
        for (size_t i = 0; i < ready.size(); ++i)
            if ((fds[i].revents & (POLLIN | POLLHUP | POLLERR)) != 0 && isWatched (ready[i].handler, ready[i].fd))
                ready[i].handler->onFDIsSet (ready[i].fd);

        // A copy is walked because onTimer may register or unregister timers.
        const auto due = timers;
        for (const auto& timer : due)
            if (timer.dueMs <= nowMs() && hasTimer (timer.handler))
            {
                // The next due time is set before onTimer and counted from now, not from the old
                // due time, so a late turn causes no catch-up firings: interval 16, due at 100,
                // served at 107 gives a next due time of 123.
                for (auto& live : timers)
                    if (live.handler == timer.handler)
                        live.dueMs = nowMs() + live.intervalMs;
                timer.handler->onTimer();
            }

        // Events on the host window are read and dropped; the frame acts on none of them.
        if (display != nullptr)
            while (XPending (display) > 0)
            {
                XEvent event;
                XNextEvent (display, &event);
            }
    }

    // The view's window is taken to be the first child of the host window. The children list is
    // freed whether or not it was found, and width and height are left untouched when false is
    // returned.
    bool EditorFrame::viewWindowSize (int& width, int& height) const
    {
        if (display == nullptr)
            return false;

        ::Window root = 0, parent = 0, *children = nullptr;
        unsigned int count = 0;
        if (XQueryTree (display, window, &root, &parent, &children, &count) == 0)
            return false;

        XWindowAttributes attributes {};
        const auto found = count > 0 && XGetWindowAttributes (display, children[0], &attributes) != 0;
        if (children != nullptr)
            XFree (children);

        if (found)
        {
            width = attributes.width;
            height = attributes.height;
        }
        return found;
    }

    bool EditorFrame::isWatched (Linux::IEventHandler* handler, int fd) const
    {
        return std::any_of (watches.begin(), watches.end(), [&] (const Watch& w) { return w.handler == handler && w.fd == fd; });
    }

    bool EditorFrame::hasTimer (Linux::ITimerHandler* handler) const
    {
        return std::any_of (timers.begin(), timers.end(), [&] (const Timer& t) { return t.handler == handler; });
    }

    // QUERY_INTERFACE returns on a match after addRef. IRunLoop is only found when it is offered,
    // so otherwise the plug-in sees a frame without a run loop. addRef and release only count
    // references and never delete the frame.
    tresult PLUGIN_API EditorFrame::queryInterface (const TUID requested, void** obj)
    {
        QUERY_INTERFACE (requested, obj, FUnknown::iid, IPlugFrame)
        QUERY_INTERFACE (requested, obj, IPlugFrame::iid, IPlugFrame)
        if (offersRunLoop)
        {
            QUERY_INTERFACE (requested, obj, Linux::IRunLoop::iid, Linux::IRunLoop)
        }
        *obj = nullptr;
        return kNoInterface;
    }

    tresult PLUGIN_API EditorFrame::resizeView (IPlugView* view, ViewRect* newSize)
    {
        // Null pointers and empty sizes get kInvalidArgument before the window is touched.
        if (view == nullptr || newSize == nullptr || newSize->getWidth() <= 0 || newSize->getHeight() <= 0)
            return kInvalidArgument;

        if (display != nullptr)
        {
            XResizeWindow (display, window, (unsigned) newSize->getWidth(), (unsigned) newSize->getHeight());
            XFlush (display);
        }
        // The host window is resized first, then the view's onSize runs, and its result is
        // returned.
        return view->onSize (newSize);
    }

    // There is no duplicate check: one handler registered with two descriptors gets two watches,
    // and unregisterEventHandler removes all of them.
    tresult PLUGIN_API EditorFrame::registerEventHandler (Linux::IEventHandler* handler, Linux::FileDescriptor fd)
    {
        if (handler == nullptr)
            return kInvalidArgument;
        watches.push_back ({ handler, fd });
        return kResultTrue;
    }

    tresult PLUGIN_API EditorFrame::unregisterEventHandler (Linux::IEventHandler* handler)
    {
        watches.erase (std::remove_if (watches.begin(), watches.end(), [&] (const Watch& w) { return w.handler == handler; }), watches.end());
        return kResultTrue;
    }

    tresult PLUGIN_API EditorFrame::registerTimer (Linux::ITimerHandler* handler, Linux::TimerInterval milliseconds)
    {
        if (handler == nullptr)
            return kInvalidArgument;
        // The first firing is one interval after registration; an interval of 0 makes the timer
        // due on every turn.
        timers.push_back ({ handler, (long long) milliseconds, nowMs() + (long long) milliseconds });
        return kResultTrue;
    }

    tresult PLUGIN_API EditorFrame::unregisterTimer (Linux::ITimerHandler* handler)
    {
        timers.erase (std::remove_if (timers.begin(), timers.end(), [&] (const Timer& t) { return t.handler == handler; }), timers.end());
        return kResultTrue;
    }
}
