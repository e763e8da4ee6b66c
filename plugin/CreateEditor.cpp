#include "PulsewrightAudioProcessor.h"

// The framework's generic parameter editor stands in until the plug-in window exists.
juce::AudioProcessorEditor* PulsewrightAudioProcessor::createEditor()
{
    return new juce::GenericAudioProcessorEditor (*this);
}
