/*
 * Helpers for component tests: rendering components to images and saving them as PNGs in an output
 * folder, sending synthetic clicks, running the message loop until a condition holds, and
 * comparing or counting pixels. Several helpers start outside tools: tesseract to read text from
 * an image, ffmpeg's x11grab to capture an X display, and xdotool to drive it. Each returns an
 * empty result or false when its tool cannot start. clickAndWait, focusAndWait,
 * settledScreenPicture and xdotool all wait through waitFor, which dispatches queued messages
 * while it polls, so asynchronous UI work can finish. hasDisplay also installs a handler that
 * ignores X errors when a display exists.
 */
#include "ComponentTestSupport.h"

#include "ui/Theme.h"

#include <cstdlib>
#include <utility>
#include <dlfcn.h>

namespace uitest
{
    juce::File outputFolder()
    {
        // An empty TESSARON_TEST_OUTPUT counts as unset, which gives test-output under the working
        // directory.
        const auto* env = std::getenv ("TESSARON_TEST_OUTPUT");
        auto folder = (env != nullptr && *env != 0)
                        ? juce::File (juce::String (env))
                        : juce::File::getCurrentWorkingDirectory().getChildFile ("test-output");
        // The folder is created on every call; an existing folder is kept as it is.
        folder.createDirectory();
        return folder;
    }

    void savePng (const juce::Image& image, const juce::String& name, int zoom)
    {
        auto file = outputFolder().getChildFile (name + ".png");
        // The old file is deleted first, so a failed write leaves no older picture under this
        // name.
        file.deleteFile();
        juce::FileOutputStream out (file);

        if (! out.openedOk())
            return;

        if (zoom <= 1)
        {
            juce::PNGImageFormat().writeImageToStream (image, out);
            return;
        }

        // Each source pixel becomes a zoom-by-zoom square; for example, zoom 3 turns a 10x4 image
        // into 30x12.
        juce::Image large (juce::Image::ARGB, image.getWidth() * zoom, image.getHeight() * zoom, true);

        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
            {
                const auto c = image.getPixelAt (x, y);

                for (int dy = 0; dy < zoom; ++dy)
                    for (int dx = 0; dx < zoom; ++dx)
                        large.setPixelAt (x * zoom + dx, y * zoom + dy, c);
            }

        juce::PNGImageFormat().writeImageToStream (large, out);
    }

    juce::Image render (juce::Component& component, float scale)
    {
        // The size is rounded and kept at least 1 pixel each way, so a zero-sized component still
        // gives a valid image; for example, 100 wide at scale 1.5 gives 150.
        juce::Image image (juce::Image::ARGB,
                           juce::jmax (1, juce::roundToInt ((float) component.getWidth() * scale)),
                           juce::jmax (1, juce::roundToInt ((float) component.getHeight() * scale)), true);
        juce::Graphics g (image);
        g.addTransform (juce::AffineTransform::scale (scale));
        // Passing false keeps the component's own alpha level applied to the painting.
        component.paintEntireComponent (g, false);
        return image;
    }

    juce::MouseEvent mouseEvent (juce::Component& component, juce::Point<float> pos, juce::ModifierKeys mods)
    {
        const auto now = juce::Time::getCurrentTime();
        // The original position and time equal the current ones, the click count is 1, and the
        // component is both the event and originating component.
        return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), pos, mods,
                                 juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                                 juce::MouseInputSource::defaultRotation, juce::MouseInputSource::defaultTiltX,
                                 juce::MouseInputSource::defaultTiltY, &component, &component, now, pos, now, 1, false);
    }

    void click (juce::Component& component, juce::Point<float> pressPos, juce::Point<float> releasePos,
                juce::ModifierKeys mods)
    {
        // The press carries the left-button flag and the release does not; a release position
        // different from the press position makes the click end elsewhere.
        const auto buttonMods = mods.withFlags (juce::ModifierKeys::leftButtonModifier);
        component.mouseDown (mouseEvent (component, pressPos, buttonMods));
        component.mouseUp (mouseEvent (component, releasePos, mods));
    }

    void pumpMessages (int milliseconds, std::function<bool()> until)
    {
        const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) milliseconds;

        while (juce::Time::getMillisecondCounter() < end)
        {
            // The condition is checked before each message, so one that is already true returns
            // without dispatching anything.
            if (until && until())
                return;

            // When no message waits, the loop sleeps 1 ms instead of spinning.
            if (! juce::dispatchNextMessageOnSystemQueue (true))
                juce::Thread::sleep (1);
        }
    }

    bool waitFor (const std::function<bool()>& condition, int limitMilliseconds)
    {
        pumpMessages (limitMilliseconds, condition);
        // The condition is checked again after the time runs out, so one made true by the last
        // message still counts.
        return condition();
    }

    bool clickAndWait (juce::Button& button)
    {
        struct Watch : juce::Button::Listener
        {
            void buttonClicked (juce::Button*) override { clicked = true; }
            bool clicked = false;
        } watch;

        // The SafePointer ends the wait when the click's handler deletes the button, and keeps the
        // listener removal away from a deleted button.
        juce::Component::SafePointer<juce::Button> safe (&button);
        button.addListener (&watch);
        button.triggerClick();
        // Listeners hear the click before its onClick runs, in the same message.
        const auto handled = waitFor ([&] { return watch.clicked || safe == nullptr; });

        if (safe != nullptr)
            safe->removeListener (&watch);

        return handled;
    }

    FocusReport::FocusReport()  { juce::Desktop::getInstance().addFocusChangeListener (this); }
    FocusReport::~FocusReport() { juce::Desktop::getInstance().removeFocusChangeListener (this); }

    // Every focus change is counted, and last keeps the newest focused component, which is null
    // when focus left all components.
    void FocusReport::globalFocusChanged (juce::Component* focused)
    {
        last = focused;
        ++count;
    }

    bool focusAndWait (juce::Component& target)
    {
        // When the component is already focused, no focus change would come to wait for.
        if (target.hasKeyboardFocus (false))
            return true;

        FocusReport report;
        target.grabKeyboardFocus();
        // The wait ends only once the component has focus and the desktop's focus listeners have
        // also been told of it.
        return waitFor ([&] { return target.hasKeyboardFocus (false) && report.last == &target; });
    }

    bool temporaryWindowShows() { return temporaryWindow() != nullptr; }

    juce::Component* temporaryWindow()
    {
        auto& desktop = juce::Desktop::getInstance();

        // The search runs from the highest index down and returns the first visible window on the
        // desktop with the temporary style flag.
        for (int i = desktop.getNumComponents(); --i >= 0;)
            if (auto* c = desktop.getComponent (i); c != nullptr && c->isVisible() && c->getPeer() != nullptr
                                                    && (c->getPeer()->getStyleFlags() & juce::ComponentPeer::windowIsTemporary) != 0)
                return c;

        return nullptr;
    }

    juce::String readText (const juce::Image& image)
    {
        // Transparent corners (a call-out box's) on white: tesseract reads nothing through
        // an alpha channel.
        juce::Image opaque (juce::Image::RGB, image.getWidth(), image.getHeight(), false);
        {
            juce::Graphics g (opaque);
            g.fillAll (juce::Colours::white);
            // The image is drawn over white, so its transparent pixels read as white.
            g.drawImageAt (image, 0, 0);
        }

        juce::TemporaryFile picture (".png");
        {
            juce::FileOutputStream out (picture.getFile());
            if (! out.openedOk() || ! juce::PNGImageFormat().writeImageToStream (opaque, out))
                return {};
        }

        // Sparse text: a dialog's words lie scattered, not in paragraphs. One thread: its
        // thread team spins for minutes of processor time when the tests beside it keep the
        // cores busy, and a picture this small is read in a second on one core.
        juce::ChildProcess ocr;
        // env limits the threads only for the child process; --psm 11 selects the sparse-text
        // mode, and the result goes to standard output.
        if (! ocr.start (juce::StringArray { "env", "OMP_THREAD_LIMIT=1", "tesseract", picture.getFile().getFullPathName(),
                                             "stdout", "--psm", "11" },
                         juce::ChildProcess::wantStdOut))
            return {};

        // Nothing on standard output when it fails.
        return ocr.readAllProcessOutput();
    }

    bool samePixels (const juce::Image& a, const juce::Image& b)
    {
        if (a.getBounds() != b.getBounds())
            return false;

        for (int y = 0; y < a.getHeight(); ++y)
            for (int x = 0; x < a.getWidth(); ++x)
                if (a.getPixelAt (x, y) != b.getPixelAt (x, y))
                    return false;

        return true;
    }

    namespace
    {
        // The framework installs its forgiving X error handler only in a standalone application;
        // in a test program Xlib's default handler would end the process on a harmless error
        // (e.g. a window-manager atom that a bare X server lacks).
        int ignoreXError (void*, void*) { return 0; }

        void installForgivingXErrorHandler()
        {
            // The lambda runs once per process, and later calls reuse its result.
            static const bool installed = []
            {
                // RTLD_NOLOAD finds libX11 only when it is already loaded, so a program without X
                // loads nothing new.
                if (auto* lib = dlopen ("libX11.so.6", RTLD_LAZY | RTLD_NOLOAD))
                {
                    using Handler = int (*) (void*, void*);
                    using SetHandler = Handler (*) (Handler);

                    if (auto* set = reinterpret_cast<SetHandler> (dlsym (lib, "XSetErrorHandler")))
                        set (ignoreXError);

                    // This drops only the reference taken by dlopen; the library stays loaded for
                    // its existing users.
                    dlclose (lib);
                    return true;
                }

                return false;
            }();

            juce::ignoreUnused (installed);
        }
    }

    bool hasDisplay()
    {
        // Without a primary display, no handler is installed and false is returned.
        const auto available = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() != nullptr;

        if (available)
            installForgivingXErrorHandler();

        return available;
    }

    void grabScreen (juce::Rectangle<int> area, const juce::String& name, juce::String display)
    {
        // An empty display falls back to DISPLAY, and with neither, nothing is captured.
        if (display.isEmpty())
            display = juce::SystemStats::getEnvironmentVariable ("DISPLAY", {});
        if (display.isEmpty())
            return;

        const auto target = outputFolder().getChildFile (name + ".png");
        // Without the pointer, which would differ between two pictures of the same screen.
        juce::ChildProcess grab;
        // The input is the display followed by the area's offset; for example, display ":99" with
        // area (10, 20, 300, 200) gives "-video_size 300x200 -i :99+10,20". The wait is capped at
        // 20 seconds.
        if (grab.start (juce::StringArray { "ffmpeg", "-loglevel", "error", "-y", "-f", "x11grab", "-draw_mouse", "0",
                                            "-video_size", juce::String (area.getWidth()) + "x" + juce::String (area.getHeight()),
                                            "-i", display + "+" + juce::String (area.getX()) + "," + juce::String (area.getY()),
                                            "-frames:v", "1", target.getFullPathName() }))
            grab.waitForProcessToFinish (20000);
    }

    juce::Image screenPicture (juce::Rectangle<int> area, const juce::String& name, juce::String display)
    {
        const auto file = outputFolder().getChildFile (name + ".png");
        // The old file is removed first, so a failed grab gives an invalid image rather than a
        // stale one.
        file.deleteFile();
        grabScreen (area, name, display);
        return juce::ImageFileFormat::loadFrom (file);
    }

    juce::Image settledScreenPicture (juce::Rectangle<int> area, const juce::String& name, juce::String display)
    {
        juce::Image last, now;
        const auto settled = waitFor ([&]
        {
            // Each poll grabs a new picture and keeps the one before. The first poll has no
            // earlier picture, so it can never match.
            last = std::exchange (now, screenPicture (area, name, display));
            return last.isValid() && samePixels (last, now);
        }, 60000);
        // If no two successive grabs match within 60 seconds, an invalid image is returned.
        return settled ? now : juce::Image();
    }

    bool xdotool (const juce::StringArray& arguments)
    {
        juce::StringArray command { "xdotool" };
        command.addArray (arguments);
        juce::ChildProcess tool;
        if (! tool.start (command, 0))
            return false;
        // The framework keeps the exit code from the first look that finds the tool
        // ended; another look would read it as 0.
        bool ended = false;
        waitFor ([&] { return ended = ended || ! tool.isRunning(); }, 60000);
        // A tool still running after 60 seconds counts as a failure.
        return ended && tool.getExitCode() == 0;
    }

    bool near (juce::Colour a, juce::Colour b, int tolerance)
    {
        // Every channel, alpha included, must lie within tolerance; for example, tolerance 2
        // accepts red 10 against 12 but not against 13.
        return std::abs ((int) a.getAlpha() - (int) b.getAlpha()) <= tolerance
            && std::abs ((int) a.getRed()   - (int) b.getRed())   <= tolerance
            && std::abs ((int) a.getGreen() - (int) b.getGreen()) <= tolerance
            && std::abs ((int) a.getBlue()  - (int) b.getBlue())  <= tolerance;
    }

    int countPixels (const juce::Image& image, juce::Colour colour, int tolerance, juce::Rectangle<int> area)
    {
        // An empty area means the whole image.
        if (area.isEmpty())
            area = image.getBounds();

        int count = 0;

        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
                if (near (image.getPixelAt (x, y), colour, tolerance))
                    ++count;

        return count;
    }

    int countDifferingPixels (const juce::Image& a, const juce::Image& b, int tolerance, juce::Rectangle<int> area)
    {
        // The area is clipped to both images, so images of different sizes compare only their
        // overlap, and pixels outside it are not counted.
        area = (area.isEmpty() ? a.getBounds() : area).getIntersection (a.getBounds()).getIntersection (b.getBounds());
        int count = 0;

        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
                if (! near (a.getPixelAt (x, y), b.getPixelAt (x, y), tolerance))
                    ++count;

        return count;
    }

    ThemeGuard::~ThemeGuard()
    {
        // The guard restores theme 2 and text scale 1 when it leaves scope, whatever the test set.
        setTheme (2);
        setTextScale (1.0f);
    }
}
