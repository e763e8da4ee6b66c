// libFuzzer target: arbitrary bytes as a saved-state block. Whatever a host hands over must neither crash the
// reader, nor trip a sanitizer, nor throw; whatever the reader accepts must come back unchanged from a block written
// the way the processor writes one. A restore either leaves the processor as it was or takes the block, and then the
// block it saves restores the same state and pattern again.
//
// Every input goes through the block reader, which is fast. Only the inputs it accepts go through a whole restore,
// which regenerates the pattern and rebuilds the song and costs far more than reading.

#include "GrooveComparison.h"
#include "PulsewrightAudioProcessor.h"
#include "StateBlockReader.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

namespace
{
// Both live for the whole run; the parameter tree's timer needs the message manager.
juce::ScopedJuceInitialiser_GUI* framework = nullptr;
PulsewrightAudioProcessor* processor = nullptr;

const juce::Identifier stateType ("PulsewrightState");

/** Everything a restore sets: counter, locks, parameters, pattern and song. */
struct RestoredState
{
    explicit RestoredState (PulsewrightAudioProcessor& p)
        : seedCounter (p.seedCounter)
        , pattern (p.currentPattern)
        , song (p.song)
    {
        for (int lane = 0; lane < numDrumLanes; ++lane)
            locks.push_back (p.isLaneLocked (lane));

        for (auto* parameter : p.getParameters())
            values.push_back (parameter->getValue());
    }

    bool operator== (const RestoredState& other) const
    {
        return seedCounter == other.seedCounter && locks == other.locks && values == other.values &&
               pattern == other.pattern && song == other.song;
    }

    uint32_t seedCounter;
    std::vector<bool> locks;
    std::vector<float> values;
    Pattern pattern;
    Song song;
};
} // namespace

// The entry points libFuzzer calls; it has no header that declares them.
extern "C" int LLVMFuzzerInitialize (int*, char***);
extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size);

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    framework = new juce::ScopedJuceInitialiser_GUI();
    processor = new PulsewrightAudioProcessor();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    const auto tree = parseStateBlob (data, static_cast<int> (size), stateType);

    if (!tree.isValid())
        return 0;

    juce::MemoryBlock rewritten;
    if (const auto xml = tree.createXml())
        juce::AudioProcessor::copyXmlToBinary (*xml, rewritten);

    const auto reread = parseStateBlob (rewritten.getData(), static_cast<int> (rewritten.getSize()), stateType);

    if (!reread.isEquivalentTo (tree))
        std::abort(); // an accepted tree, written again, reads back as something else or not at all

    const RestoredState before (*processor);
    const auto revision = processor->revision.load();
    processor->setStateInformation (data, static_cast<int> (size));

    if (processor->revision.load() == revision)
    {
        if (!(RestoredState (*processor) == before))
            std::abort(); // the processor refused the block but changed

        return 0;
    }

    const RestoredState restored (*processor);
    juce::MemoryBlock saved;
    processor->getStateInformation (saved);
    processor->setStateInformation (saved.getData(), static_cast<int> (saved.getSize()));

    if (processor->revision.load() != revision + 2)
        std::abort(); // a block this processor saved was not restored

    if (!(RestoredState (*processor) == restored))
        std::abort(); // restored from its own save, the processor holds another state or pattern than before

    return 0;
}
