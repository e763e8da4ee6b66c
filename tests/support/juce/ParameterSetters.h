#pragma once

// Parameter changes made the way a host makes them. Free of the test framework, so that benchmarks use them too; an
// identifier the processor does not have throws, which fails the test that passed it.

#include "PulsewrightAudioProcessor.h"

#include <stdexcept>
#include <string>

/** Sets a parameter to a value of its own range (a choice index, a percentage in 0..1), as a host would: the value
    is sent even when the parameter already has it. */
inline void setParameter (PulsewrightAudioProcessor& processor, const char* identifier, float value)
{
    auto* parameter = processor.parameters.getParameter (identifier);

    if (parameter == nullptr)
        throw std::invalid_argument (std::string ("no parameter ") + identifier);

    parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
}

/** Chooses an item of a choice parameter as a host would: the value is sent even when the item is already chosen. */
inline void setChoice (PulsewrightAudioProcessor& processor, const char* identifier, int index)
{
    setParameter (processor, identifier, static_cast<float> (index));
}

/** Chooses an item through the choice parameter's own assignment, which sends nothing when the item is already
    chosen. */
inline void setChoiceIfChanged (PulsewrightAudioProcessor& processor, const char* identifier, int index)
{
    auto* parameter = dynamic_cast<juce::AudioParameterChoice*> (processor.parameters.getParameter (identifier));

    if (parameter == nullptr)
        throw std::invalid_argument (std::string ("no choice parameter ") + identifier);

    *parameter = index;
}
