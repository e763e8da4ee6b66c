// Preview drum synthesizer: numVoices round-robin voices, four synthesized kits. Standard library only.
#pragma once

#include "PreviewVoice.h"

#include <array>
#include <cstdint>

namespace synth
{

constexpr int numVoices = 64;
using VoiceArray = std::array<PreviewVoice, numVoices>;

/** Kit indices 0..3 are synthesized; this one and every index above it render nothing. */
constexpr int32_t midiOnlyKit = 4;

/** The sound that a note plays. */
enum class Sound
{
    kick,
    snare,
    closedHat,
    openHat,
    tone
};

/** 36 and below kick, 38 and 40 snare, 42 closed hat, 46 open hat, every other note a tone. */
Sound soundForNote (int32_t note) noexcept;

/** The oscillator frequency of a tone voice: 105 Hz for note 37, 18 Hz per semitone, 13 Hz more per kit index. */
double toneFrequency (int32_t note, int32_t kit) noexcept;

/** Stereo position: 0 up to note 40, +0.18 (right) for odd notes above it, -0.18 (left) for even ones. */
float panForNote (int32_t note) noexcept;

/** Starts a voice in slot voiceCounter modulo numVoices, cutting off whatever sounded there, and counts the start. */
void triggerVoice (VoiceArray& voices, uint64_t& voiceCounter, int32_t note, int32_t velocity, int32_t kit) noexcept;

/** Voices of every kit and sound, some in pairs that sound through a whole run, some alone, some about to end, so
    that rendering them once takes each path of the voice loops, binds the math functions those call and brings their
    code and tables into memory. For a warm-up whose sound nobody hears: built apart from the voices that play. */
VoiceArray voicesOnEveryPath() noexcept;

/** Longest run of samples that renderMix takes at once. */
constexpr int mixChunkSize = 128;

/** Advances every active voice by numSamples (1..mixChunkSize) and writes the saturated left and right mix. */
void renderMix (VoiceArray& voices, double sampleRate, int numSamples, float* left, float* right) noexcept;

/** Renders the samples startSample .. endSample - 1 into channels 0 (left) and 1 (right), replacing what they held;
    further channels are left alone, and with no channels the voices still advance. A double buffer receives the
    float result widened. Allocates nothing. */
template<typename SampleType>
void renderVoices (VoiceArray& voices, double sampleRate, SampleType* const* channels, int numChannels, int startSample,
                   int endSample) noexcept
{
    float left[mixChunkSize];
    float right[mixChunkSize];

    for (int start = startSample; start < endSample;)
    {
        const int count = endSample - start < mixChunkSize ? endSample - start : mixChunkSize;
        renderMix (voices, sampleRate, count, left, right);

        if (numChannels > 0)
            for (int i = 0; i < count; ++i)
                channels[0][start + i] = static_cast<SampleType> (left[i]);

        if (numChannels > 1)
            for (int i = 0; i < count; ++i)
                channels[1][start + i] = static_cast<SampleType> (right[i]);

        start += count;
    }
}

/** True for a note-on (status 0x90..0x9F) with a velocity byte other than 0. */
inline bool startsVoice (const uint8_t* data, int numBytes) noexcept
{
    return numBytes >= 3 && (data[0] & 0xf0) == 0x90 && data[2] != 0;
}

/** Renders one block of numSamples samples, starting a voice at every note-on of midiEvents so that it sounds from
    its event's position on. midiEvents is any range whose elements have `const uint8_t* data`, `int numBytes` and
    `int samplePosition` (a juce::MidiBuffer is one), in buffer order. A kit of midiOnlyKit or above returns at once:
    the channels, the voices and voiceCounter stay untouched. */
template<typename SampleType, typename MidiEvents>
void renderPreview (VoiceArray& voices, uint64_t& voiceCounter, double sampleRate, SampleType* const* channels,
                    int numChannels, int numSamples, const MidiEvents& midiEvents, int32_t kit) noexcept
{
    if (kit >= midiOnlyKit)
        return;

    int current = 0;

    for (const auto& event : midiEvents)
    {
        int position = event.samplePosition;
        position = position < 0 ? 0 : position;
        position = position > numSamples ? numSamples : position;

        renderVoices (voices, sampleRate, channels, numChannels, current, position);

        if (startsVoice (event.data, event.numBytes))
            triggerVoice (voices, voiceCounter, event.data[1], event.data[2], kit);

        current = position;
    }

    renderVoices (voices, sampleRate, channels, numChannels, current, numSamples);
}

} // namespace synth
