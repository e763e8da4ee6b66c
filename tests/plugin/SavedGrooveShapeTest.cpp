/*
 * Builds a hand-made two-bar pattern, changes it in one way per case, and expects readSavedGroove
 * to accept or refuse the result, both as the current pattern and as one section of an
 * engine-built song. A second test has one processor save a pattern at the per-bar percussion
 * bound and another save it with one hit more. It restores both blocks into a third processor. The
 * refused block must leave revision and pattern as they were; the accepted one must raise revision
 * and play each hit as a note-on and note-off pair. The helpers build evenly spaced lane hits,
 * join event lists and round-trip a groove through a fresh state tree.
 */
#include "PlaybackTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "GrooveComparison.h"
#include "PatternGenerator.h"
#include "SavedGroove.h"
#include "SongBuilder.h"

// A saved groove is read back only in the shape that generation and mutation leave, so that a block can hold
// nothing that costs playback more than the engine's own grooves do, nor notes that never end or never start.

namespace
{
using Events = std::vector<NoteEvent>;

/** A 2-bar pattern in the engine's shape, by hand: every lane, the last start the finishing leaves, the same note
    twice at the least distance finishing keeps, and a kick within 0.02 beats of a kick that another note separates
    from it. */
Pattern handMadePattern()
{
    // The pattern lasts 8 beats (2 bars of 4), so 7.999 is the last start here. The events are
    // ordered by start, and at start 0.0 by note: kick 36 before hat 42. That hat is the note
    // between the two kicks 0.01 apart. Kick, snare and perc take length 0.11 and hats 0.07. The
    // 0.01 kick's velocity of 20 is the least the cases accept, since 19 is refused. The hats 46
    // at 0.5 and 0.52 are the closest repeat the cases accept, 0.02 apart.
    return {"Hand Made",
            kindVerse,
            2,
            77,
            {{0.0, 0.11, 36, 100, laneKick},
             {0.0, 0.07, 42, 70, laneHats},
             {0.01, 0.11, 36, 20, laneKick},
             {0.5, 0.07, 46, 60, laneHats},
             {0.52, 0.07, 46, 61, laneHats},
             {1.0, 0.11, 38, 110, laneSnare},
             {2.5, 0.11, 37, 64, lanePerc},
             {2.8125, 0.11, 38, 90, lanePerc},
             {4.0, 0.11, 36, 100, laneKick},
             {7.999, 0.11, 50, 127, laneSnare}}};
}

/** count hits of a lane, 0.04 beats apart from the beat given on. */
Events laneHits (int32_t lane, int count, double firstBeat)
{
    // Indexed by the lane value, so lane must lie in 0 to 3; each lane gets its own note.
    static constexpr int32_t notes[] = {36, 38, 42, 37};
    Events events;

    // Starts step by 0.04, e.g. count 3 from 1.0 gives 1.0, 1.04, 1.08; the length comes from
    // generatedLengthBeats so every hit meets its lane's length.
    for (int i = 0; i < count; ++i)
        events.push_back ({firstBeat + i * 0.04, generatedLengthBeats (lane), notes[lane], 90, lane});

    return events;
}

// a is taken by value, so the caller's left-hand list is not changed.
Events operator+ (Events a, const Events& b)
{
    a.insert (a.end(), b.begin(), b.end());
    return a;
}

// A drum and bass song of 32 bars in the classic structure; its sections host the changed pattern
// in the section check.
Song engineSong()
{
    GeneratorSettings settings;
    settings.genre = genreDrumAndBass;
    return buildSong (settings, 32, structureClassic);
}

// Writes the groove into a fresh tree and reads it back; only the status matters, and the read
// groove is dropped.
SavedGrooveStatus readBack (const Pattern& pattern, const Song& song)
{
    juce::ValueTree state ("PulsewrightState");
    appendSavedGroove (state, pattern, song);
    SavedGroove groove;
    return readSavedGroove (state, groove);
}

// change is applied to a fresh copy of the hand-made events; read says whether valid or invalid is
// expected.
struct ShapeCase
{
    const char* name;
    std::function<void (Events&)> change;
    bool read;
};

TEST (SavedGrooveShape, OnlyAGrooveInTheEnginesShapeIsRead)
{
    // Matches the start exactly and dereferences the result, so cases pass only starts present in
    // the hand-made pattern, such as 1.0 for the snare or 4.0 for the second kick.
    const auto at = [] (Events& events, double start) -> NoteEvent& {
        return *std::find_if (events.begin(), events.end(),
                              [start] (const NoteEvent& e) { return e.startBeat == start; });
    };
    // The new event lands at index + 1, e.g. index 5 puts it at 6 and shifts the old 6 to 7.
    const auto insertAfter = [] (Events& events, size_t index, NoteEvent e)
    { events.insert (events.begin() + static_cast<std::ptrdiff_t> (index) + 1, e); };
    // The per-lane count from mostLaneHitsStartingInABar, indexed by the lane value.
    const auto most = [] (int32_t lane) { return mostLaneHitsStartingInABar[static_cast<size_t> (lane)]; };

    // Worked edges: 7.9995 lies past 7.999 and refuses. The exact duplicate copies e[5], the snare
    // at 1.0. The finishing-order swap exchanges e[5] (snare at 1.0) with e[6] (perc at 2.5).
    const ShapeCase cases[] = {
        {"the hand-made pattern as it is", [] (Events&) {}, true},
        {"no hits", [] (Events& e) { e.clear(); }, true},
        {"a velocity of 0", [&] (Events& e) { at (e, 1.0).velocity = 0; }, false},
        {"a velocity below the generator's", [&] (Events& e) { at (e, 1.0).velocity = 19; }, false},
        {"a velocity above 127", [&] (Events& e) { at (e, 1.0).velocity = 128; }, false},
        {"a snare note on the Kick lane", [&] (Events& e) { at (e, 4.0).note = 38; }, false},
        {"a kick note on the Snare lane", [&] (Events& e) { at (e, 1.0).note = 36; }, false},
        {"a tom note on the Hats lane", [&] (Events& e) { at (e, 0.5).note = 45; }, false},
        {"a hat note on the Perc lane", [&] (Events& e) { at (e, 2.5).note = 42; }, false},
        {"a lane the engine does not have", [&] (Events& e) { at (e, 1.0).lane = 4; }, false},
        {"the Hats length on the Kick lane", [&] (Events& e) { at (e, 4.0).lengthBeats = 0.07; }, false},
        {"the Kick length on the Hats lane", [&] (Events& e) { at (e, 0.5).lengthBeats = 0.11; }, false},
        {"a length a step off the lane's", [&] (Events& e) { at (e, 2.5).lengthBeats = std::nextafter (0.11, 1.0); },
         false},
        {"a note as long as the pattern", [&] (Events& e) { at (e, 1.0).lengthBeats = 8.0; }, false},
        {"a start past the last one finishing leaves", [&] (Events& e) { e.back().startBeat = 7.9995; }, false},
        {"a negative start", [&] (Events& e) { e.front().startBeat = -0.0001; }, false},
        {"an exact duplicate", [&] (Events& e) { insertAfter (e, 5, e[5]); }, false},
        {"the same note again closer than finishing keeps",
         [&] (Events& e) {
             // A hat 46 at 0.51 goes after the 0.5 hat, keeping start order but only 0.01 from
             // each neighbour, under the 0.02 the hand-made hats keep.
             insertAfter (e, 3, {0.51, 0.07, 46, 60, laneHats});
         },
         false},
        {"the same start and note on another lane",
         [&] (Events& e) {
             // Index 6 is the perc 37 at 2.5, so the snare 38 follows it in note order; a matching
             // start and velocity on another lane is accepted.
             insertAfter (e, 6, {2.5, 0.11, 38, 64, laneSnare});
         },
         true},
        {"hits out of finishing order", [] (Events& e) { std::swap (e[5], e[6]); }, false},
        {"equal starts out of note order",
         [&] (Events& e) {
             // After index 5 the snare 38 at 2.5 sits before the perc 37 at 2.5, so equal starts
             // break ascending note order.
             insertAfter (e, 5, {2.5, 0.11, 38, 64, laneSnare});
         },
         false},
        {"each lane at its most in one bar",
         [&] (Events& e)
         {
             // Each lane's run starts on its own beat within bar 1, so runs of different lanes
             // overlap there; only each lane's own count is at its bound.
             e = laneHits (laneKick, most (laneKick), 0.0) + laneHits (laneHats, most (laneHats), 1.0) +
                 laneHits (laneSnare, most (laneSnare), 2.0) + laneHits (lanePerc, most (lanePerc), 3.0);
         },
         true},
        {"a kick more than the most in a bar", [&] (Events& e) { e = laneHits (laneKick, most (laneKick) + 1, 0.0); },
         false},
        {"a snare more than the most in a bar",
         [&] (Events& e) { e = laneHits (laneSnare, most (laneSnare) + 1, 4.0); }, false},
        {"a hat more than the most in a bar", [&] (Events& e) { e = laneHits (laneHats, most (laneHats) + 1, 5.0); },
         false},
        {"a percussion hit more than the most in a bar",
         [&] (Events& e) { e = laneHits (lanePerc, most (lanePerc) + 1, 3.0); }, false},
        {"the most hits in each of two bars, up to the bar line",
         [&] (Events& e) {
             // The first run ends one step before beat 4, e.g. with 10 hits it runs 3.6 to 3.96,
             // and the second starts on the bar line. Each bar then holds exactly the most.
             e = laneHits (laneHats, most (laneHats), 4.0 - most (laneHats) * 0.04) +
                 laneHits (laneHats, most (laneHats), 4.0);
         },
         true},
        {"30,000 hits on one beat",
         [] (Events& e) {
             // Every copy has the same start, note and lane.
             e.assign (30000, {1.0, 0.11, 38, 100, laneSnare});
         },
         false},
        {"hats 0.03 beats apart all over the pattern",
         [] (Events& e)
         {
             e.clear();

             // The 266 starts run from 0 to 7.95, inside the 8-beat pattern, 0.03 apart, wider
             // than the 0.02 gap the hand-made hats keep.
             for (int i = 0; i < 266; ++i)
                 e.push_back ({i * 0.03, 0.07, 42, 80, laneHats});
         },
         false},
    };

    // Built once; each case works on its own copy.
    const auto song = engineSong();

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // A fresh pattern per case, so one case's change never carries into the next.
        auto pattern = handMadePattern();
        c.change (pattern.events);
        const auto expected = c.read ? SavedGrooveStatus::valid : SavedGrooveStatus::invalid;
        EXPECT_EQ (readBack (pattern, song), expected);

        // The song's sections are held to the same shape.
        auto inSection = song;
        // Section 1 takes the changed bars and events; the start bars are then restacked so the
        // song still adds up.
        inSection.sections[1].pattern.bars = pattern.bars;
        inSection.sections[1].pattern.events = pattern.events;
        int32_t nextStart = 0;

        // Laying sections end to end from bar 0 keeps the other sections in the engine's shape, so
        // the expected status depends on the changed section alone.
        for (auto& section : inSection.sections)
        {
            section.startBar = nextStart;
            nextStart += section.pattern.bars;
        }

        inSection.totalBars = nextStart;
        // The current pattern here is the engine's own first section, so any refusal comes from
        // the section.
        EXPECT_EQ (readBack (engineSong().sections[0].pattern, inSection), expected) << "in a section";
    }
}

TEST (SavedGrooveShape, ARefusedGrooveLeavesTheProcessorAsItWasAndOneAtTheBoundIsRestoredAndPlayed)
{
    auto atTheBound = handMadePattern();
    // Percussion hits 0.04 apart from beat 0, exactly as many as the bar allows.
    atTheBound.events = laneHits (lanePerc, mostLaneHitsStartingInABar[lanePerc], 0.0);
    auto beyond = atTheBound;
    // Beat 3.0 is still within the first 4-beat bar, so that bar gets one percussion hit more than
    // the bound.
    beyond.events.push_back ({3.0, 0.11, 37, 90, lanePerc});

    // A separate processor writes the block, so the test sees the pattern exactly as
    // getStateInformation writes it.
    const auto blockWith = [] (const Pattern& pattern)
    {
        PulsewrightAudioProcessor source;
        source.currentPattern = pattern;
        juce::MemoryBlock block;
        source.getStateInformation (block);
        return block;
    };

    PulsewrightAudioProcessor processor;
    const auto refused = blockWith (beyond);
    processor.setStateInformation (refused.getData(), static_cast<int> (refused.getSize()));
    // Revision stays 0, so the refused restore took no effect.
    EXPECT_EQ (processor.revision.load(), 0);
    EXPECT_FALSE (processor.currentPattern == beyond);

    const auto read = blockWith (atTheBound);
    processor.setStateInformation (read.getData(), static_cast<int> (read.getSize()));
    // Raised to 1 by the one accepted restore.
    EXPECT_EQ (processor.revision.load(), 1);
    EXPECT_EQ (processor.currentPattern, atTheBound);

    // Every hit sounds, each note ending after its lane's length: 1024 samples a beat.
    TestPlayHead playHead;
    playHead.bpm = 60.0;
    playHead.ppq = 0.0;
    // The play head must be set before playBlock and cleared before it goes out of scope at the
    // end of the test.
    processor.setPlayHead (&playHead);
    setChoice (processor, ParameterIds::soundKit, soundKitMidiOnly);
    processor.prepareToPlay (testRate, 1024);
    const auto messages = playBlock (processor, 1024);
    processor.setPlayHead (nullptr);

    // Every hit and its note-off fall inside the one 1024-sample block.
    ASSERT_EQ (messages.size(), 2 * atTheBound.events.size());
    EXPECT_EQ (messages.front(), noteOn (0, 37, 90));
    // The hit positions at 0.04 apart put the last start at 0.6. Its note-off falls at (0.6 +
    // 0.11) * 1024 = 727.04 samples, truncated to 727.
    EXPECT_EQ (messages.back(), noteOff (static_cast<int> ((0.6 + 0.11) * 1024.0), 37));
}
} // namespace
