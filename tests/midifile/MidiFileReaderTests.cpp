// Files written by the writer, read back by midicsv, a MIDI file reader of its own.

#include "MidiCsvReader.h"
#include "MidiFileTestHelpers.h"
#include "MidiFileWriter.h"
#include "PatternGenerator.h"
#include "SongBuilder.h"
#include "TemporaryFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <deque>
#include <map>
#include <tuple>

namespace
{
/** One sounding note as the file has it. */
using NoteSpan = std::tuple<int, uint32_t, uint32_t, int>; // note, on tick, off tick, velocity

// Keeps one track's records in the order the file has them, since copy_if keeps order and
// checkFile reads them by position.
std::vector<MidiCsvRecord> recordsOfTrack (const std::vector<MidiCsvRecord>& records, int track)
{
    std::vector<MidiCsvRecord> result;
    std::copy_if (records.begin(), records.end(), std::back_inserter (result),
                  [track] (const MidiCsvRecord& r) { return r.track == track; });
    return result;
}

// Turns beats into ticks at 960 per quarter, rounding halves up and clamping anything before beat
// 0 to tick 0: 0.11 beats is 105.6 ticks, plus 0.5 gives 106.1, floored to 106.
uint32_t roundToTicks (double beats)
{
    return uint32_t (std::floor (std::max (beats, 0.0) * 960.0 + 0.5));
}

std::vector<NoteSpan> expectedSpans (const std::vector<NoteEvent>& events, double offsetBeats)
{
    std::vector<NoteSpan> spans;

    for (const auto& e : events)
    {
        const uint32_t on = roundToTicks (e.startBeat + offsetBeats);
        // The end is rounded from the absolute end beat, not from the length. It is pushed to at
        // least one tick after the start, so a hit too short to reach the next tick still ends
        // after it begins: 0.0001 beats rounds to the start tick and becomes start plus 1.
        const uint32_t off = std::max (roundToTicks (e.startBeat + offsetBeats + e.lengthBeats), on + 1);
        spans.emplace_back (e.note, on, off, e.velocity);
    }

    return spans;
}

// midicsv writes text meta values inside double quotes, so expected titles are wrapped the same
// way.
std::string quoted (const std::string& text)
{
    return "\"" + text + "\"";
}

/** Checks everything a sequencer reads from the file; expected holds the notes as the hits place them. */
void checkFile (const std::vector<MidiCsvRecord>& records, int bars, uint32_t microsecondsPerQuarter,
                const std::string& name, std::vector<NoteSpan> expected)
{
    ASSERT_FALSE (records.empty());
    EXPECT_EQ (records.front().type, "Header");
    // Format 1, two tracks, 960 ticks per quarter note.
    EXPECT_EQ (records.front().values, (std::vector<std::string>{"1", "2", "960"}));

    // A 4/4 bar at 960 ticks per quarter is 3840 ticks, so 2 bars end at tick 7680.
    const uint32_t length = uint32_t (bars) * 3840;

    const auto conductor = recordsOfTrack (records, 1);
    ASSERT_EQ (conductor.size(), 5u);
    EXPECT_EQ (conductor[0].type, "Start_track");
    EXPECT_EQ (conductor[1].type, "Title_t");
    EXPECT_EQ (conductor[1].values, (std::vector<std::string>{quoted ("Pulsewright Conductor")}));
    EXPECT_EQ (conductor[2].type, "Tempo");
    EXPECT_EQ (conductor[2].values, (std::vector<std::string>{std::to_string (microsecondsPerQuarter)}));
    EXPECT_EQ (conductor[3].type, "Time_signature");
    // 4/4 in MIDI terms: numerator 4, denominator as a power of two (2), 24 clocks per click,
    // eight 32nd notes per quarter.
    EXPECT_EQ (conductor[3].values, (std::vector<std::string>{"4", "2", "24", "8"}));
    EXPECT_EQ (conductor[4].type, "End_track");
    EXPECT_EQ (conductor[4].tick, length);

    // Every conductor event except End_track sits at tick 0.
    for (size_t i = 0; i < 4; ++i)
        EXPECT_EQ (conductor[i].tick, 0u);

    const auto drums = recordsOfTrack (records, 2);
    ASSERT_GE (drums.size(), 3u);
    EXPECT_EQ (drums.front().type, "Start_track");
    EXPECT_EQ (drums[1].type, "Title_t");
    EXPECT_EQ (drums[1].values, (std::vector<std::string>{quoted (name)}));
    EXPECT_EQ (drums.back().type, "End_track");

    // Note-ons still open, kept per note number. A note-off closes the earliest open one, so
    // overlapping hits of one note pair up first in, first out.
    std::map<int, std::deque<std::pair<uint32_t, int>>> sounding;
    std::vector<NoteSpan> read;
    uint32_t lastTick = 0;
    bool lastWasNoteOn = false;

    // Skips Start_track and Title_t at the front and End_track at the back; everything between
    // must be a note event.
    for (size_t i = 2; i + 1 < drums.size(); ++i)
    {
        const auto& r = drums[i];
        ASSERT_EQ (r.values.size(), 3u) << r.type << " at " << r.tick;
        EXPECT_EQ (r.values[0], "9") << "not on channel 10 at " << r.tick;
        ASSERT_GE (r.tick, lastTick);

        const int note = std::stoi (r.values[1]), velocity = std::stoi (r.values[2]);

        if (r.type == "Note_on_c")
        {
            EXPECT_GT (velocity, 0) << "a note-on without velocity would read as a note-off";
            sounding[note].emplace_back (r.tick, velocity);
            lastWasNoteOn = true;
        }
        else
        {
            ASSERT_EQ (r.type, "Note_off_c");
            // Together with the order check, this means that at any one tick every note-off comes
            // before every note-on.
            EXPECT_FALSE (lastWasNoteOn && r.tick == lastTick) << "note-off after a note-on at tick " << r.tick;
            ASSERT_FALSE (sounding[note].empty()) << "note-off of a silent note " << note << " at " << r.tick;
            const auto [onTick, onVelocity] = sounding[note].front();
            sounding[note].pop_front();
            read.emplace_back (note, onTick, r.tick, onVelocity);
            lastWasNoteOn = false;
        }

        lastTick = r.tick;
    }

    for (const auto& [note, waiting] : sounding)
        EXPECT_TRUE (waiting.empty()) << "note " << note << " never ends";

    // The track ends on the last bar line, or later if a note-off falls past it.
    EXPECT_EQ (drums.back().tick, std::max (length, lastTick));

    // Both lists are sorted as tuples, so the order of notes within a tick does not matter.
    std::sort (read.begin(), read.end());
    std::sort (expected.begin(), expected.end());
    EXPECT_EQ (read, expected);
}
} // namespace

TEST (MidiFileIndependentReader, GeneratedPatternReadsBackNoteForNote)
{
    TemporaryFolder folder{"midifile"};
    ASSERT_FALSE (folder.path.empty());

    GeneratorSettings settings;
    settings.genre = genreTrap;
    const auto pattern = generatePattern (settings, kindChorus, 2, 0);
    ASSERT_FALSE (pattern.events.empty());

    const auto path = folder.path / "Pulsewright Pattern.mid";
    // At 90 BPM a quarter lasts 60,000,000 / 90 = 666,666.67 microseconds, written truncated as
    // 666666.
    ASSERT_TRUE (writePatternMidiFile (widen (path), pattern, 90, nullptr));

    checkFile (readWithMidicsv (path, folder.path / "pattern.csv"), pattern.bars, 666666, pattern.name,
               expectedSpans (pattern.events, 0.0));
}

TEST (MidiFileIndependentReader, LongestSongReadsBackNoteForNote)
{
    TemporaryFolder folder{"midifile"};
    ASSERT_FALSE (folder.path.empty());

    GeneratorSettings settings;
    settings.genre = genreDrumAndBass;
    // 384 bars of drum and bass at 174 BPM, below 344827 microseconds per quarter (60,000,000 /
    // 174 = 344,827.6, truncated).
    const auto song = buildSong (settings, 384, structureClassic);
    ASSERT_EQ (song.totalBars, 384);

    // Placed from the sections themselves rather than through the engine's own timeline.
    std::vector<NoteSpan> expected;

    for (const auto& section : song.sections)
    {
        // Four beats a bar, so a section starting at bar 8 shifts its hits by 32 beats.
        const auto spans = expectedSpans (section.pattern.events, 4.0 * section.startBar);
        expected.insert (expected.end(), spans.begin(), spans.end());
    }

    // Ensures the comparison covers a song full of notes rather than agreeing on a nearly empty
    // one.
    ASSERT_GT (expected.size(), 1000u);

    const auto path = folder.path / "Pulsewright Song.mid";
    ASSERT_TRUE (writeSongMidiFile (widen (path), song, 174, nullptr));

    checkFile (readWithMidicsv (path, folder.path / "song.csv"), song.totalBars, 344827, song.name,
               std::move (expected));
}
