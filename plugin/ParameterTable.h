#pragma once

#include "GrooveTypes.h"
#include "ParameterChoices.h"

#include <array>
#include <cstddef>
#include <stdexcept>
#include <string_view>

// Everything the product says about a host parameter, in one row: the layout, readParameters, randomizeParameters
// and the editor's knobs, lane rows and choice boxes are all read from parameterTable. A parameter that feeds a
// field of GeneratorSettings takes its default from GeneratorSettings{}, so the engine's defaults and the host's
// cannot drift apart; only the choices that feed no field have a default of their own here.

/** Parameter identifiers; the table below gives their order. */
namespace ParameterIds
{
constexpr const char* genre = "genre";
constexpr const char* density = "density";
constexpr const char* energy = "energy";
constexpr const char* syncopation = "syncopation";
constexpr const char* swing = "swing";
constexpr const char* variation = "variation";
constexpr const char* experimental = "experimental";
constexpr const char* timing = "timing";
constexpr const char* velocity = "velocity";
constexpr const char* playMode = "play_mode";
constexpr const char* patternLength = "pattern_length";
constexpr const char* songDuration = "song_duration";
constexpr const char* songStructure = "song_structure";
constexpr const char* soundKit = "sound_kit";
constexpr const char* kickProbability = "kick_probability";
constexpr const char* snareProbability = "snare_probability";
constexpr const char* hatsProbability = "hats_probability";
constexpr const char* percussionProbability = "percussion_probability";
} // namespace ParameterIds

/** One host parameter. A percent parameter (0..1) has no choices and feeds a control of GeneratorSettings; a choice
    parameter feeds an index field of GeneratorSettings or none. */
struct ParameterRow
{
    const char* identifier;
    const char* name;    ///< what hosts show
    const char* caption; ///< the editor's caption of it: a knob's or a box's label, a lane's lock toggle
    ChoiceList choices;  ///< no items for a percent parameter
    float GeneratorSettings::*controlField; ///< the field a percent parameter feeds
    int32_t GeneratorSettings::*indexField; ///< the field a choice parameter feeds, if any
    int ownDefaultIndex;                    ///< the default of a choice parameter that feeds no field

    constexpr bool isChoice() const noexcept { return choices.count > 0; }

    /** The default in the parameter's own range: a value in 0..1, or an item index. */
    constexpr float defaultValue() const noexcept
    {
        constexpr GeneratorSettings factory{};

        if (controlField != nullptr)
            return factory.*controlField;

        if (indexField != nullptr)
            return static_cast<float> (factory.*indexField);

        return static_cast<float> (ownDefaultIndex);
    }

    /** The default item of a choice parameter. */
    constexpr int defaultIndex() const noexcept { return static_cast<int> (defaultValue()); }
};

constexpr ParameterRow percentParameter (const char* identifier, const char* name, float GeneratorSettings::*control,
                                         const char* caption) noexcept
{
    return {identifier, name, caption, {0, nullptr}, control, nullptr, 0};
}

constexpr ParameterRow settingsChoiceParameter (const char* identifier, const char* name, ChoiceList choices,
                                                int32_t GeneratorSettings::*index, const char* caption) noexcept
{
    return {identifier, name, caption, choices, nullptr, index, 0};
}

constexpr ParameterRow choiceParameter (const char* identifier, const char* name, ChoiceList choices, int defaultIndex,
                                        const char* caption) noexcept
{
    return {identifier, name, caption, choices, nullptr, nullptr, defaultIndex};
}

/** The pattern length's default item, "2 bars". */
inline constexpr int defaultPatternLengthIndex = 1;

/** Bars of the first pattern, and of the pattern that a restore makes again for a block saved without its groove:
    the default pattern length's, whatever the parameter says when they are made. */
inline constexpr int32_t defaultPatternBars = patternLengthRows[defaultPatternLengthIndex].bars;

/** The host parameters, in the order hosts see them. */
inline constexpr ParameterRow parameterTable[] = {
    settingsChoiceParameter (ParameterIds::genre, "Genre", genreChoices, &GeneratorSettings::genre, "STYLE"),
    percentParameter (ParameterIds::density, "Density", &GeneratorSettings::density, "DENSITY"),
    percentParameter (ParameterIds::energy, "Energy", &GeneratorSettings::energy, "ENERGY"),
    percentParameter (ParameterIds::syncopation, "Syncopation", &GeneratorSettings::syncopation, "SYNCOPATION"),
    percentParameter (ParameterIds::swing, "Swing", &GeneratorSettings::swing, "SWING"),
    percentParameter (ParameterIds::variation, "Variation", &GeneratorSettings::variation, "VARIATION"),
    percentParameter (ParameterIds::experimental, "Experimental", &GeneratorSettings::experimental, "EXPERIMENT"),
    percentParameter (ParameterIds::timing, "Timing Humanize", &GeneratorSettings::timing, "TIMING"),
    percentParameter (ParameterIds::velocity, "Velocity Humanize", &GeneratorSettings::velocity, "VELOCITY"),
    choiceParameter (ParameterIds::playMode, "Playback", playModeChoices, playModePattern, "HOST PLAYBACK"),
    choiceParameter (ParameterIds::patternLength, "Pattern Length", patternLengthChoices, defaultPatternLengthIndex,
                     "PATTERN LENGTH"),
    choiceParameter (ParameterIds::songDuration, "Song Duration", songDurationChoices, 0, "SONG DURATION"),
    choiceParameter (ParameterIds::songStructure, "Song Structure", songStructureChoices, structureClassic,
                     "SONG STRUCTURE"),
    choiceParameter (ParameterIds::soundKit, "Sound Kit", soundKitChoices, soundKitStudio, "AUDITION SOUND"),
    percentParameter (ParameterIds::kickProbability, "Kick Probability", &GeneratorSettings::kickProbability,
                      "LOCK KICK"),
    percentParameter (ParameterIds::snareProbability, "Snare Probability", &GeneratorSettings::snareProbability,
                      "LOCK SNARE"),
    percentParameter (ParameterIds::hatsProbability, "Hats Probability", &GeneratorSettings::hatsProbability,
                      "LOCK HATS"),
    percentParameter (ParameterIds::percussionProbability, "Percussion Probability",
                      &GeneratorSettings::percussionProbability, "LOCK PERC"),
};

/** The row of an identifier. One the table lacks throws, and so stops the build in a constant expression. */
constexpr const ParameterRow& parameterRow (std::string_view identifier)
{
    for (const auto& row : parameterTable)
        if (identifier == row.identifier)
            return row;

    throw std::invalid_argument ("no parameter of this identifier");
}

namespace detail
{
constexpr size_t numParameterRows = std::size (parameterTable);

/** The index in parameterTable of the row that feeds each control of GeneratorSettings, in the order of setValues;
    numParameterRows where none or several do, which the check below turns into a build error. Indices rather than
    row pointers, because GCC does not accept a comparison of an object's address with null as a constant expression
    when null pointer checks are kept, as -fsanitize=null (part of -fsanitize=undefined) keeps them. */
constexpr std::array<size_t, numGeneratorControls> findControlRowIndices() noexcept
{
    std::array<size_t, numGeneratorControls> indices{};

    for (size_t c = 0; c < indices.size(); ++c)
    {
        int feeding = 0;

        for (size_t r = 0; r < numParameterRows; ++r)
        {
            if (parameterTable[r].controlField == generatorControlFields[c])
            {
                indices[c] = r;
                ++feeding;
            }
        }

        if (feeding != 1)
            indices[c] = numParameterRows;
    }

    return indices;
}

inline constexpr auto controlRowIndices = findControlRowIndices();

constexpr bool everyControlFedOnce() noexcept
{
    for (const auto index : controlRowIndices)
        if (index == numParameterRows)
            return false;

    return true;
}

static_assert (everyControlFedOnce(), "every control of GeneratorSettings needs exactly one parameter");

constexpr std::array<const ParameterRow*, numGeneratorControls> controlRows() noexcept
{
    std::array<const ParameterRow*, numGeneratorControls> rows{};

    for (size_t c = 0; c < rows.size(); ++c)
        rows[c] = parameterTable + controlRowIndices[c];

    return rows;
}
} // namespace detail

/** The parameters that feed the controls of GeneratorSettings, in the order of GeneratorSettings::setValues: the
    shaping controls, which are the editor's knobs, then the lane probabilities in lane order. */
inline constexpr auto generatorControlRows = detail::controlRows();

/** The parameter of shaping control k (0..7), the editor's knob k from the left. */
constexpr const ParameterRow& shapingControlRow (size_t k) noexcept
{
    return *generatorControlRows[k];
}

/** The probability parameter of a lane (0..3, Kick, Snare, Hats, Perc). */
constexpr const ParameterRow& laneProbabilityRow (size_t lane) noexcept
{
    return *generatorControlRows[numShapingControls + lane];
}
