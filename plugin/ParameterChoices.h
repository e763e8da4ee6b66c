#pragma once

#include "PreviewSynth.h"

#include <cstdint>
#include <iterator>

// The items of the choice parameters, in the order of their indices. Each row holds the text that hosts show and the
// text of the editor's box side by side, so that the parameter and the box cannot come to disagree. The genre and
// song structure items are the engine's names (genreName, songStructureName) and have no rows here.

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

constexpr ChoiceRow playModeRows[] = {
    {"Pattern", "PATTERN LOOP"},
    {"Full Song", "FULL SONG"},
};

/** There is no 6-bar item. */
constexpr PatternLengthRow patternLengthRows[] = {
    {"1 bar", "1 BAR", 1},   {"2 bars", "2 BARS", 2}, {"3 bars", "3 BARS", 3}, {"4 bars", "4 BARS", 4},
    {"5 bars", "5 BARS", 5}, {"7 bars", "7 BARS", 7}, {"8 bars", "8 BARS", 8},
};

/** Index 0 takes the genre's average length; the others are the engine's fixed song lengths. */
constexpr ChoiceRow songDurationRows[] = {
    {"Genre average", "GENRE AVERAGE"},
    {"2:00", "2:00"},
    {"2:30", "2:30"},
    {"3:00", "3:00"},
    {"3:30", "3:30"},
    {"4:00", "4:00"},
    {"5:00", "5:00"},
};

constexpr ChoiceRow soundKitRows[] = {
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
