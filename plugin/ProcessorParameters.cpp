/*
 * Converts between the host's parameter values and what the generator uses. Choice parameters are
 * read as clamped item indices, the pattern length index is turned into bars, and the play mode's
 * raw value decides full-song playback. The shaping knobs can be nudged at random, and the host
 * layout is built row by row from parameterTable, so host order and defaults follow that table.
 */
#include "PulsewrightAudioProcessor.h"

#include "SongBuilder.h"

juce::String percentToText (float value, int /*maximumStringLength*/)
{
    return percentText (value);
}

float percentFromText (const juce::String& text)
{
    return percentValue<float> (text);
}

float parameterValue (const juce::AudioProcessorValueTreeState& tree, const char* identifier) noexcept
{
    if (auto* raw = tree.getRawParameterValue (identifier))
        return raw->load();

    return 0.0f;
}

int choiceIndex (const juce::AudioProcessorValueTreeState& tree, const char* identifier, int largestIndex) noexcept
{
    const auto value = parameterValue (tree, identifier);

    // Limits are applied before the conversion, which truncates toward zero, so that no value (a NaN or one far
    // beyond the int range included) reaches an undefined conversion.
    if (!(value >= 0.0f))
        return 0;

    if (value >= static_cast<float> (largestIndex + 1))
        return largestIndex;

    return static_cast<int> (value);
}

int genreIndex (const juce::AudioProcessorValueTreeState& tree) noexcept
{
    return choiceIndex (tree, ParameterIds::genre, numGenres - 1);
}

int songStructureIndex (const juce::AudioProcessorValueTreeState& tree) noexcept
{
    return choiceIndex (tree, ParameterIds::songStructure, numSongStructures - 1);
}

int songDurationIndex (const juce::AudioProcessorValueTreeState& tree) noexcept
{
    return choiceIndex (tree, ParameterIds::songDuration, numSongDurationChoices - 1);
}

int patternLengthIndex (const juce::AudioProcessorValueTreeState& tree) noexcept
{
    return choiceIndex (tree, ParameterIds::patternLength, largestChoiceIndex (patternLengthRows));
}

// Out-of-range indices take the first or last row instead of reading past the table.
int patternBarsForIndex (int index) noexcept
{
    return patternLengthRows[juce::jlimit (0, largestChoiceIndex (patternLengthRows), index)].bars;
}

// The raw value of a choice parameter is its item index, so every item after the first counts as
// full song.
bool isFullSongMode (float rawPlayMode) noexcept
{
    return rawPlayMode >= 0.5f;
}

// The song's length in seconds comes from the genre and the duration choice, and is then expressed
// in bars at the given tempo.
int songBarsFor (const juce::AudioProcessorValueTreeState& tree, int bpm)
{
    return barsForDuration (songSecondsForChoice (genreIndex (tree), songDurationIndex (tree)), bpm);
}

// The same seed always gives the same nudges, since the random sequence depends only on the seed.
void randomizeParameters (juce::AudioProcessorValueTreeState& tree, uint32_t seed)
{
    juce::Random random (static_cast<juce::int64> (seed));

    for (size_t k = 0; k < numShapingControls; ++k)
    {
        auto* parameter = tree.getParameter (shapingControlRow (k).identifier);

        if (parameter == nullptr)
            continue;

        const float current = parameter->convertFrom0to1 (parameter->getValue());
        // Each knob moves by 0.05 to 0.2 in a random direction.
        const float magnitude = 0.05f + random.nextFloat() * 0.15f;
        const float sign = random.nextBool() ? 1.0f : -1.0f;
        const float step = sign * magnitude;
        float next = current + step;

        // An overshoot reverses the step: from 0.95, a step of +0.1 would reach 1.05, so the knob
        // goes to 0.85 instead.
        if (next < 0.0f || next > 1.0f)
            next = current - step;

        next = juce::jlimit (0.0f, 1.0f, next);

        // Each change is wrapped in its own gesture, and setValueNotifyingHost informs listeners
        // synchronously.
        parameter->beginChangeGesture();
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (next));
        parameter->endChangeGesture();
    }
}

juce::AudioProcessorValueTreeState::ParameterLayout PulsewrightAudioProcessor::createParameterLayout()
{
    juce::AudioProcessorValueTreeState::ParameterLayout layout;

    // The range is linear 0..1 with a step of 0.001, so a percent shows to one decimal place.
    const juce::NormalisableRange<float> percentRange (0.0f, 1.0f, 0.001f, 1.0f, false);
    const auto percentAttributes = juce::AudioParameterFloatAttributes()
                                       .withLabel ("%")
                                       .withStringFromValueFunction (percentToText)
                                       .withValueFromStringFunction (percentFromText);

    const auto addPercentParameter = [&] (const char* identifier, const char* name, float defaultValue)
    {
        layout.add (std::make_unique<juce::AudioParameterFloat> (juce::ParameterID{identifier, 1}, name, percentRange,
                                                                 defaultValue, percentAttributes));
    };

    const auto addChoiceParameter =
        [&] (const char* identifier, const char* name, const juce::StringArray& items, int defaultIndex)
    {
        layout.add (
            std::make_unique<juce::AudioParameterChoice> (juce::ParameterID{identifier, 1}, name, items, defaultIndex));
    };

    for (const auto& row : parameterTable)
    {
        if (row.isChoice())
            addChoiceParameter (row.identifier, row.name, row.choices.texts (ChoiceText::host), row.defaultIndex());
        else
            addPercentParameter (row.identifier, row.name, row.defaultValue());
    }

    return layout;
}
