/*
 * Checks the song builder and its helpers. buildSong picks a structure's section templates and
 * clamps the requested bar count, with a genre-average fallback. It splits the bars by template
 * weight, places the sections end to end, and generates each section's pattern with salt 100 plus
 * its index. The tests also cover song naming, the template tables, the duration-to-bars helpers,
 * and flattenSong, which shifts each section's events by its start bar and merges them into one
 * start-ordered list.
 */
#include "SongBuilder.h"
#include "EngineTestSupport.h"
#include "PatternGenerator.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <string>
#include <vector>

namespace
{
// Collects section lengths in section order, for comparison against an expected split.
std::vector<int> barsOf (const Song& song)
{
    std::vector<int> bars;
    for (const auto& section : song.sections)
        bars.push_back (section.pattern.bars);
    return bars;
}

std::vector<std::string> namesOf (const Song& song)
{
    std::vector<std::string> names;
    for (const auto& section : song.sections)
        names.push_back (section.name);
    return names;
}

//==============================================================================
TEST (SongBuilder, SongNameCarriesGenreBarsAndStructure)
{
    // Names follow "<genre> <bars> Bar <structure> Song", with structures 0 to 3 in the order
    // Classic, Verse / Chorus, Club, Minimal.
    const char* const expected[] = {"Boom Bap 80 Bar Classic Song", "Boom Bap 80 Bar Verse / Chorus Song",
                                    "Boom Bap 80 Bar Club Song", "Boom Bap 80 Bar Minimal Song"};

    for (int structure = 0; structure < 4; ++structure)
        EXPECT_EQ (buildSong (settingsForGenre (genreBoomBap), 80, structure).name, expected[structure]);

    EXPECT_EQ (buildSong (settingsForGenre (genreHouse), 64, structureClub).name, "House 64 Bar Club Song");
    // An unknown genre number is named "Unknown", and 17 bars pass unchanged because they lie
    // within the allowed range.
    EXPECT_EQ (buildSong (settingsForGenre (11), 17, structureMinimal).name, "Unknown 17 Bar Minimal Song");
}

struct SplitCase
{
    int structure;
    int totalBars;
    std::vector<std::string> names;
    std::vector<int> bars;
};

// Lets gtest print a case as its structure and bar count in test names and failure messages.
void PrintTo (const SplitCase& c, std::ostream* os)
{
    *os << songStructureName (c.structure) << " at " << c.totalBars << " bars";
}

class SongSplit : public ::testing::TestWithParam<SplitCase>
{
};

// The 384-bar Minimal row splits exactly as 48, 144, 144, 48, so its weights are 4, 12, 12, 4 out
// of 32. At 20 bars the quotas are 2.5, 7.5, 7.5 and 2.5; the floors sum to 18, and the two spare
// bars go to Intro and Main A. The rows therefore show that tied remainders favour the earlier
// section, giving {3, 8, 7, 2}.
TEST_P (SongSplit, SectionsShareTheBarsByLargestRemainderAndLieEndToEnd)
{
    const auto& c = GetParam();
    const auto song = buildSong (GeneratorSettings(), c.totalBars, c.structure);

    EXPECT_EQ (song.totalBars, c.totalBars);
    EXPECT_EQ (namesOf (song), c.names);
    EXPECT_EQ (barsOf (song), c.bars);

    // Each section must begin where the previous one ends, and the last must end exactly at the
    // total.
    int start = 0;
    for (const auto& section : song.sections)
    {
        EXPECT_EQ (section.startBar, start) << section.name;
        start += section.pattern.bars;
    }
    EXPECT_EQ (start, c.totalBars);
}

const std::vector<std::string> classicNames{"Intro",   "Verse A",   "Pre-Chorus",  "Chorus",
                                            "Verse B", "Breakdown", "Chorus High", "Outro"};
const std::vector<std::string> verseChorusNames{"Intro", "Verse A", "Chorus A", "Verse B", "Chorus B", "Outro"};
const std::vector<std::string> clubNames{"DJ Intro", "Groove", "Breakdown", "Drop A", "Drop B", "DJ Outro"};
const std::vector<std::string> minimalNames{"Intro", "Main A", "Main B", "Outro"};

INSTANTIATE_TEST_SUITE_P (
    Structures, SongSplit,
    ::testing::Values (SplitCase{structureClassic, 80, classicNames, {7, 13, 7, 13, 13, 7, 13, 7}},
                       SplitCase{structureClassic, 20, classicNames, {2, 3, 2, 3, 3, 2, 3, 2}},
                       SplitCase{structureClassic, 16, classicNames, {1, 3, 1, 3, 3, 1, 3, 1}},
                       SplitCase{structureVerseChorus, 64, verseChorusNames, {6, 13, 13, 13, 13, 6}},
                       SplitCase{structureClub, 20, clubNames, {3, 3, 2, 5, 5, 2}},
                       SplitCase{structureMinimal, 20, minimalNames, {3, 8, 7, 2}},
                       SplitCase{structureMinimal, 384, minimalNames, {48, 144, 144, 48}},
                       SplitCase{structureClub, 384, clubNames, {48, 48, 48, 96, 96, 48}},
                       SplitCase{structureClassic, 17, classicNames, {2, 3, 1, 3, 3, 1, 3, 1}}));

// These starts are the running sums of the 80-bar Classic split 7, 13, 7, 13, 13, 7, 13, 7.
TEST (SongBuilder, ClassicEightyBarsStartWhereTheSectionBeforeEnds)
{
    const auto song = buildSong (GeneratorSettings(), 80, structureClassic);
    std::vector<int> starts;
    for (const auto& section : song.sections)
        starts.push_back (section.startBar);

    EXPECT_EQ (starts, (std::vector<int>{0, 7, 20, 27, 40, 53, 60, 73}));
}

struct LengthCase
{
    int32_t genre;
    int requested;
    int expected;
};

TEST (SongBuilder, LengthFallsBackToTheGenreAverageAndIsClampedTo16To384)
{
    // A request of zero or below takes the genre's average length; anything else is clamped to
    // 16..384. The int extremes check that neither the fallback nor the clamp overflows.
    const LengthCase cases[] = {
        {genreBoomBap, 0, 80},
        {genreBoomBap, -7, 80},
        {genreDub, 0, 84},
        {genreDub, std::numeric_limits<int>::min(), 84},
        {genreHouse, 0, 124},
        {12, 0, 104},
        {genreBoomBap, 1, 16},
        {genreBoomBap, 10, 16},
        {genreBoomBap, 17, 17},
        {genreBoomBap, 1000, 384},
        {genreBoomBap, std::numeric_limits<int>::max(), 384},
    };

    for (const auto& c : cases)
    {
        const auto song = buildSong (settingsForGenre (c.genre), c.requested, structureClassic);
        EXPECT_EQ (song.totalBars, c.expected) << "genre " << c.genre << ", " << c.requested << " bars";

        int sum = 0;
        for (const auto& section : song.sections)
            sum += section.pattern.bars;
        // The section lengths must add up to the clamped total, not to the requested one.
        EXPECT_EQ (sum, c.expected);
    }
}

TEST (SongBuilder, EachSectionIsTheGeneratedPatternForItsKindBarsAndSaltUnderItsOwnName)
{
    GeneratorSettings settings;
    settings.genre = genreTrap;
    settings.seed = 0x12345678u;

    for (int structure = 0; structure < 4; ++structure)
    {
        const auto song = buildSong (settings, 64, structure);
        const auto templates = sectionTemplates (structure);
        ASSERT_EQ (song.sections.size(), static_cast<size_t> (templates.count));
        EXPECT_EQ (song.seed, settings.seed);

        for (int32_t i = 0; i < templates.count; ++i)
        {
            const auto& section = song.sections[static_cast<size_t> (i)];
            const auto& t = templates.first[i];
            // Section i is expected to equal a direct generation with salt 100 + i at the bar
            // count the split gave it.
            const auto expected =
                generatePattern (settings, t.kind, section.pattern.bars, 100u + static_cast<uint32_t> (i));

            EXPECT_EQ (section.name, t.name);
            EXPECT_EQ (section.pattern.name, t.name);
            EXPECT_EQ (section.pattern.kind, t.kind);
            EXPECT_TRUE (sameExceptName (section.pattern, expected)) << section.name;
        }
    }
}

TEST (SongBuilder, TemplateListsMatchTheirStructures)
{
    struct Row
    {
        int structure;
        int sections;
        int weightSum;
        std::vector<int32_t> kinds;
    };

    // Kinds are listed in play order; Club places kind 5 before kind 3, and the weight sums are
    // the denominators of the bar split.
    const Row rows[] = {
        {structureClassic, 8, 48, {0, 1, 2, 3, 4, 5, 6, 7}},
        {structureVerseChorus, 6, 40, {0, 1, 3, 4, 6, 7}},
        {structureClub, 6, 64, {0, 1, 5, 3, 6, 7}},
        {structureMinimal, 4, 32, {0, 1, 6, 7}},
    };

    for (const auto& row : rows)
    {
        const auto templates = sectionTemplates (row.structure);
        int weightSum = 0;
        std::vector<int32_t> kinds;
        for (const auto& t : templates)
        {
            weightSum += t.weightBars;
            kinds.push_back (t.kind);
        }

        EXPECT_EQ (templates.count, row.sections) << songStructureName (row.structure);
        EXPECT_EQ (weightSum, row.weightSum) << songStructureName (row.structure);
        EXPECT_EQ (kinds, row.kinds) << songStructureName (row.structure);
    }
}

// Structures outside 0..3 never come from the processor; they build the Classic song, so that the name's
// fallback and the sections agree.
TEST (SongBuilder, StructureOutsideTheFourBuildsTheClassicSong)
{
    const GeneratorSettings settings;
    const auto classic = buildSong (settings, 48, structureClassic);

    // Includes INT_MIN and values just past each end of 0..3, all of which must fall back to
    // Classic.
    for (const int structure : {4, -1, 99, std::numeric_limits<int>::min()})
    {
        const auto song = buildSong (settings, 48, structure);
        EXPECT_EQ (song.name, classic.name);
        EXPECT_EQ (song.totalBars, classic.totalBars);
        ASSERT_EQ (song.sections.size(), classic.sections.size());

        for (size_t i = 0; i < song.sections.size(); ++i)
        {
            EXPECT_EQ (song.sections[i].name, classic.sections[i].name);
            EXPECT_EQ (song.sections[i].startBar, classic.sections[i].startBar);
            EXPECT_TRUE (sameExceptName (song.sections[i].pattern, classic.sections[i].pattern));
        }

        // The structure name uses the same fallback, so the song name and its sections describe
        // one structure.
        EXPECT_STREQ (songStructureName (structure), "Classic");
    }
}

//==============================================================================
TEST (SongTiming, BarsForDurationCountsWholeFourBarGroups)
{
    struct Row
    {
        int seconds;
        int bpm;
        int bars;
    };

    // The rows fit rounding to the nearest multiple of four bars with halves going up, then
    // clamping to 16..384. For example, 210 s at 90 bpm is 315 beats, or 78.75 bars, which becomes
    // 80; 120 s at 124 bpm is exactly 62 bars, which rounds up to 64. Zero or negative input gives
    // 16.
    const Row rows[] = {
        {210, 90, 80},
        {120, 124, 64},
        {120, 30, 16},
        {300, 300, 376},
        {0, 0, 16},
        {-5, -5, 16},
        {100000, 300, 384},
        {270, 74, 84},
        // Products beyond 32 bits are never passed, but still give the longest song.
        {std::numeric_limits<int>::max(), std::numeric_limits<int>::max(), 384},
    };

    for (const auto& row : rows)
        EXPECT_EQ (barsForDuration (row.seconds, row.bpm), row.bars) << row.seconds << " s at " << row.bpm << " bpm";
}

TEST (SongTiming, GenreAverageAndDurationChoiceWithFallbacks)
{
    const int averages[] = {210, 165, 270, 240, 240, 195, 225};
    for (int genre = 0; genre < 7; ++genre)
        EXPECT_EQ (genreAverageSeconds (genre), averages[genre]) << genre;

    // A genre number outside 0..6 gets 210 seconds.
    EXPECT_EQ (genreAverageSeconds (7), 210);
    EXPECT_EQ (genreAverageSeconds (-1), 210);

    struct Row
    {
        int genre;
        int index;
        int seconds;
    };

    // Choice 0 and any index outside 1..6 give the genre average. In the rows, 1 through 5 give
    // 120 to 240 seconds in 30-second steps, and 6 gives 300.
    const Row rows[] = {
        {2, 0, 270}, {2, 7, 270}, {2, -1, 270}, {2, 6, 300}, {9, 0, 210}, {1, 1, 120},
        {1, 2, 150}, {1, 3, 180}, {1, 4, 210},  {1, 5, 240}, {1, 0, 165},
    };

    for (const auto& row : rows)
        EXPECT_EQ (songSecondsForChoice (row.genre, row.index), row.seconds) << row.genre << ", " << row.index;
}

//==============================================================================
NoteEvent hit (double start, int32_t note, int32_t velocity = 90)
{
    // Every hit is on the kick lane with a fixed length, so only start, note and velocity vary
    // between the test events.
    return {start, 0.11, note, velocity, laneKick};
}

TEST (FlattenSong, EventsAreOffsetByTheirSectionsStartBar)
{
    Song song;
    song.sections.push_back ({"A", 0, {}});
    song.sections.push_back ({"B", 7, {}});
    song.sections[0].pattern.events = {hit (0.0, 36), hit (3.0, 38)};
    song.sections[1].pattern.events = {hit (1.5, 42, 77)};

    const auto events = flattenSong (song);
    ASSERT_EQ (events.size(), 3u);
    // Section B starts at bar 7, which is 28 beats, so its hit at 1.5 lands at 29.5.
    EXPECT_EQ (events[2], (NoteEvent{29.5, 0.11, 42, 77, laneKick}));
    EXPECT_EQ (events[0], hit (0.0, 36));
    EXPECT_EQ (events[1], hit (3.0, 38));
}

TEST (FlattenSong, OverlappingSectionsAreMergedByStart)
{
    Song song;
    song.sections.push_back ({"late", 2, {}});
    song.sections.push_back ({"early", 0, {}});
    // The "late" section starts at bar 2, which is 8 beats, so its hits move to 8.5 and 9.0 and
    // interleave with the unshifted "early" ones.
    song.sections[0].pattern.events = {hit (0.5, 36), hit (1.0, 38)};
    song.sections[1].pattern.events = {hit (8.75, 42), hit (9.0, 46)};

    const auto events = flattenSong (song);
    std::vector<double> starts;
    for (const auto& e : events)
        starts.push_back (e.startBeat);

    // Only starts are compared, so the order between the two hits at 9.0 is not checked.
    EXPECT_EQ (starts, (std::vector<double>{8.5, 8.75, 9.0, 9.0}));
}

TEST (FlattenSong, BuiltSongKeepsEveryEventInStartOrder)
{
    const auto song = buildSong (GeneratorSettings(), 96, structureVerseChorus);
    const auto events = flattenSong (song);

    size_t total = 0;
    for (const auto& section : song.sections)
        total += section.pattern.events.size();

    EXPECT_EQ (events.size(), total);
    EXPECT_TRUE (std::is_sorted (events.begin(), events.end(),
                                 [] (const NoteEvent& a, const NoteEvent& b) { return a.startBeat < b.startBeat; }));
    ASSERT_FALSE (events.empty());
    // The last event must begin before the song's end at four beats per bar.
    EXPECT_LT (events.back().startBeat, song.totalBars * 4.0);
}

TEST (FlattenSong, SongWithoutEventsGivesAnEmptyList)
{
    EXPECT_TRUE (flattenSong (Song()).empty());

    GeneratorSettings silent;
    silent.kickProbability = silent.snareProbability = silent.hatsProbability = silent.percussionProbability = 0.0f;
    // With every lane probability at zero, all six sections are still built but none of them holds
    // a hit.
    const auto song = buildSong (silent, 32, structureClub);
    EXPECT_EQ (song.sections.size(), 6u);
    EXPECT_TRUE (flattenSong (song).empty());
}
} // namespace
