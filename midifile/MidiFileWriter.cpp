#include "MidiFileWriter.h"

#include "SongBuilder.h"

#include <algorithm>
#include <fcntl.h>
#include <unistd.h>

namespace
{
constexpr uint32_t ticksPerBar = 4 * ticksPerQuarterNote;

constexpr char conductorTrackName[] = "Pulsewright Conductor";

const char* const openFailedMessage = "Could not open the destination file.";
const char* const writeFailedMessage = "The MIDI file could not be written completely.";

/** One channel event of the drum track before it is encoded. */
struct MidiFileEvent
{
    uint32_t tick;
    uint8_t status;
    uint8_t note;
    uint8_t velocity;
    uint8_t isNoteOff;
};

/** Writes the variable-length form of value at out, which has room for five bytes; returns the end. */
uint8_t* encodeVarLen (uint8_t* out, uint32_t value)
{
    int shift = 28;

    while (shift > 0 && (value >> shift) == 0)
        shift -= 7;

    for (; shift > 0; shift -= 7)
        *out++ = static_cast<uint8_t> (((value >> shift) & 0x7F) | 0x80);

    *out++ = static_cast<uint8_t> (value & 0x7F);
    return out;
}

/** Beats to ticks, rounded half up; anything before the start lands on tick 0. */
uint32_t beatsToTicks (double beats)
{
    return static_cast<uint32_t> (std::max (beats, 0.0) * static_cast<double> (ticksPerQuarterNote) + 0.5);
}

void appendBytes (std::vector<uint8_t>& out, std::initializer_list<uint8_t> bytes)
{
    out.insert (out.end(), bytes.begin(), bytes.end());
}

void appendText (std::vector<uint8_t>& out, const std::string& text)
{
    out.insert (out.end(), text.begin(), text.end());
}

void appendTrackName (std::vector<uint8_t>& body, const std::string& name)
{
    appendBytes (body, {0x00, 0xFF, 0x03});
    writeVarLen (body, static_cast<uint32_t> (name.size()));
    appendText (body, name);
}

void appendEndOfTrack (std::vector<uint8_t>& body, uint32_t delta)
{
    writeVarLen (body, delta);
    appendBytes (body, {0xFF, 0x2F, 0x00});
}

std::vector<uint8_t> buildConductorTrack (uint32_t lengthTicks, int32_t bpm)
{
    const auto tempo = static_cast<uint32_t> (std::clamp (bpm, minTempoBpm, maxTempoBpm));
    const uint32_t microsecondsPerQuarterNote = 60000000u / tempo;

    std::vector<uint8_t> body;
    body.reserve (64);
    appendTrackName (body, conductorTrackName);
    appendBytes (body, {0x00, 0xFF, 0x51, 0x03, static_cast<uint8_t> (microsecondsPerQuarterNote >> 16),
                        static_cast<uint8_t> (microsecondsPerQuarterNote >> 8),
                        static_cast<uint8_t> (microsecondsPerQuarterNote)});
    appendBytes (body, {0x00, 0xFF, 0x58, 0x04, 0x04, 0x02, 0x18, 0x08});
    appendEndOfTrack (body, lengthTicks);
    return body;
}

std::vector<MidiFileEvent> toSortedMidiEvents (const std::vector<NoteEvent>& events)
{
    std::vector<MidiFileEvent> midiEvents (events.size() * 2);
    auto* next = midiEvents.data();

    for (const auto& e : events)
    {
        const uint32_t onTick = beatsToTicks (e.startBeat);
        // A note that would end where it starts (or earlier) still sounds for one tick.
        const uint32_t offTick = std::max (beatsToTicks (e.startBeat + e.lengthBeats), onTick + 1);
        const auto note = static_cast<uint8_t> (e.note);

        *next++ = {onTick, drumNoteOnStatus, note, static_cast<uint8_t> (e.velocity), 0};
        *next++ = {offTick, drumNoteOffStatus, note, 0, 1};
    }

    // Note-offs go first at a shared tick so that a repeated note is released before it sounds again.
    // Stable, so that files come out identical on every standard library.
    std::stable_sort (midiEvents.begin(), midiEvents.end(),
                      [] (const MidiFileEvent& a, const MidiFileEvent& b)
                      { return a.tick < b.tick || (a.tick == b.tick && a.isNoteOff > b.isNoteOff); });
    return midiEvents;
}

std::vector<uint8_t> buildDrumTrack (const std::vector<NoteEvent>& events, uint32_t lengthTicks,
                                     const std::string& trackName)
{
    const auto midiEvents = toSortedMidiEvents (events);

    std::vector<uint8_t> body;
    appendTrackName (body, trackName);

    // Room for the longest form of every event (a five-byte delta and three data bytes), trimmed afterwards.
    const size_t eventsStart = body.size();
    body.resize (eventsStart + midiEvents.size() * 8);
    auto* out = body.data() + eventsStart;
    uint32_t previousTick = 0;

    for (const auto& event : midiEvents)
    {
        out = encodeVarLen (out, event.tick - previousTick);
        *out++ = event.status;
        *out++ = event.note;
        *out++ = event.velocity;
        previousTick = event.tick;
    }

    body.resize (static_cast<size_t> (out - body.data()));
    appendEndOfTrack (body, lengthTicks > previousTick ? lengthTicks - previousTick : 0);
    return body;
}

/** The wide path in the form the file system takes, UTF-8. Fails for a name no file can have (an embedded null
    character, a value that is not a Unicode character) rather than opening some other, shortened or altered name. */
bool toFileSystemPath (const std::wstring& wide, std::string& utf8)
{
    static_assert (sizeof (wchar_t) == 4, "wide strings are expected to hold whole code points");

    if (wide.find (L'\0') != std::wstring::npos)
        return false;

    utf8.clear();
    utf8.reserve (wide.size());

    for (const wchar_t c : wide)
    {
        const auto code = static_cast<uint32_t> (c);

        if (code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
            return false;

        if (code < 0x80)
        {
            utf8 += static_cast<char> (code);
        }
        else if (code < 0x800)
        {
            utf8 += static_cast<char> (0xC0 | (code >> 6));
            utf8 += static_cast<char> (0x80 | (code & 0x3F));
        }
        else if (code < 0x10000)
        {
            utf8 += static_cast<char> (0xE0 | (code >> 12));
            utf8 += static_cast<char> (0x80 | ((code >> 6) & 0x3F));
            utf8 += static_cast<char> (0x80 | (code & 0x3F));
        }
        else
        {
            utf8 += static_cast<char> (0xF0 | (code >> 18));
            utf8 += static_cast<char> (0x80 | ((code >> 12) & 0x3F));
            utf8 += static_cast<char> (0x80 | ((code >> 6) & 0x3F));
            utf8 += static_cast<char> (0x80 | (code & 0x3F));
        }
    }

    return true;
}

bool report (FileWriteResult result, std::string* error)
{
    if (result != FileWriteResult::written && error != nullptr)
        *error = result == FileWriteResult::couldNotOpen ? openFailedMessage : writeFailedMessage;

    return result == FileWriteResult::written;
}

FileWriteResult writeBytesToPath (const std::wstring& widePath, const std::vector<uint8_t>& bytes)
{
    std::string path;

    if (!toFileSystemPath (widePath, path))
        return FileWriteResult::couldNotOpen;

    const auto slash = path.rfind ('/');
    const std::string folderPath = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr (0, slash);

    // The folder is held while the file is written beside its destination and moved over it. The handle only names
    // it, so a folder that the user may write but not read (a drop box) takes a file too.
    const int folder = ::open (folderPath.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);

    if (folder < 0)
        return FileWriteResult::couldNotOpen;

    const auto result =
        writeFileInFolder ({folder, slash == std::string::npos ? path : path.substr (slash + 1)}, bytes);
    ::close (folder);
    return result;
}
} // namespace

void writeVarLen (std::vector<uint8_t>& out, uint32_t value)
{
    uint8_t bytes[5];
    out.insert (out.end(), bytes, encodeVarLen (bytes, value));
}

void appendChunk (std::vector<uint8_t>& out, const char* id, const std::vector<uint8_t>& body)
{
    const auto size = static_cast<uint32_t> (body.size());

    out.insert (out.end(), id, id + 4);
    appendBytes (out, {static_cast<uint8_t> (size >> 24), static_cast<uint8_t> (size >> 16),
                       static_cast<uint8_t> (size >> 8), static_cast<uint8_t> (size)});
    out.insert (out.end(), body.begin(), body.end());
}

std::vector<uint8_t> buildMidiFile (const std::vector<NoteEvent>& events, int32_t bars, int32_t bpm,
                                    const std::string& trackName)
{
    const uint32_t lengthTicks = static_cast<uint32_t> (std::max (bars, 1)) * ticksPerBar;

    const auto conductor = buildConductorTrack (lengthTicks, bpm);
    const auto drums = buildDrumTrack (events, lengthTicks, trackName);

    std::vector<uint8_t> file;
    file.reserve (14 + 8 + conductor.size() + 8 + drums.size());
    // Format 1, two tracks, the tick resolution.
    appendChunk (file, "MThd",
                 {0x00, 0x01, 0x00, 0x02, static_cast<uint8_t> (ticksPerQuarterNote >> 8),
                  static_cast<uint8_t> (ticksPerQuarterNote)});
    appendChunk (file, "MTrk", conductor);
    appendChunk (file, "MTrk", drums);
    return file;
}

namespace
{
std::vector<uint8_t> patternFileBytes (const Pattern& pattern, int32_t bpm)
{
    return buildMidiFile (pattern.events, pattern.bars, bpm, pattern.name);
}

std::vector<uint8_t> songFileBytes (const Song& song, int32_t bpm)
{
    // The flattened timeline is a temporary: it is gone before the file is opened.
    return buildMidiFile (flattenSong (song), song.totalBars, bpm, song.name);
}
} // namespace

bool writePatternMidiFile (const std::wstring& path, const Pattern& pattern, int32_t bpm, std::string* error)
{
    return report (writeBytesToPath (path, patternFileBytes (pattern, bpm)), error);
}

bool writeSongMidiFile (const std::wstring& path, const Song& song, int32_t bpm, std::string* error)
{
    return report (writeBytesToPath (path, songFileBytes (song, bpm)), error);
}

bool writePatternMidiFile (const FileInFolder& destination, const Pattern& pattern, int32_t bpm, std::string* error)
{
    return report (writeFileInFolder (destination, patternFileBytes (pattern, bpm)), error);
}

bool writeSongMidiFile (const FileInFolder& destination, const Song& song, int32_t bpm, std::string* error)
{
    return report (writeFileInFolder (destination, songFileBytes (song, bpm)), error);
}
