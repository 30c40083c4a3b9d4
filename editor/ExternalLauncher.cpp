/*
 * Checks a web address or folder, then hands a fixed `xdg-open` argument vector to the replaceable
 * `start`. Its default starts the child process and waits for it on a separate thread.
 */
#include "editor/ExternalLauncher.h"

ExternalLauncher::ExternalLauncher()
    : start (&ExternalLauncher::startDetached)
{
}

bool ExternalLauncher::openWebPage (const juce::String& url) const
{
    const juce::URL parsed (url);
    const auto scheme = parsed.getScheme();

    if (! (scheme == "https" || scheme == "http") || parsed.getDomain().isEmpty() || start == nullptr)
        return false;

    return start ({ "xdg-open", url });
}

bool ExternalLauncher::showFolder (const juce::File& folder) const
{
    if (! folder.isDirectory() || start == nullptr)
        return false;

    return start ({ "xdg-open", folder.getFullPathName() });
}

bool ExternalLauncher::startDetached (const juce::StringArray& command)
{
    // The process is shared so the waiting thread keeps it alive after this returns.
    auto process = std::make_shared<juce::ChildProcess>();

    if (! process->start (command, 0))
        return false;

    // xdg-open returns once it has handed over; waiting on a helper thread reaps it.
    juce::Thread::launch ([process] { process->waitForProcessToFinish (60000); });
    return true;
}
