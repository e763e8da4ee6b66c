/*
 * Covers what a newly built processor holds, how it reads its parameters into settings, what it
 * tells the framework, how it picks a tempo and song length, and what prepareToPlay resets. Each
 * test builds its own processor, so no state carries from one test to the next. The helpers
 * compare a slot's snapshot with the events and length it should hold, and a voice with a
 * default-constructed one. The last tests check the editor and the plugin entry point.
 */
#include "ExpectedParameters.h"
#include "PluginTestSupport.h"

#include <gtest/gtest.h>

#include "PatternGenerator.h"
#include "SongBuilder.h"

namespace
{
// ASSERT_NE returns only from this helper, not from the calling test, so a null slot fails here
// without being dereferenced and the caller's loop goes on to the next slot.
void expectSnapshotHolds (const PulsewrightAudioProcessor::PlaybackSlot& snapshot, const std::vector<NoteEvent>& events,
                          double lengthBeats)
{
    ASSERT_NE (snapshot, nullptr);
    EXPECT_EQ (snapshot->events, events);
    EXPECT_EQ (snapshot->lengthBeats, lengthBeats);
}

// Compares each field with a default-constructed PreviewVoice, so the check follows whatever
// defaults that type declares rather than fixed numbers.
void expectIdle (const PreviewVoice& voice)
{
    const PreviewVoice idle;
    EXPECT_EQ (voice.active, idle.active);
    EXPECT_EQ (voice.note, idle.note);
    EXPECT_EQ (voice.kit, idle.kit);
    EXPECT_EQ (voice.gain, idle.gain);
    EXPECT_EQ (voice.phase, idle.phase);
    EXPECT_EQ (voice.age, idle.age);
    EXPECT_EQ (voice.lastNoise, idle.lastNoise);
    EXPECT_EQ (voice.rngState, idle.rngState);
}
} // namespace

TEST (NewProcessor, StartsWithATwoBarVerseASongAndTheirSnapshots)
{
    PulsewrightAudioProcessor processor;

    // Building the first pattern and song during construction must leave the revision counter at
    // zero.
    EXPECT_EQ (processor.revision.load(), 0);
    EXPECT_EQ (processor.seedCounter, 1u);
    EXPECT_EQ (processor.triggeredSection.load(), -1);
    EXPECT_EQ (processor.sampleRate, 44100.0);
    EXPECT_EQ (processor.hostBpm.load(), 0.0);
    EXPECT_FALSE (processor.transportPlaying.load());
    EXPECT_FALSE (processor.transportFullSong.load());
    EXPECT_EQ (processor.transportBeats.load(), 0.0);
    EXPECT_EQ (processor.voiceCounter, 0u);

    for (int lane = 0; lane < 4; ++lane)
        EXPECT_FALSE (processor.laneLocks[static_cast<size_t> (lane)].load());

    for (const auto& voice : processor.voices)
        expectIdle (voice);

    // The settings hold the parameters' defaults as the framework snaps them to the 0.001 grid.
    const GeneratorSettings defaults = processor.settings;
    EXPECT_EQ (defaults.seed, 0xE60B2026u);
    EXPECT_EQ (processor.currentPattern, generatePattern (defaults, kindVerse, 2, 0));
    EXPECT_EQ (processor.currentPattern.kind, kindVerse);
    EXPECT_EQ (processor.currentPattern.bars, 2);

    // Genre 0's average of 210 s at its default tempo of 90 (19.6875 four-bar groups: 80 bars), Classic structure.
    const auto expectedSong = buildSong (defaults, 80, 0);
    EXPECT_EQ (processor.song, expectedSong);

    // Lengths are in beats at four per bar: the two-bar verse is 8 beats, and an 80-bar song would
    // be 320.
    expectSnapshotHolds (processor.patternPlayback, processor.currentPattern.events, 8.0);
    expectSnapshotHolds (processor.songPlayback, flattenSong (expectedSong), expectedSong.totalBars * 4.0);

    for (size_t slot = 0; slot < processor.sectionPlayback.size(); ++slot)
    {
        SCOPED_TRACE (slot);

        // Slots past the song's section count must stay null, while each filled slot holds its
        // section's events and bars times four beats.
        if (slot < expectedSong.sections.size())
            expectSnapshotHolds (processor.sectionPlayback[slot], expectedSong.sections[slot].pattern.events,
                                 expectedSong.sections[slot].pattern.bars * 4.0);
        else
            EXPECT_EQ (processor.sectionPlayback[slot], nullptr);
    }
}

TEST (NewProcessor, ReadsTheDefaultParametersIntoItsSettings)
{
    PulsewrightAudioProcessor processor;
    GeneratorSettings raw, nominal;
    raw.genre = nominal.genre = 0;

    for (const auto& parameter : expectedParameters)
    {
        // Entries with no field have no GeneratorSettings member to compare, so they are skipped.
        if (parameter.field == nullptr)
            continue;

        // The pointer to member writes the tree's value into the matching field of raw, and the
        // declared default into nominal.
        raw.*parameter.field = parameterValue (processor.parameters, parameter.identifier);
        nominal.*parameter.field = parameter.defaultValue;
    }

    // The seed is copied from the processor, so it takes no part in either comparison.
    raw.seed = nominal.seed = processor.settings.seed;
    EXPECT_EQ (processor.settings, raw) << "each field holds its parameter's raw value, bit for bit";
    // The first check is exact against the tree's values; this one allows 1e-6 against the
    // declared defaults, since the tree snaps them to its grid.
    EXPECT_EQ (settingsDifferences (processor.settings, nominal, 1.0e-6f), "");
}

TEST (ReadParameters, CopiesEveryParameterToItsFieldAndKeepsTheSeed)
{
    PulsewrightAudioProcessor processor;
    GeneratorSettings expected;
    expected.genre = 3;
    expected.seed = 1234u;
    int count = 0;

    // A value of its own for each, so that a parameter read into another field shows.
    for (const auto& parameter : expectedParameters)
    {
        if (parameter.field == nullptr)
            continue;

        // Each field gets a distinct value: the first 0.05, the second 0.10, the third 0.15, so
        // two fields swapped would differ.
        const float value = 0.05f * static_cast<float> (++count);
        setParameter (processor, parameter.identifier, value);
        expected.*parameter.field = value;
    }

    // Genre is set on its own, and a seed of 1234 is placed beforehand so the test can show
    // readParameters leaves it alone.
    setParameter (processor, "genre", 3.0f);
    processor.settings.seed = 1234u;
    processor.readParameters();

    EXPECT_EQ (settingsDifferences (processor.settings, expected, 1.0e-6f), "");
}

TEST (ProcessorProperties, AnswersTheFrameworksQuestions)
{
    PulsewrightAudioProcessor processor;
    EXPECT_EQ (processor.getName(), "Pulsewright");
    EXPECT_EQ (processor.getTailLengthSeconds(), 1.0);
    EXPECT_TRUE (processor.acceptsMidi());
    EXPECT_TRUE (processor.producesMidi());
    EXPECT_FALSE (processor.isMidiEffect());
    EXPECT_FALSE (processor.supportsDoublePrecisionProcessing());
    EXPECT_TRUE (processor.hasEditor());
    EXPECT_EQ (processor.getNumPrograms(), 1);
    EXPECT_EQ (processor.getCurrentProgram(), 0);
    EXPECT_EQ (processor.getProgramName (0), "");
    EXPECT_EQ (processor.getProgramName (5), "");
    EXPECT_EQ (processor.getTotalNumInputChannels(), 0);
    EXPECT_EQ (processor.getTotalNumOutputChannels(), 2);
    EXPECT_EQ (processor.getBus (false, 0)->getName(), "Output");
}

TEST (ProcessorProperties, AcceptsAMonoOrStereoMainOutputWhateverTheInputs)
{
    PulsewrightAudioProcessor processor;
    using Set = juce::AudioChannelSet;

    const auto layoutWith = [] (juce::Array<Set> inputs, juce::Array<Set> outputs)
    {
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses = inputs;
        layout.outputBuses = outputs;
        return layout;
    };

    EXPECT_TRUE (processor.isBusesLayoutSupported (layoutWith ({}, {Set::mono()})));
    EXPECT_TRUE (processor.isBusesLayoutSupported (layoutWith ({}, {Set::stereo()})));
    EXPECT_FALSE (processor.isBusesLayoutSupported (layoutWith ({}, {Set::create5point1()})));
    EXPECT_FALSE (processor.isBusesLayoutSupported (layoutWith ({}, {})));
    EXPECT_FALSE (processor.isBusesLayoutSupported (layoutWith ({}, {Set::disabled()})));
    EXPECT_TRUE (processor.isBusesLayoutSupported (layoutWith ({Set::stereo()}, {Set::stereo()})));
    EXPECT_TRUE (processor.isBusesLayoutSupported (layoutWith ({Set::create5point1()}, {Set::mono()})));
}

TEST (CurrentBpm, UsesTheHostTempoInsideThirtyToThreeHundredElseTheGenreDefault)
{
    PulsewrightAudioProcessor processor;
    setParameter (processor, "genre", 1.0f); // Trap, 140 by default

    const struct
    {
        double host;
        int expected;
    } cases[] = {{0.0, 140},
                 {29.9, 140},
                 {30.0, 30},
                 {120.5, 121},
                 {120.49, 120},
                 {300.0, 300},
                 {300.2, 140},
                 {-120.0, 140},
                 {std::numeric_limits<double>::quiet_NaN(), 140},
                 {std::numeric_limits<double>::infinity(), 140}};

    for (const auto& c : cases)
    {
        processor.hostBpm.store (c.host);
        EXPECT_EQ (processor.currentBpm(), c.expected) << c.host;
    }
}

TEST (CurrentBpm, FallsBackToEachGenresTempo)
{
    PulsewrightAudioProcessor processor;
    // Indexed by genre number, so genre 4 must fall back to 174.
    const int defaults[] = {90, 140, 74, 124, 174, 84, 128};

    for (int genre = 0; genre < 7; ++genre)
    {
        setParameter (processor, "genre", static_cast<float> (genre));
        EXPECT_EQ (processor.currentBpm(), defaults[genre]);
    }
}

TEST (ProcessorReaders, SongLengthFollowsDurationChoiceAndTempo)
{
    PulsewrightAudioProcessor processor;
    setParameter (processor, "song_duration", 6.0f);
    // A duration choice of 6 maps to 300 seconds.
    EXPECT_EQ (processor.songSeconds(), 300);
    processor.hostBpm.store (120.0);
    // 300 s at 120 bpm is 37.5 four-bar groups, rounded up to 38.
    EXPECT_EQ (processor.songBars(), 152);
}

TEST (ProcessorInstances, TwoProcessorsShareNoState)
{
    PulsewrightAudioProcessor first;
    PulsewrightAudioProcessor second;

    setParameter (first, "genre", 5.0f);
    first.hostBpm.store (133.0);
    first.triggeredSection.store (3);
    first.laneLocks[1].store (true);
    first.readParameters();

    EXPECT_EQ (genreIndex (second.parameters), 0);
    EXPECT_EQ (second.settings.genre, 0);
    EXPECT_EQ (second.hostBpm.load(), 0.0);
    EXPECT_EQ (second.triggeredSection.load(), -1);
    EXPECT_FALSE (second.laneLocks[1].load());
    // Different snapshot pointers show that each processor published snapshots of its own.
    EXPECT_NE (first.patternPlayback.load(), second.patternPlayback.load());
    EXPECT_NE (first.songPlayback.load(), second.songPlayback.load());
}

TEST (PrepareToPlay, SilencesVoicesAndRewindsTheTransportOnly)
{
    PulsewrightAudioProcessor processor;
    auto& voice = processor.voices[17];
    voice.active = true;
    voice.note = 38;
    voice.gain = 0.8f;
    voice.age = 0.1;
    processor.voiceCounter = 18;
    processor.transportFullSong.store (true);
    processor.transportBeats.store (5.25);
    processor.transportPlaying.store (true);
    processor.triggeredSection.store (2);
    processor.hostBpm.store (98.0);
    // Taken before prepareToPlay so the test can show the same snapshot object is still in the
    // slot afterwards.
    const auto patternSnapshot = processor.patternPlayback.share();

    processor.prepareToPlay (48000.0, 512);

    EXPECT_EQ (processor.sampleRate, 48000.0);

    for (const auto& v : processor.voices)
        expectIdle (v);

    // Only the beat position and the voices are reset: the playing and full-song flags, the voice
    // counter, the triggered section, the host tempo, the snapshot and the revision all keep their
    // values.
    EXPECT_EQ (processor.transportBeats.load(), 0.0);
    EXPECT_TRUE (processor.transportPlaying.load());
    EXPECT_TRUE (processor.transportFullSong.load());
    EXPECT_EQ (processor.voiceCounter, 18u);
    EXPECT_EQ (processor.triggeredSection.load(), 2);
    EXPECT_EQ (processor.hostBpm.load(), 98.0);
    EXPECT_EQ (processor.patternPlayback.share(), patternSnapshot);
    EXPECT_EQ (processor.revision.load(), 0);
}

TEST (ProcessorEditor, CreatesAnEditorForItself)
{
    PulsewrightAudioProcessor processor;
    // The editor is declared after the processor, so the unique_ptr destroys it first and it never
    // outlives the processor it points to.
    std::unique_ptr<juce::AudioProcessorEditor> editor (processor.createEditor());
    ASSERT_NE (editor, nullptr);
    EXPECT_EQ (editor->getAudioProcessor(), &processor);
}

TEST (PluginEntry, CreatePluginFilterMakesANewProcessor)
{
    std::unique_ptr<juce::AudioProcessor> first (createPluginFilter());
    std::unique_ptr<juce::AudioProcessor> second (createPluginFilter());
    // The dynamic_cast checks the concrete type behind the base pointer, and the two calls must
    // give two separate objects.
    ASSERT_NE (dynamic_cast<PulsewrightAudioProcessor*> (first.get()), nullptr);
    EXPECT_NE (first.get(), second.get());
}
