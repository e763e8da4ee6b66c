#include "PulsewrightAudioProcessor.h"
#include "StateBlockReader.h"

#include <vector>

// The saved state is the parameter tree with the seed counter and the lane locks added, in the framework's binary
// XML block (StateBlockReader reads one back). Pattern and song are not saved; a restore regenerates them.

namespace
{
const juce::Identifier seedCounterProperty ("seedCounter");

juce::Identifier lockProperty (int lane)
{
    return juce::Identifier ("lock" + juce::String (lane));
}

const juce::Identifier parameterIdProperty ("id");

/** The parameters of the processor that have no entry among the tree's children. */
std::vector<juce::RangedAudioParameter*> parametersMissingFrom (juce::AudioProcessorValueTreeState& parameters,
                                                                const juce::ValueTree& tree)
{
    std::vector<juce::RangedAudioParameter*> missing;

    for (auto* parameter : parameters.processor.getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter))
            if (!tree.getChildWithProperty (parameterIdProperty, ranged->paramID).isValid())
                missing.push_back (ranged);

    return missing;
}

/** A parameter that a restored block does not mention keeps its current value. This framework version would reset
    it to its default when the parameter tree adds the missing entry, so the entry is added here first, holding the
    current value. */
void keepUnmentionedParameters (juce::AudioProcessorValueTreeState& parameters, juce::ValueTree& tree,
                                const std::vector<juce::RangedAudioParameter*>& unmentioned)
{
    static const juce::Identifier valueProperty ("value"), parameterType ("PARAM");

    for (auto* parameter : unmentioned)
    {
        juce::ValueTree entry (parameterType);
        entry.setProperty (parameterIdProperty, parameter->paramID, nullptr);
        entry.setProperty (valueProperty, parameters.getRawParameterValue (parameter->paramID)->load(), nullptr);
        tree.appendChild (entry, nullptr);
    }
}
} // namespace

void PulsewrightAudioProcessor::getStateInformation (juce::MemoryBlock& destination)
{
    auto state = parameters.copyState();
    state.setProperty (seedCounterProperty, static_cast<juce::int64> (seedCounter), nullptr);

    for (int lane = 0; lane < numDrumLanes; ++lane)
        state.setProperty (lockProperty (lane), laneLocks[static_cast<size_t> (lane)].load(), nullptr);

    if (const auto xml = state.createXml())
        copyXmlToBinary (*xml, destination);
}

void PulsewrightAudioProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    auto tree = parseStateBlob (data, sizeInBytes, parameters.state.getType());

    if (!tree.isValid())
        return;

    const auto unmentioned = parametersMissingFrom (parameters, tree);

    if (!fitsStateElementLimit (tree, static_cast<int> (unmentioned.size())))
        return;

    // The framework's text-to-integer conversion, then the low 32 bits of it.
    const auto counter = static_cast<juce::int64> (tree.getProperty (seedCounterProperty, 1));
    seedCounter = static_cast<uint32_t> (static_cast<uint64_t> (counter));

    for (int lane = 0; lane < numDrumLanes; ++lane)
        laneLocks[static_cast<size_t> (lane)].store (static_cast<bool> (tree.getProperty (lockProperty (lane), false)));

    keepUnmentionedParameters (parameters, tree, unmentioned);
    parameters.replaceState (tree);

    const juce::ScopedLock lock (stateLock);
    readParameters();
    settings.seed = seedFor (seedCounter);
    regeneratePatternAndSong (kindVerse, 2);
    ++revision;
}
