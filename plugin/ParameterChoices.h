#pragma once

#include <juce_core/juce_core.h>

#include "GrooveTypes.h"
#include "PreviewSynth.h"
#include "SongBuilder.h"

#include <cstdint>
#include <iterator>

// The items of the choice parameters, in the order of their indices. Each item has the text that hosts show and the
// text of the editor's box side by side, so that the parameter and the box cannot come to disagree. The genre and
// song structure items are the engine's names (genreName, songStructureName) and the song durations the engine's
// lengths, so they have no rows here.

/** Play modes, also the index of the playback parameter. */
enum PlayMode : int32_t
{
    playModePattern = 0,
    playModeFullSong = 1
};

/** Sound kits of the preview synthesizer, also the index of the sound kit parameter. */
enum SoundKit : int32_t
{
    soundKitStudio = 0,
    soundKit808 = 1,
    soundKitDusty = 2,
    soundKitElectronic = 3,
    soundKitMidiOnly = synth::midiOnlyKit
};

/** Which of an item's two texts: the one hosts show, or the one in the editor's box. */
enum class ChoiceText
{
    host,
    box
};

/** The items of a choice parameter: how many there are, and the texts of each. */
struct ChoiceList
{
    int count;
    juce::String (*text) (int index, ChoiceText which);

    /** Every item's text, in index order. */
    juce::StringArray texts (ChoiceText which) const;
};

struct ChoiceRow
{
    const char* parameterText;
    const char* boxText;
};

struct PatternLengthRow
{
    const char* parameterText;
    const char* boxText;
    int bars;
};

inline constexpr ChoiceRow playModeRows[] = {
    {"Pattern", "PATTERN LOOP"},
    {"Full Song", "FULL SONG"},
};

/** There is no 6-bar item. */
inline constexpr PatternLengthRow patternLengthRows[] = {
    {"1 bar", "1 BAR", 1},   {"2 bars", "2 BARS", 2}, {"3 bars", "3 BARS", 3}, {"4 bars", "4 BARS", 4},
    {"5 bars", "5 BARS", 5}, {"7 bars", "7 BARS", 7}, {"8 bars", "8 BARS", 8},
};

inline constexpr ChoiceRow soundKitRows[] = {
    {"Studio", "STUDIO KIT"},         {"808", "808 KIT"},         {"Dusty", "DUSTY KIT"},
    {"Electronic", "ELECTRONIC KIT"}, {"MIDI Only", "MIDI ONLY"},
};

static_assert (std::size (playModeRows) == playModeFullSong + 1);
static_assert (std::size (soundKitRows) == soundKitMidiOnly + 1);

/** The largest index of a choice list. */
template<typename Row, size_t numRows> constexpr int largestChoiceIndex (const Row (&)[numRows]) noexcept
{
    return static_cast<int> (numRows) - 1;
}

/** A text of an item of a row list. */
template<const auto& rows> juce::String rowText (int index, ChoiceText which)
{
    const auto& row = rows[static_cast<size_t> (index)];
    return which == ChoiceText::host ? row.parameterText : row.boxText;
}

template<const auto& rows> constexpr ChoiceList rowChoices{static_cast<int> (std::size (rows)), rowText<rows>};

/** The genre's name, for hosts and the box alike. */
juce::String genreText (int index, ChoiceText which);

/** The structure's name; the box shows it in capitals. */
juce::String songStructureText (int index, ChoiceText which);

/** "Genre average" for index 0, then the song builder's fixed length of each index as minutes and seconds. */
juce::String songDurationText (int index, ChoiceText which);

/** A length in seconds as minutes and two-digit seconds: "3:30". */
juce::String minutesAndSeconds (int seconds);

inline constexpr ChoiceList genreChoices{numGenres, genreText};
inline constexpr ChoiceList playModeChoices = rowChoices<playModeRows>;
inline constexpr ChoiceList patternLengthChoices = rowChoices<patternLengthRows>;
inline constexpr ChoiceList songDurationChoices{numSongDurationChoices, songDurationText};
inline constexpr ChoiceList songStructureChoices{numSongStructures, songStructureText};
inline constexpr ChoiceList soundKitChoices = rowChoices<soundKitRows>;
