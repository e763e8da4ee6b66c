// Building the bytes of the longest song, the largest file an export makes.

#include "MidiFileWriter.h"
#include "SongBuilder.h"

#include <benchmark/benchmark.h>

namespace
{
// Drum & Bass over 384 bars in the classic structure, with density, energy and variation all at
// 1.0.
Song longestBusySong()
{
    GeneratorSettings settings;
    settings.genre = genreDrumAndBass;
    settings.density = 1.0f;
    settings.energy = 1.0f;
    settings.variation = 1.0f;
    return buildSong (settings, 384, structureClassic);
}

void buildLongestSongBytesFromTimeline (benchmark::State& state)
{
    // The song and its timeline are made once, outside the timed loop. The 174 passed below
    // matches the 174 bpm that Drum & Bass plays at.
    const auto song = longestBusySong();
    const auto timeline = flattenSong (song);

    for (auto _ : state)
    {
        auto bytes = buildMidiFile (timeline, song.totalBars, 174, song.name);
        benchmark::DoNotOptimize (bytes.data());
    }

    // One more build runs after the loop, outside the timing, only to report the hit count and the
    // file size.
    state.counters["hits"] = double (timeline.size());
    state.counters["bytes"] = double (buildMidiFile (timeline, song.totalBars, 174, song.name).size());
}

// The same as the benchmark above, but flattening inside the loop. The gap between the two is what
// flattenSong costs.
void buildLongestSongBytesFromSong (benchmark::State& state)
{
    const auto song = longestBusySong();

    for (auto _ : state)
    {
        auto bytes = buildMidiFile (flattenSong (song), song.totalBars, 174, song.name);
        benchmark::DoNotOptimize (bytes.data());
    }
}
} // namespace

BENCHMARK (buildLongestSongBytesFromTimeline)->Unit (benchmark::kMicrosecond);
BENCHMARK (buildLongestSongBytesFromSong)->Unit (benchmark::kMicrosecond);
