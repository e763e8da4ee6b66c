/*
 * Checks the shared engine data: the GeneratorSettings defaults, how setValues clamps, the lane
 * probability lookup, the genre, section-kind and lane name tables with their out-of-range
 * fallbacks, and the defaults of Pattern and Song. The controls helper flattens the twelve float
 * controls in one fixed order. The defaults test and the clamp test both build expected arrays in
 * that same order, so a change to the order has to be made in all three places at once.
 */
#include "GrooveTypes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

namespace
{
// The fields must appear in the same slot order that setValues takes them. Each slot holds a
// distinct value in the clamp test, so any two swapped fields make every clamp case fail even when
// clamping is right.
std::array<float, 12> controls (const GeneratorSettings& s)
{
    return {s.density,         s.energy,           s.syncopation,     s.swing,
            s.variation,       s.experimental,     s.timing,          s.velocity,
            s.kickProbability, s.snareProbability, s.hatsProbability, s.percussionProbability};
}

// Pins the factory defaults: genre 0, the fixed seed, and one value per control. All four lane
// probabilities start at 1.0, so no lane is thinned unless a caller lowers it.
TEST (GeneratorSettings, DefaultsAreTheFactoryGroove)
{
    const GeneratorSettings s;
    EXPECT_EQ (s.genre, 0);
    EXPECT_EQ (s.seed, 0xE60B2026u);

    // The comparison uses exact float equality, so the defaults must be these same float literals,
    // not values computed to something close.
    const std::array<float, 12> expected{0.48f, 0.58f, 0.42f, 0.18f, 0.35f, 0.12f,
                                         0.16f, 0.22f, 1.0f,  1.0f,  1.0f,  1.0f};
    EXPECT_EQ (controls (s), expected);
}

// One clamp rule: the value handed to setValues and the value it must end up stored as.
struct ClampCase
{
    float given;
    float stored;
};

class SetValuesClamp : public ::testing::TestWithParam<ClampCase>
{
};

// Only one slot carries the case value; every other slot holds an in-range value that must come
// back unchanged. Genre and seed are set beforehand, so the test also shows that setValues leaves
// them alone.
TEST_P (SetValuesClamp, EveryControlEndsInsideZeroToOne)
{
    const auto c = GetParam();

    // Each slot gets the odd value in turn, so that a field mapped to the wrong slot shows up too.
    for (size_t slot = 0; slot < 12; ++slot)
    {
        GeneratorSettings s;
        s.genre = 5;
        s.seed = 1234;

        std::array<float, 12> values;
        // Slot i gets 0.01 × (i + 1), from 0.01 for slot 0 up to 0.12 for slot 11, all inside 0..1
        // and all different.
        for (size_t i = 0; i < values.size(); ++i)
            values[i] = 0.01f * static_cast<float> (i + 1);

        values[slot] = c.given;
        s.setValues (values);

        auto expected = values;
        expected[slot] = c.stored;
        EXPECT_EQ (controls (s), expected) << "slot " << slot << " given " << c.given;
        EXPECT_EQ (s.genre, 5);
        EXPECT_EQ (s.seed, 1234u);
    }
}

// Values above 1 or below 0 go to the nearer bound, and NaN is stored as 1.0. Each infinity goes
// to its own bound. The bounds themselves and an inside value of 0.73 pass through unchanged.
INSTANTIATE_TEST_SUITE_P (Values, SetValuesClamp,
                          ::testing::Values (ClampCase{1.5f, 1.0f}, ClampCase{-0.2f, 0.0f},
                                             ClampCase{std::numeric_limits<float>::quiet_NaN(), 1.0f},
                                             ClampCase{std::numeric_limits<float>::infinity(), 1.0f},
                                             ClampCase{-std::numeric_limits<float>::infinity(), 0.0f},
                                             ClampCase{1.0f, 1.0f}, ClampCase{0.0f, 0.0f}, ClampCase{0.73f, 0.73f}));

// Lane indices 0 to 3 select the kick, snare, hats and percussion probabilities. Any other index,
// above or below that range, yields 0.0 instead of reading outside the four fields.
TEST (GeneratorSettings, LaneProbabilityFollowsTheLaneIndex)
{
    GeneratorSettings s;
    s.kickProbability = 0.1f;
    s.snareProbability = 0.2f;
    s.hatsProbability = 0.3f;
    s.percussionProbability = 0.4f;

    EXPECT_EQ (s.laneProbability (laneKick), 0.1f);
    EXPECT_EQ (s.laneProbability (laneSnare), 0.2f);
    EXPECT_EQ (s.laneProbability (laneHats), 0.3f);
    EXPECT_EQ (s.laneProbability (lanePerc), 0.4f);
    EXPECT_EQ (s.laneProbability (4), 0.0f);
    EXPECT_EQ (s.laneProbability (-1), 0.0f);
}

struct GenreRow
{
    int32_t genre;
    const char* name;
    int32_t bpm;
};

// Genres 0 to 6 each have a name and a default tempo. Genre 7, genre -1 and the lowest int32 all
// fall back to Unknown at 120 bpm, so the lookup has to reject the index at both ends. The lowest
// int32 also catches a check that negates or offsets the index before comparing it.
TEST (EngineTables, GenreNamesAndTempiWithFallback)
{
    const GenreRow rows[] = {{0, "Boom Bap", 90},     {1, "Trap", 140},
                             {2, "Dub", 74},          {3, "House", 124},
                             {4, "Drum & Bass", 174}, {5, "Jazz-Hop", 84},
                             {6, "Electronic", 128},  {7, "Unknown", 120},
                             {-1, "Unknown", 120},    {std::numeric_limits<int32_t>::min(), "Unknown", 120}};

    for (const auto& row : rows)
    {
        EXPECT_STREQ (genreName (row.genre), row.name) << row.genre;
        EXPECT_EQ (genreDefaultBpm (row.genre), row.bpm) << row.genre;
    }
}

struct KindRow
{
    int32_t kind;
    const char* name;
    float energyOffset;
};

// Kinds 0 to 8 each carry a name and an energy offset; the generator tests rely on Fill adding
// 0.30. Kinds 9 and -1 fall back to Section with no offset.
TEST (EngineTables, SectionKindNamesAndEnergyOffsetsWithFallback)
{
    const KindRow rows[] = {{0, "Intro", -0.25f},
                            {1, "Verse", 0.0f},
                            {2, "Pre-Chorus", 0.08f},
                            {3, "Chorus", 0.16f},
                            {4, "Verse Variation", 0.06f},
                            {5, "Breakdown", -0.34f},
                            {6, "High Chorus", 0.28f},
                            {7, "Outro", -0.22f},
                            {8, "Fill", 0.30f},
                            {9, "Section", 0.0f},
                            {-1, "Section", 0.0f}};

    for (const auto& row : rows)
    {
        EXPECT_STREQ (sectionKindName (row.kind), row.name) << row.kind;
        EXPECT_EQ (sectionEnergyOffset (row.kind), row.energyOffset) << row.kind;
    }
}

TEST (EngineTables, LaneNamesWithFallback)
{
    EXPECT_STREQ (laneName (0), "Kick");
    EXPECT_STREQ (laneName (1), "Snare");
    EXPECT_STREQ (laneName (2), "Hats");
    EXPECT_STREQ (laneName (3), "Perc");
    EXPECT_STREQ (laneName (4), "Unknown");
    EXPECT_STREQ (laneName (-1), "Unknown");
}

// The pattern name is the genre name, one space, then the kind name, and each part falls back on
// its own. So genre 9 with kind 12 gives Unknown Section.
TEST (EngineTables, PatternNameJoinsGenreAndKindWithTheirFallbacks)
{
    EXPECT_EQ (patternName (0, 4), "Boom Bap Verse Variation");
    EXPECT_EQ (patternName (1, 2), "Trap Pre-Chorus");
    EXPECT_EQ (patternName (4, 6), "Drum & Bass High Chorus");
    EXPECT_EQ (patternName (9, 12), "Unknown Section");
}

// A default Pattern has kind 1 (Verse in the kind table), 2 bars and seed 1, with no name and no
// events. A default Song has zero bars, seed 1 and no sections.
TEST (EngineRecords, DefaultPatternAndSongAreEmpty)
{
    const Pattern p;
    EXPECT_TRUE (p.name.empty());
    EXPECT_EQ (p.kind, 1);
    EXPECT_EQ (p.bars, 2);
    EXPECT_EQ (p.seed, 1u);
    EXPECT_TRUE (p.events.empty());

    const Song s;
    EXPECT_TRUE (s.name.empty());
    EXPECT_EQ (s.totalBars, 0);
    EXPECT_EQ (s.seed, 1u);
    EXPECT_TRUE (s.sections.empty());
}
} // namespace
