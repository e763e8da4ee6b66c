#pragma once

#include "GrooveTypes.h"

/** A fresh variation of the current pattern (same kind and bars, new salt) that keeps the hits of every
    locked lane unchanged. The name gains " Mutated". */
Pattern mutatePattern (const GeneratorSettings& settings, const Pattern& current, const bool (&locks)[numDrumLanes],
                       uint32_t salt);
