#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <sys/types.h>
#include <vector>

/** A file's place as a folder that the caller holds open (and has checked) and a plain name inside it. */
struct FileInFolder
{
    int folder = -1;
    std::string name;
};

/** The outcomes of a file write that the writer reports in words. */
enum class FileWriteResult
{
    written,
    couldNotOpen,
    incomplete
};

/**
    Puts bytes into the folder under name, whole or not at all. They go into a new file of an unpredictable name
    beside the destination, created exclusively, never through a link and for the owner alone (0600, whatever the
    umask), which gets its final permissions once it is complete, is flushed to disk and is then renamed over the
    destination in one step. An existing plain file there that the user may write is replaced, whatever its read
    bits, and keeps its permissions, its group where the user may give it (else its group's rights are dropped) and
    its owner where the user may give it; a new file gets 0666 less the umask. A link in that place is replaced
    itself and its target is not touched; a folder, device or pipe is never replaced. When nothing stood there at
    the start, nothing that appears there meanwhile is replaced either. A file larger than the file-size limit
    (ulimit -f) is not written, and no signal is raised (the thread's mask is changed only for the write). On
    failure the destination is as it was and no new file is left behind.

    The folder handle may be one that only names the folder (O_PATH): nothing here needs to read the folder, so a
    folder that the user may write but not read takes the file too.
*/
FileWriteResult writeFileInFolder (const FileInFolder& destination, const std::vector<uint8_t>& bytes);

/** A name that no other process can guess: prefix followed by 16 hexadecimal digits from the system's random
    source. */
std::string unpredictableName (const std::string& prefix);

/** The points at which tests put a full disk or a racing process in the writer's way. Empty functions mean the
    system's own behaviour. */
struct FileWriteSeams
{
    /** Replaces the system's write (same contract as ::write). */
    std::function<ssize_t (int fd, const void* data, size_t size)> write;

    /** Replaces renameat2 with RENAME_NOREPLACE (same contract), for filesystems that lack it. */
    std::function<int (int fromFolder, const char* from, int toFolder, const char* to)> renameWithoutReplacing;

    /** Runs when the new file is complete and closed, just before it is renamed over the destination. */
    std::function<void (int folder, const std::string& temporaryName, const std::string& finalName)> beforeRename;
};

/** The writer's seams; set only by tests, on the thread that writes. */
FileWriteSeams& fileWriteSeams();
