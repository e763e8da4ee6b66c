// libFuzzer target: arbitrary bytes as a saved-state block. Whatever a host hands over must neither crash the
// processor nor trip a sanitizer, and whatever state it ends up in must save a block that restores again.

#include "PulsewrightAudioProcessor.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace
{
// Both live for the whole run; the parameter tree's timer needs the message manager.
juce::ScopedJuceInitialiser_GUI* framework = nullptr;
PulsewrightAudioProcessor* processor = nullptr;
} // namespace

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    framework = new juce::ScopedJuceInitialiser_GUI();
    processor = new PulsewrightAudioProcessor();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    processor->setStateInformation (data, static_cast<int> (size));

    juce::MemoryBlock saved;
    processor->getStateInformation (saved);
    const auto revision = processor->revision.load();
    processor->setStateInformation (saved.getData(), static_cast<int> (saved.getSize()));

    if (processor->revision.load() != revision + 1)
        std::abort(); // a block this processor saved was not restored

    return 0;
}
