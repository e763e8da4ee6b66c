#pragma once

// Comparison and printing of the engine's types for tests. The engine promises the same bits for the same inputs, so
// every comparison here is exact: no tolerance is wanted.

#include "GrooveTypes.h"

#include <cmath>
#include <ostream>
#include <sstream>
#include <string>
#include <utility>

/** The settings' controls by name, written out here so that a comparison misses none of them. */
inline const std::pair<const char*, float GeneratorSettings::*> settingsControls[] = {
    {"density", &GeneratorSettings::density},
    {"energy", &GeneratorSettings::energy},
    {"syncopation", &GeneratorSettings::syncopation},
    {"swing", &GeneratorSettings::swing},
    {"variation", &GeneratorSettings::variation},
    {"experimental", &GeneratorSettings::experimental},
    {"timing", &GeneratorSettings::timing},
    {"velocity", &GeneratorSettings::velocity},
    {"kickProbability", &GeneratorSettings::kickProbability},
    {"snareProbability", &GeneratorSettings::snareProbability},
    {"hatsProbability", &GeneratorSettings::hatsProbability},
    {"percussionProbability", &GeneratorSettings::percussionProbability},
};

/** Every field in which the settings differ, with both values ("density 0.5, expected 0.48; "); empty when genre and
    seed are equal and every control lies within the tolerance of the expected one. */
inline std::string settingsDifferences (const GeneratorSettings& actual, const GeneratorSettings& expected,
                                        float tolerance = 0.0f)
{
    std::ostringstream differences;
    differences.precision (9);

    if (actual.genre != expected.genre)
        differences << "genre " << actual.genre << ", expected " << expected.genre << "; ";

    for (const auto& [name, field] : settingsControls)
        if (!(std::abs (actual.*field - expected.*field) <= tolerance))
            differences << name << " " << actual.*field << ", expected " << expected.*field << "; ";

    if (actual.seed != expected.seed)
        differences << "seed " << actual.seed << ", expected " << expected.seed << "; ";

    return differences.str();
}

/** Equal in every field, exactly. */
inline bool operator== (const GeneratorSettings& a, const GeneratorSettings& b)
{
    return settingsDifferences (a, b).empty();
}

inline void PrintTo (const GeneratorSettings& s, std::ostream* os)
{
    os->precision (9);
    *os << "{genre " << s.genre;

    for (const auto& [name, field] : settingsControls)
        *os << ", " << name << " " << s.*field;

    *os << ", seed " << s.seed << "}";
}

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

/** Equal in every field: name, kind, bars, seed and every field of every hit. */
inline bool operator== (const Pattern& a, const Pattern& b)
{
    return a.name == b.name && a.kind == b.kind && a.bars == b.bars && a.seed == b.seed && a.events == b.events;
}

inline void PrintTo (const Pattern& p, std::ostream* os)
{
    *os << "{\"" << p.name << "\", kind " << p.kind << ", " << p.bars << " bars, seed " << p.seed << ", "
        << p.events.size() << " events}";
}

/** Equal in every field but the name. */
inline bool sameExceptName (const Pattern& a, const Pattern& b)
{
    return a.kind == b.kind && a.bars == b.bars && a.seed == b.seed && a.events == b.events;
}

/** Equal name, kind, bars and seed, and hits that agree in start, note and velocity; their lengths and lanes are not
    compared. */
inline bool sameExceptLengthsAndLanes (const Pattern& a, const Pattern& b)
{
    if (a.name != b.name || a.kind != b.kind || a.bars != b.bars || a.seed != b.seed ||
        a.events.size() != b.events.size())
        return false;

    for (size_t i = 0; i < a.events.size(); ++i)
        if (a.events[i].startBeat != b.events[i].startBeat || a.events[i].note != b.events[i].note ||
            a.events[i].velocity != b.events[i].velocity)
            return false;

    return true;
}

/** Equal name, length, seed and sections (name, start bar and pattern in every field). */
inline bool operator== (const Song& a, const Song& b)
{
    if (a.name != b.name || a.totalBars != b.totalBars || a.seed != b.seed || a.sections.size() != b.sections.size())
        return false;

    for (size_t i = 0; i < a.sections.size(); ++i)
        if (a.sections[i].name != b.sections[i].name || a.sections[i].startBar != b.sections[i].startBar ||
            !(a.sections[i].pattern == b.sections[i].pattern))
            return false;

    return true;
}

inline void PrintTo (const Song& s, std::ostream* os)
{
    *os << "{\"" << s.name << "\", " << s.totalBars << " bars, seed " << s.seed << ", " << s.sections.size()
        << " sections}";
}
