/*
 * Checks the bytes buildMidiFile produces, together with its encoders writeVarLen and appendChunk.
 * A file is a header chunk followed by two track chunks: a conductor track carrying its name,
 * tempo and time signature, and a drum track named after the pattern, holding timed
 * note-on/note-off pairs. splitChunks separates a built file into the two track bodies, and the
 * tests compare these against hand-assembled byte lists.
 */
#include "MidiFileTestHelpers.h"
#include "MidiFileWriter.h"

namespace
{
// Delta 0, the track-name meta event, then a length byte matching the 21-character name that
// follows.
const std::vector<uint8_t> conductorName = concat ({{0x00, 0xFF, 0x03, 0x15}, bytesOf ("Pulsewright Conductor")});
const std::vector<uint8_t> timeSignature = {0x00, 0xFF, 0x58, 0x04, 0x04, 0x02, 0x18, 0x08};

/** The drum track body without its leading name event. */
std::vector<uint8_t> drumEventsOf (const std::vector<NoteEvent>& events, int32_t bars, const std::string& name = "D")
{
    MidiFileChunks chunks;
    splitChunks (buildMidiFile (events, bars, 120, name), chunks);
    // The name event is 4 bytes plus the name, which holds only while the name's length fits one
    // variable-length byte, meaning under 128 bytes.
    const size_t nameEventSize = 4 + name.size();
    EXPECT_GE (chunks.drums.size(), nameEventSize);
    // The vector is returned even if the expectation above fails, so a short track can still give
    // a meaningless slice.
    return std::vector<uint8_t> (chunks.drums.begin() + long (nameEventSize), chunks.drums.end());
}
} // namespace

TEST (MidiFileBytes, OneBarSingleHitFileIsExactlyTheStandardLayout)
{
    const auto file = buildMidiFile ({hit (0.0, 0.11, 36, 100)}, 1, 90, "Verse");

    // One complete one-hit, one-bar file: the header, then the conductor track, then the drum
    // track with its name, one hit and its end.
    const auto expected = concat ({
        bytesOf ("MThd"),
        {0, 0, 0, 6, 0x00, 0x01, 0x00, 0x02, 0x03, 0xC0},
        bytesOf ("MTrk"),
        {0, 0, 0, 45},
        conductorName,
        {0x00, 0xFF, 0x51, 0x03, 0x0A, 0x2C, 0x2A},
        timeSignature,
        {0x9E, 0x00, 0xFF, 0x2F, 0x00},
        bytesOf ("MTrk"),
        {0, 0, 0, 22},
        {0x00, 0xFF, 0x03, 0x05},
        bytesOf ("Verse"),
        {0x00, 0x99, 0x24, 0x64},
        {0x6A, 0x89, 0x24, 0x00},
        {0x9D, 0x16, 0xFF, 0x2F, 0x00},
    });

    EXPECT_EQ (file, expected);
}

// Each value is split into 7-bit groups, most significant first, with the high bit set on every
// byte except the last. For example, 128 is one group of 1 followed by one of 0, giving 0x81 0x00.
// The writer still encodes a full 32-bit value in five bytes.
TEST (MidiFileBytes, VariableLengthQuantitiesUseTheShortestBigEndianForm)
{
    const struct
    {
        uint32_t value;
        std::vector<uint8_t> bytes;
    } cases[] = {
        {0, {0x00}},
        {127, {0x7F}},
        {128, {0x81, 0x00}},
        {3840, {0x9E, 0x00}},
        {16383, {0xFF, 0x7F}},
        {16384, {0x81, 0x80, 0x00}},
        {19200, {0x81, 0x96, 0x00}},
        {0x0FFFFFFF, {0xFF, 0xFF, 0xFF, 0x7F}},
        {0x10000000, {0x81, 0x80, 0x80, 0x80, 0x00}},
        {0xFFFFFFFF, {0x8F, 0xFF, 0xFF, 0xFF, 0x7F}},
    };

    for (const auto& c : cases)
    {
        // The pre-filled byte shows that writeVarLen appends to the vector and leaves existing
        // contents untouched.
        std::vector<uint8_t> out{0xAB};
        writeVarLen (out, c.value);
        EXPECT_EQ (out, concat ({{0xAB}, c.bytes})) << "value " << c.value;
    }
}

TEST (MidiFileBytes, ChunkIsAppendedWithItsBigEndianLength)
{
    std::vector<uint8_t> body (300);

    for (size_t i = 0; i < body.size(); ++i)
        body[i] = uint8_t (i);

    std::vector<uint8_t> out{0x01};
    appendChunk (out, "MTrk", body);

    // The 300-byte body is preceded by its tag and a four-byte big-endian length of 300.
    EXPECT_EQ (out, concat ({{0x01}, bytesOf ("MTrk"), {0x00, 0x00, 0x01, 0x2C}, body}));

    std::vector<uint8_t> empty;
    // An empty body still gets the tag and a four-byte zero length.
    appendChunk (empty, "MThd", {});
    EXPECT_EQ (empty, concat ({bytesOf ("MThd"), {0, 0, 0, 0}}));
}

TEST (MidiFileBytes, TempoIsLimitedToThirtyToThreeHundredBeatsPerMinute)
{
    const struct
    {
        int32_t bpm;
        std::vector<uint8_t> microseconds;
    } cases[] = {
        {90, {0x0A, 0x2C, 0x2A}},                                                             // 666666, truncated
        {120, {0x07, 0xA1, 0x20}},                                                            // 500000
        {300, {0x03, 0x0D, 0x40}},                                                            // 200000
        {400, {0x03, 0x0D, 0x40}}, {INT32_MAX, {0x03, 0x0D, 0x40}}, {30, {0x1E, 0x84, 0x80}}, // 2000000
        {20, {0x1E, 0x84, 0x80}},  {0, {0x1E, 0x84, 0x80}},         {INT32_MIN, {0x1E, 0x84, 0x80}},
    };

    for (const auto& c : cases)
    {
        MidiFileChunks chunks;
        splitChunks (buildMidiFile ({}, 1, c.bpm, "T"), chunks);
        // The tempo event begins at offset 25, after the 4 header bytes and 21 name bytes of the
        // conductor name event, and takes 7 bytes.
        const std::vector<uint8_t> tempoEvent (chunks.conductor.begin() + 25, chunks.conductor.begin() + 32);
        EXPECT_EQ (tempoEvent, concat ({{0x00, 0xFF, 0x51, 0x03}, c.microseconds})) << "bpm " << c.bpm;
    }
}

TEST (MidiFileBytes, ConductorEndsAfterTheBarCountWithAtLeastOneBar)
{
    const struct
    {
        int32_t bars;
        std::vector<uint8_t> endDelta;
        size_t conductorLength;
    } cases[] = {
        {INT32_MIN, {0x9E, 0x00}, 45}, {-3, {0x9E, 0x00}, 45},        {0, {0x9E, 0x00}, 45},
        {1, {0x9E, 0x00}, 45},         {4, {0xF8, 0x00}, 45},         // 15360 ticks
        {5, {0x81, 0x96, 0x00}, 46},                                  // 19200 ticks
        {384, {0xDA, 0x80, 0x00}, 46}, {546, {0xFF, 0xFC, 0x00}, 46}, // 2096640 ticks, the last that fits three bytes
    };

    for (const auto& c : cases)
    {
        MidiFileChunks chunks;
        splitChunks (buildMidiFile ({}, c.bars, 120, "T"), chunks);

        const auto expected = concat (
            {conductorName, {0x00, 0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20}, timeSignature, c.endDelta, {0xFF, 0x2F, 0x00}});
        EXPECT_EQ (chunks.conductor, expected) << "bars " << c.bars;
        // The conductor grows from 45 to 46 bytes once the end delta needs three variable-length
        // bytes instead of two.
        EXPECT_EQ (chunks.conductor.size(), c.conductorLength) << "bars " << c.bars;

        // Without hits the drum track ends at the same place.
        EXPECT_EQ (chunks.drums, concat ({{0x00, 0xFF, 0x03, 0x01, 'T'}, c.endDelta, {0xFF, 0x2F, 0x00}}))
            << "bars " << c.bars;
    }
}

TEST (MidiFileBytes, HitsBecomeTimedNoteOnAndNoteOffPairs)
{
    const struct
    {
        const char* what;
        std::vector<NoteEvent> events;
        int32_t bars;
        std::vector<uint8_t> drumEvents; // everything after the name event
    } cases[] = {
        {"starts round half up to ticks",
         {hit (0.25, 0.5, 38, 90), hit (1.0 / 1920.0, 0.25, 42, 70)},
         1,
         {0x01, 0x99, 0x2A, 0x46,       // 1/1920 beat is half a tick: tick 1
          0x81, 0x6F, 0x99, 0x26, 0x5A, // 0.25 beat: tick 240
          0x01, 0x89, 0x2A, 0x00,       // 241
          0x83, 0x5F, 0x89, 0x26, 0x00, // 720
          0x98, 0x30, 0xFF, 0x2F, 0x00}},
        {"a note-off goes before a note-on at the same tick, whatever the input order",
         {hit (0.25, 0.25, 42, 80), hit (0.0, 0.25, 42, 100)},
         1,
         {0x00, 0x99, 0x2A, 0x64, 0x81, 0x70, 0x89, 0x2A, 0x00, // 240: the first hit ends ...
          0x00, 0x99, 0x2A, 0x50,                               // ... before the repeat starts
          0x81, 0x70, 0x89, 0x2A, 0x00, 0x9A, 0x20, 0xFF, 0x2F, 0x00}},
        {"a hit of no length or under half a tick still lasts one tick",
         {hit (1.0, 0.0, 36, 100), hit (2.0, 0.0004, 38, 100)},
         1,
         {0x87, 0x40, 0x99, 0x24, 0x64, // 960
          0x01, 0x89, 0x24, 0x00,       // 961
          0x87, 0x3F, 0x99, 0x26, 0x64, // 1920
          0x01, 0x89, 0x26, 0x00,       // 1921
          0x8E, 0x7F, 0xFF, 0x2F, 0x00}},
        {"a hit before beat 0 starts at tick 0, and ends at tick 1 when it also ends before beat 0",
         {hit (-0.5, 0.25, 36, 100), hit (-0.5, 1.0, 38, 100)},
         1,
         {0x00, 0x99, 0x24, 0x64, 0x00, 0x99, 0x26, 0x64, 0x01, 0x89, 0x24, 0x00, // tick 1
          0x83, 0x5F, 0x89, 0x26, 0x00,                                           // tick 480
          0x9A, 0x20, 0xFF, 0x2F, 0x00}},
        {"a hit ending after the last bar ends the track at its note-off",
         {hit (3.5, 1.0, 36, 100)},
         1,
         {0x9A, 0x20, 0x99, 0x24, 0x64, // 3360
          0x87, 0x40, 0x89, 0x24, 0x00, // 4320, past 3840
          0x00, 0xFF, 0x2F, 0x00}},
        {"a hit ending exactly on the last bar line ends the track there",
         {hit (3.5, 0.5, 36, 100)},
         1,
         {0x9A, 0x20, 0x99, 0x24, 0x64, 0x83, 0x60, 0x89, 0x24, 0x00, 0x00, 0xFF, 0x2F, 0x00}},
        {"no bars still ends the drum track one bar after the start",
         {hit (1.0, 0.25, 36, 100)},
         0,
         {0x87, 0x40, 0x99, 0x24, 0x64, 0x81, 0x70, 0x89, 0x24, 0x00, 0x94, 0x50, 0xFF, 0x2F, 0x00}},
    };

    // Only the bytes after the name event are compared, so each case lists just delta-timed notes
    // and the end-of-track event.
    for (const auto& c : cases)
        EXPECT_EQ (drumEventsOf (c.events, c.bars), c.drumEvents) << c.what;
}

TEST (MidiFileBytes, TrackNameIsStoredWithItsVariableLengthSize)
{
    const struct
    {
        std::string name;
        std::vector<uint8_t> nameEventStart;
    } cases[] = {
        {"", {0x00, 0xFF, 0x03, 0x00}},
        {std::string (127, 'a'), {0x00, 0xFF, 0x03, 0x7F}},
        {std::string (128, 'b'), {0x00, 0xFF, 0x03, 0x81, 0x00}},
        {"Caf\xC3\xA9 Groove", {0x00, 0xFF, 0x03, 0x0C}}, // UTF-8 bytes as stored
    };

    for (const auto& c : cases)
    {
        MidiFileChunks chunks;
        splitChunks (buildMidiFile ({}, 2, 120, c.name), chunks);
        // With no hits, the drum track's end delta is the two-bar length, written right after the
        // name.
        EXPECT_EQ (chunks.drums, concat ({c.nameEventStart, bytesOf (c.name), {0xBC, 0x00, 0xFF, 0x2F, 0x00}}))
            << "name of " << c.name.size() << " bytes";
    }
}
