#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

/** Genre indices. The engine works with plain int32 values and never rejects one outside this range. */
enum Genre : int32_t
{
    genreBoomBap = 0,
    genreTrap = 1,
    genreDub = 2,
    genreHouse = 3,
    genreDrumAndBass = 4,
    genreJazzHop = 5,
    genreElectronic = 6
};

/** Genres 0 .. numGenres - 1 have names, tempi and song lengths of their own. */
constexpr int numGenres = 7;

/** Section kinds; the kind chooses the energy offset and whether a pattern gets a fill. */
enum SectionKind : int32_t
{
    kindIntro = 0,
    kindVerse = 1,
    kindPreChorus = 2,
    kindChorus = 3,
    kindVerseVariation = 4,
    kindBreakdown = 5,
    kindHighChorus = 6,
    kindOutro = 7,
    kindFill = 8
};

/** The four drum lanes; lane probabilities and locks are indexed by these. */
enum DrumLane : int32_t
{
    laneKick = 0,
    laneSnare = 1,
    laneHats = 2,
    lanePerc = 3
};

constexpr int numDrumLanes = 4;

/** The controls that shape a groove, density .. velocity humanize, each a knob of the editor. */
constexpr int numShapingControls = 8;

/** The inputs of GeneratorSettings::setValues: the shaping controls, then one probability for each lane. */
constexpr int numGeneratorControls = numShapingControls + numDrumLanes;

/** The value limited to 0..1; a value that is not a number counts as 1. The upper bound is tested first, with
    "not below 1", so that NaN ends up as 1 rather than slipping through. */
inline float limitToUnit (float value) noexcept
{
    if (!(value < 1.0f))
        value = 1.0f;

    if (value < 0.0f)
        value = 0.0f;

    return value;
}

/** The generator's input besides the arguments of each call. */
struct GeneratorSettings
{
    GeneratorSettings() = default;

    /** Copies the controls (density .. percussion probability, in field order) and limits each to 0..1.
        A value that is not a number counts as 1. Genre and seed are left alone. */
    void setValues (const std::array<float, numGeneratorControls>& values);

    /** The probability of a lane 0..3 (Kick, Snare, Hats, Perc); 0 for any other lane. */
    float laneProbability (int32_t lane) const noexcept;

    int32_t genre = genreBoomBap;
    float density = 0.48f;
    float energy = 0.58f;
    float syncopation = 0.42f;
    float swing = 0.18f;
    float variation = 0.35f;
    float experimental = 0.12f;
    float timing = 0.16f;
    float velocity = 0.22f;
    float kickProbability = 1.0f;
    float snareProbability = 1.0f;
    float hatsProbability = 1.0f;
    float percussionProbability = 1.0f;
    uint32_t seed = 0xE60B2026u;
};

/** The fields that GeneratorSettings::setValues fills, in the order of its values. */
inline constexpr std::array<float GeneratorSettings::*, numGeneratorControls> generatorControlFields{
    &GeneratorSettings::density,         &GeneratorSettings::energy,
    &GeneratorSettings::syncopation,     &GeneratorSettings::swing,
    &GeneratorSettings::variation,       &GeneratorSettings::experimental,
    &GeneratorSettings::timing,          &GeneratorSettings::velocity,
    &GeneratorSettings::kickProbability, &GeneratorSettings::snareProbability,
    &GeneratorSettings::hatsProbability, &GeneratorSettings::percussionProbability,
};

/** One drum hit; positions and lengths are in beats (quarter notes). */
struct NoteEvent
{
    double startBeat;
    double lengthBeats;
    int32_t note;
    int32_t velocity;
    int32_t lane;
};

/** A generated groove, its events sorted by start, note and velocity. */
struct Pattern
{
    std::string name;
    int32_t kind = kindVerse;
    int32_t bars = 2;
    uint32_t seed = 1;
    std::vector<NoteEvent> events;
};

/** A named part of a song; the pattern's beats count from the section's own start. */
struct SongSection
{
    std::string name;
    int32_t startBar = 0;
    Pattern pattern;
};

/** A whole song: sections laid end to end from bar 0. */
struct Song
{
    std::string name;
    int32_t totalBars = 0;
    uint32_t seed = 1;
    std::vector<SongSection> sections;
};

/** "Boom Bap" .. "Electronic"; "Unknown" for any other value. */
const char* genreName (int32_t genre) noexcept;

/** Default tempo of a genre in beats per minute; 120 for an unknown genre. */
int32_t genreDefaultBpm (int32_t genre) noexcept;

/** The tempi, in beats per minute, that a song's length and a MIDI file are worked out at: a host tempo outside them
    is not taken, and a file's tempo is limited to them. */
constexpr int32_t minTempoBpm = 30;
constexpr int32_t maxTempoBpm = 300;

/** Display name of a section kind; "Section" for an unknown kind. */
const char* sectionKindName (int32_t kind) noexcept;

/** Energy offset of a section kind in single precision; 0 for an unknown kind. */
float sectionEnergyOffset (int32_t kind) noexcept;

/** "Kick", "Snare", "Hats", "Perc"; "Unknown" for any other value. */
const char* laneName (int32_t lane) noexcept;

/** The genre's name, one space, the kind's name, e.g. "Trap Pre-Chorus". */
std::string patternName (int32_t genre, int32_t kind);
