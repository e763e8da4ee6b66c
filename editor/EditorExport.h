#pragma once

#include <juce_core/juce_core.h>

#include <string>

/** The file's full path in the wide form that the MIDI file writers take. */
std::wstring toWidePath (const juce::File& file);

/**
    Where drag files go: "Pulsewright MIDI" in the user's runtime folder ($XDG_RUNTIME_DIR, the user's alone by the
    desktop's rules), or, without one, "Pulsewright MIDI-<user id>" in the temporary folder, a name of the user's
    own so that nobody else's folder stands in the way.
*/
juce::File dragFolderLocation();

/**
    Opens the drag folder, making it when it is missing, and returns its handle, or -1 when it is not the user's
    alone: a link, not a folder, or owned by someone else. Its permissions are set to owner-only in full when they
    are anything else. The checks are made on the handle returned, so what was checked is what gets written into.
*/
int openDragFolder (const juce::File& folder);

/** Whether the save dialog that the framework shows asks by itself before its answer names an existing file. KDE's
    dialog does and cannot be told otherwise; zenity and the framework's own dialog ask only when told to. */
bool saveDialogAsksBeforeReplacing();
