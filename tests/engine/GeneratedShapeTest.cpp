#include "PatternGenerator.h"
#include "PatternMutation.h"

#include <gtest/gtest.h>

#include <set>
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
