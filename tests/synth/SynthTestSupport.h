// Helpers shared by the preview synthesizer tests: a MIDI event list and a plain reference synthesizer.
#pragma once

#include "PreviewSynth.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <deque>
#include <vector>

namespace synthtest
{

/** The shape of a juce::MidiBuffer element, as renderPreview reads it. */
struct MidiEvent
{
    // Points into the owning MidiList's storage; numBytes is the length of the message.
    const uint8_t* data = nullptr;
    int numBytes = 0;
    int samplePosition = 0;
};

/** An ordered list of short MIDI messages whose bytes stay where they are while the list grows. */
class MidiList
{
public:
    // The message moves into the deque, whose push_back leaves earlier elements in place, so each
    // recorded data pointer stays valid as the list grows.
    void add (std::vector<uint8_t> message, int samplePosition)
    {
        storage.push_back (std::move (message));
        events.push_back ({storage.back().data(), static_cast<int> (storage.back().size()), samplePosition});
    }

    // The status is 0x90 ORed with channel, so the default 9 gives 0x99; velocity 0 is passed on,
    // and the reference then triggers nothing.
    void noteOn (int note, int velocity, int samplePosition, int channel = 9)
    {
        add ({static_cast<uint8_t> (0x90 | channel), static_cast<uint8_t> (note), static_cast<uint8_t> (velocity)},
             samplePosition);
    }

    void noteOff (int note, int samplePosition, int channel = 9)
    {
        add ({static_cast<uint8_t> (0x80 | channel), static_cast<uint8_t> (note), 64}, samplePosition);
    }

    auto begin() const { return events.begin(); }
    auto end() const { return events.end(); }

private:
    std::deque<std::vector<uint8_t>> storage;
    std::vector<MidiEvent> events;
};

/** The preview synthesizer written straight from its formulas, one sample and one voice at a time, with the
    standard library's exp, sin and tanh. The optimised renderer is measured against it. */
class ReferenceSynth
{
public:
    explicit ReferenceSynth (double rate)
        : sampleRate (rate)
    {
    }

    // Takes slot voiceCounter & 63, round robin over 64 slots, and replaces whatever voice is
    // there even while it sounds: the 65th trigger reuses slot 0.
    void trigger (int note, int velocity, int kit)
    {
        PreviewVoice& voice = voices[voiceCounter & 63u];
        voiceCounter = voiceCounter + 1;
        voice.active = true;
        voice.note = note;
        voice.kit = kit;
        voice.gain = std::clamp (static_cast<float> (velocity) / 127.0f, 0.0f, 1.0f);
        voice.phase = 0.0;
        voice.age = 0.0;
        voice.lastNoise = 0.0f;
        // The seed mixes the counter, already incremented, with the note, so the same triggers in
        // the same order give the same noise.
        voice.rngState =
            (static_cast<uint32_t> (voiceCounter) * 104729u + static_cast<uint32_t> (note) * 7919u) ^ 0x9E3779B9u;
    }

    // Overwrites samples from startSample up to, but not including, endSample; voices keep their
    // phase, age, noise and activity across calls.
    void render (float* left, float* right, int startSample, int endSample)
    {
        const double dt = 1.0 / std::max (sampleRate, 1.0);
        constexpr double twoPi = 6.283185307179586;

        for (int i = startSample; i < endSample; ++i)
        {
            float l = 0.0f;
            float r = 0.0f;

            for (auto& v : voices)
            {
                if (!v.active)
                    continue;

                // Each active voice steps its generator once per sample, even when its sound uses
                // no noise.
                v.rngState = v.rngState * 1664525u + 1013904223u;
                // The top 24 bits, 0 to 16777215, are scaled to -1 .. 1.
                const auto noise =
                    static_cast<float> (static_cast<double> (v.rngState >> 8) * (2.0 / 16777215.0) - 1.0);
                const double a = v.age;
                const int kit = v.kit;
                const float h = kit == 2 ? 0.3f : 0.48f;
                float env = 0.0f;
                float s = 0.0f;

                // The phase accumulates in double, but the sine is taken of its float-rounded
                // value.
                const auto step = [&] (double frequency)
                {
                    v.phase = v.phase + frequency * twoPi * dt;
                    return std::sin (static_cast<float> (v.phase));
                };

                // Notes 36 and below are kicks, 38 and 40 snares, 42 and 46 hats, and everything
                // else a tone. The kit 0 kick falls from 72 + 50 = 122 Hz toward 50 Hz.
                if (v.note <= 36)
                {
                    if (kit == 1)
                    {
                        env = static_cast<float> (std::exp (-3.2 * a));
                        s = step (105.0 * std::exp (-28.0 * a) + 42.0) * env;
                    }
                    else if (kit == 2)
                    {
                        env = static_cast<float> (std::exp (-8.5 * a));
                        s = std::tanh (2.2f * step (72.0 * std::exp (-28.0 * a) + 50.0) * env) * 0.72f;
                    }
                    else if (kit == 3)
                    {
                        env = static_cast<float> (std::exp (-6.0 * a));
                        s = step (72.0 * std::exp (-28.0 * a) + 58.0) * env;
                    }
                    else
                    {
                        env = static_cast<float> (std::exp (-6.0 * a));
                        s = step (72.0 * std::exp (-28.0 * a) + 50.0) * env;
                    }
                }
                else if (v.note == 38 || v.note == 40)
                {
                    env = static_cast<float> (std::exp ((kit == 2 ? -18.0 : -13.0) * a));
                    const float sn = step (kit == 3 ? 245.0 : 185.0);
                    s = ((kit == 1 ? 0.42f : 0.72f) * noise + 0.32f * sn) * env;
                }
                else if (v.note == 42 || v.note == 46)
                {
                    // exp(-42 a) for the closed hat falls below 0.00008 at about 0.22 s; the open
                    // hat's -12 takes about 0.79 s.
                    env = static_cast<float> (std::exp ((v.note == 42 ? -42.0 : -12.0) * a));
                    // Subtracts 0.92 of the previous sample's noise, which is stored after use.
                    s = env * (noise - 0.92f * v.lastNoise) * h;
                    v.lastNoise = noise;
                }
                else
                {
                    env = static_cast<float> (std::exp (-16.0 * a));
                    // Note 45 at kit 0 gives 8 * 18 + 105 = 249 Hz; each kit step adds 13 Hz.
                    const float sn = step ((v.note - 37) * 18.0 + 105.0 + 13.0 * kit);
                    s = (0.68f * sn + 0.22f * noise) * env;
                }

                s = s * (v.gain * 0.36f);
                // Notes up to 40 stay centred; odd notes above lean right (left 0.82, right 1.18),
                // and even notes lean left.
                const float pan = v.note <= 40 ? 0.0f : (v.note % 2 != 0 ? 0.18f : -0.18f);
                l = l + (1.0f - pan) * s;
                r = r + (1.0f + pan) * s;

                v.age = v.age + dt;

                // Checked after the sample is mixed, so the last sample still sounds.
                if (env < 0.00008f || v.age > 2.5)
                    v.active = false;
            }

            left[i] = std::tanh (l);
            right[i] = std::tanh (r);
        }
    }

    /** One block: the same walk over the events as the processor's preview. */
    void renderBlock (float* left, float* right, int numSamples, const MidiList& midi, int kit)
    {
        // Kits 4 and up leave both the buffers and the voices untouched.
        if (kit >= 4)
            return;

        int current = 0;

        for (const auto& event : midi)
        {
            // Clamping means that an event past the block's end triggers only after the whole
            // block has rendered.
            const int position = std::min (std::max (event.samplePosition, 0), numSamples);
            render (left, right, current, position);

            // Only note-ons with a nonzero velocity trigger, on any channel; every other event
            // only splits the rendering.
            if ((event.data[0] & 0xf0) == 0x90 && event.data[2] != 0)
                trigger (event.data[1], event.data[2], kit);

            current = position;
        }

        render (left, right, current, numSamples);
    }

    synth::VoiceArray voices{};
    uint64_t voiceCounter = 0;
    double sampleRate;
};

} // namespace synthtest
