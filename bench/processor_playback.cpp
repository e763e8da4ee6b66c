// Cost of the processor's audio block at 48 kHz, in 512-sample blocks unless the name gives another size, reported as
// a share of real time ("realtime_percent": time per block over the block's duration, in percent).
#include "ParameterSetters.h"
#include "PatternGenerator.h"
#include "PulsewrightAudioProcessor.h"
#include "TestPlayHead.h"

#include <benchmark/benchmark.h>

#include <chrono>

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;

using Clock = std::chrono::steady_clock;

void reportShareOfRealTime (benchmark::State& state, Clock::duration elapsed, int samplesPerBlock = blockSize)
{
    const double seconds = std::chrono::duration<double> (elapsed).count();
    const double blockSeconds = samplesPerBlock / sampleRate;
    state.counters["realtime_percent"] = 100.0 * seconds / (static_cast<double> (state.iterations()) * blockSeconds);
}

enum class Material
{
    firstPattern,
    busyGroove,
    longestSong,
    densestPattern,
    densest192BarPattern,
    densestSong
};

/** The busiest material the engine makes, as a host plays it at the fastest tempo a song is made for: Electronic with
    every shaping control at its top, as a fill of the longest pattern length, as a fill of the most bars a pattern
    has, or as the longest song of the busiest structure. */
void makeDensest (PulsewrightAudioProcessor& processor, Material material)
{
    setChoice (processor, ParameterIds::genre, genreElectronic);

    for (const auto* control :
         {ParameterIds::density, ParameterIds::energy, ParameterIds::syncopation, ParameterIds::swing,
          ParameterIds::variation, ParameterIds::experimental, ParameterIds::timing, ParameterIds::velocity})
        setParameter (processor, control, 1.0f);

    processor.hostBpm.store (300.0);
    setChoice (processor, ParameterIds::patternLength, patternLengthChoices.count - 1);
    processor.newFill();

    if (material == Material::densest192BarPattern)
    {
        const juce::ScopedLock lock (processor.stateLock);
        processor.currentPattern = generatePattern (processor.settings, kindFill, maxPatternBars, 0);
        processor.publishPatternPlayback();
    }

    if (material == Material::densestSong)
    {
        setChoice (processor, ParameterIds::songStructure, 3);
        setChoice (processor, ParameterIds::songDuration, songDurationChoices.count - 1);
        setChoice (processor, ParameterIds::playMode, playModeFullSong);
        processor.newSong();
    }
}

/** The host plays from PPQ 0 and moves on by one block per iteration: the processor's first pattern at 120 bpm, a
    busier groove, or the longest song (Drum & Bass, 5:00) at its genre's 174 bpm, played once and then again. */
void play (benchmark::State& state, int kit, Material material, int samplesPerBlock = blockSize)
{
    PulsewrightAudioProcessor processor;
    TestPlayHead transport;
    transport.bpm = 120.0;
    transport.ppq = 0.0;
    processor.setPlayHead (&transport);
    setChoice (processor, ParameterIds::soundKit, kit);
    const bool busyGroove = material == Material::busyGroove;
    double wrapBeats = 0.0;

    if (material == Material::longestSong)
    {
        setChoice (processor, ParameterIds::genre, 4);
        setChoice (processor, ParameterIds::songDuration, 6);
        setChoice (processor, ParameterIds::playMode, playModeFullSong);
        processor.newSong();
        transport.bpm = 174.0;
        wrapBeats = processor.songPlayback->lengthBeats;
        state.counters["song_events"] = static_cast<double> (processor.songPlayback->events.size());
    }

    if (material == Material::densestPattern || material == Material::densest192BarPattern ||
        material == Material::densestSong)
    {
        makeDensest (processor, material);
        transport.bpm = 300.0;
        wrapBeats = material == Material::densestSong ? processor.songPlayback->lengthBeats : 0.0;
        const auto* snapshot =
            material == Material::densestSong ? processor.songPlayback.load() : processor.patternPlayback.load();
        state.counters["events"] = static_cast<double> (snapshot->events.size());
    }

    if (busyGroove)
    {
        // Denser, busier hats and percussion than the first pattern: a typical groove to audition.
        setChoice (processor, ParameterIds::genre, 3);
        processor.parameters.getParameter (ParameterIds::density)->setValueNotifyingHost (0.7f);
        processor.newPattern (kindChorus);
    }

    processor.prepareToPlay (sampleRate, samplesPerBlock);
    juce::AudioBuffer<float> audio (2, samplesPerBlock);
    juce::MidiBuffer midi;
    midi.ensureSize (4096);
    const double beatsPerBlock = samplesPerBlock * transport.bpm.value() / (sampleRate * 60.0);
    int64_t block = 0;
    const auto started = Clock::now();

    for (auto _ : state)
    {
        midi.clear();
        double ppq = static_cast<double> (block++) * beatsPerBlock;

        if (wrapBeats > 0.0 && ppq >= wrapBeats)
        {
            block = 0;
            ppq = 0.0;
        }

        transport.ppq = ppq;

        processor.processBlock (audio, midi);
        benchmark::DoNotOptimize (audio.getReadPointer (0));
    }

    const auto elapsed = Clock::now() - started;
    processor.setPlayHead (nullptr);
    reportShareOfRealTime (state, elapsed, samplesPerBlock);
}

void patternMidiOnly (benchmark::State& state)
{
    play (state, soundKitMidiOnly, Material::firstPattern, static_cast<int> (state.range (0)));
}
void songMidiOnly (benchmark::State& state)
{
    play (state, soundKitMidiOnly, Material::longestSong, static_cast<int> (state.range (0)));
}
void densestPattern (benchmark::State& state)
{
    play (state, soundKitMidiOnly, Material::densestPattern, static_cast<int> (state.range (0)));
}
void densest192BarPattern (benchmark::State& state)
{
    play (state, soundKitMidiOnly, Material::densest192BarPattern, static_cast<int> (state.range (0)));
}
void densestSong (benchmark::State& state)
{
    play (state, soundKitMidiOnly, Material::densestSong, static_cast<int> (state.range (0)));
}
void grooveOnStudioKit (benchmark::State& state)
{
    play (state, soundKitStudio, Material::busyGroove);
}

/** No transport: 64 808 kicks sound at once, and each block starts one more so that none runs out. */
void sixtyFourLongKicks (benchmark::State& state)
{
    PulsewrightAudioProcessor processor;
    setChoice (processor, ParameterIds::soundKit, soundKit808);
    processor.prepareToPlay (sampleRate, blockSize);

    juce::AudioBuffer<float> audio (2, blockSize);
    juce::MidiBuffer midi;
    midi.ensureSize (4096);
    const juce::uint8 kick[] = {0x90, 36, 120};

    for (int i = 0; i < synth::numVoices; ++i)
        midi.addEvent (kick, 3, i);

    processor.processBlock (audio, midi);
    const auto started = Clock::now();

    for (auto _ : state)
    {
        midi.clear();
        midi.addEvent (kick, 3, 0);
        processor.processBlock (audio, midi);
        benchmark::DoNotOptimize (audio.getReadPointer (0));
    }

    const auto elapsed = Clock::now() - started;
    int active = 0;

    for (const auto& voice : processor.voices)
        active += voice.active ? 1 : 0;

    state.counters["voices"] = active;
    reportShareOfRealTime (state, elapsed);
}
} // namespace

// The song's blocks should cost about what the pattern's do at every size: the per-block time index keeps a block
// from walking the whole song.
BENCHMARK (patternMidiOnly)->Name ("processBlock/a_pattern_midi_only")->Arg (16)->Arg (64)->Arg (512);
BENCHMARK (songMidiOnly)->Name ("processBlock/a_song_5min_dnb_midi_only")->Arg (16)->Arg (64)->Arg (512);
// The busiest grooves the engine makes, at 300 bpm: a block's work follows the hits that sound in it, not the length of
// the pattern or the song.
BENCHMARK (densestPattern)->Name ("processBlock/d_densest_8_bar_fill_300bpm_midi_only")->Arg (16)->Arg (64)->Arg (512);
BENCHMARK (densest192BarPattern)
    ->Name ("processBlock/d_densest_192_bar_fill_300bpm_midi_only")
    ->Arg (16)
    ->Arg (64)
    ->Arg (512);
BENCHMARK (densestSong)->Name ("processBlock/d_densest_song_300bpm_midi_only")->Arg (16)->Arg (64)->Arg (512);
BENCHMARK (grooveOnStudioKit)->Name ("processBlock/b_groove_studio_kit");
BENCHMARK (sixtyFourLongKicks)->Name ("processBlock/c_64_voices_808_kick");
