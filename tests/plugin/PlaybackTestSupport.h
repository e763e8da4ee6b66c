#pragma once

#include "ParameterSetters.h"
#include "PulsewrightAudioProcessor.h"
#include "TestPlayHead.h"

#include <chrono>
#include <cmath>
#include <functional>
#include <future>
#include <memory>
#include <ostream>
#include <vector>

/** One three-byte MIDI message at its sample position, as a test writes and reads it. */
struct BlockMessage
{
    int sample;
    int status;
    int note;
    int velocity;

    bool operator== (const BlockMessage& other) const
    {
        return sample == other.sample && status == other.status && note == other.note && velocity == other.velocity;
    }
};

inline void PrintTo (const BlockMessage& m, std::ostream* os)
{
    *os << "{sample " << m.sample << ", status 0x" << std::hex << m.status << std::dec << ", note " << m.note
        << ", velocity " << m.velocity << "}";
}

inline BlockMessage noteOn (int sample, int note, int velocity, int channel = 10)
{
    return {sample, 0x90 + channel - 1, note, velocity};
}

inline BlockMessage noteOff (int sample, int note, int channel = 10)
{
    return {sample, 0x80 + channel - 1, note, 0};
}

inline void addMessage (juce::MidiBuffer& midi, const BlockMessage& m)
{
    const juce::uint8 bytes[] = {static_cast<juce::uint8> (m.status), static_cast<juce::uint8> (m.note),
                                 static_cast<juce::uint8> (m.velocity)};
    midi.addEvent (bytes, 3, m.sample);
}

inline juce::MidiBuffer toMidiBuffer (const std::vector<BlockMessage>& messages)
{
    juce::MidiBuffer midi;

    for (const auto& m : messages)
        addMessage (midi, m);

    return midi;
}

inline std::vector<BlockMessage> fromMidiBuffer (const juce::MidiBuffer& midi)
{
    std::vector<BlockMessage> messages;

    for (const auto event : midi)
        messages.push_back ({event.samplePosition, event.data[0], event.numBytes > 1 ? event.data[1] : -1,
                             event.numBytes > 2 ? event.data[2] : -1});

    return messages;
}

/** Publishes a snapshot of the test's own into a playback slot, the way the message thread does. */
inline void publish (PulsewrightAudioProcessor& processor, PulsewrightAudioProcessor::PlaybackSlot& slot,
                     std::vector<NoteEvent> events, double lengthBeats)
{
    auto data = std::make_shared<PulsewrightAudioProcessor::PlaybackData>();
    data->events = std::move (events);
    data->lengthBeats = lengthBeats;
    processor.replacePlayback (slot, std::move (data));
}

/** At 1024 Hz and 60 bpm one beat is exactly 1024 samples, so every beat position is exact in binary and each sample
    position can be read off by hand. */
constexpr double testRate = 1024.0;

/** Plays one block of a given length with the given incoming MIDI and returns the outgoing MIDI. */
template<typename SampleType = float>
std::vector<BlockMessage> playBlock (PulsewrightAudioProcessor& processor, juce::AudioBuffer<SampleType>& audio,
                                     const std::vector<BlockMessage>& input = {})
{
    auto midi = toMidiBuffer (input);
    processor.processBlock (audio, midi);
    return fromMidiBuffer (midi);
}

inline std::vector<BlockMessage> playBlock (PulsewrightAudioProcessor& processor, int numSamples,
                                            const std::vector<BlockMessage>& input = {})
{
    juce::AudioBuffer<float> audio (2, numSamples);
    return playBlock (processor, audio, input);
}

/** A host's audio thread, simulated: it prepares the processor, then plays block after block for as long as
    playOn says, moving the play head on by one block each time (back to PPQ 0 at wrapBeats, when given). Each block
    may carry incoming notes and, every triggerEvery blocks, a section trigger that cycles through triggerSections
    sections. The hooks run right before and right after each processBlock. */
template<typename SampleType> struct SimulatedAudioThread
{
    int blockSize = 512;
    double rate = 44100.0;
    double bpm = 120.0;
    double wrapBeats = 0.0;
    std::vector<BlockMessage> everyBlock;
    int triggerEvery = 0;
    int triggerSections = 8;
    int triggerSample = 0;
    std::function<bool (long block)> playOn;
    std::function<void (long block)> beforeBlock = [] (long) {};
    std::function<void (long block, const juce::AudioBuffer<SampleType>& audio, const juce::MidiBuffer& midi)>
        afterBlock = [] (long, const juce::AudioBuffer<SampleType>&, const juce::MidiBuffer&) {};

    void run (PulsewrightAudioProcessor& processor, TestPlayHead& playHead) const
    {
        processor.prepareToPlay (rate, blockSize);
        juce::AudioBuffer<SampleType> audio (2, blockSize);
        juce::MidiBuffer midi;
        midi.ensureSize (4096);
        const double beatsPerBlock = blockSize * bpm / (rate * 60.0);
        playHead.bpm = bpm;

        for (long block = 0; playOn (block); ++block)
        {
            midi.clear();

            for (const auto& m : everyBlock)
                addMessage (midi, m);

            if (triggerEvery > 0 && block % triggerEvery == 0)
                addMessage (midi, noteOn (triggerSample,
                                          60 + static_cast<int> ((block / triggerEvery) % triggerSections), 100, 1));

            const double ppq = static_cast<double> (block) * beatsPerBlock;
            playHead.ppq = wrapBeats > 0.0 ? std::fmod (ppq, wrapBeats) : ppq;

            beforeBlock (block);
            processor.processBlock (audio, midi);
            afterBlock (block, audio, midi);
        }
    }
};

/** Runs blocks on a thread of their own while an obstacle stands that a block must not wait for, and tells whether
    they finished before it was lifted. A generous guard time lifts it in any case, so that blocks that do wait end
    and the test reports the wait rather than hanging: a check for a deadlock, not of speed. */
inline bool finishWithoutWaiting (const std::function<void()>& blocks, const std::function<void()>& raiseObstacle,
                                  const std::function<void()>& liftObstacle)
{
    raiseObstacle();
    auto finished = std::async (std::launch::async, blocks);
    const bool inTime = finished.wait_for (std::chrono::seconds (60)) == std::future_status::ready;
    liftObstacle();
    finished.get();
    return inTime;
}
