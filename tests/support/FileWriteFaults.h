#pragma once

// What a full disk and a racing process do to the file writer, played through its seams. Needs the MIDI file
// writer's headers (the including target links pulsewright_midifile).

#include "FileReplace.h"

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <fcntl.h>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

/** Installs seams for one scope and takes them out again, whatever the test does in between. */
class ScopedFileWriteSeams
{
public:
    ScopedFileWriteSeams() = default;
    ~ScopedFileWriteSeams() { fileWriteSeams() = {}; }

    ScopedFileWriteSeams (const ScopedFileWriteSeams&) = delete;
    ScopedFileWriteSeams& operator= (const ScopedFileWriteSeams&) = delete;

    FileWriteSeams& seams() { return fileWriteSeams(); }
};

/** A disk that has room for `room` more bytes: writes take what fits, then fail with ENOSPC, as a full
    filesystem's do. */
class DiskWithRoomFor : public ScopedFileWriteSeams
{
public:
    explicit DiskWithRoomFor (size_t room)
        : left (room)
    {
        seams().write = [this] (int fd, const void* data, size_t size) -> ssize_t
        {
            if (left == 0)
            {
                errno = ENOSPC;
                return -1;
            }

            const size_t taken = std::min (size, left);
            const ssize_t done = ::write (fd, data, taken);

            if (done > 0)
                left -= static_cast<size_t> (done);

            return done;
        };
    }

private:
    size_t left;
};

/** What another process can leave at a name. */
enum class Planted
{
    linkToVictim,
    pipe,
    foreignFile
};

inline const char* describe (Planted planted)
{
    switch (planted)
    {
        case Planted::linkToVictim:
            return "a link to another file";
        case Planted::pipe:
            return "a named pipe";
        case Planted::foreignFile:
            return "another file";
    }

    return "?";
}

/** Puts `planted` at name in the folder, in place of whatever stood there. */
inline void plant (int folder, const std::string& name, Planted planted, const std::filesystem::path& victim)
{
    ::unlinkat (folder, name.c_str(), 0);

    switch (planted)
    {
        case Planted::linkToVictim:
            ::symlinkat (victim.c_str(), folder, name.c_str());
            break;
        case Planted::pipe:
            ::mkfifoat (folder, name.c_str(), 0666);
            break;
        case Planted::foreignFile:
        {
            const int fd = ::openat (folder, name.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
            const char text[] = "planted";
            (void)!::write (fd, text, sizeof (text) - 1);
            ::close (fd);
            break;
        }
    }
}

/** What stands at path, told without following a link: 'l', 'p', 'f', 'd', '-' for nothing, '?' for others. */
inline char kindAt (const std::filesystem::path& path)
{
    struct stat info = {};

    if (::lstat (path.c_str(), &info) != 0)
        return '-';

    return S_ISLNK (info.st_mode)    ? 'l'
           : S_ISFIFO (info.st_mode) ? 'p'
           : S_ISREG (info.st_mode)  ? 'f'
           : S_ISDIR (info.st_mode)  ? 'd'
                                     : '?';
}

/** The kind a planted thing shows at its name. */
inline char kindOf (Planted planted)
{
    return planted == Planted::linkToVictim ? 'l' : planted == Planted::pipe ? 'p' : 'f';
}
