#pragma once

#include "GrooveTypes.h"

/** Song structures, also the index of the song structure parameter. */
enum SongStructure : int32_t
{
    structureClassic = 0,
    structureVerseChorus = 1,
    structureClub = 2,
    structureMinimal = 3
};

constexpr int numSongStructures = 4;

/** The most sections a song has: as many as the largest structure's list. Each can be played on its own, and each
    has a trigger note to select it while playing. */
constexpr int maxSongSections = 8;

/** The note whose note-on selects the first song section (middle C); each note above it selects the next section,
    up to the last of maxSongSections. */
constexpr int32_t firstSectionTriggerNote = 60;

/** The fewest and the most bars a song has. */
constexpr int32_t minSongBars = 16;
constexpr int32_t maxSongBars = 384;

/** One row of a structure's section list. */
struct SectionTemplate
{
    int32_t kind;
    int32_t weightBars;
    const char* name;
};

/** A structure's section list, in song order. */
struct SectionTemplateList
{
    const SectionTemplate* first;
    int32_t count;

    const SectionTemplate* begin() const noexcept { return first; }
    const SectionTemplate* end() const noexcept { return first + count; }
};

/** The section list of a structure. A value outside 0..3 gets the Classic list, as in buildSong. */
SectionTemplateList sectionTemplates (int structure) noexcept;

/** "Classic", "Verse / Chorus", "Club", "Minimal"; "Classic" for any other value. */
const char* songStructureName (int structure) noexcept;

/** Builds a song of named sections; totalBars below 1 takes the genre's average length, then minSongBars..maxSongBars.
    A structure outside 0..3 builds the Classic song, name and sections alike. */
Song buildSong (const GeneratorSettings& settings, int totalBars, int structure);

/** All sections' events on one timeline, sorted by start. */
std::vector<NoteEvent> flattenSong (const Song& song);

/** Typical song length of a genre in seconds; 210 for an unknown genre. */
int genreAverageSeconds (int genre) noexcept;

/** Items of the song duration choice: the genre average, then the fixed lengths. */
constexpr int numSongDurationChoices = 7;

/** Seconds for an index of the song duration choice; the genre average for index 0 and unknown indices. */
int songSecondsForChoice (int genre, int durationIndex) noexcept;

/** Bars for a length in seconds at a tempo, in whole four-bar groups, clamped to minSongBars..maxSongBars. */
int barsForDuration (int seconds, int bpm) noexcept;
