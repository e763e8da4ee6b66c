#include "PlaybackTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>

// What a fast-clicking user or an unusual audio setup can do to the block: a start or stop made on the message thread
// while a block runs, and a sample rate outside the usable range.

namespace
{
// At testRate and 60 bpm a 256-sample block covers exactly a quarter beat.
constexpr int blockSize = 256;

struct RestartCase
{
    std::string name;
    bool fullSong;
    double beatsFromTheEnd; // where the block starts, counted back from the end of the pattern or song
    std::function<void (PulsewrightAudioProcessor&)> duringTheBlock;
    bool playingAfter;
    double beatsAfter;
};

void PrintTo (const RestartCase& c, std::ostream* os)
{
    *os << c.name;
}

class TransportChangedDuringABlock : public testing::TestWithParam<RestartCase>
{
};

TEST_P (TransportChangedDuringABlock, IsNotOverwrittenByTheBlocksWriteBack)
{
    const auto& c = GetParam();

    PulsewrightAudioProcessor processor;
    processor.prepareToPlay (testRate, blockSize);
    processor.hostBpm.store (60.0);
    setChoiceIfChanged (processor, ParameterIds::soundKit, soundKitMidiOnly);
    setChoiceIfChanged (processor, ParameterIds::playMode, c.fullSong ? playModeFullSong : playModePattern);

    const double length = c.fullSong ? processor.songPlayback->lengthBeats : processor.patternPlayback->lengthBeats;
    ASSERT_EQ (length, c.fullSong ? processor.song.totalBars * 4.0 : 8.0);

    processor.startTransport();
    processor.transportBeats.store (length - c.beatsFromTheEnd);

    // Run between the block's read of the transport and its write-back, as a click on the message thread could.
    processor.beforeTransportWriteBack = [&] { c.duringTheBlock (processor); };
    playBlock (processor, blockSize);
    processor.beforeTransportWriteBack = nullptr;

    EXPECT_EQ (processor.transportPlaying.load(), c.playingAfter);
    EXPECT_EQ (processor.transportBeats.load(), c.beatsAfter);

    if (c.playingAfter && c.beatsAfter == 0.0)
    {
        // The new run goes on from its beginning.
        playBlock (processor, blockSize);
        EXPECT_EQ (processor.transportBeats.load(), 0.25);
    }
}

void stopAndStart (PulsewrightAudioProcessor& p)
{
    p.stopTransport();
    p.startTransport();
}

void stopOnly (PulsewrightAudioProcessor& p)
{
    p.stopTransport();
}

void startAgain (PulsewrightAudioProcessor& p)
{
    p.startTransport();
}

void nothing (PulsewrightAudioProcessor&) {}

INSTANTIATE_TEST_SUITE_P (
    Cases, TransportChangedDuringABlock,
    testing::Values (
        // Without a change the block moves the pattern on from 7.5 to 7.75, and the song ends in its last block.
        RestartCase{"PatternUntouched", false, 0.5, nothing, true, 7.75},
        RestartCase{"PatternStopAndStart", false, 0.5, stopAndStart, true, 0.0},
        RestartCase{"PatternStartWhileRunning", false, 0.5, startAgain, true, 0.0},
        RestartCase{"PatternStop", false, 0.5, stopOnly, false, 0.0},
        RestartCase{"SongEndUntouched", true, 0.125, nothing, false, 0.0},
        RestartCase{"SongEndStopAndStart", true, 0.125, stopAndStart, true, 0.0},
        RestartCase{"SongMiddleStop", true, 16.0, stopOnly, false, 0.0}),
    [] (const testing::TestParamInfo<RestartCase>& param) { return param.param.name; });

//==============================================================================
struct PlayedOutput
{
    std::vector<float> samples;
    std::vector<BlockMessage> midi;
    std::vector<int> midiBlock;
    int activeVoicesAtTheEnd = 0;
    double sampleRate = 0.0;
};

/** Plays the first pattern on the Studio kit for three seconds at 44100 Hz worth of blocks, stops, and plays on
    for longer than any voice can sound. */
PlayedOutput playWithRate (double rate)
{
    PulsewrightAudioProcessor processor;
    processor.prepareToPlay (rate, 512);
    processor.hostBpm.store (120.0);
    processor.startTransport();

    PlayedOutput out;
    out.sampleRate = processor.sampleRate;
    juce::AudioBuffer<float> audio (2, 512);

    for (int block = 0; block < 2 * 260; ++block)
    {
        if (block == 260)
            processor.stopTransport();

        juce::MidiBuffer midi;
        processor.processBlock (audio, midi);

        for (const auto& m : fromMidiBuffer (midi))
        {
            out.midi.push_back (m);
            out.midiBlock.push_back (block);
        }

        for (int channel = 0; channel < 2; ++channel)
            out.samples.insert (out.samples.end(), audio.getReadPointer (channel),
                                audio.getReadPointer (channel) + 512);
    }

    for (const auto& voice : processor.voices)
        out.activeVoicesAtTheEnd += voice.active ? 1 : 0;

    return out;
}

struct RateCase
{
    const char* name;
    double rate;
};

void PrintTo (const RateCase& c, std::ostream* os)
{
    *os << c.name;
}

class UnusableSampleRate : public testing::TestWithParam<RateCase>
{
};

TEST_P (UnusableSampleRate, PlaysAsAt44100AndEveryVoiceEnds)
{
    const auto played = playWithRate (GetParam().rate);
    const auto reference = playWithRate (44100.0);

    EXPECT_EQ (played.sampleRate, 44100.0);
    EXPECT_EQ (played.activeVoicesAtTheEnd, 0);

    for (size_t i = 0; i < played.samples.size(); ++i)
        ASSERT_TRUE (std::isfinite (played.samples[i]) && std::abs (played.samples[i]) <= 1.0f) << "sample " << i;

    for (const auto& m : played.midi)
        ASSERT_TRUE (m.sample >= 0 && m.sample < 512) << "position " << m.sample;

    EXPECT_GT (played.midi.size(), 20u);
    EXPECT_EQ (played.midi, reference.midi);
    EXPECT_EQ (played.midiBlock, reference.midiBlock);
    EXPECT_TRUE (played.samples == reference.samples);
}

INSTANTIATE_TEST_SUITE_P (
    Rates, UnusableSampleRate,
    testing::Values (RateCase{"NaN", std::numeric_limits<double>::quiet_NaN()},
                     RateCase{"PlusInfinity", std::numeric_limits<double>::infinity()},
                     RateCase{"MinusInfinity", -std::numeric_limits<double>::infinity()}, RateCase{"Zero", 0.0},
                     RateCase{"MinusOne", -1.0}, RateCase{"Tiny", 1.0e-300},
                     RateCase{"JustBelowTheRange", std::nextafter (PulsewrightAudioProcessor::lowestSampleRate, 0.0)},
                     RateCase{"JustAboveTheRange",
                              std::nextafter (PulsewrightAudioProcessor::highestSampleRate, 1.0e300)},
                     RateCase{"Huge", 1.0e300}),
    [] (const testing::TestParamInfo<RateCase>& param) { return std::string (param.param.name); });

TEST (UsableSampleRate, IsTakenUnchangedUpToTheEdgesOfTheRange)
{
    PulsewrightAudioProcessor processor;

    for (const double rate :
         {PulsewrightAudioProcessor::lowestSampleRate, 22050.0, 192000.0, PulsewrightAudioProcessor::highestSampleRate})
    {
        processor.prepareToPlay (rate, 512);
        EXPECT_EQ (processor.sampleRate, rate);
    }
}

//==============================================================================
// A start or stop that lands inside the block's read of the transport. Each hit below has a note of its own, so a
// block's MIDI tells which run and which position it played: the running pattern at 7.5 plays 42, the song from its
// start 49, the host at 4.0 (playing the song, since the play mode says so) 51. A block that mixed the fields of two
// runs would play something else: the pattern from 0 (36), or the song at 7.5 (53).

/** What a block played and where it left the internal transport. */
struct BlockOutcome
{
    std::vector<BlockMessage> midi;
    bool playing = false;
    double beats = 0.0;

    bool operator== (const BlockOutcome& other) const
    {
        return midi == other.midi && playing == other.playing && beats == other.beats;
    }

    bool operator!= (const BlockOutcome& other) const { return !(*this == other); }
};

void PrintTo (const BlockOutcome& o, std::ostream* os)
{
    *os << testing::PrintToString (o.midi) << (o.playing ? ", playing at " : ", stopped at ") << o.beats;
}

/** The test's own pattern, song and host, and the internal transport running the pattern at 7.5 or stopped; the play
    mode says "Full Song", so that a start plays the song. */
struct TransportFixture
{
    explicit TransportFixture (bool running)
    {
        processor.prepareToPlay (testRate, blockSize);
        processor.hostBpm.store (60.0);
        processor.setPlayHead (&playHead);
        playHead.ppq = 4.0;
        playHead.bpm = 60.0;
        setChoiceIfChanged (processor, ParameterIds::soundKit, soundKitMidiOnly);
        publish (processor, processor.patternPlayback,
                 {{0.0, 0.125, 36, 100, laneKick}, {4.0, 0.125, 38, 100, laneSnare}, {7.5, 0.125, 42, 100, laneHats}},
                 8.0);
        publish (processor, processor.songPlayback,
                 {{0.0, 0.125, 49, 100, lanePerc}, {4.0, 0.125, 51, 100, lanePerc}, {7.5, 0.125, 53, 100, lanePerc}},
                 16.0);

        if (running)
        {
            processor.startTransport();
            processor.transportBeats.store (7.5);
        }

        setChoiceIfChanged (processor, ParameterIds::playMode, playModeFullSong);
    }

    ~TransportFixture()
    {
        processor.setPlayHead (nullptr);
        processor.duringTransportRead = nullptr;
    }

    BlockOutcome play()
    {
        BlockOutcome outcome;
        outcome.midi = playBlock (processor, blockSize);
        outcome.playing = processor.transportPlaying.load();
        outcome.beats = processor.transportBeats.load();
        return outcome;
    }

    TestPlayHead playHead;
    PulsewrightAudioProcessor processor;
};

struct ReadCase
{
    std::string name;
    bool runningBefore;
    std::function<void (PulsewrightAudioProcessor&)> change;
};

void PrintTo (const ReadCase& c, std::ostream* os)
{
    *os << c.name;
}

class TransportChangedDuringItsRead : public testing::TestWithParam<ReadCase>
{
};

TEST_P (TransportChangedDuringItsRead, GivesTheOldRunsBlockOrTheNewRunsNeverAMix)
{
    const auto& c = GetParam();

    TransportFixture before (c.runningBefore);
    const auto oldRun = before.play();

    TransportFixture after (c.runningBefore);
    c.change (after.processor);
    const auto newRun = after.play();

    ASSERT_NE (oldRun, newRun);

    // After the run count and after each of the three fields.
    for (int point = 0; point <= 3; ++point)
    {
        SCOPED_TRACE (testing::Message() << "change after " << point << " of the fields");

        TransportFixture during (c.runningBefore);
        bool changed = false;
        during.processor.duringTransportRead = [&] (int fieldsRead)
        {
            if (fieldsRead == point && !changed)
            {
                changed = true;
                c.change (during.processor);
            }
        };

        const auto played = during.play();
        EXPECT_TRUE (changed);
        EXPECT_TRUE (played == oldRun || played == newRun)
            << "played " << testing::PrintToString (played) << "\nold run " << testing::PrintToString (oldRun)
            << "\nnew run " << testing::PrintToString (newRun);
    }
}

INSTANTIATE_TEST_SUITE_P (Cases, TransportChangedDuringItsRead,
                          testing::Values (ReadCase{"Stop", true, stopOnly}, ReadCase{"StartAgain", true, startAgain},
                                           ReadCase{"StopAndStart", true, stopAndStart},
                                           ReadCase{"StartFromStopped", false, startAgain}),
                          [] (const testing::TestParamInfo<ReadCase>& param) { return param.param.name; });

TEST (TransportNeverReadWhole, ChangedAtEveryTryTheBlockPlaysNothingAndWritesNothingBack)
{
    TransportFixture fixture (true);
    int changes = 0;

    // Gives up after many more changes than the block may try reads, so that a block that kept trying still ends.
    fixture.processor.duringTransportRead = [&] (int fieldsRead)
    {
        if (fieldsRead == 1 && changes < 100)
        {
            ++changes;
            stopAndStart (fixture.processor);
            fixture.processor.transportBeats.store (7.5);
        }
    };

    const auto played = fixture.play();

    EXPECT_LT (changes, 100);
    EXPECT_TRUE (played.midi.empty()) << testing::PrintToString (played.midi);
    EXPECT_TRUE (played.playing);
    EXPECT_EQ (played.beats, 7.5);
    EXPECT_EQ (fixture.processor.hostBpm.load(), 60.0);
}

TEST (TransportNeverReadWhole, StartStuckHalfwayIsNeitherWaitedForNorHalfPlayed)
{
    // A start that has claimed the run count and stored the new mode, and whose thread is then descheduled.
    TransportFixture fixture (true);
    BlockOutcome played;

    const bool finished = finishWithoutWaiting ([&] { played = fixture.play(); },
                                                [&]
                                                {
                                                    fixture.processor.transportRun.fetch_add (1);
                                                    fixture.processor.transportFullSong.store (true);
                                                },
                                                [&] { fixture.processor.transportRun.fetch_add (1); });

    EXPECT_TRUE (finished) << "the block waited for the start to finish";
    EXPECT_TRUE (played.midi.empty()) << testing::PrintToString (played.midi);
    EXPECT_TRUE (played.playing);
    EXPECT_EQ (played.beats, 7.5);
}
} // namespace
