#include "PlaybackTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <new>
#include <thread>

#include <sys/resource.h>

// Every heap allocation and release in this executable is counted when the thread making it has asked to be
// watched; the audio thread asks only around its processBlock calls. The C allocation functions are replaced as well
// as operator new and delete, because the framework's buffers allocate with malloc and realloc directly. Under
// ThreadSanitizer, whose own allocator must see every allocation, its allocation hooks count instead.

#if defined(__SANITIZE_THREAD__)
#define PULSEWRIGHT_COUNT_WITH_SANITIZER_HOOKS 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define PULSEWRIGHT_COUNT_WITH_SANITIZER_HOOKS 1
#endif
#endif

namespace
{
thread_local bool watched = false;
std::atomic<long> watchedAllocations{0};
std::atomic<long> watchedReleases{0};

void countAllocation() noexcept
{
    if (watched)
        watchedAllocations.fetch_add (1, std::memory_order_relaxed);
}

void countRelease (const volatile void* p) noexcept
{
    if (p != nullptr && watched)
        watchedReleases.fetch_add (1, std::memory_order_relaxed);
}
} // namespace

#if defined(PULSEWRIGHT_COUNT_WITH_SANITIZER_HOOKS)

extern "C" int __sanitizer_install_malloc_and_free_hooks (void (*onAllocation) (const volatile void*, std::size_t),
                                                          void (*onRelease) (const volatile void*));

namespace
{
void countHookedAllocation (const volatile void*, std::size_t) noexcept
{
    countAllocation();
}

[[maybe_unused]] const int hooksInstalled =
    __sanitizer_install_malloc_and_free_hooks (countHookedAllocation, countRelease);
} // namespace

#else

extern "C"
{
    void* __libc_malloc (std::size_t);
    void* __libc_calloc (std::size_t, std::size_t);
    void* __libc_realloc (void*, std::size_t);
    void* __libc_memalign (std::size_t, std::size_t);
    void __libc_free (void*);
}

namespace
{

void* allocate (std::size_t size, std::size_t alignment = 0) noexcept
{
    countAllocation();

    if (size == 0)
        size = 1;

    return alignment > alignof (std::max_align_t) ? __libc_memalign (alignment, size) : __libc_malloc (size);
}

void release (void* p) noexcept
{
    countRelease (p);
    __libc_free (p);
}

void* allocateOrThrow (std::size_t size, std::size_t alignment = 0)
{
    if (auto* p = allocate (size, alignment))
        return p;

    throw std::bad_alloc();
}
} // namespace

extern "C"
{
    void* malloc (std::size_t size)
    {
        countAllocation();
        return __libc_malloc (size);
    }

    void* calloc (std::size_t count, std::size_t size)
    {
        countAllocation();
        return __libc_calloc (count, size);
    }

    void* realloc (void* p, std::size_t size)
    {
        countAllocation();
        return __libc_realloc (p, size);
    }

    void* memalign (std::size_t alignment, std::size_t size)
    {
        countAllocation();
        return __libc_memalign (alignment, size);
    }

    void* aligned_alloc (std::size_t alignment, std::size_t size)
    {
        countAllocation();
        return __libc_memalign (alignment, size);
    }

    int posix_memalign (void** result, std::size_t alignment, std::size_t size)
    {
        countAllocation();
        *result = __libc_memalign (alignment, size);
        return *result != nullptr ? 0 : ENOMEM;
    }

    void free (void* p)
    {
        countRelease (p);
        __libc_free (p);
    }
}

void* operator new (std::size_t size)
{
    return allocateOrThrow (size);
}
void* operator new[] (std::size_t size)
{
    return allocateOrThrow (size);
}
void* operator new (std::size_t size, std::align_val_t a)
{
    return allocateOrThrow (size, static_cast<std::size_t> (a));
}
void* operator new[] (std::size_t size, std::align_val_t a)
{
    return allocateOrThrow (size, static_cast<std::size_t> (a));
}
void* operator new (std::size_t size, const std::nothrow_t&) noexcept
{
    return allocate (size);
}
void* operator new[] (std::size_t size, const std::nothrow_t&) noexcept
{
    return allocate (size);
}
void* operator new (std::size_t size, std::align_val_t a, const std::nothrow_t&) noexcept
{
    return allocate (size, static_cast<std::size_t> (a));
}
void* operator new[] (std::size_t size, std::align_val_t a, const std::nothrow_t&) noexcept
{
    return allocate (size, static_cast<std::size_t> (a));
}

void operator delete (void* p) noexcept
{
    release (p);
}
void operator delete[] (void* p) noexcept
{
    release (p);
}
void operator delete (void* p, std::size_t) noexcept
{
    release (p);
}
void operator delete[] (void* p, std::size_t) noexcept
{
    release (p);
}
void operator delete (void* p, std::align_val_t) noexcept
{
    release (p);
}
void operator delete[] (void* p, std::align_val_t) noexcept
{
    release (p);
}
void operator delete (void* p, std::size_t, std::align_val_t) noexcept
{
    release (p);
}
void operator delete[] (void* p, std::size_t, std::align_val_t) noexcept
{
    release (p);
}
void operator delete (void* p, const std::nothrow_t&) noexcept
{
    release (p);
}
void operator delete[] (void* p, const std::nothrow_t&) noexcept
{
    release (p);
}

#endif

namespace
{
struct SteadyStateCase
{
    const char* name;
    bool internalTransport;
    bool fullSong;
    bool doublePrecision;
    double rate = 44100.0;
    double bpm = 120.0;
    int blockSize = 512;
    bool densest = false;
    int warmUpBlocks = 200;
    int watchedBlocks = 3000;
};

void PrintTo (const SteadyStateCase& c, std::ostream* os)
{
    *os << c.name;
}

class SteadyStatePlayback : public testing::TestWithParam<SteadyStateCase>
{
};

/** The busiest material the generator makes: every shaping control at its top, Electronic, a fill in every bar or
    the longest song of the busiest structure. */
void makeDensest (PulsewrightAudioProcessor& processor, bool song)
{
    setChoice (processor, ParameterIds::genre, genreElectronic);

    for (const auto* control : {ParameterIds::density, ParameterIds::energy, ParameterIds::syncopation,
                                ParameterIds::variation, ParameterIds::experimental})
        setParameter (processor, control, 1.0f);

    if (song)
    {
        setChoice (processor, ParameterIds::songStructure, 3);
        setChoice (processor, ParameterIds::songDuration, songDurationChoices.count - 1);
        processor.newSong();
    }
    else
    {
        processor.newFill();
    }
}

/** What a run of blocks showed besides the allocations. */
struct PlayedBlocks
{
    int mostVoices = 0;
    int mostMessages = 0;
};

/** Plays on the thread that calls it, as a host's audio thread: a passed-through note in every block and a section
    trigger now and then, the play head moving on by each block (and starting the song again after its end). Only the
    processBlock calls of the watched blocks are counted. */
template<typename SampleType>
PlayedBlocks playBlocks (PulsewrightAudioProcessor& processor, TestPlayHead& playHead, const SteadyStateCase& c)
{
    PlayedBlocks played;
    SimulatedAudioThread<SampleType> host;
    host.blockSize = c.blockSize;
    host.rate = c.rate;
    host.bpm = c.bpm;
    host.wrapBeats = c.fullSong ? processor.songPlayback->lengthBeats : 0.0;
    host.everyBlock = {noteOn (17, 50, 70, 1)};
    host.triggerEvery = c.densest ? 0 : 50; // a section would take the densest material's place
    host.triggerSections = 4;
    host.triggerSample = 3;
    host.playOn = [&] (long block) { return block < c.warmUpBlocks + c.watchedBlocks; };
    host.beforeBlock = [&] (long block) { watched = block >= c.warmUpBlocks; };
    host.afterBlock = [&] (long, const juce::AudioBuffer<SampleType>&, const juce::MidiBuffer& midi)
    {
        watched = false;
        int active = 0;

        for (const auto& voice : processor.voices)
            active += voice.active ? 1 : 0;

        played.mostVoices = std::max (played.mostVoices, active);
        played.mostMessages = std::max (played.mostMessages, midi.getNumEvents());
    };

    host.run (processor, playHead);
    return played;
}

TEST_P (SteadyStatePlayback, AudioThreadNeitherAllocatesNorFrees)
{
    const auto& c = GetParam();

    TestPlayHead playHead;
    PulsewrightAudioProcessor processor;
    processor.setPlayHead (&playHead);
    setChoiceIfChanged (processor, ParameterIds::playMode, c.fullSong ? playModeFullSong : playModePattern);
    processor.hostBpm.store (120.0);

    if (c.densest)
        makeDensest (processor, c.fullSong);

    if (c.internalTransport)
        processor.startTransport();

    watchedAllocations = 0;
    watchedReleases = 0;
    PlayedBlocks played;

    // The audio thread of this test prepares and plays, as a host's would.
    std::thread audioThread (
        [&]
        {
            if (c.doublePrecision)
                played = playBlocks<double> (processor, playHead, c);
            else
                played = playBlocks<float> (processor, playHead, c);
        });
    audioThread.join();
    processor.setPlayHead (nullptr);

    EXPECT_GT (played.mostVoices, 1);
    EXPECT_GT (processor.voiceCounter, static_cast<uint64_t> (c.watchedBlocks));
    EXPECT_EQ (watchedAllocations.load(), 0);
    EXPECT_EQ (watchedReleases.load(), 0);

    if (c.densest)
    {
        // The busiest material at the highest tempo and the lowest rate: over a hundred beats in one block.
        EXPECT_GT (played.mostMessages, 2000);
    }
}

// The last two: the most MIDI a block can carry inside the usable rates and tempi, in a block as long as hosts make.
INSTANTIATE_TEST_SUITE_P (
    Modes, SteadyStatePlayback,
    testing::Values (SteadyStateCase{"HostPattern", false, false, false},
                     SteadyStateCase{"HostFullSong", false, true, false},
                     SteadyStateCase{"TransportPatternDouble", true, false, true},
                     SteadyStateCase{"DensestPatternAtTheBoundsOfRateAndTempo", false, false, false,
                                     PulsewrightAudioProcessor::lowestSampleRate,
                                     PulsewrightAudioProcessor::highestHostTempo, 8192, true, 100, 100},
                     SteadyStateCase{"DensestSongAtTheBoundsOfRateAndTempo", false, true, false,
                                     PulsewrightAudioProcessor::lowestSampleRate,
                                     PulsewrightAudioProcessor::highestHostTempo, 8192, true, 100, 100}),
    [] (const testing::TestParamInfo<SteadyStateCase>& param) { return param.param.name; });

TEST (RegenerationDuringPlayback, AudioThreadNeitherAllocatesNorFreesWhileSongAndPatternAreReplaced)
{
    // The host plays the whole song over and over on the Studio kit, so that a block holds its snapshot most of the
    // time; meanwhile the message thread replaces pattern, song and sections again and again.
    TestPlayHead playHead;
    PulsewrightAudioProcessor processor;
    processor.setPlayHead (&playHead);
    setChoiceIfChanged (processor, ParameterIds::playMode, playModeFullSong);
    processor.hostBpm.store (120.0);
    processor.refreshFromParameters();

    watchedAllocations = 0;
    watchedReleases = 0;
    std::atomic<bool> regenerating{true};
    std::atomic<long> blocks{0};

    SimulatedAudioThread<float> host;
    host.blockSize = 256;
    host.wrapBeats = processor.songPlayback->lengthBeats;
    host.playOn = [&] (long) { return regenerating.load(); };
    host.beforeBlock = [] (long) { watched = true; };
    host.afterBlock = [&] (long, const juce::AudioBuffer<float>&, const juce::MidiBuffer&)
    {
        watched = false;
        ++blocks;
    };

    std::thread audioThread ([&] { host.run (processor, playHead); });

    // Until thousands of replacements have been made and many of them found the audio thread holding the snapshot
    // they replaced.
    int replacements = 0;
    int heldByABlock = 0;

    while ((replacements < 3000 || heldByABlock < 200) && replacements < 20000)
    {
        const long blocksBefore = blocks;

        if (replacements % 2 == 0)
            processor.refreshFromParameters();
        else
            processor.newPattern (kindChorus);

        ++replacements;
        heldByABlock += processor.retiredPlayback.empty() ? 0 : 1;

        // Let at least one block run between two replacements.
        while (blocks == blocksBefore)
            std::this_thread::yield();
    }

    regenerating = false;
    audioThread.join();
    processor.setPlayHead (nullptr);

    EXPECT_GE (heldByABlock, 200);
    EXPECT_EQ (watchedAllocations.load(), 0);
    EXPECT_EQ (watchedReleases.load(), 0);
}

/** A sanitizer supplies its shadow memory page by page on first use, also for memory that the program has used before,
    so the thread's page faults say something about the program only without one. */
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool pageFaultsAreTheProgramsOwn = false;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
constexpr bool pageFaultsAreTheProgramsOwn = false;
#else
constexpr bool pageFaultsAreTheProgramsOwn = true;
#endif
#else
constexpr bool pageFaultsAreTheProgramsOwn = true;
#endif

/** Pages of code, data or stack that the system has supplied to the calling thread on their first use so far. */
long pageFaultsOfThisThread()
{
    rusage usage{};
    getrusage (RUSAGE_THREAD, &usage);
    return usage.ru_minflt + usage.ru_majflt;
}

struct FirstBlockCase
{
    double rate;
    int blockSize;
};

/** What the first block after prepareToPlay cost its thread. */
struct FirstBlockCost
{
    uint64_t voicesStarted = 0;
    long allocations = 0;
    long pageFaults = 0;
};

/** A new processor prepared on a thread of its own, which then plays one block as a host's audio thread: the first
    pattern from just before its first hit, which falls on the block's second sample. */
FirstBlockCost playFirstBlock (const FirstBlockCase& c)
{
    TestPlayHead playHead;
    PulsewrightAudioProcessor processor;
    processor.setPlayHead (&playHead);
    playHead.bpm = 120.0;
    playHead.ppq = processor.patternPlayback->events.front().startBeat - 1.5 * 120.0 / (c.rate * 60.0);
    FirstBlockCost cost;

    std::thread audioThread (
        [&]
        {
            processor.prepareToPlay (c.rate, c.blockSize);
            // The host's buffers have carried audio and MIDI before: their pages are the host's, not the block's.
            juce::AudioBuffer<float> audio (2, c.blockSize);

            for (int channel = 0; channel < audio.getNumChannels(); ++channel)
                juce::FloatVectorOperations::fill (audio.getWritePointer (channel), 0.25f, c.blockSize);

            juce::MidiBuffer midi;
            midi.ensureSize (4096);
            midi.data.resize (4096);
            midi.clear();
            watchedAllocations = 0;
            pageFaultsOfThisThread();

            const long faultsBefore = pageFaultsOfThisThread();
            watched = true;
            processor.processBlock (audio, midi);
            watched = false;
            const long faultsAfter = pageFaultsOfThisThread();

            cost.pageFaults = faultsAfter - faultsBefore;
            cost.allocations = watchedAllocations.load();
        });
    audioThread.join();

    processor.setPlayHead (nullptr);
    cost.voicesStarted = processor.voiceCounter;
    return cost;
}

TEST (FirstBlock, StartsAVoiceWithoutAllocatingOrWaitingForTheSystemToSupplyAPage)
{
    // Run first in a process (as ctest runs it), the first case meets the voice loops for the first time there, as the
    // first block after a host has loaded the plug-in does.
    for (const auto c : {FirstBlockCase{192000.0, 16}, FirstBlockCase{48000.0, 512}})
    {
        SCOPED_TRACE (testing::Message() << c.rate << " Hz, " << c.blockSize << " samples");
        const auto cost = playFirstBlock (c);

        EXPECT_GT (cost.voicesStarted, 0u);
        EXPECT_EQ (cost.allocations, 0);
        if (pageFaultsAreTheProgramsOwn)
        {
            EXPECT_EQ (cost.pageFaults, 0);
        }
    }
}

TEST (AllocationCounter, SeesNewAndTheFrameworksBuffersOnAWatchedThreadOnly)
{
    watchedAllocations = 0;
    watchedReleases = 0;

    watched = true;
    auto* number = new int (7);
    juce::MidiBuffer midi;
    const juce::uint8 note[] = {0x90, 60, 100};
    midi.addEvent (note, 3, 0);
    watched = false;

    std::thread ([] { delete new int (8); }).join();

    watched = true;
    delete number;
    midi.clear();
    watched = false;

    EXPECT_EQ (watchedAllocations.load(), 2);
    EXPECT_EQ (watchedReleases.load(), 1);
}
} // namespace
