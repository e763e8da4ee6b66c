#pragma once

#include "ParameterSetters.h"
#include "PulsewrightAudioProcessor.h"
#include "TestPlayHead.h"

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

inline juce::MidiBuffer toMidiBuffer (const std::vector<BlockMessage>& messages)
{
    juce::MidiBuffer midi;

    for (const auto& m : messages)
    {
        const juce::uint8 bytes[] = {static_cast<juce::uint8> (m.status), static_cast<juce::uint8> (m.note),
                                     static_cast<juce::uint8> (m.velocity)};
        midi.addEvent (bytes, 3, m.sample);
    }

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
inline void publish (std::shared_ptr<PulsewrightAudioProcessor::PlaybackData>& slot, std::vector<NoteEvent> events,
                     double lengthBeats)
{
    auto data = std::make_shared<PulsewrightAudioProcessor::PlaybackData>();
    data->events = std::move (events);
    data->lengthBeats = lengthBeats;
    std::atomic_store (&slot, std::move (data));
}
