// Preview synthesizer cost per 512-sample block at 48 kHz, as a share of real time.
#include "PreviewSynth.h"

#include <benchmark/benchmark.h>

#include <array>
#include <cstdint>
#include <vector>

namespace
{

constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;

// Points at a three-byte message that something else keeps alive: the loop's byte store, or the
// local kick array.
struct Event
{
    const uint8_t* data = nullptr;
    int numBytes = 3;
    int samplePosition = 0;
};

/** A two-bar loop cut into blocks, each block with its own note-ons, built before the timing starts. */
class BlockedLoop
{
public:
    // At 92 BPM a beat is 48000 * 60 / 92 ≈ 31304.35 samples. Two bars of four beats come to about
    // 250434.8 samples, which truncates to 489 whole blocks; any tail shorter than a block is
    // dropped.
    BlockedLoop (double bpm, int bars, const std::vector<std::array<double, 3>>& hits) // beat, note, velocity
    {
        const double samplesPerBeat = sampleRate * 60.0 / bpm;
        const auto numBlocks = static_cast<size_t> (bars * 4 * samplesPerBeat / blockSize);
        blocks.resize (numBlocks);
        // The reserve matches the pushes exactly, so the vector never reallocates, and the data()
        // pointers stored in the events stay valid.
        bytes.reserve (hits.size());

        for (const auto& hit : hits)
            bytes.push_back ({0x99, static_cast<uint8_t> (hit[1]), static_cast<uint8_t> (hit[2])});

        for (size_t h = 0; h < hits.size(); ++h)
        {
            // For example, beat 1.75 gives sample 54782, which falls in block 106 at offset 510.
            const auto sample = static_cast<size_t> (hits[h][0] * samplesPerBeat);

            // Hits that land in the dropped tail are discarded rather than wrapped.
            if (sample / blockSize < numBlocks)
                blocks[sample / blockSize].push_back ({bytes[h].data(), 3, static_cast<int> (sample % blockSize)});
        }
    }

    // Within each block, events follow the order of the hits, not their sample positions.
    std::vector<std::vector<Event>> blocks;

private:
    std::vector<std::array<uint8_t, 3>> bytes;
};

/** Reports the time per block as a percentage of the block's duration. */
void reportRealTimeShare (benchmark::State& state)
{
    // The counter holds the seconds of audio rendered divided by 100. kIsRate divides by elapsed
    // time, and kInvert flips it, giving elapsed over audio time times 100. For example, 1000
    // blocks are about 10.67 s of audio; rendering them in 0.1 s reports about 0.94.
    state.counters["rt_percent"] =
        benchmark::Counter (static_cast<double> (state.iterations()) * blockSize / sampleRate / 100.0,
                            benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void studioGroove (benchmark::State& state)
{
    std::vector<std::array<double, 3>> hits;

    for (int bar = 0; bar < 2; ++bar)
    {
        const double b = bar * 4.0;

        for (double kick : {0.0, 1.75, 2.5})
            hits.push_back ({b + kick, 36, 118});

        for (double snare : {1.0, 3.0})
            hits.push_back ({b + snare, 38, 110});

        // Off-beat eighths come 0.04 beats late and softer (72 against 96), and the last one uses
        // note 46.
        for (int eighth = 0; eighth < 8; ++eighth)
            hits.push_back (
                {b + eighth * 0.5 + (eighth % 2) * 0.04, eighth == 7 ? 46.0 : 42.0, eighth % 2 == 0 ? 96.0 : 72.0});

        hits.push_back ({b + 3.75, 40, 50});
        hits.push_back ({b + 2.25, 45, 80});
    }

    const BlockedLoop loop (92.0, 2, hits);
    std::array<std::vector<float>, 2> buffer{std::vector<float> (blockSize), std::vector<float> (blockSize)};
    float* channels[] = {buffer[0].data(), buffer[1].data()};
    // Voices and the counter persist across iterations, so sounds ring on from one block into the
    // next.
    synth::VoiceArray voices{};
    uint64_t voiceCounter = 0;
    size_t block = 0;

    for (auto _ : state)
    {
        synth::renderPreview (voices, voiceCounter, sampleRate, channels, 2, blockSize, loop.blocks[block], 0);
        benchmark::DoNotOptimize (buffer[0].data());
        block = (block + 1) % loop.blocks.size();
    }

    reportRealTimeShare (state);
}

void sixtyFourLongKicks (benchmark::State& state)
{
    // Every 200 blocks (2.1 s, shorter than the 2.5 s the kicks last) all 64 slots start again.
    std::array<uint8_t, 3> kick{0x99, 36, 100};
    std::vector<Event> starts;

    for (int v = 0; v < synth::numVoices; ++v)
        starts.push_back ({kick.data(), 3, v});

    const std::vector<Event> none;
    std::array<std::vector<float>, 2> buffer{std::vector<float> (blockSize), std::vector<float> (blockSize)};
    float* channels[] = {buffer[0].data(), buffer[1].data()};
    synth::VoiceArray voices{};
    uint64_t voiceCounter = 0;
    int block = 0;
    int64_t silentSlots = 0;

    for (auto _ : state)
    {
        synth::renderPreview (voices, voiceCounter, sampleRate, channels, 2, blockSize, block == 0 ? starts : none, 1);
        benchmark::DoNotOptimize (buffer[0].data());
        block = (block + 1) % 200;

        // Each cycle is 200 * 512 / 48000 ≈ 2.13 s. The check runs after the 199th render, just
        // before the block that restarts every slot.
        if (block == 199)
            for (const auto& voice : voices)
                silentSlots += voice.active ? 0 : 1;
    }

    // A single inactive slot at any check fails the whole run.
    if (silentSlots != 0)
        state.SkipWithError ("a kick ended before the next start");

    reportRealTimeShare (state);
}

} // namespace

BENCHMARK (studioGroove);
BENCHMARK (sixtyFourLongKicks);

BENCHMARK_MAIN();
