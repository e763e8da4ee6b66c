// The optimised renderer against the plain reference, sample by sample, over several seconds.
#include "SynthTestSupport.h"
#include "VoiceMath.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <ostream>
#include <random>
#include <string>

using synthtest::MidiList;
using synthtest::ReferenceSynth;

namespace
{

// The largest absolute difference allowed between renderPreview and the reference, per sample, on
// either channel.
constexpr float tolerance = 1.0e-4f;

/** Plays the same blocks through renderPreview and the reference and records the largest difference. */
class ReferenceComparison
{
public:
    // Every buffer is sized to one block and zeroed; both voice arrays start empty and both
    // counters start at zero, so both sides pick the same slot for each trigger.
    ReferenceComparison (double rate, int blockSize)
        : reference (rate)
        , sampleRate (rate)
        , numSamples (blockSize)
    {
        for (auto* channel : {&left, &right, &referenceLeft, &referenceRight})
            channel->assign (static_cast<size_t> (blockSize), 0.0f);
    }

    // Renders one block through both synthesizers with the same events and kit, then folds it into
    // the running maximum difference, the loudest reference sample and the mismatch count. Both
    // sides keep their voices between calls, so blocks must be played in order.
    void block (const MidiList& midi, int kit)
    {
        float* channels[] = {left.data(), right.data()};
        synth::renderPreview (voices, voiceCounter, sampleRate, channels, 2, numSamples, midi, kit);
        reference.renderBlock (referenceLeft.data(), referenceRight.data(), numSamples, midi, kit);

        for (size_t i = 0; i < left.size(); ++i)
        {
            maxDifference = std::max (maxDifference, std::abs (left[i] - referenceLeft[i]));
            maxDifference = std::max (maxDifference, std::abs (right[i] - referenceRight[i]));
            // Only the reference's left channel feeds loudest; the pan never lowers a side below
            // 0.82, so any sound shows there.
            loudest = std::max (loudest, std::abs (referenceLeft[i]));
        }

        // Lifetimes, the noise generators and the hat filters follow the reference exactly.
        for (size_t v = 0; v < voices.size(); ++v)
        {
            // A slot counts once for each block in which its active flag, noise state or last
            // noise sample differs; phase and age are checked only through the output.
            if (voices[v].active != reference.voices[v].active || voices[v].rngState != reference.voices[v].rngState ||
                voices[v].lastNoise != reference.voices[v].lastNoise)
                ++stateMismatches;
        }
    }

    // Plays count blocks; before each one, events (when given) fills that block's fresh MidiList,
    // with block numbers starting at 0.
    void blocks (int count, int kit, const std::function<void (int block, MidiList&)>& events = {})
    {
        for (int b = 0; b < count; ++b)
        {
            MidiList midi;

            if (events)
                events (b, midi);

            block (midi, kit);
        }
    }

    // Rounds up: 3 s at 48000 Hz in 512-sample blocks is 144000 / 512 = 281.25, so 282 blocks.
    int blocksFor (double seconds) const { return static_cast<int> (std::ceil (seconds * sampleRate / numSamples)); }

    synth::VoiceArray voices{};
    uint64_t voiceCounter = 0;
    ReferenceSynth reference;
    double sampleRate;
    int numSamples;
    std::vector<float> left, right, referenceLeft, referenceRight;
    float maxDifference = 0.0f;
    float loudest = 0.0f;
    // Counted per slot and per block, so one lasting divergence adds up over many blocks.
    int stateMismatches = 0;
};

struct SoundCase
{
    const char* name;
    int note;
};

std::ostream& operator<< (std::ostream& out, const SoundCase& c)
{
    return out << c.name;
}

// One note for each branch of the reference: kicks at 36 and at note 0, both snare notes, both
// hats, and tone notes from the lowest, 37, to the highest, 127.
const SoundCase soundCases[] = {
    {"kick36", 36}, {"kick0", 0},   {"snare38", 38}, {"snare40", 40},  {"closedHat42", 42}, {"openHat46", 46},
    {"tone37", 37}, {"tone45", 45}, {"tone47", 47},  {"tone127", 127}, {"tone39", 39},
};

} // namespace

class EverySoundOfEveryKit : public testing::TestWithParam<std::tuple<int, SoundCase>>
{
};

// One full-velocity note at sample 100 of the first block, followed by silence for about 3 s; each
// kit and sound pair must match, be audible and finish.
TEST_P (EverySoundOfEveryKit, SingleVoiceFollowsTheReferenceUntilSilence)
{
    const auto [kit, sound] = GetParam();
    ReferenceComparison run (48000.0, 512);
    run.blocks (run.blocksFor (3.0), kit,
                [note = sound.note] (int block, MidiList& midi)
                {
                    if (block == 0)
                        midi.noteOn (note, 127, 100);
                });

    EXPECT_LE (run.maxDifference, tolerance);
    EXPECT_GT (run.loudest, 0.01f);
    EXPECT_EQ (run.stateMismatches, 0);
    // The first trigger takes slot 0 because the counter starts at zero. Kit 1's kick, exp(-3.2
    // a), would reach 0.00008 only near 2.95 s, so it ends on the age limit.
    EXPECT_FALSE (run.voices[0].active) << "every voice ends within 2.5 s";
}

// 4 kits times 11 sounds give 44 cases, named like kit0_kick36.
INSTANTIATE_TEST_SUITE_P (Kits, EverySoundOfEveryKit,
                          testing::Combine (testing::Range (0, 4), testing::ValuesIn (soundCases)),
                          [] (const auto& testCase) {
                              return "kit" + std::to_string (std::get<0> (testCase.param)) + "_" +
                                     std::get<1> (testCase.param).name;
                          });

class OverlappingVoices : public testing::TestWithParam<int>
{
};

TEST_P (OverlappingVoices, DenseGrooveWithSlotReuseFollowsTheReference)
{
    const int kit = GetParam();
    const int notes[] = {0, 36, 37, 38, 40, 41, 42, 43, 45, 46, 47, 49, 51, 56, 70, 127};
    // Seeded per kit, so each kit's groove is the same on every run.
    std::mt19937 random (static_cast<uint32_t> (1234 + kit));

    // Odd block lengths move the event positions against the renderer's internal chunks.
    ReferenceComparison run (44100.0, 333);
    // 6 s at 44100 Hz in 333-sample blocks is 264600 / 333 = 794.6, so 795 blocks, each with 0 to
    // 4 events.
    run.blocks (run.blocksFor (6.0), kit,
                [&] (int, MidiList& midi)
                {
                    const int count = static_cast<int> (random() % 5);
                    std::vector<int> positions;

                    for (int e = 0; e < count; ++e)
                        positions.push_back (static_cast<int> (random() % 333));

                    // The reference renders up to each event's position in list order, so
                    // positions must not go backwards.
                    std::sort (positions.begin(), positions.end());

                    for (int position : positions)
                    {
                        const int note = notes[random() % std::size (notes)];
                        const int velocity = static_cast<int> (random() % 128); // velocity 0 now and then

                        // One event in four is a note-off, which the reference ignores; note-ons
                        // use any of the 16 channels, because the reference's status check masks
                        // the channel off.
                        if (random() % 4 == 0)
                            midi.noteOff (note, position);
                        else
                            midi.noteOn (note, velocity, position, static_cast<int> (random() % 16));
                    }
                });

    EXPECT_GT (run.voiceCounter, 64u) << "slots are reused while they may still sound";
    EXPECT_LE (run.maxDifference, tolerance);
    EXPECT_EQ (run.stateMismatches, 0);
}

INSTANTIATE_TEST_SUITE_P (Kits, OverlappingVoices, testing::Range (0, 4));

// 64 triggers in the first block, 7 samples apart (0 to 441), on notes 36, 35 and 34 with
// velocities 64 to 127, fill each slot once; kit 1's slow kick decay keeps them overlapping.
TEST (FullVoiceArray, SixtyFourLongKicksFollowTheReference)
{
    ReferenceComparison run (48000.0, 512);
    run.blocks (run.blocksFor (3.0), 1,
                [] (int block, MidiList& midi)
                {
                    if (block == 0)
                        for (int v = 0; v < 64; ++v)
                            midi.noteOn (36 - v % 3, 64 + v % 64, v * 7);
                });

    EXPECT_LE (run.maxDifference, tolerance);
    // The sum of the overlapping kicks, passed through tanh, must come close to full scale.
    EXPECT_GT (run.loudest, 0.9f);
    EXPECT_EQ (run.stateMismatches, 0);
}

// At 96 kHz, notes 127 down to 108 start one sample apart. At kit 0, note 127 runs at (127 - 37) *
// 18 + 105 = 1725 Hz, so its phase reaches thousands of radians before the voice ends.
TEST (FullVoiceArray, SixtyFourHighTonesAtLargePhasesFollowTheReference)
{
    for (int kit = 0; kit < 4; ++kit)
    {
        ReferenceComparison run (96000.0, 1024);
        run.blocks (run.blocksFor (1.0), kit,
                    [] (int block, MidiList& midi)
                    {
                        if (block == 0)
                            for (int v = 0; v < 64; ++v)
                                midi.noteOn (127 - v % 20, 127, v);
                    });

        EXPECT_LE (run.maxDifference, tolerance) << "kit " << kit;
        EXPECT_EQ (run.stateMismatches, 0) << "kit " << kit;
    }
}

TEST (SineOfAngle, MatchesTheSingleFloatSineOverTheWholePhaseRange)
{
    float worst = 0.0f;
    std::mt19937 random (7);
    std::uniform_real_distribution<float> anywhere (-200000.0f, 200000.0f);

    for (int i = 0; i < 200000; ++i)
    {
        // The first 100000 angles run from 0 to 99.999 rad in steps of 0.001; the rest are uniform
        // within ±200000 rad, drawn from a fixed seed.
        const float angle = i < 100000 ? static_cast<float> (i) * 0.001f : anywhere (random);
        worst = std::max (worst, std::abs (synth::sineOfAngle (angle) - std::sin (angle)));
    }

    EXPECT_LE (worst, 2.5e-7f);
    EXPECT_EQ (synth::sineOfAngle (0.0f), 0.0f);
}

TEST (TanhOf, MatchesTheSingleFloatTangentEverywhere)
{
    float worst = 0.0f;

    for (int i = -400000; i <= 400000; ++i)
    {
        // x runs from -20 to 20 in steps of 5.0e-5, which is 800001 points.
        const float x = static_cast<float> (i) * 5.0e-5f;
        worst = std::max (worst, std::abs (synth::tanhOf (x) - std::tanh (x)));
    }

    EXPECT_LE (worst, 2.0e-7f);
    EXPECT_EQ (synth::tanhOf (0.0f), 0.0f);
    // Beyond that range the result must saturate to exactly ±1, even for huge inputs.
    EXPECT_EQ (synth::tanhOf (30.0f), 1.0f);
    EXPECT_EQ (synth::tanhOf (-1.0e30f), -1.0f);
}
