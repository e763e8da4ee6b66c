// Built against a copy of the engine compiled with PULSEWRIGHT_ENGINE_TEST_HOOKS, which counts hit attempts and
// random draws; the count is what keeps every later hit on the same stream position.

#include "GeneratorTestHooks.h"
#include "GoldenPatterns.h"
#include "PatternGenerator.h"

#include <gtest/gtest.h>

namespace
{
const engine_test_hooks::GeneratorCounts& counts()
{
    return engine_test_hooks::lastGenerateCounts;
}

TEST (GeneratorDrawCount, DefaultVerseTriesThirtyTwoHitsAndConsumesEightyFourDraws)
{
    const auto pattern = generatePattern (GeneratorSettings(), kindVerse, 2, 0);

    EXPECT_EQ (pattern.seed, golden::verseSeed);
    EXPECT_EQ (counts().hitAttempts, golden::verseHitAttempts);
    EXPECT_EQ (counts().draws, golden::verseDraws);
}

class FillDrawCount : public ::testing::TestWithParam<golden::FillFingerprint>
{
};

TEST_P (FillDrawCount, EveryPassOfTheGenreConsumesItsDraws)
{
    const auto& expected = GetParam();
    generatePattern (golden::fillSettings (expected.genre), kindFill, 2, 0);
    EXPECT_EQ (counts().draws, expected.draws);
}

INSTANTIATE_TEST_SUITE_P (AllGenres, FillDrawCount, ::testing::ValuesIn (golden::fillFingerprints));

TEST (GeneratorDrawCount, RejectedHitsDrawOnceAndLandedHitsThrice)
{
    GeneratorSettings silent;
    silent.kickProbability = silent.snareProbability = silent.hatsProbability = silent.percussionProbability = 0.0f;
    const auto empty = generatePattern (silent, kindVerse, 2, 0);
    EXPECT_TRUE (empty.events.empty());
    EXPECT_EQ (counts().draws, counts().hitAttempts);

    // Without timing humanize no two hits of one note come near each other, so every landed hit is kept.
    GeneratorSettings onGrid;
    onGrid.timing = 0.0f;
    const auto full = generatePattern (onGrid, kindVerse, 2, 0);
    EXPECT_FALSE (full.events.empty());
    EXPECT_EQ (counts().draws, counts().hitAttempts + 2 * static_cast<uint32_t> (full.events.size()));
}

TEST (GeneratorDrawCount, EvenTrapBarsStillTryTheLateSnare)
{
    // Variation 0 removes the even-bar roll; the late snare of an even bar can never land but must still draw.
    GeneratorSettings settings;
    settings.genre = genreTrap;
    settings.variation = 0.0f;
    settings.experimental = 0.0f;
    settings.kickProbability = settings.snareProbability = settings.hatsProbability = 0.0f;
    settings.percussionProbability = 0.0f;

    generatePattern (settings, kindVerse, 1, 0);
    // Six core rows and sixteen hats; no roll in bar 0.
    EXPECT_EQ (counts().hitAttempts, 6u + 16u);
    EXPECT_EQ (counts().draws, 6u + 16u);
}
} // namespace
