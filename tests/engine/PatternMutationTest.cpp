/*
 * Checks mutatePattern against generatePattern: a mutation builds a fresh pattern from the given
 * settings, kind, bar count and salt, then keeps the current pattern's events on each locked lane.
 * The name comes from the current pattern with " Mutated" appended. Each test makes a starting
 * pattern with one salt and mutates with another, then compares whole patterns, single lanes
 * (through laneEvents), names and seeds. Lane-by-lane checks are only exact with humanize off,
 * because finishing can drop near-duplicate hits across lanes.
 */
#include "PatternMutation.h"
#include "EngineTestSupport.h"
#include "PatternGenerator.h"
#include "SongBuilder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace
{
// The starting pattern uses this salt and every mutation uses mutationSalt, so a fresh generation
// with mutationSalt is exactly what an unlocked lane should become.
constexpr uint32_t currentSalt = 0;
constexpr uint32_t mutationSalt = 0x51u;

// Keeps the lane's events in their original order, so two lanes compare equal only if they hold
// the same hits in the same sequence.
std::vector<NoteEvent> laneEvents (const Pattern& pattern, int32_t lane)
{
    std::vector<NoteEvent> result;
    std::copy_if (pattern.events.begin(), pattern.events.end(), std::back_inserter (result),
                  [lane] (const NoteEvent& e) { return e.lane == lane; });
    return result;
}

TEST (Mutation, WithoutLocksItIsAFreshGenerationUnderTheOldNamePlusMutated)
{
    GeneratorSettings settings;
    settings.genre = genreHouse;
    const auto current = generatePattern (settings, kindChorus, 4, currentSalt);

    // Value-initialised, so every lane is unlocked and the mutation should equal a plain
    // generation apart from the name.
    const bool locks[numDrumLanes] = {};
    const auto result = mutatePattern (settings, current, locks, mutationSalt);

    EXPECT_EQ (result.name, "House Chorus Mutated");
    // sameExceptName is needed because the fresh pattern is named after the kind ("House Chorus")
    // while the mutation keeps the old name.
    EXPECT_TRUE (sameExceptName (result, generatePattern (settings, kindChorus, 4, mutationSalt)));
    EXPECT_NE (result.seed, current.seed);
}

TEST (Mutation, AllLanesLockedKeepsEveryEventButTakesTheNewSeed)
{
    GeneratorSettings settings;
    settings.genre = genreDrumAndBass;
    const auto current = generatePattern (settings, kindVerse, 2, currentSalt);

    const bool locks[numDrumLanes] = {true, true, true, true};
    const auto result = mutatePattern (settings, current, locks, mutationSalt);

    // With every lane locked, no fresh hit survives and all events come from the current pattern,
    // yet the seed still moves to the new generation's seed.
    EXPECT_EQ (result.events, current.events);
    EXPECT_EQ (result.name, current.name + " Mutated");
    EXPECT_EQ (result.seed, generatePattern (settings, kindVerse, 2, mutationSalt).seed);
    EXPECT_NE (result.seed, current.seed);
}

class MutationLocks : public ::testing::TestWithParam<int>
{
};

TEST_P (MutationLocks, LockedLanesKeepTheirHitsAndUnlockedLanesAreNew)
{
    const int mask = GetParam();
    // Bit i of the mask locks lane i; for example, mask 5 locks lanes 0 and 2 and leaves 1 and 3
    // to the fresh pattern.
    const bool locks[numDrumLanes] = {(mask & 1) != 0, (mask & 2) != 0, (mask & 4) != 0, (mask & 8) != 0};

    // Without timing humanize no two hits of one note come near each other, so finishing drops nothing and every
    // lane can be compared on its own.
    GeneratorSettings settings = onGridSettings (genreElectronic);
    settings.experimental = 0.5f;
    const auto current = generatePattern (settings, kindVerse, 4, currentSalt);
    const auto fresh = generatePattern (settings, kindVerse, 4, mutationSalt);
    const auto result = mutatePattern (settings, current, locks, mutationSalt);

    for (int32_t lane = 0; lane < numDrumLanes; ++lane)
    {
        const auto& source = locks[lane] ? current : fresh;
        // This guards the test's meaning: if a lane came out the same under both salts, the
        // expectation below could not tell which source the mutation used.
        ASSERT_NE (laneEvents (current, lane), laneEvents (fresh, lane)) << laneName (lane);
        EXPECT_EQ (laneEvents (result, lane), laneEvents (source, lane)) << laneName (lane);
    }

    EXPECT_EQ (result.kind, current.kind);
    EXPECT_EQ (result.bars, current.bars);
}

// The half-open range 0 to 15 covers every combination of the four lock bits.
INSTANTIATE_TEST_SUITE_P (AllMasks, MutationLocks, ::testing::Range (0, 16));

TEST (Mutation, KickLockedKeepsExactlyTheKicksWithHumanizeOn)
{
    // Default settings keep humanize on, so only the locked kicks are checked exactly and the hats
    // only need to differ from the old ones.
    const GeneratorSettings settings;
    const auto current = generatePattern (settings, kindVerse, 2, currentSalt);

    const bool locks[numDrumLanes] = {true, false, false, false};
    const auto result = mutatePattern (settings, current, locks, mutationSalt);

    EXPECT_EQ (laneEvents (result, laneKick), laneEvents (current, laneKick));
    EXPECT_NE (laneEvents (result, laneHats), laneEvents (current, laneHats));
}

TEST (Mutation, SuffixStacksOnWhateverTheCurrentNameIs)
{
    const GeneratorSettings settings;
    const bool locks[numDrumLanes] = {};

    // The starting pattern is made with Trap settings, while the mutations use defaults; the name
    // still follows whatever the current pattern is called.
    Pattern current = generatePattern (settingsForGenre (genreTrap), kindVerse, 2, currentSalt);
    ASSERT_EQ (current.name, "Trap Verse");

    current = mutatePattern (settings, current, locks, 1);
    EXPECT_EQ (current.name, "Trap Verse Mutated");
    current = mutatePattern (settings, current, locks, 2);
    // Each call appends one more " Mutated" to the name it receives.
    EXPECT_EQ (current.name, "Trap Verse Mutated Mutated");

    const auto song = buildSong (settings, 32, structureClassic);
    // A song section's pattern carries the section name, such as "Verse A", so the suffix goes
    // after that instead of a genre and kind.
    EXPECT_EQ (mutatePattern (settings, song.sections[1].pattern, locks, 3).name, "Verse A Mutated");
}

TEST (Mutation, NewHitsFollowTheSettingsGenreWhileTheNameKeepsTheOldOne)
{
    const auto current = generatePattern (settingsForGenre (genreTrap), kindVerse, 2, currentSalt);
    const auto house = settingsForGenre (genreHouse);
    const bool locks[numDrumLanes] = {};

    const auto result = mutatePattern (house, current, locks, mutationSalt);
    EXPECT_EQ (result.name, "Trap Verse Mutated");
    // The hits are taken from the House generation, showing that the settings passed in, not the
    // old pattern, decide the fresh lanes.
    EXPECT_EQ (result.events, generatePattern (house, kindVerse, 2, mutationSalt).events);
}

TEST (Mutation, LockedLaneWithoutHitsStaysEmpty)
{
    GeneratorSettings noPerc;
    noPerc.genre = genreDub;
    noPerc.percussionProbability = 0.0f;
    const auto current = generatePattern (noPerc, kindVerse, 2, currentSalt);
    ASSERT_TRUE (laneEvents (current, lanePerc).empty());

    GeneratorSettings dub;
    dub.genre = genreDub;
    // This confirms the fresh Dub pattern would put hits on the perc lane, so the empty result
    // below can only come from the lock keeping the old empty lane.
    ASSERT_FALSE (laneEvents (generatePattern (dub, kindVerse, 2, mutationSalt), lanePerc).empty());

    const bool locks[numDrumLanes] = {false, false, false, true};
    EXPECT_TRUE (laneEvents (mutatePattern (dub, current, locks, mutationSalt), lanePerc).empty());
}

TEST (Mutation, KeptHitCanBeDroppedAsNearDuplicateOfANewHitOnAnotherLane)
{
    // The locked kick lane carries a closed-hat note just after a new closed hat. On the grid every other Boom Bap
    // note at that beat sorts before the hat, so the new hat is the last kept event when the old one comes; the lane
    // plays no part in the near-duplicate test, so the kept hit goes.
    const GeneratorSettings settings = onGridSettings (genreBoomBap);
    const auto fresh = generatePattern (settings, kindVerse, 1, mutationSalt);
    const auto hat =
        std::find_if (fresh.events.begin(), fresh.events.end(), [] (const NoteEvent& e) { return e.note == 42; });
    ASSERT_NE (hat, fresh.events.end());

    Pattern current;
    current.kind = kindVerse;
    current.bars = 1;
    current.name = "Hand Made";
    // The first event sits 0.005 beat after the fresh closed hat, close enough to count as its
    // near duplicate; the kick at 3.9 has no neighbour and must survive.
    current.events = {{hat->startBeat + 0.005, 0.11, 42, 100, laneKick}, {3.9, 0.11, 36, 100, laneKick}};

    const bool locks[numDrumLanes] = {true, false, false, false};
    const auto result = mutatePattern (settings, current, locks, mutationSalt);

    // Only the 3.9 kick remains on the locked lane, while the hats lane matches the fresh pattern
    // untouched.
    EXPECT_EQ (laneEvents (result, laneKick), (std::vector<NoteEvent>{{3.9, 0.11, 36, 100, laneKick}}));
    EXPECT_EQ (laneEvents (result, laneHats), laneEvents (fresh, laneHats));
}

TEST (Mutation, FillMutatesIntoAFillOfTheSameLength)
{
    GeneratorSettings settings;
    settings.genre = genreJazzHop;
    const auto current = generatePattern (settings, kindFill, 3, currentSalt);
    const bool locks[numDrumLanes] = {false, true, false, false};

    const auto a = mutatePattern (settings, current, locks, mutationSalt);
    const auto b = mutatePattern (settings, current, locks, mutationSalt);

    EXPECT_EQ (a.kind, kindFill);
    EXPECT_EQ (a.bars, 3);
    EXPECT_EQ (a.name, "Jazz-Hop Fill Mutated");
    // Two calls with identical inputs must give identical patterns, and a fill keeps its kind and
    // its three bars.
    EXPECT_TRUE (sameExceptName (a, b));
}
} // namespace
