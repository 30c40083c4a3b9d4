#pragma once

/** In the standalone program, SIGTERM (a logout or a service manager) and SIGHUP (a closed
    terminal) ask the application to quit the way closing its window does, so the state and
    the settings are written and the audio device is closed. Message thread; once per process. */
namespace QuitSignals
{
    void install();
}
