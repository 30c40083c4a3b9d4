/*
 * Takes a snapshot of the regular file at a path: it opens the file without blocking, reads the
 * device, inode, size and the data and entry change times from fstat, then hashes up to
 * sampledBytes at each end with pread. If the open fails or the path is not a regular file, found
 * stays false; if either hash fails, found is false too.
 */
#include "reference/FileIdentity.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <functional>
#include <string_view>
#include <vector>

namespace
{
    /** The hash of `count` bytes from `offset`, or false when they cannot all be read. */
    bool hashBytes (int fd, off_t offset, int count, std::size_t& hash)
    {
        std::vector<char> bytes ((size_t) count);
        int done = 0;

        while (done < count)
        {
            // pread reads at an explicit offset, so a short read just loops on from there; zero,
            // meaning the file shrank, or an error fails the hash.
            const auto n = ::pread (fd, bytes.data() + done, (size_t) (count - done), offset + done);

            if (n <= 0)
                return false;

            done += (int) n;
        }

        hash = std::hash<std::string_view>() (std::string_view (bytes.data(), bytes.size()));
        return true;
    }
}

FileIdentity FileIdentity::of (const juce::String& path)
{
    FileIdentity identity;

    // Not blocking: a FIFO at the path must not stall the caller; it is refused below.
    const auto fd = ::open (path.toRawUTF8(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);

    if (fd < 0)
        return identity;

    struct stat info {};

    if (::fstat (fd, &info) == 0 && S_ISREG (info.st_mode))
    {
        identity.device = (std::uint64_t) info.st_dev;
        identity.inode = (std::uint64_t) info.st_ino;
        identity.size = (std::int64_t) info.st_size;
        identity.modifiedSeconds = (std::int64_t) info.st_mtim.tv_sec;
        identity.modifiedNanoseconds = (std::int64_t) info.st_mtim.tv_nsec;
        identity.changedSeconds = (std::int64_t) info.st_ctim.tv_sec;
        identity.changedNanoseconds = (std::int64_t) info.st_ctim.tv_nsec;

        // A 1000-byte file gives sampled = 1000, so both hashes cover the same bytes from offset
        // 0. An empty file hashes zero bytes and is still found.
        const auto sampled = (int) std::min ((std::int64_t) sampledBytes, identity.size);
        identity.found = hashBytes (fd, 0, sampled, identity.headHash)
                      && hashBytes (fd, (off_t) (identity.size - sampled), sampled, identity.tailHash);
    }

    ::close (fd);
    return identity;
}

bool FileIdentity::operator== (const FileIdentity& other) const noexcept
{
    // Since found is compared as well, an identity that could not be read never equals one that
    // could.
    return found == other.found && device == other.device && inode == other.inode && size == other.size
        && modifiedSeconds == other.modifiedSeconds && modifiedNanoseconds == other.modifiedNanoseconds
        && changedSeconds == other.changedSeconds && changedNanoseconds == other.changedNanoseconds
        && headHash == other.headHash && tailHash == other.tailHash;
}
