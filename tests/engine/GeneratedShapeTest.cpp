#include "PatternGenerator.h"
#include "PatternMutation.h"
#include "SongBuilder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <set>
#include <string>
#include <utility>

// The shape that a saved pattern must have to be read back is derived from the generator's tables by hand. These
// tests hold it against what the generator and the mutation actually make, at their busiest.

namespace
{
/** Every control and every lane probability at its top: the most hits, swung and humanized as far as they go. */
GeneratorSettings densest (int32_t genre)
{
    GeneratorSettings settings;
    settings.genre = genre;
    std::array<float, numGeneratorControls> top{};
    top.fill (1.0f);
    settings.setValues (top);
    return settings;
}

/** Raises most to the hits of each lane that start within one bar, for every bar of the pattern. */
void countLaneHitsInABar (const Pattern& pattern, std::array<int32_t, numDrumLanes>& most)
{
    std::array<std::array<int32_t, numDrumLanes>, maxPatternBars> perBar{};

    for (const auto& e : pattern.events)
    {
        const auto lane = static_cast<size_t> (e.lane);
        const auto count = ++perBar[static_cast<size_t> (e.startBeat / 4.0)][lane];
        most[lane] = std::max (most[lane], count);
    }
}

TEST (GeneratedShape, TheDensestPatternOfEveryGenreKindAndBarCountHasIt)
{
    std::array<int32_t, numDrumLanes> mostSeen{};

    for (int32_t genre = 0; genre < numGenres; ++genre)
    {
        const auto settings = densest (genre);

        for (int32_t kind = kindIntro; kind <= kindFill; ++kind)
        {
            for (int32_t bars = 1; bars <= maxPatternBars; ++bars)
            {
                const auto pattern = generatePattern (settings, kind, bars, static_cast<uint32_t> (bars));
                ASSERT_TRUE (hasGeneratedShape (pattern))
                    << "genre " << genre << ", kind " << kind << ", " << bars << " bars";

                countLaneHitsInABar (pattern, mostSeen);
            }
        }
    }

    // The bound is reached or nearly so on every lane: it is not loose by more than the hits that timing humanize
    // happens to pull across a bar line.
    for (size_t lane = 0; lane < mostSeen.size(); ++lane)
        EXPECT_GE (mostSeen[lane] + 1, mostLaneHitsStartingInABar[lane]) << "lane " << lane;
}

TEST (GeneratedShape, MutationsThatKeepLanesOfOtherGenresAndKindsHaveIt)
{
    // A chain of mutations through every genre and kind, so that each locked lane holds the hits of a pattern made
    // with another genre and kind, as busy as that lane gets.
    for (int locks = 1; locks < (1 << numDrumLanes) - 1; ++locks)
    {
        const bool locked[numDrumLanes] = {(locks & 1) != 0, (locks & 2) != 0, (locks & 4) != 0, (locks & 8) != 0};

        for (const int32_t bars : {1, 2, 7, maxPatternBars})
        {
            auto current = generatePattern (densest (genreElectronic), kindFill, bars, 1);
            uint32_t salt = 2;

            for (int32_t genre = 0; genre < numGenres; ++genre)
            {
                for (const int32_t kind : {kindFill, kindBreakdown, kindHighChorus})
                {
                    auto source = current;
                    source.kind = kind;
                    current = mutatePattern (densest (genre), source, locked, salt++);
                    ASSERT_TRUE (hasGeneratedShape (current))
                        << "locks " << locks << ", " << bars << " bars, genre " << genre << ", kind " << kind;
                }
            }
        }
    }
}

/** The cases of the sweep below, from a stream of their own with a fixed seed, so that every run sweeps the same
    cases. Each control is at its top half the time, where the most hits are tried and humanize moves them furthest,
    and anywhere otherwise; half the patterns are fills, the only kind with a fill in every bar. */
class SweepDraws
{
public:
    GeneratorSettings settings()
    {
        GeneratorSettings settings;
        settings.genre = below (numGenres);
        settings.seed = salt();

        std::array<float, numGeneratorControls> values{};

        for (auto& value : values)
            value = below (2) == 0 ? 1.0f : static_cast<float> (random() >> 8) * 0x1p-24f;

        settings.setValues (values);
        return settings;
    }

    int32_t kind() { return below (2) == 0 ? kindFill : below (kindFill + 1); }

    int32_t bars() { return below (2) == 0 ? 1 + below (4) : 1 + below (24); }

    void locks (bool (&locked)[numDrumLanes])
    {
        const auto mask = below (1 << numDrumLanes);

        for (int32_t lane = 0; lane < numDrumLanes; ++lane)
            locked[lane] = (mask & (1 << lane)) != 0;
    }

    uint32_t salt() { return static_cast<uint32_t> (random()); }

    // The engine's output taken directly rather than through the standard distributions, whose results each
    // standard library computes in its own way: the sweep stays the same cases on every toolchain.
    int32_t below (int32_t n) { return static_cast<int32_t> (random() % static_cast<uint32_t> (n)); }

private:
    std::mt19937 random{0x5EEDB0u};
};

/** Whether a Perc hit lies past the latest start that a hit tried within its own bar can reach (the last
    experimental sixteenth, swung and humanized to the full, starts before beat 3.91 of its bar): one that timing
    humanize pulled back from the next bar's first beat. */
bool hasPercHitPulledBackOverABarLine (const Pattern& pattern)
{
    return std::any_of (pattern.events.begin(), pattern.events.end(),
                        [] (const NoteEvent& e)
                        { return e.lane == lanePerc && e.startBeat - 4.0 * std::floor (e.startBeat * 0.25) > 3.92; });
}

TEST (GeneratedShape, EachLanesBoundIsTheMostHitsThatGenerationAndMutationLeaveInABar)
{
    // Patterns of every genre and kind, the sections of songs, and chains of mutations from a section with a lock
    // mask and new settings at each step, as a mutation after a restore or a knob change meets them: each locked
    // lane keeps the hits of a pattern made with another genre. About five thousand patterns in all.
    SweepDraws draws;
    std::array<int32_t, numDrumLanes> reached{};
    bool percPulledBack = false;

    std::string firstOutOfShape;

    const auto sweep = [&] (const Pattern& pattern)
    {
        if (firstOutOfShape.empty() && !hasGeneratedShape (pattern))
            firstOutOfShape = pattern.name + ", " + std::to_string (pattern.bars) + " bars";

        countLaneHitsInABar (pattern, reached);
        percPulledBack = percPulledBack || hasPercHitPulledBackOverABarLine (pattern);
    };

    for (int i = 0; i < 2000; ++i)
        sweep (generatePattern (draws.settings(), draws.kind(), draws.bars(), draws.salt()));

    for (int i = 0; i < 200; ++i)
    {
        const auto song = buildSong (draws.settings(), minSongBars + draws.below (33), draws.below (numSongStructures));

        for (const auto& section : song.sections)
            sweep (section.pattern);

        const auto chosen = static_cast<size_t> (draws.below (static_cast<int32_t> (song.sections.size())));
        auto pattern = song.sections[chosen].pattern;

        for (int step = 0; step < 4; ++step)
        {
            bool locked[numDrumLanes];
            draws.locks (locked);
            pattern = mutatePattern (draws.settings(), pattern, locked, draws.salt());
            sweep (pattern);
        }
    }

    EXPECT_EQ (firstOutOfShape, "");

    // Reached exactly: a lower bound would reject the generator's own patterns, a higher one would let a saved
    // groove hold more than the generator ever plays.
    for (const auto lane : {laneKick, laneSnare, laneHats})
        EXPECT_EQ (reached[static_cast<size_t> (lane)], mostLaneHitsStartingInABar[static_cast<size_t> (lane)])
            << laneName (lane);

    // Perc tries at most 15 hits in a bar: two percussion hits, six experimental hits and seven of the fill. The
    // bound adds the experimental hit on the next bar's first beat that humanize pulls back, but the two never meet:
    // the experimental hits start on sixteenth 2 bar mod 3 of each bar, so a bar with six of them is followed by one
    // whose first hit is not on its first beat, and a bar that gains a pulled-back hit has only five of its own. The
    // bound keeps that spare hit, as the sum of what a bar tries and what crosses into it, so it is pinned to the 15
    // reached plus one, with the crossing itself seen in the sweep.
    EXPECT_EQ (reached[lanePerc], 15);
    EXPECT_TRUE (percPulledBack);
    EXPECT_EQ (mostLaneHitsStartingInABar[lanePerc], reached[lanePerc] + 1);
}

TEST (GeneratedShape, EachLaneCarriesExactlyTheNotesThatTheGeneratorWritesOnIt)
{
    // Energies that give fills of every length, so that the fill's last hit takes each of its notes.
    std::set<std::pair<int32_t, int32_t>> written;

    for (int32_t genre = 0; genre < numGenres; ++genre)
    {
        for (const float energy : {0.0f, 0.3f, 0.5f, 0.7f, 0.9f, 1.0f})
        {
            auto settings = densest (genre);
            settings.energy = energy;

            for (int32_t kind = kindIntro; kind <= kindFill; ++kind)
                for (const auto& e : generatePattern (settings, kind, 4, 0).events)
                    written.insert ({e.lane, e.note});
        }
    }

    std::set<std::pair<int32_t, int32_t>> allowed;

    for (int32_t lane = -1; lane <= numDrumLanes; ++lane)
        for (int32_t note = -1; note <= 128; ++note)
            if (generatorWritesNoteOnLane (lane, note))
                allowed.insert ({lane, note});

    EXPECT_EQ (written, allowed);
}
} // namespace
