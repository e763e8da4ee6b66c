#pragma once

#include <cstdint>

/** One of the preview synthesizer's voices. The default value is the idle voice. */
struct PreviewVoice
{
    bool active = false;
    int32_t note = 36;
    int32_t kit = 0;
    float gain = 0.0f;
    double phase = 0.0;
    double age = 0.0;
    float lastNoise = 0.0f;
    uint32_t rngState = 1;
};
