// A freshly loaded Pulsewright.vst3, played by a host of our own at 90 bpm from PPQ 0 in 512-sample blocks at
// 44.1 kHz, must send the generator's reference 2-bar Verse as drum notes, loop it every 8 beats, and sound it
// through the preview kit unless the kit is "MIDI Only".

#include "GoldenPatterns.h"
#include "PatternGenerator.h"
#include "TestPlayHead.h"
#include "Vst3TestHost.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <vector>

namespace
{
constexpr double sampleRate = 44100.0;
constexpr int blockSize = 512;
constexpr double tempo = 90.0;
constexpr double loopBeats = 8.0;

// Blocks covering two repetitions, ending before the third begins at beat 16.
constexpr int numBlocks = 918;

double blockStartBeat (int block)
{
    return static_cast<double> (block) * blockSize * tempo / (sampleRate * 60.0);
}

struct SentMessage
{
    int64_t sample; // from the start of playback
    int status;
    int note;
    int velocity;

    bool operator== (const SentMessage& o) const
    {
        return sample == o.sample && status == o.status && note == o.note && velocity == o.velocity;
    }
};

void PrintTo (const SentMessage& m, std::ostream* os)
{
    *os << "{sample " << m.sample << ", status 0x" << std::hex << m.status << std::dec << ", note " << m.note
        << ", velocity " << m.velocity << "}";
}

struct Performance
{
    std::vector<SentMessage> midi;
    float peak = 0.0f;
    bool finite = true;
};

/** Where a message at a beat lands: the block whose half-open window holds it, and the truncated offset in it. */
std::optional<int64_t> samplePositionOf (double beat)
{
    const double beatsPerSample = tempo / (sampleRate * 60.0);

    for (int block = 0; block < numBlocks; ++block)
    {
        const double start = blockStartBeat (block);
        const double end = start + blockSize * beatsPerSample;

        if (start <= beat && beat < end)
        {
            const auto offset =
                std::clamp (static_cast<int64_t> ((beat - start) / beatsPerSample), int64_t{0}, int64_t{blockSize - 1});
            return static_cast<int64_t> (block) * blockSize + offset;
        }
    }

    return std::nullopt;
}

class Vst3Playback : public Vst3TestHost
{
protected:
    /** Sets a parameter by its name, as a host would. */
    static void automate (juce::AudioPluginInstance& instance, const juce::String& name, float normalised)
    {
        for (auto* parameter : instance.getParameters())
            if (parameter->getName (100) == name)
                parameter->setValueNotifyingHost (normalised);
    }

    /** Loads a fresh instance, optionally switches the kit as a host would, and plays numBlocks blocks. */
    static std::optional<Performance> perform (std::optional<float> soundKitValue)
    {
        auto instance = load (sampleRate, blockSize);

        if (instance == nullptr)
            return std::nullopt;

        if (soundKitValue.has_value())
            automate (*instance, "Sound Kit", *soundKitValue);

        return play (*instance);
    }

    /** Plays numBlocks blocks from PPQ 0. */
    static Performance play (juce::AudioPluginInstance& instance)
    {
        TestPlayHead transport;
        transport.bpm = tempo;
        transport.timeSignature = juce::AudioPlayHead::TimeSignature{4, 4};
        transport.ppq = 0.0;
        transport.timeInSamples = 0;
        instance.setPlayHead (&transport);
        instance.prepareToPlay (sampleRate, blockSize);

        Performance result;
        juce::AudioBuffer<float> audio (2, blockSize);
        juce::MidiBuffer midi;

        for (int block = 0; block < numBlocks; ++block)
        {
            const double ppq = blockStartBeat (block);
            transport.ppq = ppq;
            transport.timeInSamples = static_cast<int64_t> (std::llround (ppq * sampleRate * 60.0 / tempo));
            audio.clear();
            midi.clear();
            instance.processBlock (audio, midi);

            for (const auto event : midi)
                result.midi.push_back ({static_cast<int64_t> (block) * blockSize + event.samplePosition, event.data[0],
                                        event.numBytes > 1 ? event.data[1] : -1,
                                        event.numBytes > 2 ? event.data[2] : -1});

            for (int channel = 0; channel < 2; ++channel)
            {
                for (int i = 0; i < blockSize; ++i)
                {
                    const float sample = audio.getSample (channel, i);
                    result.finite = result.finite && std::isfinite (sample);
                    result.peak = std::max (result.peak, std::abs (sample));
                }
            }
        }

        instance.releaseResources();
        instance.setPlayHead (nullptr);
        return result;
    }

    /** The reference Verse, exactly as the generator makes it; its table lives with the engine's tests. */
    static std::vector<NoteEvent> referenceVerse()
    {
        const auto pattern = generatePattern (GeneratorSettings{}, kindVerse, 2, 0);
        const auto& table = golden::verseEvents;
        EXPECT_EQ (pattern.events.size(), table.size());

        for (size_t i = 0; i < std::min (pattern.events.size(), table.size()); ++i)
        {
            EXPECT_NEAR (pattern.events[i].startBeat, table[i].startBeat, 5.0e-7) << "hit " << i + 1;
            EXPECT_EQ (pattern.events[i].lengthBeats, table[i].lengthBeats) << "hit " << i + 1;
            EXPECT_EQ (pattern.events[i].note, table[i].note) << "hit " << i + 1;
            EXPECT_EQ (pattern.events[i].velocity, table[i].velocity) << "hit " << i + 1;
        }

        return pattern.events;
    }

    /** Two repetitions of the Verse as channel-10 note-on and note-off pairs, in the order a host receives them. */
    static std::vector<SentMessage> expectedMessages()
    {
        std::vector<SentMessage> expected;

        for (int repetition = 0; repetition < 2; ++repetition)
        {
            for (const auto& hit : referenceVerse())
            {
                const double onBeat = repetition * loopBeats + hit.startBeat;
                const auto on = samplePositionOf (onBeat);
                const auto off = samplePositionOf (onBeat + hit.lengthBeats);
                EXPECT_TRUE (on.has_value() && off.has_value());
                expected.push_back ({on.value_or (-1), 0x99, hit.note, hit.velocity});
                expected.push_back ({off.value_or (-1), 0x89, hit.note, 0});
            }
        }

        std::stable_sort (expected.begin(), expected.end(),
                          [] (const SentMessage& a, const SentMessage& b) { return a.sample < b.sample; });
        return expected;
    }
};
} // namespace

TEST_F (Vst3Playback, FreshInstanceSendsTheVerseOnChannelTenAndLoopsItEveryEightBeats)
{
    const auto performance = perform (std::nullopt);
    ASSERT_TRUE (performance.has_value()) << PULSEWRIGHT_VST3_PATH;

    const auto expected = expectedMessages();
    ASSERT_EQ (expected.size(), 104u);
    EXPECT_EQ (performance->midi, expected);
}

TEST_F (Vst3Playback, StudioKitSoundsTheVerseWithinFullScale)
{
    const auto performance = perform (std::nullopt);
    ASSERT_TRUE (performance.has_value()) << PULSEWRIGHT_VST3_PATH;

    EXPECT_TRUE (performance->finite);
    EXPECT_GT (performance->peak, 0.05f);
    EXPECT_LE (performance->peak, 1.0f);
}

TEST_F (Vst3Playback, MidiOnlyKitSendsTheSameNotesInSilence)
{
    // "MIDI Only" is the last of five kits: normalised value 1.
    const auto performance = perform (1.0f);
    ASSERT_TRUE (performance.has_value()) << PULSEWRIGHT_VST3_PATH;

    EXPECT_EQ (performance->midi, expectedMessages());
    EXPECT_TRUE (performance->finite);
    EXPECT_EQ (performance->peak, 0.0f);
}

TEST_F (Vst3Playback, AStateRestoredIntoANewInstancePlaysWhatTheSavedOnePlayed)
{
    // A DAW reopening a project: the saved instance's state goes into a new one.
    auto saved = load (sampleRate, blockSize);
    auto reopened = load (sampleRate, blockSize);
    ASSERT_TRUE (saved != nullptr && reopened != nullptr) << PULSEWRIGHT_VST3_PATH;

    juce::MemoryBlock state;
    saved->getStateInformation (state);
    reopened->setStateInformation (state.getData(), static_cast<int> (state.getSize()));

    // "Playback": "Pattern" is 0, "Full Song" 1.
    for (const float playback : {0.0f, 1.0f})
    {
        SCOPED_TRACE (playback);
        automate (*saved, "Playback", playback);
        automate (*reopened, "Playback", playback);
        const auto before = play (*saved);
        ASSERT_FALSE (before.midi.empty());
        EXPECT_EQ (play (*reopened).midi, before.midi);
    }
}
