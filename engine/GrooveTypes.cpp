/*
 * Holds the name, tempo and energy tables behind the lookups for genres, section kinds and lanes,
 * plus the two GeneratorSettings members. Each lookup checks its index against its own table and
 * returns a fixed fallback for any value outside it.
 */
#include "GrooveTypes.h"

#include <iterator>

namespace
{
const char* const genreNames[] = {"Boom Bap", "Trap", "Dub", "House", "Drum & Bass", "Jazz-Hop", "Electronic"};
const int32_t genreBpms[] = {90, 140, 74, 124, 174, 84, 128};
// A genre table whose length differs from numGenres fails to compile; the kind and lane tables
// have no such check.
static_assert (std::size (genreNames) == numGenres && std::size (genreBpms) == numGenres);

const char* const kindNames[] = {"Intro",     "Verse",       "Pre-Chorus", "Chorus", "Verse Variation",
                                 "Breakdown", "High Chorus", "Outro",      "Fill"};
const float kindEnergyOffsets[] = {-0.25f, 0.0f, 0.08f, 0.16f, 0.06f, -0.34f, 0.28f, -0.22f, 0.30f};

const char* const laneNames[] = {"Kick", "Snare", "Hats", "Perc"};

// N comes from the array itself, so each lookup is bounded by its own table. Example: index -1
// becomes 4294967295 and fails.
template<typename T, size_t N> bool inTable (const T (&)[N], int32_t index) noexcept
{
    // An unsigned comparison catches negative indices as well.
    return static_cast<uint32_t> (index) < N;
}
} // namespace

void GeneratorSettings::setValues (const std::array<float, numGeneratorControls>& values)
{
    // Field i of generatorControlFields receives values[i], so that array's order is the order of
    // values.
    for (size_t i = 0; i < values.size(); ++i)
        this->*generatorControlFields[i] = limitToUnit (values[i]);
}

float GeneratorSettings::laneProbability (int32_t lane) const noexcept
{
    switch (lane)
    {
        case laneKick:
            return kickProbability;
        case laneSnare:
            return snareProbability;
        case laneHats:
            return hatsProbability;
        case lanePerc:
            return percussionProbability;
        default:
            return 0.0f;
    }
}

const char* genreName (int32_t genre) noexcept
{
    return inTable (genreNames, genre) ? genreNames[genre] : "Unknown";
}

int32_t genreDefaultBpm (int32_t genre) noexcept
{
    return inTable (genreBpms, genre) ? genreBpms[genre] : 120;
}

const char* sectionKindName (int32_t kind) noexcept
{
    return inTable (kindNames, kind) ? kindNames[kind] : "Section";
}

float sectionEnergyOffset (int32_t kind) noexcept
{
    return inTable (kindEnergyOffsets, kind) ? kindEnergyOffsets[kind] : 0.0f;
}

const char* laneName (int32_t lane) noexcept
{
    return inTable (laneNames, lane) ? laneNames[lane] : "Unknown";
}

std::string patternName (int32_t genre, int32_t kind)
{
    std::string name (genreName (genre));
    name += ' ';
    name += sectionKindName (kind);
    return name;
}
