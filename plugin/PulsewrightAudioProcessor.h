#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "BlockMidi.h"
#include "GrooveTypes.h"
#include "ParameterTable.h"
#include "PreviewSynth.h"
#include "RestoreEchoes.h"
#include "SongBuilder.h"

//==============================================================================
/** The text of a 0..1 value shown as a percentage: the whole number without a sign (the label or the slider's suffix
    carries "%"). Halfway values go to the even neighbour. The value is scaled in its own type: a float for a host's
    parameter, a double for an editor slider. */
template<typename Value> juce::String percentText (Value value)
{
    return juce::String (juce::roundToInt (value * static_cast<Value> (100)));
}

/** Reads a percentage text as a 0..1 value in the precision asked for: "48" gives 0.48. */
template<typename Value> Value percentValue (const juce::String& text)
{
    return static_cast<Value> (text.getDoubleValue()) / static_cast<Value> (100);
}

/** percentText and percentValue in the form that the percent parameters take. */
juce::String percentToText (float value, int maximumStringLength);
float percentFromText (const juce::String& text);

/** The current raw value of a parameter; 0 when the tree holds no parameter of that identifier.
    Lock-free and allocation-free, so the audio thread may call it. */
float parameterValue (const juce::AudioProcessorValueTreeState& tree, const char* identifier) noexcept;

/** The item index of a choice parameter: truncated toward zero and limited to 0..largestIndex. */
int choiceIndex (const juce::AudioProcessorValueTreeState& tree, const char* identifier, int largestIndex) noexcept;

/** Item indices of the choice parameters, each within its list. */
int genreIndex (const juce::AudioProcessorValueTreeState& tree) noexcept;
int songStructureIndex (const juce::AudioProcessorValueTreeState& tree) noexcept;
int songDurationIndex (const juce::AudioProcessorValueTreeState& tree) noexcept;
int patternLengthIndex (const juce::AudioProcessorValueTreeState& tree) noexcept;

/** Bars of a new pattern for an index of the pattern length choice, limited to the list. */
int patternBarsForIndex (int patternLengthIndex) noexcept;

/** True when a raw play mode value selects the whole song. */
bool isFullSongMode (float rawPlayMode) noexcept;

/** The song's bar count (16..384) for the chosen genre and song duration at a tempo. */
int songBarsFor (const juce::AudioProcessorValueTreeState& tree, int bpm);

/** Nudges the eight shaping controls by a seeded step of 0.05 to 0.2 each, notifying the host. */
void randomizeParameters (juce::AudioProcessorValueTreeState& tree, uint32_t seed);

/** The generator seed for a value of the seed counter; never 0. */
uint32_t seedFor (uint32_t counter) noexcept;

//==============================================================================
/**
    The plug-in's audio processor: host parameters, generator inputs, the current pattern and song, the lane
    locks, the seed counter, the playback snapshots read by the audio thread, the internal preview transport and
    the preview synthesizer's voices.

    Generation operations run on the message thread under stateLock. State save and restore hold stateLock
    throughout, on whichever thread the host calls them. The audio thread never takes stateLock: it loads immutable
    PlaybackData snapshots and reads atomics.

    Members are public so that the editor and the tests can read them directly.
*/
class PulsewrightAudioProcessor : public juce::AudioProcessor
{
public:
    /** One immutable snapshot of something to play; built whole on the message thread, then published. */
    struct PlaybackData
    {
        std::vector<NoteEvent> events;
        double lengthBeats = 8.0;

        /** Set by indexByTime when the events lie in order of start and every time in them is finite: a block then
            visits, in the song and in each repetition of a loop, only the run of events whose note-on or note-off can
            fall in its window. A snapshot without it is walked whole. */
        bool indexedByTime = false;
        double longestNote = 0.0;  ///< the largest length, at least 0: how far before a window a note-off reaches
        double shortestNote = 0.0; ///< the smallest length, at most 0

        /** Given by replacePlayback on the first publication, never 0 after it: a block tells from it that what it
            plays was replaced. The address cannot tell, since a freed snapshot's storage may hold the next one. */
        uint64_t serial = 0;

        /** Builds the time index; message thread, before the snapshot is published. */
        void indexByTime() noexcept;
    };

    /** Where the message thread publishes a snapshot for the audio thread. The audio thread reads it with one atomic
        load of a plain pointer: no lock, not even the one the standard library takes for an atomic shared pointer,
        and no reference count. The slot's own reference lives on the message thread, which alone frees snapshots
        (replacePlayback). */
    class PlaybackSlot
    {
    public:
        /** The snapshot in the slot, or null. On the audio thread it stays valid until the end of the block that
            loaded it; on the message thread until the next replacePlayback. */
        const PlaybackData* load() const noexcept { return current.load(); }

        /** The slot's own reference; message thread only. */
        std::shared_ptr<const PlaybackData> share() const { return owner; }

        const PlaybackData* operator->() const noexcept { return load(); }
        bool operator== (std::nullptr_t) const noexcept { return load() == nullptr; }
        bool operator!= (std::nullptr_t) const noexcept { return load() != nullptr; }

    private:
        friend class PulsewrightAudioProcessor;

        std::atomic<const PlaybackData*> current{nullptr};
        std::shared_ptr<const PlaybackData> owner;
    };

    /** A snapshot taken out of its slot, kept until no block can still be reading it. */
    struct RetiredPlayback
    {
        std::shared_ptr<const PlaybackData> snapshot;
        uint64_t blockEdgesWhenRetired = 0;
    };

    static constexpr int numSectionSlots = maxSongSections;

    /** The rate until prepareToPlay gives one, and the rate used when it gives one outside the usable range. */
    static constexpr double defaultSampleRate = 44100.0;

    /** Rates and host tempi that no real device or DAW reaches lie outside these ranges. Within them a block's work
        and MIDI are bounded by its length; outside, a rate counts as unusable and a tempo as not given. */
    static constexpr double lowestSampleRate = 1.0e3;
    static constexpr double highestSampleRate = 1.0e7;
    static constexpr double lowestHostTempo = 1.0;
    static constexpr double highestHostTempo = 1.0e3;

    /** How far, in beats, a playing host's position may lie from where the previous block ended and still be taken as
        the same place. Hosts report positions on a tick grid: Ardour rounds down to 1/1920 beat, others round to
        960 ticks per beat, down or to the nearest. Within one 960th of a beat either way the difference is the host's
        rounding and the timeline runs on from the previous block; beyond it the host has moved. A loop or a locate
        cannot hide inside it: a host loops and locates to places a user chose, a beat or more apart, never less
        than a tick away; a move that small would leave every hit within a tick of its place, sent once, and the
        distance is measured again in every block, so a position that moves on from there is followed. */
    static constexpr double hostGridTolerance = 1.0 / 960.0;

    PulsewrightAudioProcessor();
    ~PulsewrightAudioProcessor() override;

    //==============================================================================
    const juce::String getName() const override;

    void prepareToPlay (double newSampleRate, int maximumExpectedSamplesPerBlock) override;
    void releaseResources() override;

    void processBlock (juce::AudioBuffer<double>& buffer, juce::MidiBuffer& midi) override;
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;

    double getTailLengthSeconds() const override;
    bool acceptsMidi() const override;
    bool producesMidi() const override;

    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override;

    int getNumPrograms() override;
    int getCurrentProgram() override;
    void setCurrentProgram (int index) override;
    const juce::String getProgramName (int index) override;
    void changeProgramName (int index, const juce::String& newName) override;

    void getStateInformation (juce::MemoryBlock& destination) override;
    void setStateInformation (const void* data, int sizeInBytes) override;

    bool isBusesLayoutSupported (const BusesLayout& layout) const override;

    //==============================================================================
    /** The 18 host parameters, in the order hosts see them. */
    static juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout();

    /** Copies the parameters into settings (not its seed). Message thread, with stateLock held. */
    void readParameters();

    /** Tempo for song length and export: the last host tempo when it lies in minTempoBpm..maxTempoBpm, else the genre's
        default. */
    int currentBpm() const noexcept;

    /** Song length in seconds for the chosen duration and genre. */
    int songSeconds() const noexcept;

    /** Song length in bars for the chosen duration at currentBpm. */
    int songBars();

    /** Snapshot publication; message thread, with stateLock held outside the constructor. */
    void publishPatternPlayback();
    void publishSongPlayback();

    /** Stores a snapshot, or null, into a slot; message thread. A snapshot published for the first time gets its
        serial here. The one it replaces joins retiredPlayback, and every retired snapshot that no block can still be
        reading is freed here. */
    void replacePlayback (PlaybackSlot& slot, std::shared_ptr<PlaybackData> next);

    //==============================================================================
    /** Generation operations: message thread only; each takes stateLock and counts one revision per change. */
    void newPattern (SectionKind kind);
    void newFill();
    void newSong();
    void mutateCurrentPattern();
    void refreshFromParameters();
    void selectSection (int index);

    /** Copies for display and export, taken under stateLock. */
    Song getSongCopy();
    Pattern getPatternCopy();

    /** The pattern, the song, the lane locks and the revision that counts them, as one change left them. */
    struct GrooveView
    {
        Pattern pattern;
        Song song;
        std::array<bool, numDrumLanes> laneLocks{};
        int64_t revision = 0;
    };

    /** Takes a GrooveView under one hold of stateLock, so that no change lands between its parts; message thread,
        since it may wait for a generation or a restore. */
    GrooveView grooveViewOnMessageThread();

    /** The revision as it stands, without a lock; any thread. A window compares it with the revision of the view it
        shows, to learn whether there is something new to show. */
    int64_t grooveRevisionOnAnyThread() const noexcept { return revision.load(); }

    /** The internal preview transport; message thread, no lock. */
    void startTransport();
    void stopTransport();
    bool isTransportPlaying() const noexcept { return transportPlaying.load (std::memory_order_acquire); }

    /** Lane locks for lanes 0..3; other lanes read false and ignore writes. */
    bool isLaneLocked (int lane) const noexcept;
    void setLaneLocked (int lane, bool locked) noexcept;

    /** Takes the seed for the current counter value and moves the counter on; the caller holds stateLock. */
    void advanceSeed();

    //==============================================================================
    /** Audio-thread playback, one body for both sample types. */
    template<typename SampleType> void processBlockImpl (juce::AudioBuffer<SampleType>& buffer, juce::MidiBuffer& midi);

    /** Preview synthesizer: sounds every note-on of the block's MIDI with a kit below soundKitMidiOnly; that kit and
        every one above it are silent. The voices are rendered and started by synth::renderPreview over voices and
        voiceCounter: the voice math lives in the synth library, free of the processor and of the framework, so that
        its tests need neither. */
    void renderPreview (juce::AudioBuffer<float>& buffer, const juce::MidiBuffer& midi, int32_t kit);
    void renderPreview (juce::AudioBuffer<double>& buffer, const juce::MidiBuffer& midi, int32_t kit);

    //==============================================================================
    juce::AudioProcessorValueTreeState parameters;
    juce::CriticalSection stateLock;

    GeneratorSettings settings;
    Pattern currentPattern;
    Song song;
    std::array<std::atomic<bool>, numDrumLanes> laneLocks;

    PlaybackSlot patternPlayback;
    PlaybackSlot songPlayback;
    std::array<PlaybackSlot, numSectionSlots> sectionPlayback;

    /** Moves on by one when a block begins and by one when it ends, so it is odd while a block may be reading a
        snapshot. A snapshot retired while it was even, or retired while it was odd and found changed since, is read
        by no block any more: the block that may have loaded it has ended, and every later one loads its successor. */
    std::atomic<uint64_t> blockEdges{0};

    /** Snapshots taken out of their slots that a block may still be reading; message thread only. */
    std::vector<RetiredPlayback> retiredPlayback;

    /** The last serial given to a snapshot. Atomic because a host may restore state on a thread of its own. */
    std::atomic<uint64_t> lastPlaybackSerial{0};

    std::atomic<int32_t> triggeredSection{-1};
    std::atomic<int64_t> revision{0};

    /** What the restores have done: setStateInformation records each, on whichever thread the host calls it, and a
        window asks it whether a control change is a restore's late echo rather than a request for new work. */
    RestoreEchoes restoreEchoes;

    std::atomic<double> hostBpm{0.0};

    // Written by both threads without a lock. startTransport, stopTransport and a block's write-back write them under
    // an odd transportRun, and a block uses them only as one run set them (readTransport). prepareToPlay sets
    // transportBeats to 0 outside any run: the framework calls it while no block runs, and a start or stop made at
    // the same time sets it to 0 as well.
    std::atomic<bool> transportPlaying{false};
    std::atomic<bool> transportFullSong{false};
    std::atomic<double> transportBeats{0.0};

    // Moves on by two with every start and stop. It is odd while startTransport or stopTransport writes the three
    // fields, or while a block writes its position back: a block reads the fields only between two equal even counts,
    // and writes back only when the count is still the one it read with them, so a start or stop made during the block
    // is neither half played nor overwritten.
    std::atomic<uint64_t> transportRun{0};

    /** Test seams, set only while no block runs. The first runs on the audio thread inside a block's read of the
        transport, after the run count and after each of the three fields (given how many of them it has read); the
        second between the read of a running internal transport and its write-back. */
    std::function<void (int fieldsRead)> duringTransportRead;
    std::function<void()> beforeTransportWriteBack;

    synth::VoiceArray voices{};
    uint64_t voiceCounter = 0;
    uint32_t seedCounter = 1; ///< read and written under stateLock, outside the constructor
    double sampleRate = defaultSampleRate;

    /** Scratch buffer for the filtered incoming MIDI, sized in prepareToPlay so blocks do not allocate. */
    juce::MidiBuffer filteredMidi;

    /** The block's generated messages and the writer of its MIDI, sized in prepareToPlay. */
    BlockMidi blockMidi;

    /** Where a block's time came from. */
    enum class TimeBase
    {
        none,    ///< nothing played: no position, or a stopped host
        host,    ///< the host's play head
        internal ///< the internal preview transport
    };

    /** What the previous block played; audio thread only, reset by prepareToPlay. A block that plays anything else
        ends the notes still sounding, and a block on a host that plays on continues from end. */
    struct PlayedBlock
    {
        TimeBase base = TimeBase::none;
        uint64_t transportRun = 0; ///< the internal transport's run
        uint64_t serial = 0;       ///< the snapshot played, 0 for none
        double end = 0.0;          ///< where the block's window ended, in beats
    };

    PlayedBlock lastBlock;

private:
    /** Builds the song for the settings and the chosen structure and length. */
    void rebuildSong();

    /** Generates the pattern of a kind and length and rebuilds the song, then publishes both. Message thread, with
        stateLock held outside the constructor. */
    void regeneratePatternAndSong (int32_t patternKind, int32_t patternBars);

    /** Makes transportRun odd for a change made on the message thread; returns the even count it had. */
    uint64_t claimTransport() noexcept;

    /** The internal transport as one run set it, read without waiting. */
    struct TransportRead
    {
        bool consistent = false; ///< false when every try met a start or stop in progress
        uint64_t run = 0;
        bool playing = false;
        bool fullSong = false;
        double beats = 0.0;
    };

    TransportRead readTransport() const;

    /** The end of a block on the internal transport: its position, or the stop at the song's end. */
    void writeTransportBack (uint64_t run, bool fullSong, double lengthBeats, double end) noexcept;

    /** Ends the sounding notes at the block's start unless it plays on what the previous block played: the same time
        base, run of the internal transport and snapshot, and on a host, a position where the previous block ended.
        Then remembers what this block played. */
    void endNotesUnlessPlayingOn (const PlayedBlock& played, bool hostPlaysOn, int numSamples) noexcept;

    /** Frees the retired snapshots that no block can still be reading; message thread. */
    void freeUnreadPlayback();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PulsewrightAudioProcessor)
};
