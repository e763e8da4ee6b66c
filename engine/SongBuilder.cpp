/*
 * Turns a structure's fixed section list, where each row has a kind, a weight in bars and a name,
 * into a song. buildSong shares the song's bars among the sections in proportion to weight,
 * generates each section's pattern with its own salt and lays the sections end to end. flattenSong
 * then shifts every section's events by its start onto one timeline. The duration helpers turn a
 * genre or a duration choice into seconds, and seconds at a tempo into bars.
 */
#include "SongBuilder.h"

#include "PatternGenerator.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <iterator>

namespace
{
// Section i gets salt 100 + i, so sections of one kind still differ, and equal settings rebuild
// the same song.
constexpr uint32_t firstSectionSalt = 100;

// Weights are proportions, not bar counts: this list sums to 48, and a 96-bar song doubles every
// row.
constexpr SectionTemplate classicTemplates[] = {
    {kindIntro, 4, "Intro"},
    {kindVerse, 8, "Verse A"},
    {kindPreChorus, 4, "Pre-Chorus"},
    {kindChorus, 8, "Chorus"},
    {kindVerseVariation, 8, "Verse B"},
    {kindBreakdown, 4, "Breakdown"},
    {kindHighChorus, 8, "Chorus High"},
    {kindOutro, 4, "Outro"},
};

constexpr SectionTemplate verseChorusTemplates[] = {
    {kindIntro, 4, "Intro"},         {kindVerse, 8, "Verse A"},
    {kindChorus, 8, "Chorus A"},     {kindVerseVariation, 8, "Verse B"},
    {kindHighChorus, 8, "Chorus B"}, {kindOutro, 4, "Outro"},
};

constexpr SectionTemplate clubTemplates[] = {
    {kindIntro, 8, "DJ Intro"}, {kindVerse, 8, "Groove"},       {kindBreakdown, 8, "Breakdown"},
    {kindChorus, 16, "Drop A"}, {kindHighChorus, 16, "Drop B"}, {kindOutro, 8, "DJ Outro"},
};

constexpr SectionTemplate minimalTemplates[] = {
    {kindIntro, 4, "Intro"},
    {kindVerse, 12, "Main A"},
    {kindHighChorus, 12, "Main B"},
    {kindOutro, 4, "Outro"},
};

// Classic is the largest list; listOf checks that no other has more sections.
static_assert (std::size (classicTemplates) == maxSongSections);

// Gives a list its length from the array type, so the count can never disagree with the rows.
template<size_t N> constexpr SectionTemplateList listOf (const SectionTemplate (&templates)[N]) noexcept
{
    static_assert (N <= maxSongSections);
    return {templates, static_cast<int32_t> (N)};
}

// Indexed by genre value; the assert ties the count to numGenres so that genreAverageSeconds
// cannot read past the end.
constexpr int genreSeconds[] = {210, 165, 270, 240, 240, 195, 225};
static_assert (std::size (genreSeconds) == numGenres);
constexpr int choiceSeconds[] = {0, 120, 150, 180, 210, 240, 300}; // index 0: the genre average
static_assert (std::size (choiceSeconds) == numSongDurationChoices);
} // namespace

SectionTemplateList sectionTemplates (int structure) noexcept
{
    switch (structure)
    {
        case structureVerseChorus:
            return listOf (verseChorusTemplates);
        case structureClub:
            return listOf (clubTemplates);
        case structureMinimal:
            return listOf (minimalTemplates);
        default:
            // No caller passes another value; the Classic song keeps name and sections consistent for one.
            return listOf (classicTemplates);
    }
}

const char* songStructureName (int structure) noexcept
{
    switch (structure)
    {
        case structureVerseChorus:
            return "Verse / Chorus";
        case structureClub:
            return "Club";
        case structureMinimal:
            return "Minimal";
        default:
            return "Classic";
    }
}

Song buildSong (const GeneratorSettings& settings, int totalBars, int structure)
{
    // Zero or negative means no length was chosen: the genre's average seconds at its default
    // tempo.
    if (totalBars < 1)
        totalBars = barsForDuration (genreAverageSeconds (settings.genre), genreDefaultBpm (settings.genre));

    const int songBars = std::clamp (totalBars, minSongBars, maxSongBars);
    const auto templates = sectionTemplates (structure);

    Song song;
    song.name = std::string (genreName (settings.genre)) + " " + std::to_string (songBars) + " Bar " +
                songStructureName (structure) + " Song";
    song.totalBars = songBars;
    song.seed = settings.seed;

    // Share the bars out by largest remainders, so that the sections add up to the song exactly.
    int weightSum = 0;
    for (const auto& t : templates)
        weightSum += t.weightBars;

    int sectionBars[maxSongSections] = {};
    double fractions[maxSongSections] = {};
    int assigned = 0;

    for (int32_t i = 0; i < templates.count; ++i)
    {
        // Classic at 64 bars: a weight-4 row gets 4 × 64 / 48 = 5.33, so 5 bars with 0.33 left
        // over, and a weight-8 row gets 10.67, so 10 bars with 0.67 left over; the floors add up
        // to 60.
        const double x = static_cast<double> (songBars * templates.first[i].weightBars) / weightSum;
        const double whole = std::floor (x);
        // Each section gets at least one bar.
        sectionBars[i] = std::max (1, static_cast<int> (whole));
        fractions[i] = x - whole;
        assigned += sectionBars[i];
    }

    // Each pass gives one bar to the largest leftover fraction and sets that fraction to -1 so
    // that it gets no second bar; on a tie the earlier section wins. In the 64-bar case the four
    // 0.67 rows each gain one bar, giving 5, 11, 5, 11, 11, 5, 11, 5.
    while (assigned < songBars)
    {
        int32_t best = 0;
        for (int32_t i = 1; i < templates.count; ++i)
            if (fractions[i] > fractions[best])
                best = i;

        ++sectionBars[best];
        fractions[best] = -1.0;
        ++assigned;
    }

    song.sections.reserve (static_cast<size_t> (templates.count));
    int startBar = 0;

    for (int32_t i = 0; i < templates.count; ++i)
    {
        const auto& t = templates.first[i];
        // Takes the bar count just shared out, so each section's pattern is as long as its place
        // in the song.
        Pattern pattern =
            generatePattern (settings, t.kind, sectionBars[i], firstSectionSalt + static_cast<uint32_t> (i));
        // The section name replaces the generated name.
        pattern.name = t.name;

        song.sections.push_back ({t.name, startBar, std::move (pattern)});
        startBar += sectionBars[i];
    }

    return song;
}

std::vector<NoteEvent> flattenSong (const Song& song)
{
    size_t count = 0;
    for (const auto& section : song.sections)
        count += section.pattern.events.size();

    std::vector<NoteEvent> events;
    events.reserve (count);

    for (const auto& section : song.sections)
    {
        // Four beats to a bar: a section starting at bar 16 moves 64 beats later.
        const double offset = 4.0 * section.startBar;

        for (auto e : section.pattern.events)
        {
            e.startBeat += offset;
            events.push_back (e);
        }
    }

    // A built song's sections lie end to end, so the list is normally in order already. Otherwise stable, so that
    // hits on the same beat keep their section's order (note, then velocity).
    const auto byStart = [] (const NoteEvent& a, const NoteEvent& b) { return a.startBeat < b.startBeat; };

    // The check costs one pass and spares the sort on a list that is already in order.
    if (!std::is_sorted (events.begin(), events.end(), byStart))
        std::stable_sort (events.begin(), events.end(), byStart);

    return events;
}

int genreAverageSeconds (int genre) noexcept
{
    return (genre >= 0 && genre < static_cast<int> (std::size (genreSeconds))) ? genreSeconds[genre] : 210;
}

int songSecondsForChoice (int genre, int durationIndex) noexcept
{
    // Index 0 and any index out of range fall through to the genre average.
    if (durationIndex >= 1 && durationIndex < static_cast<int> (std::size (choiceSeconds)))
        return choiceSeconds[durationIndex];

    return genreAverageSeconds (genre);
}

int barsForDuration (int seconds, int bpm) noexcept
{
    // The product is formed in 64 bits: for every product that fits 32 bits the result is the same, and larger
    // ones, which no caller passes, clamp to the longest song instead of overflowing.
    const int64_t product = static_cast<int64_t> (std::max (seconds, 1)) * std::max (bpm, 1);
    // seconds × bpm / 240 is the number of bars, and a quarter of that is the number of four-bar
    // groups. At 210 seconds and 120 bpm that is 105 bars, or 26.25 groups.
    const double groups = static_cast<double> (product) / 240.0 * 0.25;

    // Returning before the int conversion keeps a very large value out of the cast.
    if (groups >= static_cast<double> (maxSongBars))
        return maxSongBars;

    const auto n = static_cast<int> (std::round (groups));
    // 26.25 rounds to 26 groups, giving 104 bars. At 30 seconds and 60 bpm there are 7.5 bars,
    // which round to 2 groups, or 8 bars, and the clamp raises that to 16.
    return std::clamp (4 * n, minSongBars, maxSongBars);
}
