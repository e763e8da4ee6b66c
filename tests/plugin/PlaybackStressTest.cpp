#include "PlaybackTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

// The message thread's whole repertoire, a fixed number of times through, against an audio thread that plays block
// after block. Built under ThreadSanitizer as well, where any unsynchronised access between the two shows up as a
// report. In every build, a stop made while a block runs must hold once that block is over: the block's write-back
// must not bring back the run it played.

namespace
{
constexpr int repertoireSize = 12;
constexpr int timesThrough = 25;

void waitForBlocks (const std::atomic<long>& blocks, long count)
{
    const long until = blocks + count;

    while (blocks < until)
        std::this_thread::yield();
}

/** Holds a block between its read of the running transport and its write-back while the message thread stops it,
    so that the stop lands there rather than wherever the scheduler puts it. */
struct StopInsideABlock
{
    std::atomic<bool> armed{false}, blockWaiting{false}, stopped{false};

    void inTheBlock() // audio thread
    {
        if (!armed.exchange (false))
            return;

        blockWaiting = true;

        while (!stopped)
            std::this_thread::yield();
    }

    void stop (PulsewrightAudioProcessor& processor, const std::atomic<long>& blocks) // message thread
    {
        stopped = false;
        blockWaiting = false;
        armed = true;

        // A block whose section slot is empty writes nothing back: after a few such blocks, stop without waiting.
        const long giveUpAt = blocks + 20;

        while (!blockWaiting && blocks < giveUpAt)
            std::this_thread::yield();

        if (!armed.exchange (false))
            while (!blockWaiting)
                std::this_thread::yield();

        processor.stopTransport();
        stopped = true;
    }
};

void runMessageThreadOperations (PulsewrightAudioProcessor& processor, const juce::MemoryBlock& savedState,
                                 const std::atomic<long>& blocks, StopInsideABlock& stopper, int& stopsOverwritten)
{
    for (int round = 0; round < repertoireSize * timesThrough; ++round)
    {
        // Every operation meets the audio thread at work.
        waitForBlocks (blocks, 1);

        switch (round % repertoireSize)
        {
            case 0:
                processor.newPattern (kindVerse);
                break;
            case 1:
                processor.startTransport();
                break;
            case 2:
                processor.newFill();
                break;
            case 3:
                processor.newSong();
                break;
            case 4:
                processor.selectSection (round % 9);
                break;
            case 5:
                // The block running now ends, then a whole block after the stop.
                stopper.stop (processor, blocks);
                waitForBlocks (blocks, 2);
                stopsOverwritten += processor.transportPlaying.load() || processor.transportBeats.load() != 0.0 ? 1 : 0;
                break;
            case 6:
                processor.mutateCurrentPattern();
                break;
            case 7:
                setChoiceIfChanged (processor, ParameterIds::playMode, (round / repertoireSize) % 2);
                break;
            case 8:
                processor.setStateInformation (savedState.getData(), static_cast<int> (savedState.getSize()));
                break;
            case 9:
                processor.refreshFromParameters();
                break;
            case 10:
                setChoiceIfChanged (processor, ParameterIds::soundKit, (round / repertoireSize) % 5);
                break;
            default:
            {
                juce::MemoryBlock state;
                processor.getStateInformation (state);
                processor.setLaneLocked (round % 4, !processor.isLaneLocked (round % 4));
                break;
            }
        }
    }
}

TEST (PlaybackUnderLoad, AudioThreadPlaysWhileTheMessageThreadRegeneratesAndRestores)
{
    TestPlayHead playHead;
    playHead.bpm = 128.0;
    PulsewrightAudioProcessor processor;
    processor.setPlayHead (&playHead);

    juce::MemoryBlock savedState;
    processor.getStateInformation (savedState);

    std::atomic<bool> audioRunning{true};
    std::atomic<long> blocks{0};
    int stopsOverwritten = 0;
    StopInsideABlock stopper;
    processor.beforeTransportWriteBack = [&] { stopper.inTheBlock(); };
    bool audioStayedInRange = true;

    // Section triggers now and then, and the host starting and stopping under the internal transport.
    SimulatedAudioThread<float> host;
    host.blockSize = 256;
    host.rate = 48000.0;
    host.bpm = 128.0;
    host.triggerEvery = 40;
    host.playOn = [&] (long) { return audioRunning.load(); };
    host.beforeBlock = [&] (long block) { playHead.playing = (block / 200) % 4 != 3; };
    host.afterBlock = [&] (long, const juce::AudioBuffer<float>& audio, const juce::MidiBuffer&)
    {
        for (int channel = 0; channel < 2; ++channel)
        {
            const float magnitude = audio.getMagnitude (channel, 0, audio.getNumSamples());
            audioStayedInRange = audioStayedInRange && std::isfinite (magnitude) && magnitude <= 1.0f;
        }

        ++blocks;
    };

    std::thread audioThread ([&] { host.run (processor, playHead); });

    // The test's own thread is the message thread: it made the processor and owns the message manager.
    runMessageThreadOperations (processor, savedState, blocks, stopper, stopsOverwritten);
    audioRunning = false;
    audioThread.join();
    processor.setPlayHead (nullptr);
    processor.beforeTransportWriteBack = nullptr;

    EXPECT_GE (blocks.load(), repertoireSize * timesThrough);
    EXPECT_TRUE (audioStayedInRange);
    EXPECT_EQ (stopsOverwritten, 0);
    EXPECT_GE (processor.revision.load(), 6 * timesThrough);
}

//==============================================================================
// The hand-over of snapshots. The standard library makes an atomic shared pointer wait for one of a few mutexes
// that the whole process shares, picked by the pointer's address: any atomic shared-pointer operation anywhere in
// the host could then hold up the block. The block must not need any of them.

struct SlotCase
{
    const char* name;
    int playMode;
    std::vector<BlockMessage> input;
    PulsewrightAudioProcessor::PlaybackSlot& (*slot) (PulsewrightAudioProcessor&);
};

void PrintTo (const SlotCase& c, std::ostream* os)
{
    *os << c.name;
}

#if defined(__GLIBCXX__)
class SnapshotHandOver : public testing::TestWithParam<SlotCase>
{
};

TEST_P (SnapshotHandOver, BlockNeverWaitsForTheLockThatAtomicSharedPointersTakeForTheSlot)
{
    const auto& c = GetParam();

    TestPlayHead playHead;
    playHead.ppq = 0.0;
    playHead.bpm = 120.0;
    PulsewrightAudioProcessor processor;
    processor.prepareToPlay (44100.0, 44100);
    processor.setPlayHead (&playHead);
    setChoiceIfChanged (processor, ParameterIds::playMode, c.playMode);

    // The lock that std::atomic_load takes for a shared pointer at the slot's address, held by this thread until the
    // block on the other has ended.
    std::optional<std::_Sp_locker> slotLock;
    std::vector<BlockMessage> played;

    const bool finished = finishWithoutWaiting (
        [&] { played = playBlock (processor, 44100, c.input); },
        [&] { slotLock.emplace (static_cast<const void*> (&c.slot (processor))); }, [&] { slotLock.reset(); });
    processor.setPlayHead (nullptr);

    EXPECT_TRUE (finished) << "the block waited for the lock";
    EXPECT_FALSE (played.empty()) << "the block played from the slot";
}

PulsewrightAudioProcessor::PlaybackSlot& patternSlot (PulsewrightAudioProcessor& p)
{
    return p.patternPlayback;
}

PulsewrightAudioProcessor::PlaybackSlot& secondSectionSlot (PulsewrightAudioProcessor& p)
{
    return p.sectionPlayback[1];
}

PulsewrightAudioProcessor::PlaybackSlot& songSlot (PulsewrightAudioProcessor& p)
{
    return p.songPlayback;
}

INSTANTIATE_TEST_SUITE_P (
    Slots, SnapshotHandOver,
    testing::Values (SlotCase{"Pattern", playModePattern, {}, patternSlot},
                     SlotCase{"Section", playModePattern, {noteOn (0, 61, 100, 1)}, secondSectionSlot},
                     SlotCase{"Song", playModeFullSong, {}, songSlot}),
    [] (const testing::TestParamInfo<SlotCase>& param) { return std::string (param.param.name); });
#endif

/** A block on the internal transport held between its read of the transport and its write-back, so that the
    message thread can replace the snapshot that it has loaded. */
struct HeldBlock
{
    explicit HeldBlock (PulsewrightAudioProcessor& p)
        : processor (p)
    {
        processor.prepareToPlay (48000.0, 256);
        processor.startTransport();
        processor.beforeTransportWriteBack = [this]
        {
            inside = true;

            while (!released)
                std::this_thread::yield();
        };

        audioThread = std::thread ([this] { playBlock (processor, 256); });

        while (!inside)
            std::this_thread::yield();
    }

    ~HeldBlock()
    {
        if (audioThread.joinable())
            release();
    }

    void release()
    {
        released = true;
        audioThread.join();
        processor.beforeTransportWriteBack = nullptr;
    }

    PulsewrightAudioProcessor& processor;
    std::atomic<bool> inside{false}, released{false};
    std::thread audioThread;
};

using WeakSnapshots = std::vector<std::weak_ptr<const PulsewrightAudioProcessor::PlaybackData>>;

/** Every snapshot that the processor's slots hold now. */
void addSlotSnapshots (const PulsewrightAudioProcessor& processor, WeakSnapshots& snapshots)
{
    snapshots.push_back (processor.patternPlayback.share());
    snapshots.push_back (processor.songPlayback.share());

    for (const auto& section : processor.sectionPlayback)
        if (section != nullptr)
            snapshots.push_back (section.share());
}

TEST (RetiredSnapshots, AreFreedOnlyOnceTheBlockThatMayReadThemHasEnded)
{
    PulsewrightAudioProcessor processor;
    HeldBlock block (processor);
    const std::weak_ptr<const PulsewrightAudioProcessor::PlaybackData> loaded = processor.patternPlayback.share();
    processor.newPattern (kindChorus);
    const std::weak_ptr<const PulsewrightAudioProcessor::PlaybackData> retiredDuringTheBlock =
        processor.patternPlayback.share();
    processor.newPattern (kindVerse);

    EXPECT_FALSE (loaded.expired());
    EXPECT_FALSE (retiredDuringTheBlock.expired());

    block.release();
    processor.newPattern (kindFill);

    EXPECT_TRUE (loaded.expired());
    EXPECT_TRUE (retiredDuringTheBlock.expired());
    EXPECT_TRUE (processor.retiredPlayback.empty());
}

TEST (RetiredSnapshots, AreFreedWithTheProcessor)
{
    WeakSnapshots snapshots;

    {
        PulsewrightAudioProcessor processor;
        HeldBlock block (processor);
        addSlotSnapshots (processor, snapshots);
        processor.newSong();
        block.release();
        addSlotSnapshots (processor, snapshots);

        EXPECT_FALSE (processor.retiredPlayback.empty());
    }

    for (const auto& snapshot : snapshots)
        EXPECT_TRUE (snapshot.expired());
}
} // namespace
