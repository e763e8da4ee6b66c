#include "PulsewrightAudioProcessor.h"

#include <algorithm>
#include <cmath>
#include <numeric>
#include <utility>

#include "DrumChannel.h"
#include "PatternGenerator.h"
#include "SongBuilder.h"

namespace
{
/** Does on scratch data of its own what the first block that plays and starts a voice does, so that this block meets
    nothing for the first time and costs what later ones cost: the voice loops for every kit and sound with the math
    functions they call (a plug-in module binds each at its first call, a search through every library of the host),
    the MIDI writer, the parameter and tempo reads, and the pages of the block's scratch buffers, which the system
    supplies only when they are first written. Leaves the voices, voiceCounter and whatever a block reads as they
    were: the blocks sound exactly as they would without it. */
/** How deep into its stack the calling thread may go in a block, with room to spare. */
constexpr size_t blockStackDepth = 64 * 1024;

/** Writes the calling thread's stack as deep as a block goes, so that the system has supplied those pages before the
    first block; that helps when the thread that prepares is the one that plays. */
[[gnu::noinline]] unsigned char touchStack()
{
    volatile unsigned char stack[blockStackDepth];

    for (size_t i = 0; i < blockStackDepth; i += 1024)
        stack[i] = 0;

    return stack[0];
}

void warmUpFirstBlock (PulsewrightAudioProcessor& processor)
{
    juce::ignoreUnused (touchStack());

    volatile float readings = static_cast<float> (processor.currentBpm());
    readings = readings + parameterValue (processor.parameters, ParameterIds::playMode);
    readings = readings + parameterValue (processor.parameters, ParameterIds::soundKit);

    // The incoming MIDI filtered, and generated messages out of order, so that they are sorted, merged and written.
    juce::MidiBuffer incoming;
    const juce::uint8 passedThrough[] = {0x90, 45, 100};
    incoming.addEvent (passedThrough, 3, 0);
    BlockMidi::copyMessages (incoming, processor.filteredMidi, [] (const juce::MidiMessageMetadata&) { return true; });

    processor.blockMidi.addGenerated (1, drumNoteOffStatus, 36, 0);
    processor.blockMidi.addGenerated (0, drumNoteOnStatus, 36, 100);

    juce::MidiBuffer midi;
    processor.blockMidi.writeInto (processor.filteredMidi, midi);
    processor.blockMidi.clear();
    processor.filteredMidi.clear();

    // A whole run of the voice loops and the start of the next, through the same rendering as a block's, for both
    // sample types.
    const int numSamples = synth::mixChunkSize + 1;
    juce::AudioBuffer<float> floatAudio (2, numSamples);
    juce::AudioBuffer<double> doubleAudio (2, numSamples);
    uint64_t voiceCounter = 0;

    auto voices = synth::voicesOnEveryPath();
    synth::renderPreview (voices, voiceCounter, processor.sampleRate, floatAudio.getArrayOfWritePointers(), 2,
                          numSamples, midi, soundKitStudio);

    voices = synth::voicesOnEveryPath();
    synth::renderPreview (voices, voiceCounter, processor.sampleRate, doubleAudio.getArrayOfWritePointers(), 2,
                          numSamples, midi, soundKitStudio);

    // Every block begins by silencing its buffer.
    floatAudio.clear();
    doubleAudio.clear();
}
} // namespace

PulsewrightAudioProcessor::PulsewrightAudioProcessor()
    : juce::AudioProcessor (BusesProperties().withOutput ("Output", juce::AudioChannelSet::stereo(), true))
    , parameters (*this, nullptr, juce::Identifier ("PulsewrightState"), createParameterLayout())
{
    for (auto& lock : laneLocks)
        lock.store (false);

    // No other thread can reach the processor yet, so the first pattern and song are made without stateLock.
    readParameters();
    regeneratePatternAndSong (kindVerse, defaultPatternBars);
}

PulsewrightAudioProcessor::~PulsewrightAudioProcessor() = default;

//==============================================================================
const juce::String PulsewrightAudioProcessor::getName() const
{
    return "Pulsewright";
}

void PulsewrightAudioProcessor::prepareToPlay (double newSampleRate, int maximumExpectedSamplesPerBlock)
{
    // Outside the usable range time would stand still or run wild for the voices and the transport: a voice would
    // sound for ever, a block could carry thousands of hits, and MIDI positions could be undefined. NaN fails the test.
    const bool usable = newSampleRate >= lowestSampleRate && newSampleRate <= highestSampleRate;
    sampleRate = usable ? newSampleRate : defaultSampleRate;

    for (auto& voice : voices)
        voice = PreviewVoice{};

    transportBeats.store (0.0);

    // Room for a busy block of incoming MIDI, so that filtering it does not allocate on the audio thread, written once
    // so that its pages are there before the first block.
    filteredMidi.ensureSize (8192);
    filteredMidi.data.resize (8192);
    filteredMidi.clear();

    // Room for the generated messages of a block of the expected size at the highest tempo: a note-on and a note-off
    // for each hit that the engine's patterns can start in the bars the block reaches, and in one bar on either side.
    // A block beyond that, or a snapshot of the tests' own, makes the room grow once.
    const int hitsPerBar = std::accumulate (mostLaneHitsStartingInABar.begin(), mostLaneHitsStartingInABar.end(), 0);
    const double blockBeats = std::max (maximumExpectedSamplesPerBlock, 0) * highestHostTempo / (sampleRate * 60.0);
    const double blockBars = std::min (std::ceil (blockBeats / 4.0) + 2.0, 1024.0);
    blockMidi.reserve (2 * static_cast<size_t> (hitsPerBar) * static_cast<size_t> (blockBars));

    warmUpFirstBlock (*this);

    // The host starts from silence after this: the next block continues from nothing and ends no note. (After the
    // warm-up, whose messages went through the same counting.)
    lastBlock = {};
    blockMidi.forgetSoundingNotes();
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
    data->indexByTime();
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
            section->indexByTime();
        }

        replacePlayback (sectionPlayback[i], std::move (section));
    }
}

void PulsewrightAudioProcessor::replacePlayback (PlaybackSlot& slot, std::shared_ptr<PlaybackData> next)
{
    // Before the store that hands it to the audio thread; a snapshot put into a second slot keeps its serial, since a
    // switch between the two slots changes nothing that plays.
    if (next != nullptr && next->serial == 0)
        next->serial = ++lastPlaybackSerial;

    // The exchange comes before the read of blockEdges (both sequentially consistent, as is the move of blockEdges
    // that begins a block): a block that begins after that read loads the new snapshot, so only a block already
    // running may hold the old one.
    slot.current.exchange (next.get());
    auto previous = std::exchange (slot.owner, std::move (next));

    if (previous != nullptr)
        retiredPlayback.push_back ({std::move (previous), blockEdges.load()});

    freeUnreadPlayback();
}

void PulsewrightAudioProcessor::freeUnreadPlayback()
{
    const uint64_t edges = blockEdges.load();

    const auto unread = [edges] (const RetiredPlayback& retired)
    { return (retired.blockEdgesWhenRetired & 1u) == 0 || retired.blockEdgesWhenRetired != edges; };

    retiredPlayback.erase (std::remove_if (retiredPlayback.begin(), retiredPlayback.end(), unread),
                           retiredPlayback.end());
}

//==============================================================================
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new PulsewrightAudioProcessor();
}
