#include "PulsewrightAudioProcessor.h"

#include <algorithm>
#include <cmath>

#include "PatternGenerator.h"
#include "SongBuilder.h"

PulsewrightAudioProcessor::PulsewrightAudioProcessor()
    : juce::AudioProcessor (BusesProperties().withOutput ("Output", juce::AudioChannelSet::stereo(), true))
    , parameters (*this, nullptr, juce::Identifier ("PulsewrightState"), createParameterLayout())
{
    for (auto& lock : laneLocks)
        lock.store (false);

    // No other thread can reach the processor yet, so the first pattern and song are made without stateLock.
    readParameters();
    regeneratePatternAndSong (kindVerse, 2);
}

PulsewrightAudioProcessor::~PulsewrightAudioProcessor() = default;

//==============================================================================
const juce::String PulsewrightAudioProcessor::getName() const
{
    return "Pulsewright";
}

void PulsewrightAudioProcessor::prepareToPlay (double newSampleRate, int /*maximumExpectedSamplesPerBlock*/)
{
    // With a rate that is not a finite positive number, time would stand still or run wild for the voices and the
    // transport: a voice would sound for ever at full scale, and MIDI positions would be undefined.
    sampleRate = std::isfinite (newSampleRate) && newSampleRate > 0.0 ? newSampleRate : defaultSampleRate;

    for (auto& voice : voices)
        voice = PreviewVoice{};

    transportBeats.store (0.0);

    // Room for a busy block of incoming MIDI, so that filtering it does not allocate on the audio thread.
    filteredMidi.ensureSize (8192);
}

void PulsewrightAudioProcessor::releaseResources() {}

double PulsewrightAudioProcessor::getTailLengthSeconds() const
{
    return 1.0;
}

bool PulsewrightAudioProcessor::acceptsMidi() const
{
    return true;
}

bool PulsewrightAudioProcessor::producesMidi() const
{
    return true;
}

bool PulsewrightAudioProcessor::hasEditor() const
{
    return true;
}

int PulsewrightAudioProcessor::getNumPrograms()
{
    return 1;
}

int PulsewrightAudioProcessor::getCurrentProgram()
{
    return 0;
}

void PulsewrightAudioProcessor::setCurrentProgram (int /*index*/) {}

const juce::String PulsewrightAudioProcessor::getProgramName (int /*index*/)
{
    return {};
}

void PulsewrightAudioProcessor::changeProgramName (int /*index*/, const juce::String& /*newName*/) {}

bool PulsewrightAudioProcessor::isBusesLayoutSupported (const BusesLayout& layout) const
{
    const auto output = layout.getMainOutputChannelSet();
    return output == juce::AudioChannelSet::mono() || output == juce::AudioChannelSet::stereo();
}

//==============================================================================
void PulsewrightAudioProcessor::readParameters()
{
    for (const auto& row : parameterTable)
        if (row.indexField != nullptr)
            settings.*row.indexField = choiceIndex (parameters, row.identifier, row.choices.count - 1);

    std::array<float, numGeneratorControls> values{};

    for (size_t c = 0; c < values.size(); ++c)
        values[c] = parameterValue (parameters, generatorControlRows[c]->identifier);

    settings.setValues (values);
}

int PulsewrightAudioProcessor::currentBpm() const noexcept
{
    const double host = hostBpm.load();

    // The range test is made on the unrounded tempo; NaN fails it and takes the genre's tempo.
    if (host >= minTempoBpm && host <= maxTempoBpm)
        return static_cast<int> (std::round (host));

    return genreDefaultBpm (genreIndex (parameters));
}

int PulsewrightAudioProcessor::songSeconds() const noexcept
{
    return songSecondsForChoice (genreIndex (parameters), songDurationIndex (parameters));
}

int PulsewrightAudioProcessor::songBars()
{
    return songBarsFor (parameters, currentBpm());
}

void PulsewrightAudioProcessor::rebuildSong()
{
    song = buildSong (settings, songBars(), songStructureIndex (parameters));
}

void PulsewrightAudioProcessor::regeneratePatternAndSong (int32_t patternKind, int32_t patternBars)
{
    currentPattern = generatePattern (settings, patternKind, patternBars, 0);
    rebuildSong();
    publishPatternPlayback();
    publishSongPlayback();
}

void PulsewrightAudioProcessor::publishPatternPlayback()
{
    auto data = std::make_shared<PlaybackData>();
    data->events = currentPattern.events;
    data->lengthBeats = static_cast<double> (currentPattern.bars * 4);
    replacePlayback (patternPlayback, std::move (data));
}

void PulsewrightAudioProcessor::publishSongPlayback()
{
    auto whole = std::make_shared<PlaybackData>();
    whole->events = flattenSong (song);
    whole->lengthBeats = static_cast<double> (song.totalBars * 4);
    whole->indexByTime();
    replacePlayback (songPlayback, std::move (whole));

    for (size_t i = 0; i < sectionPlayback.size(); ++i)
    {
        std::shared_ptr<PlaybackData> section;

        if (i < song.sections.size())
        {
            const auto& pattern = song.sections[i].pattern;
            section = std::make_shared<PlaybackData>();
            section->events = pattern.events;
            section->lengthBeats = static_cast<double> (pattern.bars * 4);
        }

        replacePlayback (sectionPlayback[i], std::move (section));
    }
}

void PulsewrightAudioProcessor::replacePlayback (std::shared_ptr<PlaybackData>& slot, std::shared_ptr<PlaybackData> next)
{
    if (auto previous = std::atomic_exchange (&slot, std::move (next)))
        retiredPlayback.push_back (std::move (previous));

    // A retired snapshot is in no slot, so no new reference to it can appear: once the list holds the only one,
    // the audio thread has let go of it for good. An atomic load that got it did so before the exchange, with its
    // reference already counted.
    const auto onlyHereNow = [] (const std::shared_ptr<PlaybackData>& retired) { return retired.use_count() == 1; };
    retiredPlayback.erase (std::remove_if (retiredPlayback.begin(), retiredPlayback.end(), onlyHereNow),
                           retiredPlayback.end());
}

//==============================================================================
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new PulsewrightAudioProcessor();
}
