#pragma once

#include "GrooveTypes.h"

#include <ostream>

// Exact comparison: the engine promises the same bits for the same inputs, so no tolerance is wanted here.
inline bool operator== (const NoteEvent& a, const NoteEvent& b)
{
    return a.startBeat == b.startBeat && a.lengthBeats == b.lengthBeats && a.note == b.note &&
           a.velocity == b.velocity && a.lane == b.lane;
}

inline bool operator!= (const NoteEvent& a, const NoteEvent& b)
{
    return !(a == b);
}

inline void PrintTo (const NoteEvent& e, std::ostream* os)
{
    os->precision (17);
    *os << "{start " << e.startBeat << ", length " << e.lengthBeats << ", note " << e.note << ", velocity "
        << e.velocity << ", lane " << e.lane << "}";
}

inline bool sameExceptName (const Pattern& a, const Pattern& b)
{
    return a.kind == b.kind && a.bars == b.bars && a.seed == b.seed && a.events == b.events;
}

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
