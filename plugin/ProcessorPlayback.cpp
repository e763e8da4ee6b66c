#include "PulsewrightAudioProcessor.h"

// The audio thread's half of the processor: the block body and the preview synthesizer's entry points.

void PulsewrightAudioProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    processBlockImpl (buffer, midi);
}

void PulsewrightAudioProcessor::processBlock (juce::AudioBuffer<double>& buffer, juce::MidiBuffer& midi)
{
    processBlockImpl (buffer, midi);
}

template <typename SampleType>
void PulsewrightAudioProcessor::processBlockImpl (juce::AudioBuffer<SampleType>& buffer, juce::MidiBuffer& /*midi*/)
{
    buffer.clear();
}

template void PulsewrightAudioProcessor::processBlockImpl (juce::AudioBuffer<float>&, juce::MidiBuffer&);
template void PulsewrightAudioProcessor::processBlockImpl (juce::AudioBuffer<double>&, juce::MidiBuffer&);

void PulsewrightAudioProcessor::renderPreview (juce::AudioBuffer<float>& /*buffer*/, const juce::MidiBuffer& /*midi*/,
                                               int32_t /*kit*/)
{
}

void PulsewrightAudioProcessor::renderPreview (juce::AudioBuffer<double>& /*buffer*/, const juce::MidiBuffer& /*midi*/,
                                               int32_t /*kit*/)
{
}

void PulsewrightAudioProcessor::renderVoices (juce::AudioBuffer<float>& /*buffer*/, int /*startSample*/,
                                              int /*endSample*/)
{
}

void PulsewrightAudioProcessor::renderVoices (juce::AudioBuffer<double>& /*buffer*/, int /*startSample*/,
                                              int /*endSample*/)
{
}

void PulsewrightAudioProcessor::triggerVoice (int32_t /*note*/, int32_t /*velocity*/, int32_t /*kit*/) {}
