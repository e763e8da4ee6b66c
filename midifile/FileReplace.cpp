#include "FileReplace.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <pthread.h>
#include <random>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
bool isPlainName (const std::string& name)
{
    return !name.empty() && name != "." && name != ".." && name.find ('/') == std::string::npos &&
           name.find ('\0') == std::string::npos;
}

/** True when the file-size limit (ulimit -f) leaves room for a file of size bytes. */
bool fitsFileSizeLimit (size_t size)
{
    struct rlimit limit = {};

    if (::getrlimit (RLIMIT_FSIZE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY)
        return true;

    return static_cast<unsigned long long> (size) <= static_cast<unsigned long long> (limit.rlim_cur);
}

/**
    Holds back, on this thread only, the signal that a write past the file-size limit raises, so that such a write
    fails with EFBIG instead of ending the process (inside a host, the host). The process's handling of the signal
    is not touched: a plug-in has no say over that. A signal that this thread's own write caused is taken off again
    before the thread's mask is restored; one that the thread held back already before stays its owner's business.
*/
class FileSizeSignalHeld
{
public:
    FileSizeSignalHeld()
    {
        ::sigemptyset (&fileSizeSignal);
        ::sigaddset (&fileSizeSignal, SIGXFSZ);
        heldHere = ::pthread_sigmask (SIG_BLOCK, &fileSizeSignal, &previousMask) == 0 &&
                   ::sigismember (&previousMask, SIGXFSZ) == 0;
    }

    ~FileSizeSignalHeld()
    {
        if (heldHere && wentPastLimit)
        {
            const struct timespec now = {};

            while (::sigtimedwait (&fileSizeSignal, nullptr, &now) < 0 && errno == EINTR)
            {
            }
        }

        if (heldHere)
            ::pthread_sigmask (SIG_SETMASK, &previousMask, nullptr);
    }

    FileSizeSignalHeld (const FileSizeSignalHeld&) = delete;
    FileSizeSignalHeld& operator= (const FileSizeSignalHeld&) = delete;

    /** Called when a write failed with EFBIG, which is when the kernel sends the signal. */
    void notePastLimit() { wentPastLimit = true; }

private:
    sigset_t fileSizeSignal = {};
    sigset_t previousMask = {};
    bool heldHere = false;
    bool wentPastLimit = false;
};

bool writeAll (int fd, const std::vector<uint8_t>& bytes)
{
    const auto& seam = fileWriteSeams().write;
    const uint8_t* next = bytes.data();
    size_t left = bytes.size();

    // The size was checked against the limit before; the limit is the process's, and another thread may lower it
    // meanwhile.
    FileSizeSignalHeld held;

    while (left > 0)
    {
        const ssize_t done = seam != nullptr ? seam (fd, next, left) : ::write (fd, next, left);

        if (done < 0 && errno == EINTR)
            continue;

        if (done < 0 && errno == EFBIG)
            held.notePastLimit();

        // A write that takes nothing would take nothing again: a full disk, not a reason to loop.
        if (done <= 0)
            return false;

        next += done;
        left -= static_cast<size_t> (done);
    }

    return true;
}

/** The process's umask, read without setting it (umask() would change it for every thread for a moment); -1 where
    the system does not tell. */
int currentUmask()
{
    const int fd = ::open ("/proc/self/status", O_RDONLY | O_CLOEXEC);

    if (fd < 0)
        return -1;

    char text[4096];
    size_t size = 0;

    while (size < sizeof (text) - 1)
    {
        const ssize_t done = ::read (fd, text + size, sizeof (text) - 1 - size);

        if (done < 0 && errno == EINTR)
            continue;

        if (done <= 0)
            break;

        size += static_cast<size_t> (done);
    }

    ::close (fd);
    text[size] = '\0';

    const char* const line = std::strstr (text, "\nUmask:");

    if (line == nullptr)
        return -1;

    char* end = nullptr;
    const long mask = std::strtol (line + 7, &end, 8);
    return end != line + 7 && mask >= 0 && mask <= 0777 ? static_cast<int> (mask) : -1;
}

/**
    Gives the complete new file the permissions it is to keep. A replacement takes the old file's owner and group
    where the user may give them, and its permissions; a group that cannot be kept gets no rights, so that nobody
    reads the file who could not read the old one. A new file gets the usual permissions, 0666 less the umask.
    A filesystem without owners or permissions keeps its own, which is no reason to fail.
*/
void giveFinalPermissions (int fd, const struct stat* replaced)
{
    if (replaced == nullptr)
    {
        // Where the umask is unknown the file stays for the owner alone, as it was made.
        if (const int mask = currentUmask(); mask >= 0)
            (void)::fchmod (fd, static_cast<mode_t> (0666 & ~mask));

        return;
    }

    mode_t mode = replaced->st_mode & 0777;
    struct stat made = {};

    if (::fstat (fd, &made) == 0 && (made.st_uid != replaced->st_uid || made.st_gid != replaced->st_gid))
    {
        // Only the superuser may give a file away; anyone may give it a group of their own.
        if (::fchown (fd, replaced->st_uid, replaced->st_gid) != 0)
            (void)::fchown (fd, static_cast<uid_t> (-1), replaced->st_gid);

        if (::fstat (fd, &made) != 0 || made.st_gid != replaced->st_gid)
            mode &= static_cast<mode_t> (~0070);
    }

    (void)::fchmod (fd, mode);
}

/** Makes the rename durable. The handle may be one that only names the folder (O_PATH), and a folder that the user
    may write but not read (a drop box) cannot be opened to flush it: the file is in place all the same. */
void flushFolder (int folder)
{
    if (::fsync (folder) == 0 || errno != EBADF)
        return;

    const int readable = ::openat (folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);

    if (readable >= 0)
    {
        (void)::fsync (readable);
        ::close (readable);
    }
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
    bool keepPermissions = false;

    if (::fstatat (folder, name.c_str(), &existing, AT_SYMLINK_NOFOLLOW) == 0)
    {
        if (S_ISREG (existing.st_mode))
        {
            // A file that the user may not change stays as it is, as it would if it were opened for writing.
            if (::faccessat (folder, name.c_str(), W_OK, AT_EACCESS) != 0)
                return FileWriteResult::couldNotOpen;

            keepPermissions = true;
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

    // A file that the size limit would cut short is not begun: the write past the limit would fail anyway.
    if (!fitsFileSizeLimit (bytes.size()))
        return FileWriteResult::incomplete;

    std::string temporaryName;
    int fd = -1;

    // The unfinished file is the owner's alone whatever the umask, so that nobody reads a private file through it;
    // it is only written through this handle, so even a umask that takes the owner's rights away does no harm.
    for (int attempt = 0; attempt < 8 && fd < 0; ++attempt)
    {
        temporaryName = unpredictableName (".pulsewright-") + ".part";
        fd = ::openat (folder, temporaryName.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);

        if (fd < 0 && errno != EEXIST)
            break;
    }

    if (fd < 0)
        return FileWriteResult::couldNotOpen;

    struct stat written = {};
    bool complete = writeAll (fd, bytes);

    if (complete)
        giveFinalPermissions (fd, keepPermissions ? &existing : nullptr);

    complete = complete && ::fsync (fd) == 0 && ::fstat (fd, &written) == 0;

    // A second handle on the file keeps it, and so its identity, alive until the rename: the rename must move this
    // file, and a file that someone else puts at its name could otherwise be given the number of one that is gone.
    // It only names the file, so the file's permissions do not matter to it.
    const int pin = complete ? ::openat (folder, temporaryName.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC) : -1;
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
    flushFolder (folder);
    return FileWriteResult::written;
}
