#pragma once

#include <cstdint>

/*  Counters of the generator's random stream, for tests that pin down how many hits are tried and how many draws
    they consume. Only a build of the engine compiled with PULSEWRIGHT_ENGINE_TEST_HOOKS maintains them; the
    library that the program links never touches them. Not part of the engine's API. */
namespace engine_test_hooks
{
struct GeneratorCounts
{
    uint32_t hitAttempts = 0;
    uint32_t draws = 0;
};

/** Counts of the most recent generatePattern call on this thread. */
inline thread_local GeneratorCounts lastGenerateCounts;
} // namespace engine_test_hooks
