// Cost of the processor's audio block at 48 kHz, in 512-sample blocks unless the name gives another size, reported as
// a share of real time ("realtime_percent": time per block over the block's duration, in percent).
#include "ParameterSetters.h"
#include "PatternGenerator.h"
#include "PulsewrightAudioProcessor.h"
#include "TestPlayHead.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <memory>

#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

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

/** The host's play head and what the processor needs to start its first voice: the host plays the first pattern from
    just before its first hit, which falls on the second sample of the block. */
struct FirstVoiceScene
{
    FirstVoiceScene (double rateToUse, int samplesPerBlockToUse)
        : rate (rateToUse)
        , samplesPerBlock (samplesPerBlockToUse)
        , processor (std::make_unique<PulsewrightAudioProcessor>())
        , audio (2, samplesPerBlock)
    {
        transport.bpm = bpm;
        processor->setPlayHead (&transport);
        blockStart = processor->patternPlayback->events.front().startBeat - 1.5 * beatsPerSample();
        midi.ensureSize (4096);
    }

    ~FirstVoiceScene() { processor->setPlayHead (nullptr); }

    double beatsPerSample() const { return bpm / (rate * 60.0); }

    /** A second of the pattern, then four stopped seconds, longer than any voice sounds. */
    void playUntilEveryVoiceHasEnded()
    {
        const auto blocksPerSecond = static_cast<int> (rate / samplesPerBlock);

        for (int block = 0; block < 5 * blocksPerSecond; ++block)
        {
            midi.clear();
            transport.playing = block < blocksPerSecond;
            transport.ppq = blockStart + block * samplesPerBlock * beatsPerSample();
            processor->processBlock (audio, midi);
        }
    }

    bool anyVoiceSounds() const
    {
        return std::any_of (processor->voices.begin(), processor->voices.end(),
                            [] (const PreviewVoice& voice) { return voice.active; });
    }

    /** Times the block that starts the first voice; returns its duration in seconds, or a negative value when the
        block started no voice. */
    double timeFirstVoiceBlock()
    {
        midi.clear();
        transport.playing = true;
        transport.ppq = blockStart;
        const auto countBefore = processor->voiceCounter;

        const auto started = Clock::now();
        processor->processBlock (audio, midi);
        const auto elapsed = Clock::now() - started;

        benchmark::DoNotOptimize (audio.getReadPointer (0));
        return processor->voiceCounter != countBefore ? std::chrono::duration<double> (elapsed).count() : -1.0;
    }

    static constexpr double bpm = 120.0;
    const double rate;
    const int samplesPerBlock;
    TestPlayHead transport;
    std::unique_ptr<PulsewrightAudioProcessor> processor;
    juce::AudioBuffer<float> audio;
    juce::MidiBuffer midi;
    double blockStart = 0.0;
};

/** One iteration's result, or an error that ends the benchmark. */
bool takeIteration (benchmark::State& state, double seconds)
{
    if (seconds < 0.0)
    {
        state.SkipWithError ("the timed block started no voice");
        return false;
    }

    state.SetIterationTime (seconds);
    return true;
}

/** The block that starts the processor's first voice, timed alone, with a new processor every iteration built outside
    the timing. "first" times the block right after prepareToPlay. "later" times the same block once the processor has
    played for a while and stood until every voice had died away, so that it does the same work on the same idle
    voices; the two differ only in what the processor meets for the first time. Arguments: sample rate, block size,
    later. */
void voiceStartingBlock (benchmark::State& state)
{
    const auto rate = static_cast<double> (state.range (0));
    const auto samplesPerBlock = static_cast<int> (state.range (1));
    const bool later = state.range (2) != 0;

    for (auto _ : state)
    {
        FirstVoiceScene scene (rate, samplesPerBlock);
        scene.processor->prepareToPlay (rate, samplesPerBlock);

        if (later)
        {
            scene.playUntilEveryVoiceHasEnded();

            if (scene.anyVoiceSounds())
                state.SkipWithError ("a voice still sounds before the timed block");
        }

        if (!takeIteration (state, scene.timeFirstVoiceBlock()))
            break;
    }
}

/** The same first block in a process of its own, forked for each iteration, as after a host has just loaded the
    plug-in: the child has run none of the processor's code, so it finds the code, the math library's pages and its
    own copies of the memory as a new process does. The child builds the processor, prepares it, times the block and
    hands the time over a pipe; it leaves without cleaning up, since the framework's threads did not come along. */
void voiceStartingBlockInNewProcess (benchmark::State& state)
{
    const auto rate = static_cast<double> (state.range (0));
    const auto samplesPerBlock = static_cast<int> (state.range (1));

    for (auto _ : state)
    {
        int fds[2];

        if (pipe (fds) != 0)
        {
            state.SkipWithError ("no pipe");
            break;
        }

        const pid_t child = fork();

        if (child == 0)
        {
            close (fds[0]);
            auto* scene = new FirstVoiceScene (rate, samplesPerBlock);
            scene->processor->prepareToPlay (rate, samplesPerBlock);
            benchmark::DoNotOptimize (Clock::now()); // the clock's own first call is not the block's
            const double seconds = scene->timeFirstVoiceBlock();
            const bool written = write (fds[1], &seconds, sizeof (seconds)) == static_cast<ssize_t> (sizeof (seconds));
            _exit (written ? 0 : 1);
        }

        close (fds[1]);
        double seconds = -1.0;
        pollfd readable{fds[0], POLLIN, 0};
        const bool answered = child > 0 && poll (&readable, 1, 60000) == 1 &&
                              read (fds[0], &seconds, sizeof (seconds)) == static_cast<ssize_t> (sizeof (seconds));
        close (fds[0]);

        if (child > 0)
        {
            if (!answered)
                kill (child, SIGKILL);

            waitpid (child, nullptr, 0);
        }

        if (!answered)
        {
            state.SkipWithError ("the child process gave no time");
            break;
        }

        if (!takeIteration (state, seconds))
            break;
    }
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
// The block that starts the first voice costs about what the same block costs once the processor has played: a host
// at 192 kHz in 16-sample blocks has 83 microseconds for it.
BENCHMARK (voiceStartingBlock)
    ->Name ("processBlock/e_first_voice")
    ->ArgNames ({"rate", "block", "later"})
    ->Args ({192000, 16, 0})
    ->Args ({192000, 16, 1})
    ->Args ({48000, 512, 0})
    ->Args ({48000, 512, 1})
    ->UseManualTime()
    ->Iterations (100)
    ->Repetitions (5)
    ->ReportAggregatesOnly (true)
    ->Unit (benchmark::kMicrosecond);
BENCHMARK (voiceStartingBlockInNewProcess)
    ->Name ("processBlock/e_first_voice_in_new_process")
    ->ArgNames ({"rate", "block"})
    ->Args ({192000, 16})
    ->Args ({48000, 512})
    ->UseManualTime()
    ->Iterations (40)
    ->Repetitions (5)
    ->ReportAggregatesOnly (true)
    ->Unit (benchmark::kMicrosecond);
