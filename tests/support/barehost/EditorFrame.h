#pragma once

#include "pluginterfaces/gui/iplugview.h"

#include <atomic>
#include <functional>
#include <vector>

typedef struct _XDisplay Display;

namespace tessaron::barehost
{
    /** What a Linux host does before anything in the process touches X: thread support, and
        an error handler that reports an error instead of ending the process as Xlib's own
        does. A plug-in installs neither. */
    void prepareXlib();

    /** A host window for a plug-in's view on the X display, and the run loop a Linux host
        gives a view through its frame: the host's thread calls the view's handlers when their
        file descriptors are readable and its timers when they are due. A frame may offer no
        run loop, as some hosts' do: the plug-in then serves its events on a thread of its own. */
    class EditorFrame final : public Steinberg::IPlugFrame,
                              public Steinberg::Linux::IRunLoop
    {
    public:
        enum class RunLoop { offered, none };

        explicit EditorFrame (RunLoop runLoop = RunLoop::offered);
        ~EditorFrame();

        EditorFrame (const EditorFrame&) = delete;
        EditorFrame& operator= (const EditorFrame&) = delete;

        bool hasDisplay() const { return display != nullptr; }

        /** setFrame, then attached to a window of the view's size. */
        Steinberg::tresult attach (Steinberg::IPlugView& view);

        /** Serves the run loop for this long, calling `eachTurn` once per turn. */
        void runFor (int milliseconds, const std::function<void()>& eachTurn = {});

        /** Serves the run loop until `condition` holds or the time is over; whether it held. */
        bool runUntil (int milliseconds, const std::function<bool()>& condition);

        /** The size of the window that the view put into the host's window, as the X server
            has it; false when there is none. */
        bool viewWindowSize (int& width, int& height) const;

        Steinberg::tresult PLUGIN_API queryInterface (const Steinberg::TUID requested, void** obj) override;
        Steinberg::uint32 PLUGIN_API addRef() override  { return ++references; }
        Steinberg::uint32 PLUGIN_API release() override { return --references; }

        Steinberg::tresult PLUGIN_API resizeView (Steinberg::IPlugView* view, Steinberg::ViewRect* newSize) override;

        Steinberg::tresult PLUGIN_API registerEventHandler (Steinberg::Linux::IEventHandler* handler, Steinberg::Linux::FileDescriptor fd) override;
        Steinberg::tresult PLUGIN_API unregisterEventHandler (Steinberg::Linux::IEventHandler* handler) override;
        Steinberg::tresult PLUGIN_API registerTimer (Steinberg::Linux::ITimerHandler* handler, Steinberg::Linux::TimerInterval milliseconds) override;
        Steinberg::tresult PLUGIN_API unregisterTimer (Steinberg::Linux::ITimerHandler* handler) override;

    private:
        struct Watch
        {
            Steinberg::Linux::IEventHandler* handler;
            int fd;
        };

        struct Timer
        {
            Steinberg::Linux::ITimerHandler* handler;
            long long intervalMs, dueMs;
        };

        void serveOneTurn();
        bool isWatched (Steinberg::Linux::IEventHandler* handler, int fd) const;
        bool hasTimer (Steinberg::Linux::ITimerHandler* handler) const;

        const bool offersRunLoop;
        Display* display = nullptr;
        unsigned long window = 0;
        std::vector<Watch> watches;
        std::vector<Timer> timers;
        std::atomic<Steinberg::uint32> references { 1 };
    };
}
