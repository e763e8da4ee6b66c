#include "PulsewrightAudioProcessor.h"

void PulsewrightAudioProcessor::getStateInformation (juce::MemoryBlock& /*destination*/) {}

void PulsewrightAudioProcessor::setStateInformation (const void* /*data*/, int /*sizeInBytes*/) {}
