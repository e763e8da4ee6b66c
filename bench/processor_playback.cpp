// Cost of the processor's audio block at 48 kHz in 512-sample blocks, reported as a share of real time
// ("realtime_percent": time per block over the block's duration, in percent).
#include "PulsewrightAudioProcessor.h"

#include <benchmark/benchmark.h>

#include <chrono>

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;
constexpr double blockSeconds = blockSize / sampleRate;

class HostTransport : public juce::AudioPlayHead
{
public:
    bool playing = true;
    double bpm = 120.0;
    double ppq = 0.0;

    juce::Optional<PositionInfo> getPosition() const override
    {
        PositionInfo info;
        info.setIsPlaying (playing);
        info.setBpm (bpm);
        info.setPpqPosition (ppq);
        return info;
    }
};

void setChoice (PulsewrightAudioProcessor& processor, const char* identifier, int index)
{
    auto* parameter = processor.parameters.getParameter (identifier);
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (static_cast<float> (index)));
}

using Clock = std::chrono::steady_clock;

void reportShareOfRealTime (benchmark::State& state, Clock::duration elapsed)
{
    const double seconds = std::chrono::duration<double> (elapsed).count();
    state.counters["realtime_percent"] = 100.0 * seconds / (static_cast<double> (state.iterations()) * blockSeconds);
}

/** The host plays the processor's pattern from PPQ 0 at 120 bpm and moves on by one block per iteration. */
void playPattern (benchmark::State& state, int kit, bool busyGroove)
{
    PulsewrightAudioProcessor processor;
    HostTransport transport;
    processor.setPlayHead (&transport);
    setChoice (processor, ParameterIds::soundKit, kit);

    if (busyGroove)
    {
        // Denser, busier hats and percussion than the first pattern: a typical groove to audition.
        setChoice (processor, ParameterIds::genre, 3);
        processor.parameters.getParameter (ParameterIds::density)->setValueNotifyingHost (0.7f);
        processor.newPattern (kindChorus);
    }

    processor.prepareToPlay (sampleRate, blockSize);
    juce::AudioBuffer<float> audio (2, blockSize);
    juce::MidiBuffer midi;
    midi.ensureSize (4096);
    const double beatsPerBlock = blockSize * transport.bpm / (sampleRate * 60.0);
    int64_t block = 0;
    const auto started = Clock::now();

    for (auto _ : state)
    {
        midi.clear();
        transport.ppq = static_cast<double> (block++) * beatsPerBlock;
        processor.processBlock (audio, midi);
        benchmark::DoNotOptimize (audio.getReadPointer (0));
    }

    const auto elapsed = Clock::now() - started;
    processor.setPlayHead (nullptr);
    reportShareOfRealTime (state, elapsed);
}

void patternMidiOnly (benchmark::State& state)
{
    playPattern (state, soundKitMidiOnly, false);
}
void grooveOnStudioKit (benchmark::State& state)
{
    playPattern (state, soundKitStudio, true);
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

    for (int i = 0; i < PulsewrightAudioProcessor::numVoices; ++i)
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

BENCHMARK (patternMidiOnly)->Name ("processBlock/a_pattern_midi_only");
BENCHMARK (grooveOnStudioKit)->Name ("processBlock/b_groove_studio_kit");
BENCHMARK (sixtyFourLongKicks)->Name ("processBlock/c_64_voices_808_kick");

// The parameter tree runs a timer, so a message manager must exist while the processors live.
int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI juce;
    benchmark::Initialize (&argc, argv);

    if (benchmark::ReportUnrecognizedArguments (argc, argv))
        return 1;

    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
