#include "PlaybackTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

// A block's MIDI is written in one pass. It must come out exactly as adding each message with MidiBuffer::addEvent
// would leave it: the passed-through input first, then the generated note-ons and note-offs in the order the block
// emits them (loop by loop, hit by hit, each note-on before its note-off), all ordered by sample position.

namespace
{
struct RawMessage
{
    int sample;
    std::vector<juce::uint8> bytes;

    bool operator== (const RawMessage& other) const { return sample == other.sample && bytes == other.bytes; }
};

void PrintTo (const RawMessage& m, std::ostream* os)
{
    *os << "{sample " << m.sample << ",";

    for (const auto b : m.bytes)
        *os << " " << static_cast<int> (b);

    *os << "}";
}

std::vector<RawMessage> rawMessages (const juce::MidiBuffer& midi)
{
    std::vector<RawMessage> messages;

    for (const auto m : midi)
        messages.push_back ({m.samplePosition, {m.data, m.data + m.numBytes}});

    return messages;
}

/** The block's MIDI as addEvent builds it, message by message, for a window of numSamples at one sample a tick of
    beatsPerSample from start, with the snapshot looped every lengthBeats. */
juce::MidiBuffer addedOneByOne (const juce::MidiBuffer& input, const std::vector<NoteEvent>& events, double lengthBeats,
                                double start, double beatsPerSample, int numSamples)
{
    juce::MidiBuffer midi;

    for (const auto m : input)
        if (!((m.data[0] & 0xf0) == 0x90 && m.numBytes >= 3 && m.data[2] != 0 && m.data[1] >= 60 && m.data[1] <= 67))
            midi.addEvent (m.data, m.numBytes, m.samplePosition);

    const double end = start + numSamples * beatsPerSample;

    const auto add = [&] (double beat, juce::uint8 status, const NoteEvent& e, int velocity)
    {
        if (!(start <= beat && beat < end))
            return;

        const auto sample = std::clamp (std::trunc ((beat - start) / beatsPerSample), 0.0, numSamples - 1.0);
        const juce::uint8 bytes[] = {status, static_cast<juce::uint8> (e.note), static_cast<juce::uint8> (velocity)};
        midi.addEvent (bytes, 3, static_cast<int> (sample));
    };

    for (auto loop = static_cast<int64_t> (std::floor (start / lengthBeats)) - 1;
         loop <= static_cast<int64_t> (std::floor (end / lengthBeats)) + 1; ++loop)
    {
        for (const auto& e : events)
        {
            const double onBeat = static_cast<double> (loop) * lengthBeats + e.startBeat;
            add (onBeat, 0x99, e, e.velocity);
            add (onBeat + e.lengthBeats, 0x89, e, 0);
        }
    }

    return midi;
}

TEST (BlockMidiOrder, ABlockOfThousandsOfMessagesComesOutAsAddingThemOneByOneWould)
{
    std::mt19937 random (25);
    TestPlayHead playHead;
    PulsewrightAudioProcessor processor;
    processor.setPlayHead (&playHead);
    setChoice (processor, ParameterIds::soundKit, soundKitMidiOnly);
    playHead.bpm = 60.0;

    constexpr int numSamples = 1024;
    constexpr double beatsPerSample = 1.0 / testRate;

    // Hits on a coarse grid, so that many messages share a sample, with lengths that put note-offs of earlier hits
    // after note-ons of later ones; the loop is shorter than the block.
    std::vector<NoteEvent> events (3000);
    const double lengths[] = {0.0, 0.03, 0.07, 0.11, 0.5, 1.5};

    for (auto& e : events)
        e = {std::floor (std::uniform_real_distribution<double> (0.0, 0.75) (random) * 64.0) / 64.0,
             lengths[random() % std::size (lengths)], 35 + static_cast<int32_t> (random() % 20),
             1 + static_cast<int32_t> (random() % 127), static_cast<int32_t> (random() % 4)};

    std::stable_sort (events.begin(), events.end(),
                      [] (const NoteEvent& a, const NoteEvent& b) { return a.startBeat < b.startBeat; });

    // Input at the same samples: notes of another channel, a controller, a system exclusive message, a note-on 60 of
    // velocity 0 that passes and section triggers that leave.
    juce::MidiBuffer input;
    const auto addInput = [&input] (std::vector<juce::uint8> bytes, int sample)
    { input.addEvent (bytes.data(), static_cast<int> (bytes.size()), sample); };

    for (int i = 0; i < 300; ++i)
    {
        const int sample = static_cast<int> (random() % 64) * 16;

        switch (i % 5)
        {
            case 0:
                addInput ({0x90, 36, 100}, sample);
                break;
            case 1:
                addInput ({0xb0, 7, static_cast<juce::uint8> (i % 128)}, sample);
                break;
            case 2:
                addInput ({0xf0, 1, 2, 3, 0xf7}, sample);
                break;
            case 3:
                addInput ({0x91, 60, 0}, sample);
                break;
            default:
                addInput ({0x90, static_cast<juce::uint8> (60 + i % 8), 90}, sample);
                break;
        }
    }

    for (const bool indexed : {false, true})
    {
        for (const double start : {0.0, 0.625, 7.5})
        {
            SCOPED_TRACE (testing::Message() << (indexed ? "indexed" : "walked whole") << ", start " << start);
            auto data = std::make_shared<PulsewrightAudioProcessor::PlaybackData>();
            data->events = events;
            data->lengthBeats = 0.75;

            if (indexed)
                data->indexByTime();

            // The triggers choose a section, so every slot holds the same snapshot.
            processor.replacePlayback (processor.patternPlayback, data);

            for (auto& section : processor.sectionPlayback)
                processor.replacePlayback (section, data);

            processor.prepareToPlay (testRate, numSamples);
            playHead.ppq = start;

            auto midi = input;
            juce::AudioBuffer<float> audio (2, numSamples);
            processor.processBlock (audio, midi);

            const auto expected = rawMessages (addedOneByOne (input, events, 0.75, start, beatsPerSample, numSamples));
            ASSERT_GT (expected.size(), 5000u);
            ASSERT_EQ (rawMessages (midi), expected);
        }
    }

    processor.setPlayHead (nullptr);
}
} // namespace
