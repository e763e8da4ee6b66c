#include "PulsewrightAudioProcessor.h"

#include "SongBuilder.h"

namespace
{
template<typename Row, size_t numRows> juce::StringArray parameterTexts (const Row (&rows)[numRows])
{
    juce::StringArray texts;

    for (const auto& row : rows)
        texts.add (row.parameterText);

    return texts;
}
} // namespace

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
    return choiceIndex (tree, ParameterIds::songDuration, largestChoiceIndex (songDurationRows));
}

int patternLengthIndex (const juce::AudioProcessorValueTreeState& tree) noexcept
{
    return choiceIndex (tree, ParameterIds::patternLength, largestChoiceIndex (patternLengthRows));
}

int patternBarsForIndex (int index) noexcept
{
    return patternLengthRows[juce::jlimit (0, largestChoiceIndex (patternLengthRows), index)].bars;
}

bool isFullSongMode (float rawPlayMode) noexcept
{
    return rawPlayMode >= 0.5f;
}

int songBarsFor (const juce::AudioProcessorValueTreeState& tree, int bpm)
{
    return barsForDuration (songSecondsForChoice (genreIndex (tree), songDurationIndex (tree)), bpm);
}

void randomizeParameters (juce::AudioProcessorValueTreeState& tree, uint32_t seed)
{
    juce::Random random (static_cast<juce::int64> (seed));

    for (const auto* identifier :
         {ParameterIds::density, ParameterIds::energy, ParameterIds::syncopation, ParameterIds::swing,
          ParameterIds::variation, ParameterIds::experimental, ParameterIds::timing, ParameterIds::velocity})
    {
        auto* parameter = tree.getParameter (identifier);

        if (parameter == nullptr)
            continue;

        const float current = parameter->convertFrom0to1 (parameter->getValue());
        const float magnitude = 0.05f + random.nextFloat() * 0.15f;
        const float sign = random.nextBool() ? 1.0f : -1.0f;
        const float step = sign * magnitude;
        float next = current + step;

        if (next < 0.0f || next > 1.0f)
            next = current - step;

        next = juce::jlimit (0.0f, 1.0f, next);

        parameter->beginChangeGesture();
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (next));
        parameter->endChangeGesture();
    }
}

juce::AudioProcessorValueTreeState::ParameterLayout PulsewrightAudioProcessor::createParameterLayout()
{
    juce::AudioProcessorValueTreeState::ParameterLayout layout;

    juce::StringArray genres, structures;

    for (int genre = 0; genre < numGenres; ++genre)
        genres.add (genreName (genre));

    for (int structure = 0; structure < numSongStructures; ++structure)
        structures.add (songStructureName (structure));

    layout.add (
        std::make_unique<juce::AudioParameterChoice> (juce::ParameterID{ParameterIds::genre, 1}, "Genre", genres, 0));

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

    addPercentParameter (ParameterIds::density, "Density", 0.48f);
    addPercentParameter (ParameterIds::energy, "Energy", 0.58f);
    addPercentParameter (ParameterIds::syncopation, "Syncopation", 0.42f);
    addPercentParameter (ParameterIds::swing, "Swing", 0.18f);
    addPercentParameter (ParameterIds::variation, "Variation", 0.35f);
    addPercentParameter (ParameterIds::experimental, "Experimental", 0.12f);
    addPercentParameter (ParameterIds::timing, "Timing Humanize", 0.16f);
    addPercentParameter (ParameterIds::velocity, "Velocity Humanize", 0.22f);

    addChoiceParameter (ParameterIds::playMode, "Playback", parameterTexts (playModeRows), playModePattern);
    addChoiceParameter (ParameterIds::patternLength, "Pattern Length", parameterTexts (patternLengthRows), 1);
    addChoiceParameter (ParameterIds::songDuration, "Song Duration", parameterTexts (songDurationRows), 0);
    addChoiceParameter (ParameterIds::songStructure, "Song Structure", structures, structureClassic);
    addChoiceParameter (ParameterIds::soundKit, "Sound Kit", parameterTexts (soundKitRows), soundKitStudio);

    addPercentParameter (ParameterIds::kickProbability, "Kick Probability", 1.0f);
    addPercentParameter (ParameterIds::snareProbability, "Snare Probability", 1.0f);
    addPercentParameter (ParameterIds::hatsProbability, "Hats Probability", 1.0f);
    addPercentParameter (ParameterIds::percussionProbability, "Percussion Probability", 1.0f);

    return layout;
}
