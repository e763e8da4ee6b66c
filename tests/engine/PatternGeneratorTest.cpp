/*
 * Exercises generatePattern and finalizePattern only through their output. The checks cover golden
 * events for the default verse, fill fingerprints for each genre, bar clamping, determinism, and
 * how lane probabilities share one random stream. They also cover where late snares, hats and
 * fills land, swing and humanize timing, velocity levels and bounds, and how finalize clamps,
 * sorts and removes near-duplicates. Most tests start from onGridSettings or golden::fillSettings
 * and compare positions exactly, so they depend on those helpers keeping hits on their written
 * beats.
 */
#include "PatternGenerator.h"
#include "EngineTestSupport.h"
#include "GoldenPatterns.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <set>

namespace
{
// Works for negative starts too, because floor rounds down. A start of 9.75 gives 9.75 − 4 × 2 =
// 1.75, and −0.5 gives −0.5 − 4 × (−1) = 3.5.
double beatInBar (double startBeat)
{
    return startBeat - 4.0 * std::floor (startBeat / 4.0);
}

// These are the first three notes of the fill sequence checked further down. Note 38 closes that
// sequence but also appears outside fills, so it is not counted here.
bool isTom (int32_t note)
{
    return note == 45 || note == 47 || note == 50;
}

//==============================================================================
TEST (GeneratorGolden, DefaultVerseGivesTheReferenceEvents)
{
    // Default settings with salt 0 must reproduce the reference list one event at a time. Any
    // generator change that adds, drops, moves or re-weights a hit shows up as a mismatch at a
    // numbered event.
    const auto pattern = generatePattern (GeneratorSettings(), kindVerse, 2, 0);

    EXPECT_EQ (pattern.name, "Boom Bap Verse");
    EXPECT_EQ (pattern.kind, kindVerse);
    EXPECT_EQ (pattern.bars, 2);
    EXPECT_EQ (pattern.seed, golden::verseSeed);
    // A size check comes first, so the element loop never indexes past the shorter list.
    ASSERT_EQ (pattern.events.size(), golden::verseEvents.size());

    for (size_t i = 0; i < golden::verseEvents.size(); ++i)
    {
        const auto& expected = golden::verseEvents[i];
        const auto& actual = pattern.events[i];
        SCOPED_TRACE (::testing::Message() << "event " << i + 1);

        // Starts may differ by up to 5e-7 beats to allow for floating-point rounding in the
        // computed start. Length, note, velocity and lane must match exactly.
        EXPECT_NEAR (actual.startBeat, expected.startBeat, 5.0e-7);
        EXPECT_EQ (actual.lengthBeats, expected.lengthBeats);
        EXPECT_EQ (actual.note, expected.note);
        EXPECT_EQ (actual.velocity, expected.velocity);
        EXPECT_EQ (actual.lane, expected.lane);
    }
}

class GeneratorFillFingerprint : public ::testing::TestWithParam<golden::FillFingerprint>
{
};

TEST_P (GeneratorFillFingerprint, EveryPassOfTheGenreLandsItsReferenceHits)
{
    const auto& expected = GetParam();
    // Each genre's fill is reduced to its seed, event count and summed velocity. This cheaply
    // catches a change in how many hits land or in their total loudness without storing every
    // event.
    const auto pattern = generatePattern (golden::fillSettings (expected.genre), kindFill, 2, 0);

    int velocitySum = 0;
    for (const auto& e : pattern.events)
        velocitySum += e.velocity;

    // Every genre is checked against one fillSeed, so with these settings the pattern seed must
    // not depend on the genre.
    EXPECT_EQ (pattern.seed, golden::fillSeed);
    EXPECT_EQ (pattern.events.size(), expected.events);
    EXPECT_EQ (velocitySum, expected.velocitySum);
}

INSTANTIATE_TEST_SUITE_P (AllGenres, GeneratorFillFingerprint, ::testing::ValuesIn (golden::fillFingerprints));

//==============================================================================
struct BarsCase
{
    int32_t requested;
    int32_t expected;
};

class GeneratorBars : public ::testing::TestWithParam<BarsCase>
{
};

TEST_P (GeneratorBars, BarCountIsForcedIntoOneTo192AndEventsStayInside)
{
    const auto c = GetParam();
    // Kind Fill with salt 3 is used so that every bar gets hits, which the last-bar check below
    // needs.
    const auto pattern = generatePattern (GeneratorSettings(), kindFill, c.requested, 3);

    EXPECT_EQ (pattern.bars, c.expected);
    ASSERT_FALSE (pattern.events.empty());

    // Every start must lie in 0 to bars × 4 − 0.001. For example, a request of 500 clamps to 192
    // bars, so the limit is 767.999.
    const double limit = c.expected * 4.0 - 0.001;
    for (const auto& e : pattern.events)
    {
        EXPECT_GE (e.startBeat, 0.0);
        EXPECT_LE (e.startBeat, limit);
    }

    // The last bar is reached too.
    EXPECT_GE (pattern.events.back().startBeat, (c.expected - 1) * 4.0);
}

// Includes zero, negative values and both int32 extremes, so the clamp must not overflow or wrap
// on the way to 1 or 192.
INSTANTIATE_TEST_SUITE_P (Clamping, GeneratorBars,
                          ::testing::Values (BarsCase{0, 1}, BarsCase{-3, 1}, BarsCase{1, 1},
                                             BarsCase{std::numeric_limits<int32_t>::min(), 1}, BarsCase{192, 192},
                                             BarsCase{193, 192}, BarsCase{500, 192},
                                             BarsCase{std::numeric_limits<int32_t>::max(), 192}));

TEST (Generator, UnknownKindIsStoredUnchangedAndNamedSection)
{
    for (const int32_t kind : {9, 12, -1})
    {
        // Kinds 9, 12 and −1 are kept as given instead of being replaced, yet they still take the
        // Section name and still produce hits.
        const auto pattern = generatePattern (GeneratorSettings(), kind, 2, 0);
        EXPECT_EQ (pattern.kind, kind);
        EXPECT_EQ (pattern.name, "Boom Bap Section");
        EXPECT_FALSE (pattern.events.empty());
    }
}

TEST (Generator, UnknownGenreStillGetsHatsButNoCorePattern)
{
    GeneratorSettings settings = onGridSettings (9);
    // Genre 9 has no core pattern, so every event must be on the hats lane, and the name uses the
    // Unknown genre fallback.
    const auto pattern = generatePattern (settings, kindVerse, 2, 0);

    EXPECT_EQ (pattern.name, "Unknown Verse");
    ASSERT_FALSE (pattern.events.empty());
    for (const auto& e : pattern.events)
        EXPECT_EQ (e.lane, laneHats);
}

TEST (Generator, EqualInputsGiveIdenticalPatterns)
{
    GeneratorSettings settings;
    settings.genre = genreDrumAndBass;
    // Same settings, kind, bars and salt, called twice. sameExceptName covers everything but the
    // name, which is compared separately just above.
    const auto a = generatePattern (settings, kindChorus, 4, 77);
    const auto b = generatePattern (settings, kindChorus, 4, 77);

    EXPECT_EQ (a.name, b.name);
    EXPECT_TRUE (sameExceptName (a, b));
}

TEST (Generator, SaltAndKindEachChangeTheSeedAndTheHits)
{
    const GeneratorSettings settings;
    const auto base = generatePattern (settings, kindVerse, 2, 0);
    // Salt 1 instead of 0, and Intro instead of Verse, must each change the seed and with it the
    // events. Both values therefore feed the seed.
    const auto salted = generatePattern (settings, kindVerse, 2, 1);
    const auto otherKind = generatePattern (settings, kindIntro, 2, 0);

    EXPECT_NE (salted.seed, base.seed);
    EXPECT_NE (salted.events, base.events);
    EXPECT_NE (otherKind.seed, base.seed);
    EXPECT_NE (otherKind.events, base.events);
}

//==============================================================================
TEST (GeneratorLanes, AllLaneProbabilitiesZeroGiveAnEmptyPattern)
{
    for (int32_t genre = 0; genre < 7; ++genre)
    {
        GeneratorSettings settings = golden::fillSettings (genre);
        // All four lane probabilities are zeroed for every genre's fill settings. No pass may then
        // emit anything, yet the requested 4 bars are still kept.
        settings.kickProbability = settings.snareProbability = settings.hatsProbability = 0.0f;
        settings.percussionProbability = 0.0f;

        const auto pattern = generatePattern (settings, kindFill, 4, 0);
        EXPECT_TRUE (pattern.events.empty()) << genreName (genre);
        EXPECT_EQ (pattern.bars, 4);
    }
}

TEST (GeneratorLanes, LoweringOneLaneMovesTheOtherLanesOnTheStream)
{
    const GeneratorSettings defaults;
    GeneratorSettings fewerHats;
    fewerHats.hatsProbability = 0.3f;

    auto kicks = [] (const Pattern& p)
    {
        std::vector<NoteEvent> result;
        std::copy_if (p.events.begin(), p.events.end(), std::back_inserter (result),
                      [] (const NoteEvent& e) { return e.lane == laneKick; });
        return result;
    };

    const auto a = generatePattern (defaults, kindVerse, 2, 0);
    const auto b = generatePattern (fewerHats, kindVerse, 2, 0);
    // Only the hats probability differs, from 1.0 down to 0.3, yet the kicks change. All lanes
    // therefore draw from one random stream, and a change to one lane's draws moves the others.
    EXPECT_NE (kicks (a), kicks (b));
}

//==============================================================================
TEST (GeneratorPasses, EvenTrapBarsNeverLandTheLateSnare)
{
    GeneratorSettings settings = onGridSettings (genreTrap);
    settings.variation = 1.0f;
    // With variation at 1 over 16 bars, note 40 may appear only in bars with an odd index, and
    // only at beat 3.75. At least one must land, so a missing pass cannot pass the test.
    const auto pattern = generatePattern (settings, kindVerse, 16, 0);

    int oddBarHits = 0;
    for (const auto& e : pattern.events)
    {
        if (e.note != 40)
            continue;

        // Bar index counted from 0. A start of 7.75 gives 7.75 / 4 = 1.9375, which truncates to
        // bar 1, at beat 3.75 of that bar.
        const auto bar = static_cast<int> (e.startBeat / 4.0);
        EXPECT_EQ (bar % 2, 1) << "late snare at " << e.startBeat;
        EXPECT_DOUBLE_EQ (beatInBar (e.startBeat), 3.75);
        ++oddBarHits;
    }

    EXPECT_GT (oddBarHits, 0);
}

class GeneratorHatGrid : public ::testing::TestWithParam<int32_t>
{
};

TEST_P (GeneratorHatGrid, BreakdownPlaysEighthHatsEvenWhereVersesPlaySixteenths)
{
    const int32_t genre = GetParam();
    GeneratorSettings settings = onGridSettings (genre);
    // Full density is set so that verses reliably play hats between the eighths in each of the
    // four genres.
    settings.density = 1.0f;

    auto sixteenthHats = [] (const Pattern& p)
    {
        int count = 0;
        for (const auto& e : p.events)
        {
            // A hat counts when it lies off the eighth grid. At 1.25, fmod gives 0.25 and the hat
            // counts; at 1.5 it gives 0 and it does not.
            const double inBar = beatInBar (e.startBeat);
            // Trap's rolls start at beat 3.5 of a bar; only the regular hats are counted.
            if (e.note == 42 && inBar < 3.5 && std::fmod (inBar, 0.5) != 0.0)
                ++count;
        }
        return count;
    };

    EXPECT_GT (sixteenthHats (generatePattern (settings, kindVerse, 8, 0)), 0);
    EXPECT_EQ (sixteenthHats (generatePattern (settings, kindBreakdown, 8, 0)), 0);
}

INSTANTIATE_TEST_SUITE_P (Genres, GeneratorHatGrid,
                          ::testing::Values (genreTrap, genreDrumAndBass, genreBoomBap, genreHouse));

// Kind, bar count, and the exact set of bar indices, counted from 0, that must hold tom hits.
struct FillCase
{
    int32_t kind;
    int32_t bars;
    std::set<int> barsWithFill;
};

class GeneratorFillPlacement : public ::testing::TestWithParam<FillCase>
{
};

TEST_P (GeneratorFillPlacement, FillsLandOnlyInTheirBars)
{
    const auto& c = GetParam();
    // Boom Bap with low experimental plays toms only in fills.
    GeneratorSettings settings = onGridSettings (genreBoomBap);
    settings.energy = 1.0f;
    // Each tom is recorded by its bar index. The found set must equal the expected one exactly, so
    // a fill in an extra bar fails just like a missing one.
    const auto pattern = generatePattern (settings, c.kind, c.bars, 5);

    std::set<int> found;
    for (const auto& e : pattern.events)
        if (isTom (e.note))
            found.insert (static_cast<int> (e.startBeat / 4.0));

    EXPECT_EQ (found, c.barsWithFill);
}

// Verse and Chorus have no fill. Pre-Chorus fills only bar 3 of 4, Verse Variation bar 2 of 3 and
// High Chorus bar 1 of 2, while the Fill kind fills every bar.
INSTANTIATE_TEST_SUITE_P (Kinds, GeneratorFillPlacement,
                          ::testing::Values (FillCase{kindVerse, 4, {}}, FillCase{kindChorus, 4, {}},
                                             FillCase{kindPreChorus, 4, {3}}, FillCase{kindVerseVariation, 3, {2}},
                                             FillCase{kindHighChorus, 2, {1}}, FillCase{kindFill, 3, {0, 1, 2}}));

// A fill of n hits spans beats 2.5 to 4.0 with spacing 1.5 / n, cycling notes 45, 47, 50, 38 by
// slot. Only the last slot, n − 1, goes on the snare lane; the rest are on the percussion lane. At
// energy 1.0 the total of 1.30 must be held to 1.0 for the row's 8 hits, since 3 + 5 × 1.3 would
// give 9.
TEST (GeneratorPasses, FillHitsSitOnTheirGridAndOnlyTheLastIsOnTheSnareLane)
{
    struct Row
    {
        float energy;
        int n;
    };

    // Energy of a Fill is the setting plus 0.30; the hit count is 3 + 5E truncated.
    for (const auto row : {Row{1.0f, 8}, Row{0.0f, 4}, Row{0.2f, 5}})
    {
        GeneratorSettings settings = onGridSettings (genreHouse);
        settings.energy = row.energy;
        // One bar with salt 11 keeps the check to a single fill window.
        const auto pattern = generatePattern (settings, kindFill, 1, 11);

        std::set<int> slots;
        for (const auto& e : pattern.events)
        {
            // j is the slot the start would occupy. With n = 5 the step is 0.3, so a start of 3.1
            // gives j = (3.1 − 2.5) / 0.3 = 2.
            const double j = (e.startBeat - 2.5) / (1.5 / row.n);
            if (e.startBeat < 2.5 || e.startBeat >= 4.0 || std::abs (j - std::round (j)) > 1.0e-9)
                continue;

            const int slot = static_cast<int> (std::round (j));
            const int32_t fillNotes[] = {45, 47, 50, 38};
            // A start that fits the grid but carries the wrong note for its slot belongs to
            // another pass and is ignored.
            if (e.note != fillNotes[slot % 4])
                continue;

            slots.insert (slot);
            EXPECT_EQ (e.lane, slot == row.n - 1 ? laneSnare : lanePerc) << "slot " << slot;
        }

        // Each fill hit lands with probability 0.96: a wrong hit count shows as a missing or an extra slot.
        ASSERT_FALSE (slots.empty());
        // At least n − 1 slots must be found and none at n or beyond. One missing hit is
        // tolerated; an extra slot is not.
        EXPECT_GE (static_cast<int> (slots.size()), row.n - 1) << "energy " << row.energy;
        EXPECT_LT (*slots.rbegin(), row.n) << "energy " << row.energy;
    }
}

//==============================================================================
TEST (GeneratorTiming, WithoutHumanizeOrSwingEveryHitSitsOnItsWrittenBeat)
{
    // Outside fills every written beat lies on the 32nd grid (Trap's rolls are the only 32nds).
    for (int32_t genre = 0; genre < 7; ++genre)
    {
        // Raises experimental and variation so that hits depending on those settings are also held
        // to the grid check.
        GeneratorSettings settings = onGridSettings (genre);
        settings.experimental = 0.9f;
        settings.variation = 1.0f;

        // Multiplying by 8 and comparing with the floor tests the 32nd grid. A start of 1.375
        // gives exactly 11 and passes; 1.3 gives 10.4 and fails.
        for (const auto& e : generatePattern (settings, kindChorus, 4, 2).events)
            EXPECT_EQ (e.startBeat * 8.0, std::floor (e.startBeat * 8.0))
                << genreName (genre) << " start " << e.startBeat;
    }
}

// Full swing must delay each hit on an odd sixteenth by exactly 0.085 beats and leave all else
// unchanged. Identical event counts and fields show that swing consumes no random draws.
TEST (GeneratorTiming, FullSwingDelaysOddSixteenthsOnlyAndDrawsNothing)
{
    for (const int32_t genre : {genreDrumAndBass, genreTrap, genreJazzHop})
    {
        const auto straightSettings = onGridSettings (genre);
        auto swungSettings = straightSettings;
        swungSettings.swing = 1.0f;

        const auto straight = generatePattern (straightSettings, kindVerse, 2, 9);
        const auto swung = generatePattern (swungSettings, kindVerse, 2, 9);
        // Events are compared by index, so swing must keep both the count and the order of events.
        ASSERT_EQ (straight.events.size(), swung.events.size());

        bool sawLateKick = false;
        for (size_t i = 0; i < straight.events.size(); ++i)
        {
            auto expected = straight.events[i];
            // Rounds to the nearest sixteenth. For 1.75: 1.75 × 4 + 0.5 = 7.5, floor 7, which is
            // odd, so the expected start becomes 1.835.
            const auto sixteenth = static_cast<int> (std::floor (expected.startBeat * 4.0 + 0.5));
            if (sixteenth % 2 != 0)
                expected.startBeat = expected.startBeat + 1.0 * 0.085;

            EXPECT_EQ (swung.events[i], expected) << genreName (genre) << " event " << i;
            sawLateKick |= swung.events[i].note == 36 && beatInBar (swung.events[i].startBeat) == 1.75 + 0.085;
        }

        // Only Drum & Bass and Trap are required to have a swung kick at 1.75. Jazz-Hop is checked
        // only for exact equality with the straight events plus swing.
        if (genre != genreJazzHop)
        {
            EXPECT_TRUE (sawLateKick) << genreName (genre) << ": the kick at 1.75 should move to 1.835";
        }
    }
}

TEST (GeneratorTiming, HumanizedStartsThatLeaveThePatternAreHeldInside)
{
    // A timing amount far outside the control's range pushes hits past both ends.
    GeneratorSettings settings;
    settings.timing = 60.0f;
    settings.genre = genreHouse;

    const auto pattern = generatePattern (settings, kindChorus, 2, 4);
    ASSERT_FALSE (pattern.events.empty());

    // These counts track hits held exactly at each end. Both must be nonzero, so the clamp at 0.0
    // and the clamp at 8.0 − 0.001 are each reached.
    int atStart = 0;
    int atEnd = 0;
    for (const auto& e : pattern.events)
    {
        EXPECT_GE (e.startBeat, 0.0);
        EXPECT_LE (e.startBeat, 8.0 - 0.001);
        atStart += e.startBeat == 0.0;
        atEnd += e.startBeat == 8.0 - 0.001;
    }

    EXPECT_GT (atStart, 0);
    EXPECT_GT (atEnd, 0);
}

//==============================================================================
TEST (GeneratorVelocity, WithoutHumanizeVelocityFollowsEnergyLaneAndAccent)
{
    // With velocity humanize off, every hit's velocity depends only on note and position.
    // Variation and syncopation at 1 enable the extra rows listed below, and every non-hat hit
    // must match one of them.
    GeneratorSettings settings = onGridSettings (genreBoomBap);
    settings.velocity = 0.0f;
    settings.variation = 1.0f;
    settings.syncopation = 1.0f;

    // Energy 0.58 gives an offset of round (0.08 * 48) = 4.
    const std::map<std::pair<int32_t, double>, int32_t> expected{
        {{36, 0.0}, 104}, {{36, 1.5}, 95},  {{36, 2.5}, 98},  {{36, 3.25}, 93},
        {{38, 1.0}, 99},  {{38, 3.0}, 102}, {{40, 0.75}, 52}, {{40, 2.75}, 52},
    };

    const auto pattern = generatePattern (settings, kindVerse, 4, 0);
    ASSERT_FALSE (pattern.events.empty());

    for (const auto& e : pattern.events)
    {
        const double inBar = beatInBar (e.startBeat);

        if (e.note == 42)
        {
            // Hats on a whole beat get 73 and hats off the beat get 66, so the on-beat accent adds
            // 7.
            EXPECT_EQ (e.velocity, std::floor (inBar) == inBar ? 73 : 66) << "hat at " << e.startBeat;
            continue;
        }

        // Keys are exact positions in the bar, so a note moved off its written beat fails here as
        // unexpected.
        const auto found = expected.find ({e.note, inBar});
        ASSERT_NE (found, expected.end()) << "unexpected note " << e.note << " at " << e.startBeat;
        EXPECT_EQ (e.velocity, found->second) << "note " << e.note << " at " << e.startBeat;
    }
}

struct VelocityCase
{
    int32_t genre;
    int32_t kind;
    float energy;
    float velocity;
    int32_t reachedBound; // 127 or 20, a bound the case must actually hit; 0 for none
};

class GeneratorVelocityBounds : public ::testing::TestWithParam<VelocityCase>
{
};

TEST_P (GeneratorVelocityBounds, VelocitiesStayWithin20To127AndGhostsAtMost70)
{
    // Velocity humanize and energy are pushed to their extremes over 16 bars. Every velocity must
    // stay in 20..127, and cases that name a bound must actually reach it, which proves the clamp
    // is exercised.
    const auto c = GetParam();
    GeneratorSettings settings;
    settings.genre = c.genre;
    settings.energy = c.energy;
    settings.velocity = c.velocity;
    settings.variation = 1.0f;

    const auto pattern = generatePattern (settings, c.kind, 16, 1);
    ASSERT_FALSE (pattern.events.empty());

    // Each extreme starts at the opposite bound, so the first event already moves both.
    int32_t lowest = 127;
    int32_t highest = 20;
    for (const auto& e : pattern.events)
    {
        EXPECT_GE (e.velocity, 20);
        EXPECT_LE (e.velocity, 127);
        lowest = std::min (lowest, e.velocity);
        highest = std::max (highest, e.velocity);

        // In these genres note 40 is only ever played as a ghost.
        if (e.note == 40 && c.genre != genreTrap)
        {
            // Trap is left out because its late note 40 is not limited to 70.
            EXPECT_LE (e.velocity, 70);
        }
    }

    if (c.reachedBound == 127)
    {
        EXPECT_EQ (highest, 127);
    }
    else if (c.reachedBound == 20)
    {
        EXPECT_EQ (lowest, 20);
    }
}

// The first four cases must reach 127 or 20. The last two have velocity humanize at 0 and only
// check the range.
INSTANTIATE_TEST_SUITE_P (Extremes, GeneratorVelocityBounds,
                          ::testing::Values (VelocityCase{genreBoomBap, kindFill, 1.0f, 1.0f, 127},
                                             VelocityCase{genreDrumAndBass, kindHighChorus, 1.0f, 1.0f, 127},
                                             VelocityCase{genreJazzHop, kindBreakdown, 0.0f, 1.0f, 20},
                                             VelocityCase{genreTrap, kindBreakdown, 0.0f, 1.0f, 20},
                                             VelocityCase{genreDrumAndBass, kindFill, 1.0f, 0.0f, 0},
                                             VelocityCase{genreBoomBap, kindIntro, 0.0f, 0.0f, 0}));

//==============================================================================
NoteEvent ev (double start, int32_t note, int32_t velocity = 100, int32_t lane = laneSnare)
{
    // Every test event has the same length of 0.11, so length never decides the sort order or a
    // duplicate.
    return {start, 0.11, note, velocity, lane};
}

struct FinalizeCase
{
    const char* what;
    int32_t bars;
    std::vector<NoteEvent> given;
    std::vector<NoteEvent> expected;
};

// Makes gtest show each case by its description in failure output instead of as raw bytes.
void PrintTo (const FinalizeCase& c, std::ostream* os)
{
    *os << c.what;
}

class Finalize : public ::testing::TestWithParam<FinalizeCase>
{
};

TEST_P (Finalize, ClampsSortsAndDropsNearDuplicatesOfTheLastKeptEvent)
{
    const auto& c = GetParam();
    Pattern pattern;
    pattern.bars = c.bars;
    // finalizePattern works in place and takes the pattern's bars for the end clamp: 2 bars put
    // the last allowed start at 7.999.
    pattern.events = c.given;

    finalizePattern (pattern);
    EXPECT_EQ (pattern.events, c.expected) << c.what;
}

// A NaN start, used below to show that it is held at the pattern's end rather than kept as NaN or
// dropped.
const double nan = std::numeric_limits<double>::quiet_NaN();

// With 2 bars, a start of 9.0 and the NaN both go to 7.999 and −0.5 goes to 0.0. In the chain
// case, 1.015 falls 0.015 after the kept 1.000 and is dropped, but 1.030 is compared with 1.000,
// 0.03 apart, and stays. In the lane case, the sorted order is 2.0 at velocity 60, 2.0 at 90, then
// 2.01. Velocity 60 is kept, and the other two are dropped at 0.0 and 0.01 from it, whatever their
// lane.
INSTANTIATE_TEST_SUITE_P (
    Cases, Finalize,
    ::testing::Values (FinalizeCase{"empty stays empty", 2, {}, {}},
                       FinalizeCase{"starts outside the pattern are held at its ends",
                                    2,
                                    {ev (9.0, 36), ev (-0.5, 38), ev (nan, 42)},
                                    {ev (0.0, 38), ev (8.0 - 0.001, 36), ev (8.0 - 0.001, 42)}},
                       FinalizeCase{"sorted by start, then note, then velocity, so the softer of a pair stays",
                                    1,
                                    {ev (2.0, 38, 90), ev (1.0, 42), ev (2.0, 36), ev (2.0, 38, 80)},
                                    {ev (1.0, 42), ev (2.0, 36), ev (2.0, 38, 80)}},
                       FinalizeCase{"a chain is compared with the kept event, not with the dropped one",
                                    1,
                                    {ev (1.030, 38), ev (1.000, 38), ev (1.015, 38)},
                                    {ev (1.000, 38), ev (1.030, 38)}},
                       FinalizeCase{"an earlier same note behind another note is not looked at",
                                    1,
                                    {ev (1.0, 36), ev (1.005, 38), ev (1.01, 36)},
                                    {ev (1.0, 36), ev (1.005, 38), ev (1.01, 36)}},
                       FinalizeCase{
                           "the same note on another lane is a duplicate too; the softer one sorts first and stays",
                           1,
                           {ev (2.0, 50, 90, laneSnare), ev (2.01, 50, 70, lanePerc), ev (2.0, 50, 60, lanePerc)},
                           {ev (2.0, 50, 60, lanePerc)}},
                       FinalizeCase{"different notes close together all stay",
                                    1,
                                    {ev (0.0, 36), ev (0.001, 42), ev (0.002, 38)},
                                    {ev (0.0, 36), ev (0.001, 42), ev (0.002, 38)}}));

// Uses the real generator: the two Drum & Bass ghost rows share exact starts, and after finalize
// each start may hold note 40 only once.
TEST (Finalize, DrumAndBassDoubleGhostCollapsesToOne)
{
    GeneratorSettings settings = onGridSettings (genreDrumAndBass);
    settings.variation = 1.0f;
    const auto pattern = generatePattern (settings, kindVerse, 8, 0);

    // Both ghost rows at beat 2.75 of each bar play note 40 on exactly the same start.
    std::map<double, int> ghostsAt;
    for (const auto& e : pattern.events)
        if (e.note == 40)
            ++ghostsAt[e.startBeat];

    ASSERT_FALSE (ghostsAt.empty());
    for (const auto& [start, count] : ghostsAt)
        EXPECT_EQ (count, 1) << "at " << start;
}
} // namespace
