#include "PlaybackTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cerrno>
#include <cstdlib>
#include <new>
#include <thread>

// Every heap allocation and release in this executable is counted when the thread making it has asked to be
// watched; the audio thread asks only around its processBlock calls. The C allocation functions are replaced as well
// as operator new and delete, because the framework's buffers allocate with malloc and realloc directly.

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
thread_local bool watched = false;
std::atomic<long> watchedAllocations{0};
std::atomic<long> watchedReleases{0};

void countAllocation() noexcept
{
    if (watched)
        watchedAllocations.fetch_add (1, std::memory_order_relaxed);
}

void countRelease (void* p) noexcept
{
    if (p != nullptr && watched)
        watchedReleases.fetch_add (1, std::memory_order_relaxed);
}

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

namespace
{
struct SteadyStateCase
{
    const char* name;
    bool internalTransport;
    bool fullSong;
    bool doublePrecision;
};

void PrintTo (const SteadyStateCase& c, std::ostream* os)
{
    *os << c.name;
}

class SteadyStatePlayback : public testing::TestWithParam<SteadyStateCase>
{
};

/** A host loop on a thread of its own: a persistent MIDI buffer with a passed-through note and a section trigger
    now and then, the transport moving on by each block. */
template<typename SampleType>
void playBlocks (PulsewrightAudioProcessor& processor, TestPlayHead& playHead, int warmUpBlocks, int watchedBlocks,
                 int& mostVoices)
{
    constexpr int blockSize = 512;
    juce::AudioBuffer<SampleType> audio (2, blockSize);
    juce::MidiBuffer midi;
    midi.ensureSize (4096);
    const double beatsPerBlock = blockSize * 120.0 / (44100.0 * 60.0);

    for (int block = 0; block < warmUpBlocks + watchedBlocks; ++block)
    {
        midi.clear();
        const juce::uint8 passThrough[] = {0x90, 50, 70};
        midi.addEvent (passThrough, 3, 17);

        if (block % 50 == 0)
        {
            const auto note = firstSectionTriggerNote + (block / 50) % 4;
            const juce::uint8 trigger[] = {0x90, static_cast<juce::uint8> (note), 100};
            midi.addEvent (trigger, 3, 3);
        }

        playHead.ppq = block * beatsPerBlock;

        watched = block >= warmUpBlocks;
        processor.processBlock (audio, midi);
        watched = false;

        int active = 0;

        for (const auto& voice : processor.voices)
            active += voice.active ? 1 : 0;

        mostVoices = std::max (mostVoices, active);
    }
}

TEST_P (SteadyStatePlayback, AudioThreadNeitherAllocatesNorFrees)
{
    const auto& c = GetParam();

    TestPlayHead playHead;
    playHead.bpm = 120.0;
    PulsewrightAudioProcessor processor;
    processor.setPlayHead (&playHead);
    setChoiceIfChanged (processor, ParameterIds::playMode, c.fullSong ? playModeFullSong : playModePattern);
    processor.hostBpm.store (120.0);

    if (c.internalTransport)
        processor.startTransport();

    watchedAllocations = 0;
    watchedReleases = 0;
    int mostVoices = 0;

    // The audio thread of this test prepares and plays, as a host's would.
    std::thread audioThread (
        [&]
        {
            processor.prepareToPlay (44100.0, 512);

            if (c.doublePrecision)
                playBlocks<double> (processor, playHead, 200, 3000, mostVoices);
            else
                playBlocks<float> (processor, playHead, 200, 3000, mostVoices);
        });
    audioThread.join();
    processor.setPlayHead (nullptr);

    EXPECT_GT (mostVoices, 1);
    EXPECT_GT (processor.voiceCounter, 3000u);
    EXPECT_EQ (watchedAllocations.load(), 0);
    EXPECT_EQ (watchedReleases.load(), 0);
}

INSTANTIATE_TEST_SUITE_P (Modes, SteadyStatePlayback,
                          testing::Values (SteadyStateCase{"HostPattern", false, false, false},
                                           SteadyStateCase{"HostFullSong", false, true, false},
                                           SteadyStateCase{"TransportPatternDouble", true, false, true}),
                          [] (const testing::TestParamInfo<SteadyStateCase>& param) { return param.param.name; });

TEST (RegenerationDuringPlayback, AudioThreadNeitherAllocatesNorFreesWhileSongAndPatternAreReplaced)
{
    // The host plays the whole song over and over on the Studio kit, so that a block holds its snapshot most of the
    // time; meanwhile the message thread replaces pattern, song and sections again and again.
    TestPlayHead playHead;
    playHead.bpm = 120.0;
    PulsewrightAudioProcessor processor;
    processor.setPlayHead (&playHead);
    setChoiceIfChanged (processor, ParameterIds::playMode, playModeFullSong);
    processor.hostBpm.store (120.0);
    processor.refreshFromParameters();

    watchedAllocations = 0;
    watchedReleases = 0;
    std::atomic<bool> regenerating{true};
    std::atomic<long> blocks{0};

    std::thread audioThread (
        [&]
        {
            constexpr int blockSize = 256;
            processor.prepareToPlay (44100.0, blockSize);
            juce::AudioBuffer<float> audio (2, blockSize);
            juce::MidiBuffer midi;
            midi.ensureSize (4096);
            const double beatsPerBlock = blockSize * 120.0 / (44100.0 * 60.0);
            const double songBeats = std::atomic_load (&processor.songPlayback)->lengthBeats;
            long block = 0;

            while (regenerating)
            {
                midi.clear();
                playHead.ppq = std::fmod (static_cast<double> (block++) * beatsPerBlock, songBeats);

                watched = true;
                processor.processBlock (audio, midi);
                watched = false;
                ++blocks;
            }
        });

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
