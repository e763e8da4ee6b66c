#pragma once

#include "GrooveComparison.h"

/** Settings whose hits sit exactly on their written beats. */
inline GeneratorSettings onGridSettings (int32_t genre)
{
    GeneratorSettings settings;
    settings.genre = genre;
    settings.timing = 0.0f;
    settings.swing = 0.0f;
    return settings;
}

inline GeneratorSettings settingsForGenre (int32_t genre)
{
    GeneratorSettings settings;
    settings.genre = genre;
    return settings;
}
