#pragma once

#include "PulsewrightAudioProcessor.h"

#include <memory>
#include <optional>
#include <ostream>
#include <vector>

/** A host transport that a test sets up by hand: absent, stopped, or playing with or without PPQ and tempo. */
class TestPlayHead : public juce::AudioPlayHead
{
public:
    bool answers = true;
    bool playing = true;
    std::optional<double> ppq;
    std::optional<double> bpm;

    juce::Optional<PositionInfo> getPosition() const override
    {
        if (!answers)
            return {};

        PositionInfo info;
        info.setIsPlaying (playing);

        if (ppq.has_value())
            info.setPpqPosition (*ppq);

        if (bpm.has_value())
            info.setBpm (*bpm);

        return info;
    }
};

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

/** Sets a choice parameter to an item index, as the host would. */
inline void setChoice (PulsewrightAudioProcessor& processor, const char* identifier, int index)
{
    auto* parameter = dynamic_cast<juce::AudioParameterChoice*> (processor.parameters.getParameter (identifier));
    *parameter = index;
}
