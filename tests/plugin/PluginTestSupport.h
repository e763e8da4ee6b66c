#pragma once

#include "PulsewrightAudioProcessor.h"

#include <ostream>

inline bool operator== (const NoteEvent& a, const NoteEvent& b)
{
    return a.startBeat == b.startBeat && a.lengthBeats == b.lengthBeats && a.note == b.note &&
           a.velocity == b.velocity && a.lane == b.lane;
}

inline void PrintTo (const NoteEvent& e, std::ostream* os)
{
    os->precision (17);
    *os << "{start " << e.startBeat << ", length " << e.lengthBeats << ", note " << e.note << ", velocity "
        << e.velocity << ", lane " << e.lane << "}";
}

inline bool operator== (const Pattern& a, const Pattern& b)
{
    return a.name == b.name && a.kind == b.kind && a.bars == b.bars && a.seed == b.seed && a.events == b.events;
}

inline void PrintTo (const Pattern& p, std::ostream* os)
{
    *os << "{\"" << p.name << "\", kind " << p.kind << ", " << p.bars << " bars, seed " << p.seed << ", "
        << p.events.size() << " events}";
}

inline bool operator== (const Song& a, const Song& b)
{
    if (a.name != b.name || a.totalBars != b.totalBars || a.seed != b.seed || a.sections.size() != b.sections.size())
        return false;

    for (size_t i = 0; i < a.sections.size(); ++i)
        if (a.sections[i].name != b.sections[i].name || a.sections[i].startBar != b.sections[i].startBar ||
            !(a.sections[i].pattern == b.sections[i].pattern))
            return false;

    return true;
}

inline void PrintTo (const Song& s, std::ostream* os)
{
    *os << "{\"" << s.name << "\", " << s.totalBars << " bars, seed " << s.seed << ", " << s.sections.size()
        << " sections}";
}

/** Sets a parameter to a value in its own range, as the host would. */
inline void setParameter (PulsewrightAudioProcessor& processor, const char* identifier, float value)
{
    auto* parameter = processor.parameters.getParameter (identifier);
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
}

/** Writes a raw value straight into the parameter's atomic, bypassing the range, to reach odd values. */
inline void setRawValue (PulsewrightAudioProcessor& processor, const char* identifier, float value)
{
    processor.parameters.getRawParameterValue (identifier)->store (value);
}
