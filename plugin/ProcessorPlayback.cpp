#include "PulsewrightAudioProcessor.h"

#include "DrumChannel.h"
#include "PreviewSynth.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>

// The audio thread's half of the processor: the block body and the preview synthesizer's entry points.
// Nothing here takes a lock, waits, allocates or frees once the MIDI buffers have reached their working size:
// snapshots are plain pointers loaded atomically, and one that the message thread replaces while a block holds it
// is freed later by the message thread.

namespace
{
/** The song section 0 .. maxSongSections - 1 that an incoming message selects, or -1 when it is not a section
    trigger. */
int sectionTrigger (const juce::MidiMessageMetadata& event) noexcept
{
    if (event.numBytes < 3)
        return -1;

    const auto status = event.data[0];
    const auto note = event.data[1];
    const auto velocity = event.data[2];

    const int section = note - firstSectionTriggerNote;

    if ((status & 0xf0) != 0x90 || velocity == 0 || section < 0 || section >= maxSongSections)
        return -1;

    return section;
}

/** The part of the timeline that one block covers, in beats, with the half-open test and the sample position.
    Sample positions count from origin, the beat at the block's first sample; the window starts there too, except
    when it continues a host's previous block, whose end it then starts at, so that no beat falls between the two
    blocks or into both. */
struct BlockWindow
{
    double start = 0.0;
    double origin = 0.0;
    double end = 0.0;
    double beatsPerSample = 0.0;
    int lastSample = 0;

    bool contains (double beat) const noexcept { return start <= beat && beat < end; }

    int samplePosition (double beat) const noexcept
    {
        // Limited in double first, so that a rounding step past either edge cannot overflow the conversion.
        const double position = std::trunc ((beat - origin) / beatsPerSample);
        return static_cast<int> (std::clamp (position, 0.0, static_cast<double> (lastSample)));
    }
};

/** True when two positions differ by no more than the rounding of adding a block's length to one of them: a host
    that reports exact positions and the previous block's start plus its length agree to this. */
bool samePositionWithinRounding (double reported, double end, double blockBeats) noexcept
{
    const double scale = std::max ({std::abs (reported), std::abs (end), std::abs (blockBeats)});
    return std::abs (reported - end) <= 8.0 * std::numeric_limits<double>::epsilon() * scale;
}

void addMessage (BlockMidi& midi, const BlockWindow& window, double beat, juce::uint8 status, int note, int velocity)
{
    if (window.contains (beat))
        midi.addGenerated (window.samplePosition (beat), status, static_cast<juce::uint8> (note & 0x7f),
                           static_cast<juce::uint8> (velocity));
}

// Generated hits go out on the drum channel, as in a MIDI file.
void addNoteOn (BlockMidi& midi, const BlockWindow& window, double beat, const NoteEvent& event)
{
    addMessage (midi, window, beat, drumNoteOnStatus, event.note, std::clamp (event.velocity, 0, 127));
}

void addNoteOff (BlockMidi& midi, const BlockWindow& window, double beat, const NoteEvent& event)
{
    addMessage (midi, window, beat, drumNoteOffStatus, event.note, 0);
}

/** A run of a snapshot's events, in list order. */
struct EventRun
{
    const NoteEvent* first;
    const NoteEvent* last;

    const NoteEvent* begin() const noexcept { return first; }
    const NoteEvent* end() const noexcept { return last; }
};

/** The events of a snapshot that can put a message into the window when the snapshot's beat 0 lies at loopStart, in
    list order. A note-on lies at loopStart + start and its note-off at that plus the length, both rounded as the
    block computes them, and rounding keeps the order of the values it rounds. So with the time index, the events
    before the run end, note-off included, before the window starts: their note-on plus the longest length lies before
    it. The events after the run start, note-off included, at or after the window's end: their note-on plus the
    shortest length, at most 0, lies there. So the run emits exactly what the whole list would. */
EventRun eventsThatCanReach (const PulsewrightAudioProcessor::PlaybackData& snapshot, const BlockWindow& window,
                             double loopStart) noexcept
{
    const NoteEvent* first = snapshot.events.data();
    const NoteEvent* last = first + snapshot.events.size();

    if (!snapshot.indexedByTime)
        return {first, last};

    const double longest = snapshot.longestNote;
    const double shortest = snapshot.shortestNote;

    first = std::partition_point (
        first, last, [&] (const NoteEvent& e) { return !((loopStart + e.startBeat) + longest >= window.start); });
    last = std::partition_point (
        first, last, [&] (const NoteEvent& e) { return !((loopStart + e.startBeat) + shortest >= window.end); });
    return {first, last};
}

/** Loop indices beyond this cannot be counted in 64 bits (nor placed in a double beat exactly); a window out
    there, or one with an infinite or undefined edge, has nothing to play. */
constexpr double largestLoopIndex = 9.0e15;

bool loopIndicesFit (double first, double last) noexcept
{
    return std::abs (first) < largestLoopIndex && std::abs (last) < largestLoopIndex;
}

/** Reads of the transport that may meet a start or stop before the block gives up on it. A start or stop holds the
    run count odd for a few stores only, so a second read nearly always succeeds. */
constexpr int transportReadTries = 4;

/** Keeps blockEdges odd for the whole block, so that the message thread frees no snapshot that the block loaded.
    The move at the start is sequentially consistent, so that it comes before the block's loads of the slots; the one
    at the end needs only release, since no other thread moves the count, and a release store costs no locked
    instruction. */
class BlockInProgress
{
public:
    explicit BlockInProgress (std::atomic<uint64_t>& edgesToMove) noexcept
        : edges (edgesToMove)
        , entered (edges.fetch_add (1) + 1)
    {
    }

    ~BlockInProgress() { edges.store (entered + 1, std::memory_order_release); }

    BlockInProgress (const BlockInProgress&) = delete;
    BlockInProgress& operator= (const BlockInProgress&) = delete;

private:
    std::atomic<uint64_t>& edges;
    const uint64_t entered;
};

template<typename SampleType>
void renderPreviewOver (juce::AudioBuffer<SampleType>& buffer, const juce::MidiBuffer& midi, int32_t kit,
                        synth::VoiceArray& voices, uint64_t& voiceCounter, double sampleRate)
{
    if (kit >= synth::midiOnlyKit)
        return; // leaves the buffer marked as cleared

    synth::renderPreview (voices, voiceCounter, sampleRate, buffer.getArrayOfWritePointers(), buffer.getNumChannels(),
                          buffer.getNumSamples(), midi, kit);
}

} // namespace

//==============================================================================
void PulsewrightAudioProcessor::PlaybackData::indexByTime() noexcept
{
    indexedByTime = false;
    longestNote = 0.0;
    shortestNote = 0.0;

    double previousStart = -std::numeric_limits<double>::infinity();

    for (const auto& event : events)
    {
        // A list out of order or with a time that is not a number is walked whole, as it always was.
        if (!std::isfinite (event.startBeat) || !std::isfinite (event.lengthBeats) || event.startBeat < previousStart)
        {
            longestNote = 0.0;
            shortestNote = 0.0;
            return;
        }

        previousStart = event.startBeat;
        longestNote = std::max (longestNote, event.lengthBeats);
        shortestNote = std::min (shortestNote, event.lengthBeats);
    }

    indexedByTime = true;
}

//==============================================================================
void PulsewrightAudioProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    processBlockImpl (buffer, midi);
}

void PulsewrightAudioProcessor::processBlock (juce::AudioBuffer<double>& buffer, juce::MidiBuffer& midi)
{
    processBlockImpl (buffer, midi);
}

template<typename SampleType>
void PulsewrightAudioProcessor::processBlockImpl (juce::AudioBuffer<SampleType>& buffer, juce::MidiBuffer& midi)
{
    const BlockInProgress inProgress (blockEdges);
    const int numSamples = buffer.getNumSamples();

    buffer.clear();

    // Section triggers leave the stream; everything else passes through at its own position. The scratch buffers
    // keep their storage from block to block, so rebuilding them allocates nothing once they are large enough.
    int trigger = -1;

    BlockMidi::copyMessages (midi, filteredMidi,
                             [&trigger] (const juce::MidiMessageMetadata& event)
                             {
                                 const int section = sectionTrigger (event);

                                 if (section >= 0)
                                     trigger = section;

                                 return section < 0;
                             });

    // The generated messages wait here until the block's MIDI is written in one pass.
    blockMidi.clear();

    if (trigger >= 0)
        triggeredSection.exchange (trigger);

    juce::Optional<juce::AudioPlayHead::PositionInfo> position;

    if (auto* host = getPlayHead())
        position = host->getPosition();

    double bpm = static_cast<double> (currentBpm());

    // The internal transport wins over the host. Its fields are used only as one run set them; while a start or
    // stop is being written the block plays nothing rather than wait for it or play half of each run.
    const auto transport = readTransport();
    const bool internalTransport = transport.consistent && transport.playing;
    std::optional<double> reported;

    PlayedBlock played;

    if (internalTransport)
    {
        played.base = TimeBase::internal;
        played.transportRun = transport.run;
        reported = transport.beats;
    }
    else if (transport.consistent && position.hasValue() && position->getIsPlaying())
    {
        if (const auto ppq = position->getPpqPosition())
        {
            played.base = TimeBase::host;
            reported = *ppq;

            // A tempo outside the range counts as none, so that the block's work stays bounded. NaN fails the test.
            const auto hostTempo = position->getBpm();

            if (hostTempo.hasValue() && *hostTempo >= lowestHostTempo && *hostTempo <= highestHostTempo)
                bpm = *hostTempo;

            hostBpm.exchange (bpm);
        }
    }

    bool hostPlaysOn = false;

    if (reported.has_value())
    {
        BlockWindow window;
        window.start = *reported;
        window.origin = *reported;
        window.beatsPerSample = bpm / (std::max (sampleRate, 1.0) * 60.0);
        const double blockBeats = static_cast<double> (numSamples) * window.beatsPerSample;

        // A host's position is rounded to its tick grid, so consecutive blocks that each took theirs would overlap or
        // leave gaps, and hits there would come twice or not at all. While the host plays on, the timeline runs on
        // from the previous block's end instead. The reported position stays the origin of the sample positions when
        // it is that end but for the rounding of the sum, so that a host reporting exact positions gets exactly the
        // samples it always got; a rounded one gets the continued timeline, on which each hit lies where an exact
        // host would put it.
        if (played.base == TimeBase::host && lastBlock.base == TimeBase::host &&
            std::abs (*reported - lastBlock.end) <= hostGridTolerance)
        {
            hostPlaysOn = true;
            window.start = lastBlock.end;

            if (!samePositionWithinRounding (*reported, lastBlock.end, blockBeats))
                window.origin = lastBlock.end;
        }

        window.end = window.origin + blockBeats;
        window.lastSample = std::max (numSamples - 1, 0);
        played.end = window.end;

        const bool fullSong = internalTransport ? transport.fullSong
                                                : isFullSongMode (parameterValue (parameters, ParameterIds::playMode));

        // Valid until this block ends: blockEdges stays odd until then, and the message thread frees nothing that a
        // running block may have loaded.
        const PlaybackData* snapshot = nullptr;

        if (fullSong)
        {
            snapshot = songPlayback.load();
        }
        else
        {
            const int section = triggeredSection.load();

            if (section >= 0 && section < numSectionSlots)
                snapshot = sectionPlayback[static_cast<size_t> (section)].load();
            else
                snapshot = patternPlayback.load();
        }

        played.serial = snapshot != nullptr ? snapshot->serial : 0;
        endNotesUnlessPlayingOn (played, hostPlaysOn, numSamples);

        if (snapshot != nullptr && !snapshot->events.empty() && snapshot->lengthBeats > 0.0)
        {
            const double length = snapshot->lengthBeats;

            if (fullSong)
            {
                for (const auto& event : eventsThatCanReach (*snapshot, window, 0.0))
                {
                    addNoteOn (blockMidi, window, event.startBeat, event);
                    addNoteOff (blockMidi, window, event.startBeat + event.lengthBeats, event);
                }
            }
            else
            {
                const double firstLoop = std::floor (window.start / length) - 1.0;
                const double lastLoop = std::floor (window.end / length) + 1.0;

                if (loopIndicesFit (firstLoop, lastLoop))
                {
                    const auto lastIndex = static_cast<int64_t> (lastLoop);

                    for (auto loop = static_cast<int64_t> (firstLoop); loop <= lastIndex; ++loop)
                    {
                        const double loopStart = static_cast<double> (loop) * length;

                        for (const auto& event : eventsThatCanReach (*snapshot, window, loopStart))
                        {
                            const double onBeat = loopStart + event.startBeat;
                            addNoteOn (blockMidi, window, onBeat, event);
                            addNoteOff (blockMidi, window, onBeat + event.lengthBeats, event);
                        }
                    }
                }
            }

            if (internalTransport)
            {
                if (beforeTransportWriteBack)
                    beforeTransportWriteBack();

                writeTransportBack (transport.run, fullSong, length, window.end);
            }
        }
    }
    else
    {
        endNotesUnlessPlayingOn (played, false, numSamples);
    }

    blockMidi.writeInto (filteredMidi, midi);

    const auto kit = static_cast<int32_t> (parameterValue (parameters, ParameterIds::soundKit));
    renderPreview (buffer, midi, kit);

    // The storage is kept for the next block.
    filteredMidi.clear();
}

void PulsewrightAudioProcessor::endNotesUnlessPlayingOn (const PlayedBlock& played, bool hostPlaysOn,
                                                         int numSamples) noexcept
{
    // A block without samples has nowhere to put a note-off; the next one sees the same change.
    if (numSamples <= 0)
        return;

    // The internal transport's run count moves with every start and stop, never with a block's write-back.
    const bool playsOn = played.base == lastBlock.base && played.serial == lastBlock.serial &&
                         (played.base != TimeBase::internal || played.transportRun == lastBlock.transportRun) &&
                         (played.base != TimeBase::host || hostPlaysOn);

    if (!playsOn)
        blockMidi.endSoundingNotes();

    lastBlock = played;
}

PulsewrightAudioProcessor::TransportRead PulsewrightAudioProcessor::readTransport() const
{
    // The read side of the run count: the count, the fields, then the count again. The same even count on both sides
    // means that no start, stop or write-back touched the fields in between.
    const auto* const seamToRun = duringTransportRead ? &duringTransportRead : nullptr;

    const auto seam = [seamToRun] (int fieldsRead)
    {
        if (seamToRun != nullptr)
            (*seamToRun) (fieldsRead);
    };

    for (int attempt = 0; attempt < transportReadTries; ++attempt)
    {
        TransportRead read;
        read.run = transportRun.load (std::memory_order_acquire);
        seam (0);
        read.playing = transportPlaying.load (std::memory_order_acquire);
        seam (1);
        read.beats = transportBeats.load (std::memory_order_acquire);
        seam (2);
        read.fullSong = transportFullSong.load (std::memory_order_acquire);
        seam (3);

        // The acquire loads above keep this one after them.
        if ((read.run & 1u) == 0 && transportRun.load (std::memory_order_relaxed) == read.run)
        {
            read.consistent = true;
            return read;
        }
    }

    return {};
}

void PulsewrightAudioProcessor::writeTransportBack (uint64_t run, bool fullSong, double lengthBeats,
                                                    double end) noexcept
{
    // A start or stop made since the block read the transport has set it for the new run: that stands. Holding the
    // count odd keeps a start or stop from landing between the stores below; it waits for them instead.
    auto expected = run;

    if ((run & 1u) != 0 ||
        !transportRun.compare_exchange_strong (expected, run + 1, std::memory_order_acquire, std::memory_order_relaxed))
        return;

    if (!fullSong)
    {
        transportBeats.store (std::fmod (end, lengthBeats));
    }
    else if (end >= lengthBeats)
    {
        // The song has been played once: the preview stops after this block.
        transportPlaying.store (false, std::memory_order_release);
        transportBeats.store (0.0);
    }
    else
    {
        transportBeats.store (end);
    }

    transportRun.store (run, std::memory_order_release);
}

template void PulsewrightAudioProcessor::processBlockImpl (juce::AudioBuffer<float>&, juce::MidiBuffer&);
template void PulsewrightAudioProcessor::processBlockImpl (juce::AudioBuffer<double>&, juce::MidiBuffer&);

//==============================================================================
void PulsewrightAudioProcessor::renderPreview (juce::AudioBuffer<float>& buffer, const juce::MidiBuffer& midi,
                                               int32_t kit)
{
    renderPreviewOver (buffer, midi, kit, voices, voiceCounter, sampleRate);
}

void PulsewrightAudioProcessor::renderPreview (juce::AudioBuffer<double>& buffer, const juce::MidiBuffer& midi,
                                               int32_t kit)
{
    renderPreviewOver (buffer, midi, kit, voices, voiceCounter, sampleRate);
}
