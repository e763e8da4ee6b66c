#include "PulsewrightAudioProcessor.h"

#include "PatternGenerator.h"
#include "PatternMutation.h"
#include "SongBuilder.h"

#include <thread>

// Generation operations. They run on the message thread, each under stateLock (a scope guard, so an exception
// leaves it released and the revision unchanged), and hand their results to the audio thread only through
// freshly built snapshots.

uint32_t seedFor (uint32_t counter) noexcept
{
    const uint32_t seed = counter * 0x9E3779B1u + 0xE60B2026u;
    return seed == 0 ? 1u : seed;
}

void PulsewrightAudioProcessor::advanceSeed()
{
    const uint32_t counter = seedCounter;
    seedCounter = counter + 1;
    settings.seed = seedFor (counter);
}

void PulsewrightAudioProcessor::newPattern (SectionKind kind)
{
    const juce::ScopedLock lock (stateLock);
    readParameters();
    advanceSeed();
    const int bars = patternBarsForIndex (patternLengthIndex (parameters));
    currentPattern = generatePattern (settings, kind, bars, 0);
    triggeredSection.store (-1);
    publishPatternPlayback();
    ++revision;
}

void PulsewrightAudioProcessor::newFill()
{
    newPattern (kindFill);
}

void PulsewrightAudioProcessor::newSong()
{
    const juce::ScopedLock lock (stateLock);
    readParameters();
    advanceSeed();
    rebuildSong();

    // Every structure the parameter can name yields four to eight sections.
    jassert (!song.sections.empty());
    currentPattern = song.sections.front().pattern;
    triggeredSection.store (-1);
    publishPatternPlayback();
    publishSongPlayback();
    ++revision;
}

void PulsewrightAudioProcessor::mutateCurrentPattern()
{
    const juce::ScopedLock lock (stateLock);
    ++seedCounter;
    const uint32_t salt = seedCounter;

    // The knob nudge notifies listeners from inside this call; any that call back in re-enter stateLock.
    randomizeParameters (parameters, salt);
    readParameters();

    bool locks[numDrumLanes];

    for (int lane = 0; lane < numDrumLanes; ++lane)
        locks[lane] = laneLocks[static_cast<size_t> (lane)].load();

    currentPattern = mutatePattern (settings, currentPattern, locks, salt);
    triggeredSection.store (-1);
    publishPatternPlayback();
    ++revision;
}

void PulsewrightAudioProcessor::refreshFromParameters()
{
    const juce::ScopedLock lock (stateLock);
    readParameters();
    regeneratePatternAndSong (currentPattern.kind, currentPattern.bars);
    ++revision;
}

void PulsewrightAudioProcessor::selectSection (int index)
{
    const juce::ScopedLock lock (stateLock);

    if (index < 0 || static_cast<size_t> (index) >= song.sections.size())
        return;

    currentPattern = song.sections[static_cast<size_t> (index)].pattern;
    triggeredSection.store (-1);
    publishPatternPlayback();
    ++revision;
}

Song PulsewrightAudioProcessor::getSongCopy()
{
    const juce::ScopedLock lock (stateLock);
    return song;
}

Pattern PulsewrightAudioProcessor::getPatternCopy()
{
    const juce::ScopedLock lock (stateLock);
    return currentPattern;
}

PulsewrightAudioProcessor::GrooveView PulsewrightAudioProcessor::grooveViewOnMessageThread()
{
    GrooveView view;
    const juce::ScopedLock lock (stateLock);

    // Every change counts its revision before it lets go of stateLock, so the revision read here is the one whose
    // pattern, song and locks these are.
    view.pattern = currentPattern;
    view.song = song;

    for (size_t lane = 0; lane < view.laneLocks.size(); ++lane)
        view.laneLocks[lane] = laneLocks[lane].load();

    view.revision = revision.load();
    return view;
}

//==============================================================================
// Both switches hold transportRun odd while they write, so that a block's write-back cannot land between or after their
// stores. Each field is stored with release and loaded with acquire: a block that sees any of these stores also sees
// the count odd, or moved on, when it reads the count again, and so never uses half of a start or stop.
uint64_t PulsewrightAudioProcessor::claimTransport() noexcept
{
    // A block holds the count odd only for the few stores of its write-back, and never waits itself.
    for (;;)
    {
        auto run = transportRun.load (std::memory_order_relaxed);

        if ((run & 1u) == 0 &&
            transportRun.compare_exchange_weak (run, run + 1, std::memory_order_acquire, std::memory_order_relaxed))
            return run;

        std::this_thread::yield();
    }
}

void PulsewrightAudioProcessor::startTransport()
{
    const auto run = claimTransport();
    transportFullSong.store (isFullSongMode (parameterValue (parameters, ParameterIds::playMode)),
                             std::memory_order_release);
    transportBeats.store (0.0, std::memory_order_release);
    transportPlaying.store (true, std::memory_order_release);
    transportRun.store (run + 2, std::memory_order_release);
}

void PulsewrightAudioProcessor::stopTransport()
{
    const auto run = claimTransport();
    transportPlaying.store (false, std::memory_order_release);
    transportBeats.store (0.0, std::memory_order_release);
    transportRun.store (run + 2, std::memory_order_release);
}

bool PulsewrightAudioProcessor::isLaneLocked (int lane) const noexcept
{
    const auto index = static_cast<unsigned int> (lane);
    return index < static_cast<unsigned int> (numDrumLanes) && laneLocks[index].load();
}

void PulsewrightAudioProcessor::setLaneLocked (int lane, bool locked) noexcept
{
    const auto index = static_cast<unsigned int> (lane);

    if (index < static_cast<unsigned int> (numDrumLanes))
        laneLocks[index].store (locked);
}
