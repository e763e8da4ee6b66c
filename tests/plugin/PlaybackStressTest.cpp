#include "PlaybackTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <thread>

// The message thread's whole repertoire running flat out against an audio thread that plays block after block.
// Built under ThreadSanitizer as well, where any unsynchronised access between the two shows up as a report.

namespace
{
using Clock = std::chrono::steady_clock;

constexpr auto runTime = std::chrono::seconds (2);

void runMessageThreadOperations (PulsewrightAudioProcessor& processor, const juce::MemoryBlock& savedState,
                                 std::atomic<bool>& audioRunning, int& rounds)
{
    const auto deadline = Clock::now() + runTime;

    while (Clock::now() < deadline)
    {
        switch (rounds % 12)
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
                processor.selectSection (rounds % 9);
                break;
            case 5:
                processor.stopTransport();
                break;
            case 6:
                processor.mutateCurrentPattern();
                break;
            case 7:
                setChoice (processor, ParameterIds::playMode, (rounds / 12) % 2);
                break;
            case 8:
                processor.setStateInformation (savedState.getData(), static_cast<int> (savedState.getSize()));
                break;
            case 9:
                processor.refreshFromParameters();
                break;
            case 10:
                setChoice (processor, ParameterIds::soundKit, (rounds / 12) % 5);
                break;
            default:
            {
                juce::MemoryBlock state;
                processor.getStateInformation (state);
                processor.setLaneLocked (rounds % 4, !processor.isLaneLocked (rounds % 4));
                break;
            }
        }

        ++rounds;
    }

    audioRunning = false;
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
    int blocks = 0;
    int rounds = 0;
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
                    const juce::uint8 trigger[] = {0x90, static_cast<juce::uint8> (60 + (blocks / 40) % 8), 100};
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
    runMessageThreadOperations (processor, savedState, audioRunning, rounds);
    audioThread.join();
    processor.setPlayHead (nullptr);

    EXPECT_GT (rounds, 12);
    EXPECT_GT (blocks, 0);
    EXPECT_TRUE (audioStayedInRange);
    EXPECT_GE (processor.revision.load(), 1);
}
} // namespace
