#include "FileReplace.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <random>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
bool isPlainName (const std::string& name)
{
    return !name.empty() && name != "." && name != ".." && name.find ('/') == std::string::npos &&
           name.find ('\0') == std::string::npos;
}

bool writeAll (int fd, const std::vector<uint8_t>& bytes)
{
    const auto& seam = fileWriteSeams().write;
    const uint8_t* next = bytes.data();
    size_t left = bytes.size();

    while (left > 0)
    {
        const ssize_t done = seam != nullptr ? seam (fd, next, left) : ::write (fd, next, left);

        if (done < 0 && errno == EINTR)
            continue;

        // A write that takes nothing would take nothing again: a full disk, not a reason to loop.
        if (done <= 0)
            return false;

        next += done;
        left -= static_cast<size_t> (done);
    }

    return true;
}

/** Moves from to to only if nothing stands at to; returns 0 or -1 with errno, as rename does. */
int moveWithoutReplacing (int folder, const std::string& from, const std::string& to)
{
    const auto& seam = fileWriteSeams().renameWithoutReplacing;
    const int renamed = seam != nullptr ? seam (folder, from.c_str(), folder, to.c_str())
                                        : ::renameat2 (folder, from.c_str(), folder, to.c_str(), RENAME_NOREPLACE);

    if (renamed == 0)
        return 0;

    // Filesystems that do not know this kind of rename (NFS among them) still refuse a second link to a name that
    // is taken, which gives the same guarantee in two steps. Where neither exists, nothing is moved.
    if (errno != EINVAL && errno != ENOSYS)
        return -1;

    if (::linkat (folder, from.c_str(), folder, to.c_str(), 0) != 0)
        return -1;

    ::unlinkat (folder, from.c_str(), 0);
    return 0;
}

bool sameFile (const struct stat& a, const struct stat& b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}
} // namespace

FileWriteSeams& fileWriteSeams()
{
    static FileWriteSeams seams;
    return seams;
}

std::string unpredictableName (const std::string& prefix)
{
    std::random_device source;
    const uint64_t value = (static_cast<uint64_t> (source()) << 32) | source();

    char digits[17];
    std::snprintf (digits, sizeof (digits), "%016llx", static_cast<unsigned long long> (value));
    return prefix + digits;
}

FileWriteResult writeFileInFolder (const FileInFolder& destination, const std::vector<uint8_t>& bytes)
{
    const int folder = destination.folder;
    const auto& name = destination.name;

    if (folder < 0 || !isPlainName (name))
        return FileWriteResult::couldNotOpen;

    // What stands at the name now decides what the rename may replace. The user was asked about a file there; when
    // nothing was there, nobody was, and whatever appears meanwhile is not ours to replace.
    struct stat existing = {};
    bool replacing = false;
    bool keepMode = false;

    if (::fstatat (folder, name.c_str(), &existing, AT_SYMLINK_NOFOLLOW) == 0)
    {
        if (S_ISREG (existing.st_mode))
        {
            // A file that the user may not change stays as it is, as it would if it were opened for writing.
            if (::faccessat (folder, name.c_str(), W_OK, AT_EACCESS) != 0)
                return FileWriteResult::couldNotOpen;

            keepMode = true;
        }
        else if (!S_ISLNK (existing.st_mode))
        {
            // A folder, a device or a pipe is not a MIDI file to be replaced.
            return FileWriteResult::couldNotOpen;
        }

        replacing = true;
    }
    else if (errno != ENOENT)
    {
        return FileWriteResult::couldNotOpen;
    }

    std::string temporaryName;
    int fd = -1;

    for (int attempt = 0; attempt < 8 && fd < 0; ++attempt)
    {
        temporaryName = unpredictableName (".pulsewright-") + ".part";
        fd = ::openat (folder, temporaryName.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);

        if (fd < 0 && errno != EEXIST)
            break;
    }

    if (fd < 0)
        return FileWriteResult::couldNotOpen;

    // The replacement keeps the permissions the user gave the old file; a filesystem without permissions keeps
    // its own, which is no reason to fail.
    if (keepMode)
        (void)::fchmod (fd, existing.st_mode & 0777);

    struct stat written = {};
    bool complete = writeAll (fd, bytes) && ::fsync (fd) == 0 && ::fstat (fd, &written) == 0;

    // A second handle on the file keeps it, and so its identity, alive until the rename: the rename must move this
    // file, and a file that someone else puts at its name could otherwise be given the number of one that is gone.
    const int pin =
        complete ? ::openat (folder, temporaryName.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC) : -1;
    struct stat pinned = {};
    complete = complete && pin >= 0 && ::fstat (pin, &pinned) == 0 && sameFile (pinned, written);
    complete = ::close (fd) == 0 && complete;

    if (!complete)
    {
        if (pin >= 0)
            ::close (pin);

        ::unlinkat (folder, temporaryName.c_str(), 0);
        return FileWriteResult::incomplete;
    }

    if (const auto& seam = fileWriteSeams().beforeRename)
        seam (folder, temporaryName, name);

    // Only the file written here is moved: if something else has taken its name, it stays where it is, and so does
    // the destination.
    struct stat atTemporaryName = {};
    const bool stillOurs = ::fstatat (folder, temporaryName.c_str(), &atTemporaryName, AT_SYMLINK_NOFOLLOW) == 0 &&
                           sameFile (atTemporaryName, written);
    ::close (pin);

    if (!stillOurs)
        return FileWriteResult::incomplete;

    const int moved = replacing ? ::renameat (folder, temporaryName.c_str(), folder, name.c_str())
                                : moveWithoutReplacing (folder, temporaryName, name);

    if (moved != 0)
    {
        const int reason = errno;
        ::unlinkat (folder, temporaryName.c_str(), 0);
        return reason == EEXIST ? FileWriteResult::couldNotOpen : FileWriteResult::incomplete;
    }

    // The file is in place and complete; a folder that cannot make the rename durable changes nothing about that.
    (void)::fsync (folder);
    return FileWriteResult::written;
}
