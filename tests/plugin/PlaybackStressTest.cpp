#include "GrooveComparison.h"
#include "PlaybackTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>

// The message thread's whole repertoire, a fixed number of times through, against an audio thread that plays block
// after block. Built under ThreadSanitizer as well, where any unsynchronised access between the two shows up as a
// report. In every build, a stop made while a block runs must hold once that block is over: the block's write-back
// must not bring back the run it played.

namespace
{
constexpr int repertoireSize = 12;
constexpr int timesThrough = 25;

void waitForBlocks (const std::atomic<long>& blocks, long count)
{
    const long until = blocks + count;

    while (blocks < until)
        std::this_thread::yield();
}

/** Holds a block between its read of the running transport and its write-back while the message thread stops it,
    so that the stop lands there rather than wherever the scheduler puts it. */
struct StopInsideABlock
{
    std::atomic<bool> armed{false}, blockWaiting{false}, stopped{false};

    void inTheBlock() // audio thread
    {
        if (!armed.exchange (false))
            return;

        blockWaiting = true;

        while (!stopped)
            std::this_thread::yield();
    }

    void stop (PulsewrightAudioProcessor& processor, const std::atomic<long>& blocks) // message thread
    {
        stopped = false;
        blockWaiting = false;
        armed = true;

        // A block whose section slot is empty writes nothing back: after a few such blocks, stop without waiting.
        const long giveUpAt = blocks + 20;

        while (!blockWaiting && blocks < giveUpAt)
            std::this_thread::yield();

        if (!armed.exchange (false))
            while (!blockWaiting)
                std::this_thread::yield();

        processor.stopTransport();
        stopped = true;
    }
};

void runMessageThreadOperations (PulsewrightAudioProcessor& processor, const juce::MemoryBlock& savedState,
                                 const std::atomic<long>& blocks, StopInsideABlock& stopper, int& stopsOverwritten)
{
    for (int round = 0; round < repertoireSize * timesThrough; ++round)
    {
        // Every operation meets the audio thread at work.
        waitForBlocks (blocks, 1);

        switch (round % repertoireSize)
        {
            case 0:
                processor.newPattern (kindVerse);
                break;
            case 1:
                processor.startTransport();
                break;
            case 2:
                processor.newFill();
                break;
            case 3:
                processor.newSong();
                break;
            case 4:
                processor.selectSection (round % 9);
                break;
            case 5:
                // The block running now ends, then a whole block after the stop.
                stopper.stop (processor, blocks);
                waitForBlocks (blocks, 2);
                stopsOverwritten += processor.transportPlaying.load() || processor.transportBeats.load() != 0.0 ? 1 : 0;
                break;
            case 6:
                processor.mutateCurrentPattern();
                break;
            case 7:
                setChoiceIfChanged (processor, ParameterIds::playMode, (round / repertoireSize) % 2);
                break;
            case 8:
                processor.setStateInformation (savedState.getData(), static_cast<int> (savedState.getSize()));
                break;
            case 9:
                processor.refreshFromParameters();
                break;
            case 10:
                setChoiceIfChanged (processor, ParameterIds::soundKit, (round / repertoireSize) % 5);
                break;
            default:
            {
                juce::MemoryBlock state;
                processor.getStateInformation (state);
                processor.setLaneLocked (round % 4, !processor.isLaneLocked (round % 4));
                break;
            }
        }
    }
}

TEST (PlaybackUnderLoad, AudioThreadPlaysWhileTheMessageThreadRegeneratesAndRestores)
{
    TestPlayHead playHead;
    playHead.bpm = 128.0;
    PulsewrightAudioProcessor processor;
    processor.setPlayHead (&playHead);

    juce::MemoryBlock savedState;
    processor.getStateInformation (savedState);

    std::atomic<bool> audioRunning{true};
    std::atomic<long> blocks{0};
    int stopsOverwritten = 0;
    StopInsideABlock stopper;
    processor.beforeTransportWriteBack = [&] { stopper.inTheBlock(); };
    bool audioStayedInRange = true;

    std::thread audioThread (
        [&]
        {
            constexpr int blockSize = 256;
            processor.prepareToPlay (48000.0, blockSize);
            juce::AudioBuffer<float> audio (2, blockSize);
            juce::MidiBuffer midi;

            while (audioRunning)
            {
                midi.clear();

                // Section triggers now and then, and the host starting and stopping under the internal transport.
                if (blocks % 40 == 0)
                {
                    const auto note = firstSectionTriggerNote + static_cast<int> ((blocks / 40) % maxSongSections);
                    const juce::uint8 trigger[] = {0x90, static_cast<juce::uint8> (note), 100};
                    midi.addEvent (trigger, 3, 0);
                }

                playHead.playing = (blocks / 200) % 4 != 3;
                playHead.ppq = blocks * blockSize * 128.0 / (48000.0 * 60.0);
                processor.processBlock (audio, midi);

                for (int channel = 0; channel < 2; ++channel)
                {
                    const float magnitude = audio.getMagnitude (channel, 0, blockSize);
                    audioStayedInRange = audioStayedInRange && std::isfinite (magnitude) && magnitude <= 1.0f;
                }

                ++blocks;
            }
        });

    // The test's own thread is the message thread: it made the processor and owns the message manager.
    runMessageThreadOperations (processor, savedState, blocks, stopper, stopsOverwritten);
    audioRunning = false;
    audioThread.join();
    processor.setPlayHead (nullptr);
    processor.beforeTransportWriteBack = nullptr;

    EXPECT_GE (blocks.load(), repertoireSize * timesThrough);
    EXPECT_TRUE (audioStayedInRange);
    EXPECT_EQ (stopsOverwritten, 0);
    EXPECT_GE (processor.revision.load(), 6 * timesThrough);
}
} // namespace

TEST (PlaybackUnderLoad, AHostSavesAndRestoresOnAThreadOfItsOwnWhileTheUserGenerates)
{
    PulsewrightAudioProcessor processor;
    processor.newSong();
    juce::MemoryBlock firstState;
    processor.getStateInformation (firstState);

    std::atomic<bool> userStarted{false}, hostDone{false};

    // A host may save and restore on a thread of its own, as project loading and autosaving do.
    std::thread host (
        [&]
        {
            while (!userStarted)
                std::this_thread::yield();

            auto state = firstState;

            for (int round = 0; round < 100; ++round)
            {
                processor.setStateInformation (state.getData(), static_cast<int> (state.getSize()));
                processor.getStateInformation (state);
            }

            hostDone = true;
        });

    // The message thread: every operation that moves the seed counter, until the host is done.
    int operations = 0;

    while (!hostDone || operations < 3)
    {
        switch (operations++ % 3)
        {
            case 0:
                processor.newPattern (kindVerse);
                break;
            case 1:
                processor.mutateCurrentPattern();
                break;
            default:
                processor.newSong();
                break;
        }

        userStarted = true;
    }

    host.join();

    // Whatever the interleaving, a save is one consistent state: restored elsewhere it gives the same groove back.
    juce::MemoryBlock lastState;
    processor.getStateInformation (lastState);
    PulsewrightAudioProcessor reopened;
    reopened.setStateInformation (lastState.getData(), static_cast<int> (lastState.getSize()));
    EXPECT_EQ (reopened.seedCounter, processor.seedCounter);
    EXPECT_EQ (reopened.currentPattern, processor.currentPattern);
    EXPECT_EQ (reopened.song, processor.song);
}
