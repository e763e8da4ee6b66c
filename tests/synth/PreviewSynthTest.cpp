// Behaviour of the preview synthesizer: voice starts, the block walk, channels, sounds, pan and lifetimes.
#include "SynthTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <ostream>
#include <vector>

using synthtest::MidiList;

namespace
{

// Every channel holds this value before a render, so a test can tell the samples the synth wrote,
// including the 0.0 of silence, from the ones it left alone.
constexpr float marker = 0.25f;

// The fixture keeps voices, voiceCounter and sampleRate between calls, so several renders in one
// test continue the same voices, as a host's successive blocks would.
class PreviewSynthTest : public testing::Test
{
protected:
    /** Renders one block into numChannels channels that held the marker value before. */
    void render (const MidiList& midi, int kit, int numChannels = 2, int numSamples = 256)
    {
        // Each render refills every channel with the marker. With numChannels 0 the list is empty,
        // which lets a test advance the voices with no output at all.
        channels.assign (static_cast<size_t> (numChannels),
                         std::vector<float> (static_cast<size_t> (numSamples), marker));
        // The pointers are taken after the assign, so they address the current buffers; a later
        // render replaces them.
        std::vector<float*> pointers;

        for (auto& channel : channels)
            pointers.push_back (channel.data());

        synth::renderPreview (voices, voiceCounter, sampleRate, pointers.data(), numChannels, numSamples, midi, kit);
    }

    // One note-on at `position` in a fresh two-channel, 256-sample block; the voices and counter
    // carry on from earlier calls.
    void start (int note, int velocity, int kit, int position = 0)
    {
        MidiList midi;
        midi.noteOn (note, velocity, position);
        render (midi, kit);
    }

    synth::VoiceArray voices{};
    uint64_t voiceCounter = 0;
    double sampleRate = 48000.0;
    std::vector<std::vector<float>> channels;
};

// Compares the eight listed voice fields with exact ==, floats included, because a render that
// ignores its input must leave the bits unchanged.
bool sameVoice (const PreviewVoice& a, const PreviewVoice& b)
{
    return a.active == b.active && a.note == b.note && a.kit == b.kit && a.gain == b.gain && a.phase == b.phase &&
           a.age == b.age && a.lastNoise == b.lastNoise && a.rngState == b.rngState;
}

} // namespace

// Kit 0 first starts a sounding voice, so the check below also proves that kits 4, 5 and 1000
// neither advance nor render an existing voice.
TEST_F (PreviewSynthTest, MidiOnlyKitLeavesBufferVoicesAndCounterUntouched)
{
    start (36, 100, 0);
    const auto voicesBefore = voices;
    const auto counterBefore = voiceCounter;

    for (int kit : {4, 5, 1000})
    {
        MidiList midi;
        midi.noteOn (38, 127, 0);
        midi.noteOn (42, 127, 17);
        render (midi, kit);

        EXPECT_EQ (voiceCounter, counterBefore);

        for (size_t v = 0; v < voices.size(); ++v)
            EXPECT_TRUE (sameVoice (voices[v], voicesBefore[v])) << "slot " << v;

        // The marker surviving in every sample means these kits write nothing to the buffer, not
        // even silence.
        for (const auto& channel : channels)
            for (float sample : channel)
                ASSERT_EQ (sample, marker);
    }
}

TEST_F (PreviewSynthTest, OnlyNoteOnsWithVelocityStartVoicesAndOtherMessagesOnlySplitTheBlock)
{
    MidiList others;
    others.noteOn (36, 0, 10);                 // velocity 0
    others.noteOff (38, 20);                   // note-off
    others.add ({0xb0, 7, 100}, 30);           // controller
    others.add ({0xc9, 5}, 40);                // program change, two bytes
    others.add ({0x99, 40}, 50);               // a note-on cut short: no velocity byte to read
    others.add ({0xf0, 0x7e, 0x09, 0xf7}, 60); // system exclusive
    render (others, 0);

    // The counter grows by one for each voice started, so 0 means none of the six messages started
    // one.
    EXPECT_EQ (voiceCounter, 0u);

    for (const auto& voice : voices)
        EXPECT_FALSE (voice.active);

    for (const auto& channel : channels)
        for (float sample : channel)
            ASSERT_EQ (sample, 0.0f) << "the silent mix replaces what the buffer held";

    // With a voice sounding, the same messages change nothing in the audio.
    start (38, 90, 1);
    // Both renders start from the same voices, one with no MIDI and one with the messages above.
    // Equal output means splitting the block at 10, 20, ..., 60 leaves the samples unchanged.
    auto voicesAlone = voices;
    uint64_t counterAlone = voiceCounter;
    MidiList empty;
    std::vector<float> alone (256), split (256);
    float* aloneChannels[] = {alone.data()};
    float* splitChannels[] = {split.data()};
    synth::renderPreview (voicesAlone, counterAlone, sampleRate, aloneChannels, 1, 256, empty, 1);
    synth::renderPreview (voices, voiceCounter, sampleRate, splitChannels, 1, 256, others, 1);

    EXPECT_EQ (alone, split);
}

// The fourth argument is the MIDI channel, 0 to 15, at positions 0, 3, ..., 45, all inside the
// block; each of the 16 note-ons must count as a start.
TEST_F (PreviewSynthTest, NoteOnsOfEveryMidiChannelStartVoices)
{
    MidiList midi;

    for (int channel = 0; channel < 16; ++channel)
        midi.noteOn (50, 100, channel * 3, channel);

    render (midi, 2);
    EXPECT_EQ (voiceCounter, 16u);
}

// Samples 0 to 99 must be exact zeros and sample 100 must not be, so the voice starts exactly at
// its event, not at the block's start.
TEST_F (PreviewSynthTest, VoiceSoundsFromItsEventPositionOnwards)
{
    start (36, 127, 0, 100);

    for (int i = 0; i < 100; ++i)
        ASSERT_EQ (channels[0][static_cast<size_t> (i)], 0.0f) << i;

    EXPECT_NE (channels[0][100], 0.0f);
}

// Position -40 behaves as 0. Position 10000 is pulled into the 256-sample block, but the voice
// starts with no samples left, so its age stays 0. The early voice took slot 0, so the late one
// lands in slot 1.
TEST_F (PreviewSynthTest, EventPositionsAreClampedIntoTheBlock)
{
    MidiList early;
    early.noteOn (36, 127, -40);
    render (early, 0);
    EXPECT_NE (channels[0][0], 0.0f) << "an event before the block starts its voice at sample 0";

    MidiList late;
    late.noteOn (38, 127, 10000);
    render (late, 0);
    EXPECT_EQ (voiceCounter, 2u);
    EXPECT_TRUE (voices[1].active);
    EXPECT_EQ (voices[1].age, 0.0) << "an event after the block starts a voice that has not sounded yet";
}

// Equal positions keep buffer order: the first note-on takes slot 0 and the second slot 1.
TEST_F (PreviewSynthTest, TwoNoteOnsAtOnePositionStartTwoVoicesInBufferOrder)
{
    MidiList midi;
    midi.noteOn (38, 100, 5);
    midi.noteOn (42, 90, 5);
    render (midi, 0);

    EXPECT_EQ (voices[0].note, 38);
    EXPECT_EQ (voices[1].note, 42);
    EXPECT_TRUE (voices[0].active && voices[1].active);
}

// Every note up to 36 maps to the kick, 38 and 40 to the snare, 42 and 46 to the two hats, and all
// others, 37, 39, 41 and 43 included, to the tone.
TEST (SoundForNote, MapsEveryNoteToItsSound)
{
    using synth::Sound;

    for (int note = 0; note <= 127; ++note)
    {
        Sound expected = Sound::tone;

        if (note <= 36)
            expected = Sound::kick;
        else if (note == 38 || note == 40)
            expected = Sound::snare;
        else if (note == 42)
            expected = Sound::closedHat;
        else if (note == 46)
            expected = Sound::openHat;

        EXPECT_EQ (synth::soundForNote (note), expected) << note;
    }
}

// The three points lie on one line, 18 Hz per note from 105 Hz at note 37. For example, note 38 in
// kit 2 gives 105 + 18 + 26 = 149 Hz.
TEST (ToneFrequency, RunsFrom105To1725HzPlus13HzPerKit)
{
    for (int kit = 0; kit < 4; ++kit)
    {
        EXPECT_EQ (synth::toneFrequency (37, kit), 105.0 + 13.0 * kit);
        EXPECT_EQ (synth::toneFrequency (38, kit), 123.0 + 13.0 * kit);
        EXPECT_EQ (synth::toneFrequency (127, kit), 1725.0 + 13.0 * kit);
    }
}

namespace
{

// noiseLevel and sineLevel weight the first noise value and the first sine value. saturated
// replaces that mix with a tanh shape of the sine. frequency is the oscillator's expected pitch
// for note and kit.
struct FirstSampleCase
{
    int note;
    int kit;
    double frequency;
    float noiseLevel; // 0 for a pure sine
    float sineLevel;
    bool saturated;
};

// Names each parameterized case in test output by note and kit.
std::ostream& operator<< (std::ostream& out, const FirstSampleCase& c)
{
    return out << "note " << c.note << ", kit " << c.kit;
}

} // namespace

class FirstSample : public testing::TestWithParam<FirstSampleCase>
{
};

TEST_P (FirstSample, UsesFullEnvelopeAndTheSineOfOnePhaseStep)
{
    const auto c = GetParam();
    synth::VoiceArray voices{};
    uint64_t counter = 0;
    synth::triggerVoice (voices, counter, c.note, 127, c.kit);

    float left[1], right[1];
    float* channels[] = {left, right};
    synth::renderVoices (voices, 44100.0, channels, 2, 0, 1);

    // After triggering, the counter is 1, so the seed is 1·104729 + note·7919 mixed with a fixed
    // constant. One step of the linear congruential generator gives the first noise draw;
    // TriggerVoice checks the seed itself.
    uint32_t rng = (1u * 104729u + static_cast<uint32_t> (c.note) * 7919u) ^ 0x9E3779B9u;
    rng = rng * 1664525u + 1013904223u;
    // The top 24 bits of the state, 0 to 16777215, are scaled into -1 to +1: 0 gives -1.0 and
    // 16777215 gives +1.0.
    const auto noise = static_cast<float> (static_cast<double> (rng >> 8) * (2.0 / 16777215.0) - 1.0);
    // The phase advances before the first sample is taken, so sample 0 is the sine of one step,
    // 2πf/44100, not sin(0).
    const float sine = std::sin (static_cast<float> (c.frequency * 6.283185307179586 / 44100.0));
    float s = c.noiseLevel * noise + c.sineLevel * sine;

    if (c.saturated)
        s = std::tanh (2.2f * sine) * 0.72f;

    // At velocity 127 with full envelope the mix is scaled by 0.36, then each side is weighted by
    // 1 - pan or 1 + pan and passed through tanh.
    const float pan = synth::panForNote (c.note);
    EXPECT_NEAR (left[0], std::tanh ((1.0f - pan) * (s * 0.36f)), 1.0e-7f);
    EXPECT_NEAR (right[0], std::tanh ((1.0f + pan) * (s * 0.36f)), 1.0e-7f);
    EXPECT_DOUBLE_EQ (voices[0].age, 1.0 / 44100.0);
}

// Kick pitch depends on kit: 122 Hz in kit 0, 147 in kit 1, 130 in kit 3. Note 20 in kit 2 is the
// saturated kick. Note 127 in kit 3 is 1725 + 39 = 1764 Hz.
INSTANTIATE_TEST_SUITE_P (Sounds, FirstSample,
                          testing::Values (FirstSampleCase{36, 0, 122.0, 0.0f, 1.0f, false},
                                           FirstSampleCase{36, 1, 147.0, 0.0f, 1.0f, false},
                                           FirstSampleCase{20, 2, 122.0, 0.0f, 1.0f, true},
                                           FirstSampleCase{36, 3, 130.0, 0.0f, 1.0f, false},
                                           FirstSampleCase{38, 0, 185.0, 0.72f, 0.32f, false},
                                           FirstSampleCase{40, 1, 185.0, 0.42f, 0.32f, false},
                                           FirstSampleCase{38, 3, 245.0, 0.72f, 0.32f, false},
                                           FirstSampleCase{37, 0, 105.0, 0.22f, 0.68f, false},
                                           FirstSampleCase{37, 2, 131.0, 0.22f, 0.68f, false},
                                           FirstSampleCase{127, 3, 1764.0, 0.22f, 0.68f, false}));

// Note 46 pans to -0.18, so left is weighted 1.18 and right 0.82. Kit 2 scales the noise by 0.3,
// the other kit here by 0.48.
TEST (FirstSampleOfHat, IsTheNoiseScaledByTheHatLevel)
{
    for (int kit : {0, 2})
    {
        synth::VoiceArray voices{};
        uint64_t counter = 0;
        synth::triggerVoice (voices, counter, 46, 127, kit);

        float left[1], right[1];
        float* channels[] = {left, right};
        synth::renderVoices (voices, 44100.0, channels, 2, 0, 1);

        uint32_t rng = (104729u + 46u * 7919u) ^ 0x9E3779B9u;
        rng = rng * 1664525u + 1013904223u;
        const auto noise = static_cast<float> (static_cast<double> (rng >> 8) * (2.0 / 16777215.0) - 1.0);
        const float s = noise * (kit == 2 ? 0.3f : 0.48f) * 0.36f;

        EXPECT_NEAR (left[0], std::tanh (1.18f * s), 1.0e-7f) << kit;
        EXPECT_NEAR (right[0], std::tanh (0.82f * s), 1.0e-7f) << kit;
        EXPECT_EQ (voices[0].lastNoise, noise);
        EXPECT_EQ (voices[0].phase, 0.0) << "hats have no oscillator";
    }
}

// Shows the stored seed before any render has stepped it, and that the slot comes from the counter
// before its increment: counter 4 fills slot 4, and 0xffffffff mod 64 fills slot 63.
TEST (TriggerVoice, SeedsTheNoiseFromTheNewCounterAndTheNote)
{
    synth::VoiceArray voices{};
    uint64_t counter = 0;

    synth::triggerVoice (voices, counter, 36, 100, 0);
    EXPECT_EQ (voices[0].rngState, 2654112524u);

    counter = 4;
    synth::triggerVoice (voices, counter, 127, 100, 0);
    EXPECT_EQ (voices[4].rngState, 2652909495u);

    // Only the low 32 bits of the new counter enter the seed. So 2^32 seeds like 0, and the
    // counter itself still widens past 32 bits.
    counter = 0xffffffffu; // the new counter 2^32 has low 32 bits 0
    synth::triggerVoice (voices, counter, 36, 100, 0);
    EXPECT_EQ (voices[63].rngState, 2654150693u);
    EXPECT_EQ (counter, 0x100000000u);
}

// Gain is velocity / 127 clamped to 0..1: 200 gives 1.0 and -5 gives 0.0. Counter 64 picks slot 0.
TEST (TriggerVoice, SetsAFreshVoiceWithClampedGain)
{
    struct Case
    {
        int velocity;
        float gain;
    };

    for (const Case c :
         {Case{127, 1.0f}, Case{64, 64.0f / 127.0f}, Case{1, 1.0f / 127.0f}, Case{200, 1.0f}, Case{-5, 0.0f}})
    {
        synth::VoiceArray voices{};
        // Slot 0 is filled with stale values first, so the checks prove a trigger overwrites them,
        // not just that a fresh array starts at zero.
        voices[0] = {false, 36, 0, 0.5f, 123.0, 1.5, 0.7f, 99u};
        uint64_t counter = 64;
        synth::triggerVoice (voices, counter, 45, c.velocity, 3);

        const PreviewVoice& v = voices[0];
        EXPECT_TRUE (v.active);
        EXPECT_EQ (v.note, 45);
        EXPECT_EQ (v.kit, 3);
        EXPECT_EQ (v.gain, c.gain) << c.velocity;
        EXPECT_EQ (v.phase, 0.0);
        EXPECT_EQ (v.age, 0.0);
        EXPECT_EQ (v.lastNoise, 0.0f);
    }
}

// 64 starts fill slots 0 to 63. The 65th has counter 64, and 64 mod 64 = 0, so it cuts the oldest
// voice. Slot 1 is untouched.
TEST_F (PreviewSynthTest, SixtyFifthStartReusesSlotZeroAndCutsItsVoice)
{
    MidiList midi;

    for (int i = 0; i < 64; ++i)
        midi.noteOn (36, 100, i);

    render (midi, 1);
    ASSERT_TRUE (voices[0].active);
    ASSERT_GT (voices[0].age, 0.0);

    start (50, 80, 2, 255);

    EXPECT_EQ (voiceCounter, 65u);
    EXPECT_EQ (voices[0].note, 50);
    EXPECT_EQ (voices[0].kit, 2);
    // The new voice starts at position 255 of 256, so exactly one sample has aged it.
    EXPECT_DOUBLE_EQ (voices[0].age, 1.0 / sampleRate);
    EXPECT_EQ (voices[1].note, 36);
    EXPECT_EQ (voices[1].kit, 1);
}

// A mono buffer gets the stereo left channel. Channels beyond two keep the marker. With no
// channels the voices age just as far.
TEST_F (PreviewSynthTest, OneChannelGetsTheLeftMixAndFurtherChannelsAreLeftAlone)
{
    const auto fresh = voices;
    start (45, 127, 0, 3);
    const auto stereo = channels;

    voices = fresh;
    voiceCounter = 0;
    MidiList midi;
    midi.noteOn (45, 127, 3);

    render (midi, 0, 1);
    EXPECT_EQ (channels[0], stereo[0]);

    voices = fresh;
    voiceCounter = 0;
    render (midi, 0, 3);
    EXPECT_EQ (channels[0], stereo[0]);
    EXPECT_EQ (channels[1], stereo[1]);
    EXPECT_EQ (channels[2], std::vector<float> (256, marker));

    // Without channels the voices still move on.
    const auto ageWithChannels = voices[0].age;
    voices = fresh;
    voiceCounter = 0;
    render (midi, 0, 0);
    EXPECT_EQ (voices[0].age, ageWithChannels);
}

// Repeating the same MIDI for three blocks keeps retriggering voices while earlier ones decay. The
// double render must equal the float render cast sample by sample.
TEST (RenderPreview, DoubleBufferReceivesTheFloatResultWidened)
{
    MidiList midi;
    midi.noteOn (36, 127, 0);
    midi.noteOn (42, 110, 30);
    midi.noteOn (38, 90, 200);

    synth::VoiceArray floatVoices{}, doubleVoices{};
    uint64_t floatCounter = 0, doubleCounter = 0;
    std::vector<float> fl (512), fr (512);
    std::vector<double> dl (512), dr (512);
    float* floatChannels[] = {fl.data(), fr.data()};
    double* doubleChannels[] = {dl.data(), dr.data()};

    for (int block = 0; block < 3; ++block)
    {
        synth::renderPreview (floatVoices, floatCounter, 44100.0, floatChannels, 2, 512, midi, 2);
        synth::renderPreview (doubleVoices, doubleCounter, 44100.0, doubleChannels, 2, 512, midi, 2);

        for (size_t i = 0; i < 512; ++i)
        {
            ASSERT_EQ (dl[i], static_cast<double> (fl[i]));
            ASSERT_EQ (dr[i], static_cast<double> (fr[i]));
        }
    }
}

namespace
{

struct PanCase
{
    int note;
    float pan;
};

std::ostream& operator<< (std::ostream& out, const PanCase& c)
{
    return out << "note " << c.note;
}

} // namespace

class Pan : public testing::TestWithParam<PanCase>
{
};

// atanh undoes the output tanh, so the ratio of the sides is (1 - pan) / (1 + pan). The loudest
// left sample is used so rounding near zero cannot swamp the ratio.
TEST_P (Pan, WeightsLeftAndRightByOneMinusAndOnePlusPan)
{
    const auto c = GetParam();
    EXPECT_EQ (synth::panForNote (c.note), c.pan);

    synth::VoiceArray voices{};
    uint64_t counter = 0;
    synth::triggerVoice (voices, counter, c.note, 127, 0);

    float left[64], right[64];
    float* channels[] = {left, right};
    synth::renderVoices (voices, 48000.0, channels, 2, 0, 64);

    size_t loudest = 0;

    for (size_t i = 0; i < 64; ++i)
        if (std::abs (left[i]) > std::abs (left[loudest]))
            loudest = i;

    ASSERT_GT (std::abs (left[loudest]), 1.0e-3f);
    const float ratio = std::atanh (left[loudest]) / std::atanh (right[loudest]);
    EXPECT_NEAR (ratio, (1.0f - c.pan) / (1.0f + c.pan), 1.0e-4f);
}

// Kick, snare and the tone at 37 sit in the centre. 41, 45 and 47 go +0.18; 42, 46 and 48 go
// -0.18.
INSTANTIATE_TEST_SUITE_P (Notes, Pan,
                          testing::Values (PanCase{36, 0.0f}, PanCase{37, 0.0f}, PanCase{38, 0.0f}, PanCase{40, 0.0f},
                                           PanCase{41, 0.18f}, PanCase{42, -0.18f}, PanCase{45, 0.18f},
                                           PanCase{46, -0.18f}, PanCase{47, 0.18f}, PanCase{48, -0.18f}));

namespace
{

struct LifetimeCase
{
    int note;
    int kit;
    double seconds;
};

std::ostream& operator<< (std::ostream& out, const LifetimeCase& c)
{
    return out << "note " << c.note << ", kit " << c.kit << ", " << c.seconds << " s";
}

} // namespace

class Lifetime : public testing::TestWithParam<LifetimeCase>
{
};

// Renders 100-sample blocks with no channels until the voice ends. The 4-second cap, 192000
// samples, ends the loop if it never does.
TEST_P (Lifetime, VoiceEndsWhenItsEnvelopeFallsBelowTheSilenceLevelOrAtTheAgeLimit)
{
    const auto c = GetParam();
    synth::VoiceArray voices{};
    uint64_t counter = 0;
    synth::triggerVoice (voices, counter, c.note, 127, c.kit);

    int samples = 0;

    while (voices[0].active && samples < 4 * 48000)
    {
        // The sample type is named explicitly because a nullptr channel list gives the template
        // nothing to deduce it from.
        synth::renderVoices<float> (voices, 48000.0, nullptr, 0, 0, 100);
        samples += 100;
    }

    EXPECT_FALSE (voices[0].active);
    EXPECT_NEAR (voices[0].age, c.seconds, 0.001);
}

INSTANTIATE_TEST_SUITE_P (Sounds, Lifetime,
                          testing::Values (LifetimeCase{36, 0, 1.5722}, LifetimeCase{36, 3, 1.5722},
                                           LifetimeCase{36, 2, 1.1098}, LifetimeCase{36, 1, 2.5},
                                           LifetimeCase{38, 0, 0.7257}, LifetimeCase{40, 2, 0.5241},
                                           LifetimeCase{42, 1, 0.2246}, LifetimeCase{46, 3, 0.7861},
                                           LifetimeCase{60, 0, 0.5896}));
