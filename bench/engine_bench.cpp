// Generation runs on the message thread whenever a knob moves, so a whole song must rebuild well within a frame.

#include "PatternGenerator.h"
#include "SongBuilder.h"

#include <benchmark/benchmark.h>

namespace
{
// Times one pattern generation at the bar count from the argument, 2 or 192. The salt rises by one
// each iteration, so no two timed calls get the same salt.
void generatePatternBars (benchmark::State& state)
{
    GeneratorSettings settings;
    settings.genre = genreTrap;
    const auto bars = static_cast<int32_t> (state.range (0));
    uint32_t salt = 0;

    for (auto _ : state)
    {
        auto pattern = generatePattern (settings, kindChorus, bars, salt++);
        // DoNotOptimize keeps the result alive, so the compiler cannot drop the generation as
        // unused.
        benchmark::DoNotOptimize (pattern.events.data());
    }
}

BENCHMARK (generatePatternBars)->Arg (2)->Arg (192)->Unit (benchmark::kMicrosecond);

// Times building a whole 384-bar song for the structure passed as the argument.
void buildSong384 (benchmark::State& state)
{
    GeneratorSettings settings;
    settings.genre = genreHouse;
    const auto structure = static_cast<int> (state.range (0));

    for (auto _ : state)
    {
        auto song = buildSong (settings, 384, structure);
        benchmark::DoNotOptimize (song.sections.data());
        // A new seed for each iteration, so the timed builds do not all repeat the first song.
        ++settings.seed;
    }
}

BENCHMARK (buildSong384)
    ->Arg (structureClub)
    ->Arg (structureMinimal)
    ->ArgName ("structure")
    ->Unit (benchmark::kMicrosecond);

void flattenSong384 (benchmark::State& state)
{
    GeneratorSettings settings;
    settings.genre = genreHouse;
    // The song is built once, before the loop, so only flattenSong is timed.
    const auto song = buildSong (settings, 384, static_cast<int> (state.range (0)));

    for (auto _ : state)
    {
        auto events = flattenSong (song);
        benchmark::DoNotOptimize (events.data());
    }
}

BENCHMARK (flattenSong384)
    ->Arg (structureClub)
    ->Arg (structureMinimal)
    ->ArgName ("structure")
    ->Unit (benchmark::kMicrosecond);

// Build and flatten together: what a knob change costs before the song can be published.
void buildAndFlattenSong384 (benchmark::State& state)
{
    GeneratorSettings settings;
    settings.genre = genreHouse;
    const auto structure = static_cast<int> (state.range (0));

    for (auto _ : state)
    {
        // The song is a temporary that goes straight into flattenSong, so its build and its
        // flattening are timed as one step.
        auto events = flattenSong (buildSong (settings, 384, structure));
        benchmark::DoNotOptimize (events.data());
        ++settings.seed;
    }
}

BENCHMARK (buildAndFlattenSong384)
    ->Arg (structureClub)
    ->Arg (structureMinimal)
    ->ArgName ("structure")
    ->Unit (benchmark::kMicrosecond);
} // namespace

BENCHMARK_MAIN();
