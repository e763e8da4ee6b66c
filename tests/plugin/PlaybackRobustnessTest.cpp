#include "PlaybackTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>

// What a fast-clicking user or an unusual audio setup can do to the block: a start or stop made on the message thread
// while a block runs, and a sample rate that is not a finite positive number.

namespace
{
// At 1024 Hz and 60 bpm a 256-sample block covers exactly a quarter beat.
constexpr double testRate = 1024.0;
constexpr int blockSize = 256;

std::vector<BlockMessage> playBlock (PulsewrightAudioProcessor& processor, int numSamples = blockSize)
{
    juce::AudioBuffer<float> audio (2, numSamples);
    juce::MidiBuffer midi;
    processor.processBlock (audio, midi);
    return fromMidiBuffer (midi);
}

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
    playBlock (processor);
    processor.beforeTransportWriteBack = nullptr;

    EXPECT_EQ (processor.transportPlaying.load(), c.playingAfter);
    EXPECT_EQ (processor.transportBeats.load(), c.beatsAfter);

    if (c.playingAfter && c.beatsAfter == 0.0)
    {
        // The new run goes on from its beginning.
        playBlock (processor);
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
            out.samples.insert (out.samples.end(), audio.getReadPointer (channel), audio.getReadPointer (channel) + 512);
    }

    for (const auto& voice : processor.voices)
        out.activeVoicesAtTheEnd += voice.active ? 1 : 0;

    return out;
}

class UnusableSampleRate : public testing::TestWithParam<double>
{
};

TEST_P (UnusableSampleRate, PlaysAsAt44100AndEveryVoiceEnds)
{
    const auto played = playWithRate (GetParam());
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

INSTANTIATE_TEST_SUITE_P (Rates, UnusableSampleRate,
                          testing::Values (std::numeric_limits<double>::quiet_NaN(),
                                           std::numeric_limits<double>::infinity(),
                                           -std::numeric_limits<double>::infinity(), 0.0, -1.0),
                          [] (const testing::TestParamInfo<double>& param)
                          {
                              const double rate = param.param;
                              return std::isnan (rate) ? std::string ("NaN")
                                     : std::isinf (rate) ? std::string (rate > 0 ? "PlusInfinity" : "MinusInfinity")
                                     : rate == 0.0       ? std::string ("Zero")
                                                         : std::string ("MinusOne");
                          });
} // namespace
