#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include "GrooveTypes.h"

/** The current pattern and the song as a saved state holds them, so that a restore gives back what was playing
    rather than something generated again. */
struct SavedGroove
{
    Pattern pattern;
    Song song;
};

/** What a state tree holds of a groove. */
enum class SavedGrooveStatus
{
    absent,  ///< neither a pattern nor a song: a block saved before the groove was saved with it
    valid,   ///< a pattern and a song, each such as the engine makes
    invalid, ///< anything else: one without the other, a value out of range, content that disagrees with itself
};

/** Appends the pattern and the song as children of the state's root: one "PATTERN" element, and one "SONG" element
    with a "SECTION" element for each section. The hits are text in an attribute, never an element each. The pattern
    and the song both carry the groove's version, the newest that readSavedGroove knows. */
void appendSavedGroove (juce::ValueTree& state, const Pattern& pattern, const Song& song);

/** Reads the groove from the children of the state's root, with the rules of the version its pattern and song carry
    (the first when they carry none); a version newer than any this reader knows is invalid. `groove` is written only
    when the result is valid. */
SavedGrooveStatus readSavedGroove (const juce::ValueTree& state, SavedGroove& groove);

/** Takes every "PATTERN" and "SONG" child off the state's root. */
void removeSavedGroove (juce::ValueTree& state);

/** The most elements that appendSavedGroove adds: the pattern, the song and its largest number of sections. */
int maxSavedGrooveElements() noexcept;
