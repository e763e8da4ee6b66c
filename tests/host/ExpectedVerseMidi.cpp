// Prints the MIDI that a fresh Pulsewright instance must send on the cycles that a host played, so that a test
// can compare what a real host recorded with it. The cycles come on standard input, one "block START LENGTH" line
// each (samples, contiguous from 0; other lines are ignored); the arguments are the sample rate and the tempo. Each
// message is printed as "midi SAMPLE STATUS NOTE VELOCITY", ordered by sample as a MIDI buffer holds them.
//
// The pattern is the generator's reference Verse, checked against the engine's golden table first. By default the
// host's position is modelled as Ardour reports it: whole beats plus ticks of 1/1920 beat, so every cycle must start
// on a whole tick. With a third argument "exact" the cycles may start anywhere and the host is one that reports each
// cycle's exact position: every hit falls into the one cycle whose span holds it, at its offset from the cycle's start.

#include "GoldenPatterns.h"
#include "PatternGenerator.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace
{
constexpr double loopBeats = 8.0;
constexpr int64_t ticksPerBeat = 1920;

struct Message
{
    int64_t sample;
    int status;
    int note;
    int velocity;
};

int fail (const std::string& message)
{
    std::cerr << "expected_verse_midi: " << message << '\n';
    return 1;
}

/** The position of a cycle start as a host with a tick grid reports it, or a negative value off the grid. */
double hostBeatAt (int64_t sample, double sampleRate, double tempo)
{
    const double ticks =
        static_cast<double> (sample) * tempo * static_cast<double> (ticksPerBeat) / (sampleRate * 60.0);
    const auto wholeTicks = static_cast<int64_t> (std::llround (ticks));

    if (std::abs (ticks - static_cast<double> (wholeTicks)) > 1.0e-9)
        return -1.0;

    return static_cast<double> (wholeTicks / ticksPerBeat) +
           static_cast<double> (wholeTicks % ticksPerBeat) / static_cast<double> (ticksPerBeat);
}

/** The exact position of a sample. */
double exactBeatAt (int64_t sample, double sampleRate, double tempo)
{
    return static_cast<double> (sample) * tempo / (sampleRate * 60.0);
}

/** Every note-on and note-off of the looped pattern that falls into one cycle, from start up to end (by default the
    start plus the cycle's length), at its offset in the cycle. */
void emitCycle (const std::vector<NoteEvent>& verse, double start, double tempo, double sampleRate, int64_t cycleStart,
                int length, std::vector<Message>& out, std::optional<double> givenEnd = std::nullopt)
{
    const double beatsPerSample = tempo / (std::max (sampleRate, 1.0) * 60.0);
    const double end = givenEnd.value_or (start + static_cast<double> (length) * beatsPerSample);
    const int64_t lastOffset = std::max (length - 1, 0);

    std::vector<Message> cycle;
    const auto add = [&] (double beat, int status, int note, int velocity)
    {
        if (!(start <= beat && beat < end))
            return;

        const auto offset = std::clamp (static_cast<int64_t> ((beat - start) / beatsPerSample), int64_t{0}, lastOffset);
        cycle.push_back ({cycleStart + offset, status, note, velocity});
    };

    const auto first = static_cast<int64_t> (std::floor (start / loopBeats)) - 1;
    const auto last = static_cast<int64_t> (std::floor (end / loopBeats)) + 1;

    for (int64_t k = first; k <= last; ++k)
    {
        for (const auto& hit : verse)
        {
            const double on = static_cast<double> (k) * loopBeats + hit.startBeat;
            add (on, 0x99, hit.note & 0x7F, std::min (hit.velocity, 127));
            add (on + hit.lengthBeats, 0x89, hit.note & 0x7F, 0);
        }
    }

    std::stable_sort (cycle.begin(), cycle.end(),
                      [] (const Message& a, const Message& b) { return a.sample < b.sample; });
    out.insert (out.end(), cycle.begin(), cycle.end());
}
} // namespace

int main (int argc, char** argv)
{
    if (argc != 3 && !(argc == 4 && std::string (argv[3]) == "exact"))
        return fail ("usage: expected_verse_midi SAMPLE_RATE TEMPO [exact] < cycles");

    const double sampleRate = std::strtod (argv[1], nullptr);
    const double tempo = std::strtod (argv[2], nullptr);
    const bool exactHost = argc == 4;

    const auto verse = generatePattern (GeneratorSettings{}, kindVerse, 2, 0).events;

    if (verse.size() != golden::verseEvents.size())
        return fail ("the reference Verse has " + std::to_string (verse.size()) + " hits");

    for (size_t i = 0; i < verse.size(); ++i)
    {
        const auto& expected = golden::verseEvents[i];

        if (std::abs (verse[i].startBeat - expected.startBeat) > 5.0e-7 ||
            verse[i].lengthBeats != expected.lengthBeats || verse[i].note != expected.note ||
            verse[i].velocity != expected.velocity)
            return fail ("hit " + std::to_string (i + 1) + " of the reference Verse differs from the golden table");
    }

    std::vector<Message> messages;
    int64_t next = 0;
    std::string line;

    while (std::getline (std::cin, line))
    {
        std::istringstream fields (line);
        std::string kind;
        int64_t cycleStart = 0;
        int length = 0;

        if (!(fields >> kind) || kind != "block")
            continue;

        if (!(fields >> cycleStart >> length) || length <= 0)
            return fail ("unreadable line: " + line);

        if (cycleStart != next)
            return fail ("cycle at sample " + std::to_string (cycleStart) + ", expected one at " +
                         std::to_string (next));

        next = cycleStart + length;

        if (exactHost)
        {
            emitCycle (verse, exactBeatAt (cycleStart, sampleRate, tempo), tempo, sampleRate, cycleStart, length,
                       messages, exactBeatAt (next, sampleRate, tempo));
            continue;
        }

        const double start = hostBeatAt (cycleStart, sampleRate, tempo);

        if (start < 0.0)
            return fail ("the cycle at sample " + std::to_string (cycleStart) + " does not start on a whole tick");

        emitCycle (verse, start, tempo, sampleRate, cycleStart, length, messages);
    }

    if (next == 0)
        return fail ("no cycles on standard input");

    for (const auto& m : messages)
        std::printf ("midi %lld %d %d %d\n", static_cast<long long> (m.sample), m.status, m.note, m.velocity);

    return 0;
}
