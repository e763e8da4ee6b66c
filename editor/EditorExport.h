#pragma once

#include <juce_core/juce_core.h>

#include <string>

/** The file's full path in the wide form that the MIDI file writers take. */
std::wstring toWidePath (const juce::File& file);

/**
    Gets a drag file's place ready: its folder is created for the current user alone (owner-only permissions), and
    the answer is false when writing there could reach something that is not the user's own: the folder is a
    symbolic link, not a folder, or owned by someone else, or the file's own name is a link or anything but a plain
    file. A shared temporary folder lets any user plant such names before the program first runs.
*/
bool prepareDragTarget (const juce::File& file);
