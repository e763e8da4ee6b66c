#include "PlaybackTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <random>

#include "PatternGenerator.h"
#include "SongBuilder.h"

// A song played once visits only the events that its time index says can reach the block. Whatever the song, the
// window, the block size and the rate, that must emit exactly what walking the whole list emits.

namespace
{
using Snapshot = PulsewrightAudioProcessor::PlaybackData;

/** A built song: every genre, duration and structure that the parameters offer. */
std::vector<NoteEvent> builtSong (std::mt19937_64& random, double& lengthBeats)
{
    GeneratorSettings settings;
    settings.genre = static_cast<int32_t> (random() % 7);
    settings.seed = static_cast<uint32_t> (random());
    const int bars = 16 + static_cast<int> (random() % 369);
    const auto song = buildSong (settings, bars, static_cast<int> (random() % 4));
    lengthBeats = song.totalBars * 4.0;
    return flattenSong (song);
}

/** Starts in order with ties, lengths from none to a note that lasts most of the song. */
std::vector<NoteEvent> drawnSong (std::mt19937_64& random, double& lengthBeats)
{
    lengthBeats = 4.0 * static_cast<double> (1 + random() % 64);
    std::uniform_real_distribution<double> beat (0.0, lengthBeats);
    std::vector<NoteEvent> events (1 + random() % 400);

    for (auto& e : events)
    {
        // Every third start on a sixteenth, so that ties and exact block edges come up.
        e.startBeat = random() % 3 == 0 ? std::floor (beat (random) * 4.0) / 4.0 : beat (random);
        e.lengthBeats =
            random() % 5 == 0 ? 0.0 : std::ldexp (beat (random) / lengthBeats, -static_cast<int> (random() % 8));
        e.note = 35 + static_cast<int32_t> (random() % 20);
        e.velocity = 1 + static_cast<int32_t> (random() % 127);
        e.lane = static_cast<int32_t> (random() % 4);
    }

    std::stable_sort (events.begin(), events.end(),
                      [] (const NoteEvent& a, const NoteEvent& b) { return a.startBeat < b.startBeat; });

    events[random() % events.size()].lengthBeats = lengthBeats * 0.75; // one very long note
    return events;
}

/** Plays a snapshot of its own as the song, once, or as the pattern, looped. */
struct Player
{
    explicit Player (bool fullSong = true)
        : slot (fullSong ? processor.songPlayback : processor.patternPlayback)
    {
        processor.setPlayHead (&playHead);
        setChoiceIfChanged (processor, ParameterIds::playMode, fullSong ? playModeFullSong : playModePattern);
        setChoiceIfChanged (processor, ParameterIds::soundKit, soundKitMidiOnly);
    }

    ~Player() { processor.setPlayHead (nullptr); }

    std::vector<BlockMessage> play (const std::shared_ptr<Snapshot>& song, double rate, int numSamples, double start,
                                    double bpm)
    {
        processor.replacePlayback (slot, song);
        processor.prepareToPlay (rate, numSamples);
        playHead.ppq = start;
        playHead.bpm = bpm;
        return playBlock (processor, numSamples);
    }

    TestPlayHead playHead;
    PulsewrightAudioProcessor processor;
    PulsewrightAudioProcessor::PlaybackSlot& slot;
};

/** Plays one block of a drawn rate, size and tempo from the start that chooseStart gives for the block's span in beats,
    once with the indexed snapshot and once with the same list walked whole, and expects the same messages. True when
    the block emits any. */
bool playsAlike (Player& player, const std::shared_ptr<Snapshot>& indexed, const std::shared_ptr<Snapshot>& whole,
                 std::mt19937_64& random, int window, const std::function<double (double span)>& chooseStart)
{
    const double rate = window % 10 == 0   ? 22050.0
                        : window % 10 == 1 ? 192000.0
                                           : std::uniform_real_distribution<double> (22050.0, 192000.0) (random);
    const int numSamples =
        window % 7 == 0   ? 1
        : window % 7 == 1 ? 8192
                          : static_cast<int> (std::exp2 (std::uniform_real_distribution<double> (0.0, 13.0) (random)));
    const double bpm = std::uniform_real_distribution<double> (30.0, 300.0) (random);
    const double start = chooseStart (numSamples * bpm / (rate * 60.0));

    SCOPED_TRACE (testing::Message() << "window " << window << ": start " << start << ", " << numSamples
                                     << " samples at " << rate << " Hz, " << bpm << " bpm");

    const auto expected = player.play (whole, rate, numSamples, start, bpm);
    EXPECT_EQ (player.play (indexed, rate, numSamples, start, bpm), expected);
    return !expected.empty();
}

TEST (SongTimeIndex, EmitsExactlyWhatTheWholeListEmits)
{
    std::mt19937_64 random (20240611);
    Player player;
    int emitting = 0;

    for (int songNumber = 0; songNumber < 24; ++songNumber)
    {
        auto indexed = std::make_shared<Snapshot>();
        indexed->events =
            songNumber % 2 == 0 ? builtSong (random, indexed->lengthBeats) : drawnSong (random, indexed->lengthBeats);
        // Now and then a list out of order, which must be walked whole.
        if (songNumber % 6 == 5)
            std::swap (indexed->events.front(), indexed->events.back());

        indexed->indexByTime();
        ASSERT_EQ (indexed->indexedByTime,
                   std::is_sorted (indexed->events.begin(), indexed->events.end(),
                                   [] (const NoteEvent& a, const NoteEvent& b) { return a.startBeat < b.startBeat; }));

        auto whole = std::make_shared<Snapshot>();
        whole->events = indexed->events;
        whole->lengthBeats = indexed->lengthBeats;

        const auto& events = indexed->events;

        SCOPED_TRACE (testing::Message() << "song " << songNumber);

        for (int window = 0; window < 150; ++window)
        {
            // Windows that begin or end exactly on a note-on or a note-off, and windows anywhere around the song.
            const auto startOf = [&] (double span)
            {
                const auto& e = events[random() % events.size()];
                const double edge = random() % 2 == 0 ? e.startBeat : e.startBeat + e.lengthBeats;

                switch (window % 4)
                {
                    case 0:
                        return edge;
                    case 1:
                        return edge - span;
                    default:
                        return std::uniform_real_distribution<double> (-8.0, whole->lengthBeats + 8.0) (random);
                }
            };

            emitting += playsAlike (player, indexed, whole, random, window, startOf) ? 1 : 0;
            ASSERT_FALSE (HasFailure());
        }
    }

    EXPECT_GT (emitting, 1000);

    // What the processor publishes for its song carries the index.
    EXPECT_TRUE (PulsewrightAudioProcessor().songPlayback->indexedByTime);
}

TEST (PatternTimeIndex, EveryRepetitionOfALoopEmitsExactlyWhatTheWholeListEmits)
{
    std::mt19937_64 random (20261214);
    Player player (false);
    int emitting = 0;

    for (int patternNumber = 0; patternNumber < 24; ++patternNumber)
    {
        // Engine patterns of every bar count, and drawn lists with notes that outlast several loops.
        auto indexed = std::make_shared<Snapshot>();

        if (patternNumber % 2 == 0)
        {
            GeneratorSettings settings;
            settings.genre = static_cast<int32_t> (random() % 7);
            settings.timing = 1.0f;
            const auto pattern = generatePattern (settings, static_cast<int32_t> (random() % 9),
                                                  1 + static_cast<int32_t> (random() % 192), 0);
            indexed->events = pattern.events;
            indexed->lengthBeats = pattern.bars * 4.0;
        }
        else
        {
            indexed->events = drawnSong (random, indexed->lengthBeats);
            indexed->events.front().lengthBeats = indexed->lengthBeats * 2.5;
        }

        indexed->indexByTime();
        ASSERT_TRUE (indexed->indexedByTime);

        auto whole = std::make_shared<Snapshot>();
        whole->events = indexed->events;
        whole->lengthBeats = indexed->lengthBeats;

        const auto& events = indexed->events;
        const double length = whole->lengthBeats;

        SCOPED_TRACE (testing::Message() << "pattern " << patternNumber);

        for (int window = 0; window < 150; ++window)
        {
            // Windows that begin or end on a note-on or a note-off of some repetition, before the loop's start,
            // within the first repetitions and far along the timeline.
            const auto startOf = [&] (double span)
            {
                const auto& e = events[random() % events.size()];
                const double loopStart = static_cast<double> (static_cast<int64_t> (random() % 64) - 8) * length;
                const double edge = loopStart + (random() % 2 == 0 ? e.startBeat : e.startBeat + e.lengthBeats);

                switch (window % 4)
                {
                    case 0:
                        return edge;
                    case 1:
                        return edge - span;
                    case 2:
                        return std::uniform_real_distribution<double> (-2.0 * length, 6.0 * length) (random);
                    default:
                        return std::uniform_real_distribution<double> (1.0e6, 1.0e7) (random);
                }
            };

            emitting += playsAlike (player, indexed, whole, random, window, startOf) ? 1 : 0;
            ASSERT_FALSE (HasFailure());
        }
    }

    EXPECT_GT (emitting, 1000);

    // What the processor publishes for its pattern and the sections of its song carries the index.
    PulsewrightAudioProcessor processor;
    EXPECT_TRUE (processor.patternPlayback->indexedByTime);

    for (size_t i = 0; i < processor.song.sections.size(); ++i)
        EXPECT_TRUE (processor.sectionPlayback[i]->indexedByTime) << i;
}
} // namespace
