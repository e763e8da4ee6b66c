#include "PreviewSynth.h"

#include "VoiceMath.h"

#include <algorithm>
#include <cmath>

namespace synth
{

namespace
{

constexpr double sweepRate = 28.0;
constexpr double maxAge = 2.5;
constexpr double noiseScale = 2.0 / 16777215.0;
constexpr float silenceLevel = 0.00008f;

// Within a chunk the envelope is advanced by multiplication, which drifts from the exponential by far less than this
// margin. Near the silence level it is taken from the exponential again, so that a voice ends on the very sample
// that the exponential itself gives.
constexpr float recheckLevel = 0.000081f;

/** How the oscillator, the noise and the envelope make a sample. */
enum class Mix
{
    sine,          // sin * env
    saturatedSine, // tanh (2.2 * sin * env) * 0.72
    noiseAndSine,  // (noiseLevel * noise + sineLevel * sin) * env
    hat            // env * (noise - 0.92 * lastNoise) * hatLevel
};

struct Voicing
{
    Mix mix = Mix::sine;
    double decayRate = 0.0;
    double baseFrequency = 0.0;
    double sweepDepth = 0.0; // kicks only: frequency = sweepDepth * e^(-28 age) + baseFrequency
    float noiseLevel = 0.0f;
    float sineLevel = 0.0f;
    float hatLevel = 0.0f;
};

Voicing kickVoicing (int32_t kit) noexcept
{
    switch (kit)
    {
        case 1:
            return {Mix::sine, 3.2, 42.0, 105.0};
        case 2:
            return {Mix::saturatedSine, 8.5, 50.0, 72.0};
        case 3:
            return {Mix::sine, 6.0, 58.0, 72.0};
        default:
            return {Mix::sine, 6.0, 50.0, 72.0};
    }
}

Voicing voicingFor (int32_t note, int32_t kit) noexcept
{
    const float hatLevel = kit == 2 ? 0.3f : 0.48f;

    switch (soundForNote (note))
    {
        case Sound::kick:
            return kickVoicing (kit);
        case Sound::snare:
            return {Mix::noiseAndSine,        kit == 2 ? 18.0 : 13.0,
                    kit == 3 ? 245.0 : 185.0, 0.0,
                    kit == 1 ? 0.42f : 0.72f, 0.32f};
        case Sound::closedHat:
            return {Mix::hat, 42.0, 0.0, 0.0, 0.0f, 0.0f, hatLevel};
        case Sound::openHat:
            return {Mix::hat, 12.0, 0.0, 0.0, 0.0f, 0.0f, hatLevel};
        case Sound::tone:
        default:
            return {Mix::noiseAndSine, 16.0, toneFrequency (note, kit), 0.0, 0.22f, 0.68f};
    }
}

constexpr uint32_t noiseMultiplier = 1664525u;
constexpr uint32_t noiseIncrement = 1013904223u;

float noiseOf (uint32_t rngState) noexcept
{
    return static_cast<float> (static_cast<double> (rngState >> 8) * noiseScale - 1.0);
}

/** What all voices share within one run of renderMix: the time step, the noise generator's step taken numSamples
    times at once, and for each decay rate in use its factor per sample and over the whole run. */
class RunSteps
{
public:
    RunSteps (double timeStep, int runLength) noexcept
        : dt (timeStep)
        , numSamples (runLength)
    {
    }

    /** The factors of one decay rate: e^(-rate dt), its powers 0 .. numSamples - 1, and the factor over the whole
        run and one sample more. */
    struct Decay
    {
        double rate = 0.0;
        double perSample = 1.0;
        double pastRun = 1.0;
        double powers[mixChunkSize]; // left uninitialised: only the first numSamples are ever set and read
    };

    const Decay& decay (double rate) noexcept
    {
        for (int i = 0; i < numDecays; ++i)
            if (decays[i].rate == rate)
                return decays[i];

        Decay& added = decays[numDecays < maxDecays ? numDecays++ : maxDecays - 1];
        added.rate = rate;
        added.perSample = std::exp (-rate * dt);
        added.pastRun = std::exp (-rate * (numSamples + 1) * dt);

        double power = 1.0;

        for (int i = 0; i < numSamples; ++i)
        {
            added.powers[i] = power;
            power *= added.perSample;
        }

        return added;
    }

    /** The noise state numSamples steps after the given one. */
    uint32_t noiseAfterRun (uint32_t rngState) noexcept
    {
        if (!jumpReady)
        {
            for (int i = 0; i < numSamples; ++i)
            {
                jumpMultiplier = jumpMultiplier * noiseMultiplier;
                jumpIncrement = jumpIncrement * noiseMultiplier + noiseIncrement;
            }

            jumpReady = true;
        }

        return jumpMultiplier * rngState + jumpIncrement;
    }

    const double dt;
    const int numSamples;

private:
    static constexpr int maxDecays = 10; // the kits and the sweep use nine rates, so a returned entry never moves
    Decay decays[maxDecays];
    int numDecays = 0;
    bool jumpReady = false;
    uint32_t jumpMultiplier = 1;
    uint32_t jumpIncrement = 0;
};

/** How a voice that sounds through a whole run is stepped: what its sound leaves out. */
enum class Stepping
{
    oscillatorOnly, // kicks: the noise is not heard, its generator moves on in one jump
    noiseAndOscillator,
    noiseOnly // hats
};

/** One active voice at the start of a run. */
struct Prepared
{
    PreviewVoice* voice = nullptr;
    Voicing voicing;
    double decay = 0.0; // envelope and frequency sweep at the voice's age
    double sweep = 0.0;
    const RunSteps::Decay* decayFactors = nullptr;
    const RunSteps::Decay* sweepFactors = nullptr; // kicks only
    bool mayEnd = false;
    Stepping stepping = Stepping::noiseAndOscillator;
};

Prepared prepare (PreviewVoice& voice, RunSteps& steps) noexcept
{
    Prepared p;
    p.voice = &voice;
    p.voicing = voicingFor (voice.note, voice.kit);
    p.decayFactors = &steps.decay (p.voicing.decayRate);
    p.decay = std::exp (-p.voicing.decayRate * voice.age);

    if (p.voicing.sweepDepth != 0.0)
    {
        p.sweepFactors = &steps.decay (sweepRate);
        p.sweep = std::exp (-sweepRate * voice.age);
    }

    // Only near the end of its life does a voice need the test after every sample; the margins cover the drift of
    // the multiplied envelope and the rounding of the summed age many times over.
    p.mayEnd =
        !(voice.age + (steps.numSamples + 1) * steps.dt < maxAge && p.decay * p.decayFactors->pastRun >= recheckLevel);

    switch (p.voicing.mix)
    {
        case Mix::sine:
        case Mix::saturatedSine:
            p.stepping = Stepping::oscillatorOnly;
            break;
        case Mix::noiseAndSine:
            p.stepping = Stepping::noiseAndOscillator;
            break;
        case Mix::hat:
            p.stepping = Stepping::noiseOnly;
            break;
    }

    return p;
}

/** One voice's samples in a run, before they are mixed. */
struct VoiceSamples
{
    float noise[mixChunkSize];
    float envelope[mixChunkSize];
    float sine[mixChunkSize]; // holds the oscillator angles until the sines replace them
    double phaseStep[mixChunkSize];
};

/** Steps a voice sample by sample, testing after each sample whether it has ended. Returns the number of samples it
    sounded, fewer than numSamples when it ended on the way. */
int advanceToEnd (const Prepared& p, const RunSteps& steps, VoiceSamples& out) noexcept
{
    PreviewVoice& voice = *p.voice;
    const Voicing& voicing = p.voicing;
    const double dt = steps.dt;
    uint32_t rngState = voice.rngState;
    double phase = voice.phase;
    double age = voice.age;
    double decay = p.decay;
    double sweep = p.sweep;
    const double sweepStep = p.sweepFactors != nullptr ? p.sweepFactors->perSample : 1.0;
    int count = steps.numSamples;

    for (int i = 0; i < steps.numSamples; ++i)
    {
        rngState = rngState * noiseMultiplier + noiseIncrement;
        out.noise[i] = noiseOf (rngState);

        auto env = static_cast<float> (decay);

        if (env < recheckLevel)
            env = static_cast<float> (std::exp (-voicing.decayRate * age));

        out.envelope[i] = env;

        const double frequency = voicing.sweepDepth * sweep + voicing.baseFrequency;
        phase = phase + frequency * twoPi * dt;
        out.sine[i] = static_cast<float> (phase);

        age = age + dt;
        decay *= p.decayFactors->perSample;
        sweep *= sweepStep;

        if (env < silenceLevel || age > maxAge)
        {
            voice.active = false;
            count = i + 1;
            break;
        }
    }

    voice.rngState = rngState;
    voice.phase = phase;
    voice.age = age;
    return count;
}

/** A voice that surely sounds through the whole run. Its envelope and oscillator phase steps are filled in at once
    from the run's powers of the decay factors; what remains is the chain from sample to sample. Leaves out what the
    sound does not use: the noise of a kick (its generator still moves on, in one jump) and the oscillator of a hat. */
template<bool withNoise, bool withOscillator> struct WholeRun
{
    WholeRun (const Prepared& p, const RunSteps& steps, VoiceSamples& samples) noexcept
        : voice (*p.voice)
        , out (samples)
        , rngState (voice.rngState)
        , phase (voice.phase)
        , age (voice.age)
    {
        const int numSamples = steps.numSamples;
        const double* decayPowers = p.decayFactors->powers;

        for (int i = 0; i < numSamples; ++i)
            out.envelope[i] = static_cast<float> (p.decay * decayPowers[i]);

        if constexpr (withOscillator)
        {
            const double dt = steps.dt;
            const double depth = p.voicing.sweepDepth;
            const double base = p.voicing.baseFrequency;

            if (p.sweepFactors != nullptr)
            {
                const double* sweepPowers = p.sweepFactors->powers;

                for (int i = 0; i < numSamples; ++i)
                    out.phaseStep[i] = (depth * (p.sweep * sweepPowers[i]) + base) * twoPi * dt;
            }
            else
            {
                std::fill (out.phaseStep, out.phaseStep + numSamples, base * twoPi * dt);
            }
        }
    }

    void step (int i, double dt) noexcept
    {
        if constexpr (withNoise)
        {
            rngState = rngState * noiseMultiplier + noiseIncrement;
            out.noise[i] = noiseOf (rngState);
        }

        if constexpr (withOscillator)
        {
            phase = phase + out.phaseStep[i];
            out.sine[i] = static_cast<float> (phase);
        }

        age = age + dt;
    }

    void finish (RunSteps& steps) noexcept
    {
        voice.rngState = withNoise ? rngState : steps.noiseAfterRun (rngState);
        voice.phase = phase;
        voice.age = age;
    }

    PreviewVoice& voice;
    VoiceSamples& out;
    uint32_t rngState;
    double phase;
    double age;
};

/** Steps voices side by side, so that their chains from sample to sample overlap. */
template<typename... Runs> void stepTogether (const RunSteps& steps, Runs&... runs) noexcept
{
    for (int i = 0; i < steps.numSamples; ++i)
        (runs.step (i, steps.dt), ...);
}

/** Up to this many neighbouring voices are stepped side by side (more gain nothing measurable). */
constexpr int maxGroupSize = 2;

/** Steps one or two voices, alike in their stepping, that surely sound through the whole run. */
template<bool withNoise, bool withOscillator>
void advanceWhole (const Prepared* group, int groupSize, RunSteps& steps, VoiceSamples* out) noexcept
{
    using Run = WholeRun<withNoise, withOscillator>;
    Run a (group[0], steps, out[0]);

    if (groupSize == 1)
    {
        stepTogether (steps, a);
    }
    else
    {
        Run b (group[1], steps, out[1]);
        stepTogether (steps, a, b);
        b.finish (steps);
    }

    a.finish (steps);
}

void advanceWhole (const Prepared* group, int groupSize, RunSteps& steps, VoiceSamples* out) noexcept
{
    switch (group[0].stepping)
    {
        case Stepping::oscillatorOnly:
            advanceWhole<false, true> (group, groupSize, steps, out);
            break;
        case Stepping::noiseAndOscillator:
            advanceWhole<true, true> (group, groupSize, steps, out);
            break;
        case Stepping::noiseOnly:
            advanceWhole<true, false> (group, groupSize, steps, out);
            break;
    }
}

/** Turns a voice's count samples into sound and adds them to the mix. */
void mixVoice (const Prepared& p, VoiceSamples& in, int count, float* left, float* right) noexcept
{
    const Voicing& voicing = p.voicing;
    PreviewVoice& voice = *p.voice;

    if (voicing.mix != Mix::hat)
        for (int i = 0; i < count; ++i)
            in.sine[i] = sineOfAngle (in.sine[i]);

    const float gain = voice.gain * 0.36f;
    const float pan = panForNote (voice.note);
    const float leftWeight = 1.0f - pan;
    const float rightWeight = 1.0f + pan;

    switch (voicing.mix)
    {
        case Mix::sine:
            for (int i = 0; i < count; ++i)
            {
                const float s = in.sine[i] * in.envelope[i] * gain;
                left[i] += leftWeight * s;
                right[i] += rightWeight * s;
            }
            break;

        case Mix::saturatedSine:
            for (int i = 0; i < count; ++i)
            {
                const float s = tanhOf (2.2f * in.sine[i] * in.envelope[i]) * 0.72f * gain;
                left[i] += leftWeight * s;
                right[i] += rightWeight * s;
            }
            break;

        case Mix::noiseAndSine:
            for (int i = 0; i < count; ++i)
            {
                const float s =
                    (voicing.noiseLevel * in.noise[i] + voicing.sineLevel * in.sine[i]) * in.envelope[i] * gain;
                left[i] += leftWeight * s;
                right[i] += rightWeight * s;
            }
            break;

        case Mix::hat:
        {
            float lastNoise = voice.lastNoise;

            for (int i = 0; i < count; ++i)
            {
                const float s = in.envelope[i] * (in.noise[i] - 0.92f * lastNoise) * voicing.hatLevel * gain;
                lastNoise = in.noise[i];
                left[i] += leftWeight * s;
                right[i] += rightWeight * s;
            }

            voice.lastNoise = lastNoise;
            break;
        }
    }
}

} // namespace

Sound soundForNote (int32_t note) noexcept
{
    if (note <= 36)
        return Sound::kick;

    if (note == 38 || note == 40)
        return Sound::snare;

    if (note == 42)
        return Sound::closedHat;

    if (note == 46)
        return Sound::openHat;

    return Sound::tone;
}

double toneFrequency (int32_t note, int32_t kit) noexcept
{
    return (static_cast<double> (note) - 37.0) * 18.0 + 105.0 + 13.0 * static_cast<double> (kit);
}

float panForNote (int32_t note) noexcept
{
    if (note <= 40)
        return 0.0f;

    return note % 2 != 0 ? 0.18f : -0.18f;
}

void triggerVoice (VoiceArray& voices, uint64_t& voiceCounter, int32_t note, int32_t velocity, int32_t kit) noexcept
{
    const auto slot = static_cast<size_t> (voiceCounter % static_cast<uint64_t> (numVoices));
    voiceCounter = voiceCounter + 1;

    const auto counterLow = static_cast<uint32_t> (voiceCounter);
    const float gain = static_cast<float> (velocity) / 127.0f;

    PreviewVoice& voice = voices[slot];
    voice.active = true;
    voice.note = note;
    voice.kit = kit;
    voice.gain = std::clamp (gain, 0.0f, 1.0f);
    voice.phase = 0.0;
    voice.age = 0.0;
    voice.lastNoise = 0.0f;
    voice.rngState = (counterLow * 104729u + static_cast<uint32_t> (note) * 7919u) ^ 0x9E3779B9u;
}

VoiceArray voicesOnEveryPath() noexcept
{
    VoiceArray voices{};
    uint64_t counter = 0;
    constexpr int32_t notesOfEachSound[] = {36, 38, 42, 46, 45};

    // Neighbours alike in their stepping are stepped as a pair.
    for (int32_t kit = 0; kit < midiOnlyKit; ++kit)
        for (const auto note : notesOfEachSound)
            for (int twin = 0; twin < 2; ++twin)
                triggerVoice (voices, counter, note, 100, kit);

    // A voice alone, since its neighbour steps otherwise.
    triggerVoice (voices, counter, 36, 100, 0);

    // Voices that reach the age limit within the first run, stepped sample by sample until they end.
    for (const auto note : notesOfEachSound)
    {
        triggerVoice (voices, counter, note, 100, 1);
        voices[static_cast<size_t> ((counter - 1) % numVoices)].age = maxAge - 1.0e-6;
    }

    return voices;
}

void renderMix (VoiceArray& voices, double sampleRate, int numSamples, float* left, float* right) noexcept
{
    RunSteps steps (1.0 / std::max (sampleRate, 1.0), numSamples);
    VoiceSamples samples[maxGroupSize];

    std::fill (left, left + numSamples, 0.0f);
    std::fill (right, right + numSamples, 0.0f);

    size_t slot = 0;
    Prepared pending;
    bool hasPending = false;

    // The active voices in slot order, prepared for this run.
    const auto takeNext = [&] (Prepared& next) -> bool
    {
        if (hasPending)
        {
            next = pending;
            hasPending = false;
            return true;
        }

        while (slot < voices.size() && !voices[slot].active)
            ++slot;

        if (slot == voices.size())
            return false;

        next = prepare (voices[slot++], steps);
        return true;
    };

    // Voices are mixed in slot order, so that each sample sums them in that order. Neighbours that all sound through
    // the run and are stepped alike are stepped side by side.
    Prepared group[maxGroupSize];
    bool sounding = false;

    while (takeNext (group[0]))
    {
        sounding = true;

        if (group[0].mayEnd)
        {
            const int count = advanceToEnd (group[0], steps, samples[0]);
            mixVoice (group[0], samples[0], count, left, right);
            continue;
        }

        int groupSize = 1;

        while (groupSize < maxGroupSize && takeNext (pending))
        {
            if (pending.mayEnd || pending.stepping != group[0].stepping)
            {
                hasPending = true;
                break;
            }

            group[groupSize++] = pending;
        }

        advanceWhole (group, groupSize, steps, samples);

        for (int g = 0; g < groupSize; ++g)
            mixVoice (group[g], samples[g], numSamples, left, right);
    }

    if (!sounding)
        return; // tanh (0) is 0: the cleared mix is already the output

    for (int i = 0; i < numSamples; ++i)
    {
        left[i] = tanhOf (left[i]);
        right[i] = tanhOf (right[i]);
    }
}

} // namespace synth
