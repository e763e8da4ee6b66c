/*
 * Creates the processor's editor, bound to it; the caller owns it.
 */
#include "PulsewrightAudioProcessor.h"

#include "PulsewrightAudioProcessorEditor.h"

juce::AudioProcessorEditor* PulsewrightAudioProcessor::createEditor()
{
    return new PulsewrightAudioProcessorEditor (*this);
}
