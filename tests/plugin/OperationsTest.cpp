/*
 * Drives the processor's generation operations and compares their results with direct calls to
 * generatePattern, buildSong, mutatePattern and flattenSong using the same settings. The fixture
 * sets every generator parameter to a known value, so testSettings with the right seed must equal
 * the processor's settings. Shared state runs through the tests: seedCounter picks each new seed
 * through seedFor and then advances, revision counts changes, and most operations clear
 * triggeredSection. The playback snapshots must follow the current pattern, the song and the
 * sections. A last test checks that two processors share none of this state.
 */
#include "PluginTestSupport.h"

#include <gtest/gtest.h>

#include "PatternGenerator.h"
#include "PatternMutation.h"
#include "SongBuilder.h"

namespace
{
/** Sets every generator parameter to a value of its own, each exact on the parameters' 0.001 grid. */
void setTestParameters (PulsewrightAudioProcessor& processor)
{
    setParameter (processor, "genre", 5.0f);
    setParameter (processor, "density", 0.97f);
    setParameter (processor, "energy", 0.33f);
    setParameter (processor, "syncopation", 0.731f);
    setParameter (processor, "swing", 0.289f);
    setParameter (processor, "variation", 0.518f);
    setParameter (processor, "experimental", 0.439f);
    setParameter (processor, "timing", 0.081f);
    setParameter (processor, "velocity", 0.882f);
    setParameter (processor, "kick_probability", 0.832f);
    setParameter (processor, "snare_probability", 0.67f);
    setParameter (processor, "hats_probability", 0.952f);
    setParameter (processor, "percussion_probability", 0.261f);
}

/** The settings that the test's parameters must read as, with a chosen seed. */
GeneratorSettings testSettings (uint32_t seed)
{
    // These field values must match setTestParameters one for one; genre is the index given there
    // as 5.0f.
    GeneratorSettings s;
    s.genre = 5;
    s.density = 0.97f;
    s.energy = 0.33f;
    s.syncopation = 0.731f;
    s.swing = 0.289f;
    s.variation = 0.518f;
    s.experimental = 0.439f;
    s.timing = 0.081f;
    s.velocity = 0.882f;
    s.kickProbability = 0.832f;
    s.snareProbability = 0.67f;
    s.hatsProbability = 0.952f;
    s.percussionProbability = 0.261f;
    s.seed = seed;
    return s;
}

// Jazz-Hop's average song of 195 s at its default 84 bpm: 17.0625 four-bar groups.
constexpr int testSongBars = 68;

// Each test gets a fresh processor whose parameters are already set, and whose seed counter starts
// at 1.
class Operations : public testing::Test
{
protected:
    Operations() { setTestParameters (processor); }

    PulsewrightAudioProcessor processor;
};
} // namespace

TEST (SeedRule, MixesTheCounterAndNeverGivesZero)
{
    // Fixed outputs pin the mix. seedFor(0) is the seed the constructor's settings carry, and
    // seedFor(1) and seedFor(2) are the seeds later tests expect from the first and second
    // generation.
    EXPECT_EQ (seedFor (0), 0xE60B2026u);
    EXPECT_EQ (seedFor (1), 0x844299D7u);
    EXPECT_EQ (seedFor (2), 0x227A1388u);
    EXPECT_EQ (seedFor (0xA2F1D9FAu), 1u);
    // At the top of the range the expected value is written as seedFor(0) less a constant,
    // computed in 32-bit unsigned arithmetic.
    EXPECT_EQ (seedFor (0xFFFFFFFFu), static_cast<uint32_t> (0xE60B2026u - 0x9E3779B1u));
}

TEST_F (Operations, NewPatternsTakeTheSeedOfTheCounterThenAdvanceIt)
{
    // Takes seedFor(1) from the starting counter and leaves the counter at 2. The pattern has 2
    // bars and salt 0.
    processor.newPattern (kindVerse);
    EXPECT_EQ (processor.seedCounter, 2u);
    EXPECT_EQ (processor.settings, testSettings (0x844299D7u));
    EXPECT_EQ (processor.currentPattern, generatePattern (testSettings (0x844299D7u), kindVerse, 2, 0));

    // The second call uses the advanced counter, so it takes seedFor(2) and leaves the counter at
    // 3.
    processor.newPattern (kindChorus);
    EXPECT_EQ (processor.seedCounter, 3u);
    EXPECT_EQ (processor.settings, testSettings (0x227A1388u));
    EXPECT_EQ (processor.currentPattern, generatePattern (testSettings (0x227A1388u), kindChorus, 2, 0));
}

TEST_F (Operations, NewPatternReadsTheParametersAndKeepsTheSong)
{
    // The song and its snapshot are taken before the parameters change, and they must be equal
    // afterwards, because a new pattern leaves the song alone.
    const auto songBefore = processor.song;
    const auto songSnapshot = processor.songPlayback.share();
    setParameter (processor, "genre", 4.0f);
    setParameter (processor, "density", 0.9f);

    // newPattern reads the knobs at the call, so the new genre and density show up in settings.
    processor.newPattern (kindVerse);

    EXPECT_EQ (processor.settings.genre, 4);
    EXPECT_NEAR (processor.settings.density, 0.9f, 1.0e-6f);
    EXPECT_EQ (processor.song, songBefore);
    EXPECT_EQ (processor.songPlayback.share(), songSnapshot);
}

TEST_F (Operations, PatternLengthChoosesTheBarsOfANewPatternAndItsSnapshot)
{
    const struct
    {
        float index;
        int bars;
    } cases[] = {{0.0f, 1}, {1.0f, 2}, {4.0f, 5}, {5.0f, 7}, {6.0f, 8}};

    // Index to bars is not one to one: index 4 gives 5 bars and index 5 gives 7, so no index gives
    // 6. The snapshot loops every bars × 4 beats, so 7 bars loop every 28 beats.
    for (const auto& c : cases)
    {
        setParameter (processor, "pattern_length", c.index);
        processor.newPattern (kindVerse);
        EXPECT_EQ (processor.currentPattern.bars, c.bars);
        EXPECT_EQ (processor.patternPlayback->lengthBeats, c.bars * 4.0);
        EXPECT_EQ (processor.patternPlayback->events, processor.currentPattern.events);
    }

    setParameter (processor, "pattern_length", 5.0f);
    // A fill also takes its length from pattern_length.
    processor.newFill();
    EXPECT_EQ (processor.currentPattern.kind, kindFill);
    EXPECT_EQ (processor.currentPattern.bars, 7);
    EXPECT_EQ (processor.patternPlayback->lengthBeats, 28.0);
}

TEST_F (Operations, NewSongMakesItsFirstSectionTheCurrentPatternAndFillsTheSectionSlots)
{
    const struct
    {
        float structure;
        size_t sections;
        uint32_t seed;
    } cases[] = {{3.0f, 4, 0x844299D7u}, {0.0f, 8, 0x227A1388u}};

    // Runs in order on one processor. Structure 3 gives 4 sections with seedFor(1), then structure
    // 0 gives 8 sections with seedFor(2), because the first newSong advanced the counter.
    for (const auto& c : cases)
    {
        setParameter (processor, "song_structure", c.structure);
        processor.newSong();

        const auto expected = buildSong (testSettings (c.seed), testSongBars, static_cast<int> (c.structure));
        EXPECT_EQ (processor.settings, testSettings (c.seed));
        EXPECT_EQ (processor.song, expected);
        ASSERT_EQ (processor.song.sections.size(), c.sections);
        EXPECT_EQ (processor.currentPattern, expected.sections.front().pattern);
        EXPECT_EQ (processor.currentPattern.name, expected.sections.front().name);
        // The song snapshot holds the flattened song and loops over its total bars × 4 beats.
        EXPECT_EQ (processor.songPlayback->events, flattenSong (expected));
        EXPECT_EQ (processor.songPlayback->lengthBeats, expected.totalBars * 4.0);

        // Each slot below the section count holds that section's pattern and length; every later
        // slot must be null.
        for (size_t slot = 0; slot < processor.sectionPlayback.size(); ++slot)
        {
            if (slot < c.sections)
            {
                ASSERT_NE (processor.sectionPlayback[slot], nullptr) << slot;
                EXPECT_EQ (processor.sectionPlayback[slot]->events, expected.sections[slot].pattern.events);
                EXPECT_EQ (processor.sectionPlayback[slot]->lengthBeats, expected.sections[slot].pattern.bars * 4.0);
            }
            else
            {
                EXPECT_EQ (processor.sectionPlayback[slot], nullptr) << slot;
            }
        }
    }
}

TEST_F (Operations, NewSongFollowsTheLastHostTempo)
{
    // newSong reads the last host tempo. Both this case and the 68 bars at 84 bpm come out as
    // whole four-bar groups, here 30 groups or 120 bars.
    processor.hostBpm.store (150.0);
    processor.newSong();
    // 195 s at 150 bpm: 30.46875 four-bar groups.
    EXPECT_EQ (processor.song, buildSong (testSettings (0x844299D7u), 120, 0));
}

TEST_F (Operations, MutationAdvancesTheCounterAndUsesItAsSaltAndNudgeSeed)
{
    // With the counter at 5, the mutation advances it to 6 and uses 6 as its salt and nudge seed.
    processor.seedCounter = 5;
    // The locks array below marks the second entry, so laneSnare is lane 1.
    processor.setLaneLocked (laneSnare, true);
    const auto before = processor.currentPattern;

    processor.mutateCurrentPattern();

    EXPECT_EQ (processor.seedCounter, 6u);

    // Seed 6 draws the steps +0.0501 +0.0537 -0.1914 -0.1098 +0.0958 +0.0794 +0.1191 -0.1739; density turns back
    // from the top. The generator seed stays the constructor's.
    auto expected = testSettings (0xE60B2026u);
    // Only the eight knobs are nudged; genre and the lane probabilities keep their test values.
    expected.density = 0.92f;
    expected.energy = 0.384f;
    expected.syncopation = 0.54f;
    expected.swing = 0.179f;
    expected.variation = 0.614f;
    expected.experimental = 0.518f;
    expected.timing = 0.2f;
    expected.velocity = 0.708f;

    const struct
    {
        const char* identifier;
        float value;
    } knobs[] = {{"density", expected.density},         {"energy", expected.energy},
                 {"syncopation", expected.syncopation}, {"swing", expected.swing},
                 {"variation", expected.variation},     {"experimental", expected.experimental},
                 {"timing", expected.timing},           {"velocity", expected.velocity}};

    // The nudged values are written back to the parameters and must match exactly.
    for (const auto& knob : knobs)
        EXPECT_EQ (parameterValue (processor.parameters, knob.identifier), knob.value) << knob.identifier;

    EXPECT_EQ (processor.settings, expected);

    const bool locks[numDrumLanes] = {false, true, false, false};
    EXPECT_EQ (processor.currentPattern, mutatePattern (expected, before, locks, 6));
    EXPECT_EQ (processor.patternPlayback->events, processor.currentPattern.events);
}

TEST_F (Operations, AfterTwoMutationsTheNextPatternSkipsTheirCounterValues)
{
    processor.newPattern (kindVerse); // seed for 1, counter 2
    processor.mutateCurrentPattern(); // counter 3
    processor.mutateCurrentPattern(); // counter 4
    // Mutations advance the counter too, so this pattern's seed comes from the advanced value.
    processor.newPattern (kindVerse);
    EXPECT_EQ (processor.settings.seed, 0x5EE906EAu); // the seed for counter 4
    EXPECT_EQ (processor.seedCounter, 5u);
}

TEST_F (Operations, RefreshRegeneratesTheCurrentKindAndBarsWithSaltZeroAndKeepsTheSeed)
{
    processor.newSong(); // seed for 1, counter 2
    // Section 2 becomes current, so refresh must regenerate with that section's kind and bars.
    processor.selectSection (2);
    const auto section = processor.song.sections[2].pattern;
    // A pending trigger that refresh must keep.
    processor.triggeredSection.store (4);
    setParameter (processor, "swing", 0.5f);

    processor.refreshFromParameters();

    auto settings = testSettings (0x844299D7u);
    settings.swing = 0.5f;
    EXPECT_EQ (processor.settings, settings);
    EXPECT_EQ (processor.currentPattern, generatePattern (settings, section.kind, section.bars, 0));
    EXPECT_FALSE (processor.currentPattern.events == processor.song.sections[2].pattern.events)
        << "the refreshed current pattern uses salt 0, the song's section salt 102";
    // Refresh neither draws a new seed nor advances the counter.
    EXPECT_EQ (processor.seedCounter, 2u);
    EXPECT_EQ (processor.triggeredSection.load(), 4);
    // The song is rebuilt with the new settings and the same bar count.
    EXPECT_EQ (processor.song, buildSong (settings, testSongBars, 0));
}

TEST_F (Operations, SelectSectionMakesAValidSectionCurrentAndIgnoresOthers)
{
    processor.triggeredSection.store (3);
    const auto before = processor.currentPattern;
    const auto revision = processor.revision.load();
    const int numSections = static_cast<int> (processor.song.sections.size());

    // Below zero, equal to the size and beyond it are all out of range and must change nothing.
    for (int index : {-1, numSections, numSections + 5})
    {
        processor.selectSection (index);
        EXPECT_EQ (processor.currentPattern, before) << index;
        EXPECT_EQ (processor.revision.load(), revision) << index;
        EXPECT_EQ (processor.triggeredSection.load(), 3) << index;
    }

    processor.selectSection (2);
    EXPECT_EQ (processor.currentPattern, processor.song.sections[2].pattern);
    EXPECT_EQ (processor.patternPlayback->events, processor.song.sections[2].pattern.events);
    // A valid selection clears the trigger to -1 and counts one revision.
    EXPECT_EQ (processor.triggeredSection.load(), -1);
    EXPECT_EQ (processor.revision.load(), revision + 1);
}

TEST_F (Operations, EveryChangeCountsExactlyOneRevisionAndOnlyChangesCount)
{
    const struct
    {
        const char* name;
        std::function<void()> operation;
        int64_t increment;
    } cases[] = {
        {"newPattern", [&] { processor.newPattern (kindVerse); }, 1},
        {"newFill", [&] { processor.newFill(); }, 1},
        {"newSong", [&] { processor.newSong(); }, 1},
        {"mutate", [&] { processor.mutateCurrentPattern(); }, 1},
        {"refresh", [&] { processor.refreshFromParameters(); }, 1},
        {"valid section", [&] { processor.selectSection (0); }, 1},
        {"invalid section", [&] { processor.selectSection (99); }, 0},
        {"copies",
         [&]
         {
             processor.getSongCopy();
             processor.getPatternCopy();
         },
         0},
        {"transport",
         [&]
         {
             processor.startTransport();
             processor.stopTransport();
         },
         0},
        {"locks",
         [&]
         {
             processor.setLaneLocked (1, true);
             processor.isLaneLocked (1);
         },
         0},
    };

    // Cases run in order on the same processor, each measured against the revision it found.
    // Copies, transport and lane locks count no revision.
    for (const auto& c : cases)
    {
        const auto before = processor.revision.load();
        c.operation();
        EXPECT_EQ (processor.revision.load() - before, c.increment) << c.name;
    }
}

TEST_F (Operations, GenerationAndSelectionClearTheTriggeredSectionButRefreshKeepsIt)
{
    const struct
    {
        const char* name;
        std::function<void()> operation;
        int32_t after;
    } cases[] = {
        {"newPattern", [&] { processor.newPattern (kindVerse); }, -1},
        {"newFill", [&] { processor.newFill(); }, -1},
        {"newSong", [&] { processor.newSong(); }, -1},
        {"mutate", [&] { processor.mutateCurrentPattern(); }, -1},
        {"valid section", [&] { processor.selectSection (1); }, -1},
        {"refresh", [&] { processor.refreshFromParameters(); }, 5},
        {"invalid section", [&] { processor.selectSection (-1); }, 5},
    };

    // The trigger is reset to 5 before each case, so each result stands alone; only refresh and a
    // rejected selection keep it.
    for (const auto& c : cases)
    {
        processor.triggeredSection.store (5);
        c.operation();
        EXPECT_EQ (processor.triggeredSection.load(), c.after) << c.name;
    }
}

TEST_F (Operations, CopiesAreDeepAndEqualToTheCurrentOnes)
{
    processor.newSong();
    auto songCopy = processor.getSongCopy();
    auto patternCopy = processor.getPatternCopy();
    EXPECT_EQ (songCopy, processor.song);
    EXPECT_EQ (patternCopy, processor.currentPattern);

    // Clearing the copies' events must leave the processor's own song and pattern full, which a
    // shallow copy would not.
    songCopy.sections.front().pattern.events.clear();
    patternCopy.events.clear();
    EXPECT_FALSE (processor.song.sections.front().pattern.events.empty());
    EXPECT_FALSE (processor.currentPattern.events.empty());
}

TEST_F (Operations, TheTransportRunsInTheModeFixedAtItsStart)
{
    // Mode 1 plays the full song, and start resets the position to 0.
    setParameter (processor, "play_mode", 1.0f);
    processor.transportBeats.store (3.0);
    processor.startTransport();
    EXPECT_TRUE (processor.isTransportPlaying());
    EXPECT_TRUE (processor.transportFullSong.load());
    EXPECT_EQ (processor.transportBeats.load(), 0.0);

    setParameter (processor, "play_mode", 0.0f);
    EXPECT_TRUE (processor.transportFullSong.load()) << "a running transport keeps its mode";

    processor.transportBeats.store (6.5);
    // Stopping also resets the position to 0.
    processor.stopTransport();
    EXPECT_FALSE (processor.isTransportPlaying());
    EXPECT_EQ (processor.transportBeats.load(), 0.0);

    // The next start reads the mode again, which is now 0.
    processor.startTransport();
    EXPECT_FALSE (processor.transportFullSong.load());
}

TEST_F (Operations, LaneLocksAcceptOnlyTheFourLanes)
{
    processor.setLaneLocked (laneHats, true);
    EXPECT_TRUE (processor.isLaneLocked (laneHats));
    EXPECT_FALSE (processor.isLaneLocked (laneKick));
    // Indexes outside 0 to 3, including the lowest int, read as unlocked.
    EXPECT_FALSE (processor.isLaneLocked (4));
    EXPECT_FALSE (processor.isLaneLocked (-1));
    EXPECT_FALSE (processor.isLaneLocked (std::numeric_limits<int>::min()));

    // Out-of-range sets are ignored; the loop then checks that only the hats slot is locked.
    processor.setLaneLocked (7, true);
    processor.setLaneLocked (-1, true);

    for (int lane = 0; lane < 4; ++lane)
        EXPECT_EQ (processor.laneLocks[static_cast<size_t> (lane)].load(), lane == laneHats) << lane;

    processor.setLaneLocked (laneHats, false);
    EXPECT_FALSE (processor.isLaneLocked (laneHats));
}

TEST (ProcessorInstances, GeneratingInOneProcessorLeavesAnotherAlone)
{
    // The second processor's state is saved before the first one generates.
    PulsewrightAudioProcessor first;
    PulsewrightAudioProcessor second;
    const auto pattern = second.currentPattern;
    const auto song = second.song;
    const auto snapshot = second.patternPlayback.share();

    first.newSong();
    first.newPattern (kindChorus);
    first.mutateCurrentPattern();

    EXPECT_EQ (second.currentPattern, pattern);
    EXPECT_EQ (second.song, song);
    EXPECT_EQ (second.patternPlayback.share(), snapshot);
    // The second processor keeps a fresh processor's counter of 1 and revision of 0.
    EXPECT_EQ (second.seedCounter, 1u);
    EXPECT_EQ (second.revision.load(), 0);
    EXPECT_NE (parameterValue (first.parameters, "density"), parameterValue (second.parameters, "density"))
        << "the mutation's knob nudge stays in its own processor";
    // Its density still matches a newly constructed processor's default.
    EXPECT_EQ (parameterValue (second.parameters, "density"),
               parameterValue (PulsewrightAudioProcessor().parameters, "density"));
}
