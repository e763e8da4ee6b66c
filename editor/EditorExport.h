#pragma once

#include <juce_core/juce_core.h>

#include <string>

/** The file's full path in the wide form that the MIDI file writers take. */
std::wstring toWidePath (const juce::File& file);

/**
    Where drag files go: "Pulsewright MIDI" in the user's runtime folder ($XDG_RUNTIME_DIR, the user's alone by the
    desktop's rules), or, without one, "Pulsewright MIDI-<user id>" in the temporary folder, a name of the user's
    own so that nobody else's folder stands in the way. A runtime folder that is not the user's alone (one set to
    /tmp) counts as none: a fixed name in it would be everyone's.
*/
juce::File dragFolderLocation();

/** A folder held through a handle that only names it (O_PATH), so that no permission of the folder's is needed to
    hold, check or mend it; the handle is closed with this object. */
class FolderHandle
{
public:
    FolderHandle() = default;
    FolderHandle (int handleToOwn, juce::File folder);
    ~FolderHandle();

    FolderHandle (FolderHandle&& other) noexcept;
    FolderHandle& operator= (FolderHandle&& other) noexcept;

    bool isOpen() const noexcept { return fd >= 0; }
    int handle() const noexcept { return fd; }
    const juce::File& location() const noexcept { return where; }

private:
    int fd = -1;
    juce::File where;
};

/**
    Opens the drag folder, making it when it is missing. What stands at its name must be a folder of the user's
    own, not a link; its permissions are then set to owner-only in full (0700) whatever they were, so that neither
    an earlier umask nor the user's own chmod leaves it unusable. The checks are made on the handle returned, so
    what was checked is what gets written into.

    In a folder that other accounts may write to (the shared temporary folder), anything else at the name, which
    another account may have put there, is left alone: the drag folder is then one of the user's own whose name
    nobody could guess beforehand, "<name>-<16 random hexadecimal digits>", found again by later drags (it must
    belong to the user) or made when there is none. In a folder that is the user's alone the name cannot be taken
    by anyone else, and anything else there is an open failure. Returns a closed handle on failure.
*/
FolderHandle openDragFolder (const juce::File& folder);

/** Whether the save dialog that the framework shows asks by itself before its answer names an existing file. KDE's
    dialog does and cannot be told otherwise; zenity and the framework's own dialog ask only when told to. */
bool saveDialogAsksBeforeReplacing();
