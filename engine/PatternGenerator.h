#pragma once

#include "GrooveTypes.h"

/** The most bars a pattern has. */
constexpr int32_t maxPatternBars = 192;

/** Generates the pattern for a section kind, bar count (clamped to 1..maxPatternBars) and salt.
    Deterministic to the bit for equal inputs. */
Pattern generatePattern (const GeneratorSettings& settings, int32_t kind, int32_t bars, uint32_t salt);

/** Clamps every start into the pattern, sorts by start, note and velocity, and drops each event that has the note
    of the last retained event and starts less than 0.02 beats from it. Only the last retained event is compared,
    whatever its note: a retained event of the same note further back does not count. */
void finalizePattern (Pattern& pattern);
