#include "PulsewrightAudioProcessor.h"
#include "SavedGroove.h"
#include "StateBlockReader.h"

#include <vector>

// The saved state is the parameter tree with the seed counter, the lane locks, the current pattern and the song
// added, in the framework's binary XML block (StateBlockReader reads one back). A restore gives back the pattern and
// the song that were saved; a block saved without them restores by generating them again, as it always did.
//
// Both directions hold stateLock throughout, since a host may save or restore on a thread of its own while the
// message thread generates. The live parameter tree never holds a groove: a restore takes it off the block's tree
// before that becomes the live one, so a save writes what plays now, never what was restored earlier.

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
    const juce::ScopedLock lock (stateLock);
    auto state = parameters.copyState();
    state.setProperty (seedCounterProperty, static_cast<juce::int64> (seedCounter), nullptr);

    for (int lane = 0; lane < numDrumLanes; ++lane)
        state.setProperty (lockProperty (lane), laneLocks[static_cast<size_t> (lane)].load(), nullptr);

    appendSavedGroove (state, currentPattern, song);

    if (const auto xml = state.createXml())
        copyXmlToBinary (*xml, destination);
}

void PulsewrightAudioProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    auto tree = parseStateBlob (data, sizeInBytes, parameters.state.getType());

    if (!tree.isValid())
        return;

    // A groove that is there but not as this processor writes one refuses the block whole: a restore that took the
    // parameters and made up the rest would pass off something else as the saved work.
    SavedGroove groove;
    const auto grooveStatus = readSavedGroove (tree, groove);

    if (grooveStatus == SavedGrooveStatus::invalid)
        return;

    removeSavedGroove (tree);
    const auto unmentioned = parametersMissingFrom (parameters, tree);

    // The next save adds the entries for unmentioned parameters and a groove again.
    if (!fitsStateElementLimit (tree, static_cast<int> (unmentioned.size()) + maxSavedGrooveElements()))
        return;

    const juce::ScopedLock lock (stateLock);

    // The restored parameters reach an open editor's controls inside replaceState; it leaves them alone meanwhile,
    // so that they neither build a song nor ask for a regeneration over the one restored here.
    auto restoring = restoreEchoes.beginRestoreOnAnyThread();

    // The framework's text-to-integer conversion, then the low 32 bits of it.
    const auto counter = static_cast<juce::int64> (tree.getProperty (seedCounterProperty, 1));
    seedCounter = static_cast<uint32_t> (static_cast<uint64_t> (counter));

    for (int lane = 0; lane < numDrumLanes; ++lane)
        laneLocks[static_cast<size_t> (lane)].store (static_cast<bool> (tree.getProperty (lockProperty (lane), false)));

    keepUnmentionedParameters (parameters, tree, unmentioned);
    parameters.replaceState (tree);

    for (auto* parameter : getParameters())
        restoring.recordValue (static_cast<size_t> (parameter->getParameterIndex()), parameter->getValue());

    readParameters();
    settings.seed = seedFor (seedCounter);

    if (grooveStatus == SavedGrooveStatus::valid)
    {
        currentPattern = std::move (groove.pattern);
        song = std::move (groove.song);
        publishPatternPlayback();
        publishSongPlayback();
    }
    else
    {
        regeneratePatternAndSong (kindVerse, defaultPatternBars);
    }

    restoring.finish();
    ++revision;
}
