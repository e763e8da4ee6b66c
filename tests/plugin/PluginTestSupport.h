#pragma once

#include "GrooveComparison.h"
#include "ParameterSetters.h"
#include "PulsewrightAudioProcessor.h"

/** Writes a raw value straight into the parameter's atomic, bypassing the range, to reach odd values. */
inline void setRawValue (PulsewrightAudioProcessor& processor, const char* identifier, float value)
{
    processor.parameters.getRawParameterValue (identifier)->store (value);
}
