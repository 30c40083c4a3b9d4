#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>

/** What tells one version of a file from another at the same path: the file it is on its
    device, its size, when its data and its entry last changed (to the nanosecond), and a hash
    of its first and last bytes, for file systems whose times are coarse. A file rewritten
    under the same name, by a rename over it or in place, gets another identity. */
class FileIdentity
{
public:
    FileIdentity() = default;

    /** The identity of the regular file at the path now; an empty identity when there is
        none or it cannot be read. */
    static FileIdentity of (const juce::String& path);

    bool exists() const noexcept { return found; }

    bool operator== (const FileIdentity& other) const noexcept;
    bool operator!= (const FileIdentity& other) const noexcept { return ! operator== (other); }

    /** Bytes hashed at each end of the file. */
    static constexpr int sampledBytes = 65536;

private:
    bool found = false;
    std::uint64_t device = 0, inode = 0;
    std::int64_t size = 0;
    std::int64_t modifiedSeconds = 0, modifiedNanoseconds = 0;
    std::int64_t changedSeconds = 0, changedNanoseconds = 0;
    std::size_t headHash = 0, tailHash = 0;
};
