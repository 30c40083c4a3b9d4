/*
 * Opens the lock file, creating it with owner-only 0600 permissions, and blocks on an exclusive
 * flock. Both calls retry when a signal interrupts them. Only a descriptor that actually holds the
 * lock is kept, and closing it in the destructor releases the lock.
 */
#include "ui/SettingsFileLock.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

SettingsFileLock::SettingsFileLock (const juce::File& lockFile)
{
    if (lockFile == juce::File() || ! lockFile.getParentDirectory().createDirectory())
        return;

    // Close-on-exec: a child process must not inherit, and so keep, our lock.
    int fd = -1;
    do
        fd = ::open (lockFile.getFullPathName().toRawUTF8(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    while (fd < 0 && errno == EINTR);

    if (fd < 0)
        return;

    int result = -1;
    do
        result = ::flock (fd, LOCK_EX);
    while (result != 0 && errno == EINTR);

    if (result != 0)
    {
        ::close (fd);
        return;
    }

    descriptor = fd;
}

SettingsFileLock::~SettingsFileLock()
{
    if (descriptor >= 0)
        ::close (descriptor); // releases the lock
}
