#pragma once

#include "DrumChannel.h"
#include "FileReplace.h"
#include "GrooveTypes.h"

#include <cstdint>
#include <string>
#include <vector>

/** The time resolution of the files written, in ticks per quarter note. */
constexpr uint32_t ticksPerQuarterNote = 960;

/** Builds a complete format-1 Standard MIDI File at ticksPerQuarterNote: a conductor track (name, tempo, 4/4) and
    one drum track with the hits as note-on/note-off on drumChannel.
    events may come in any order; bars below 1 count as 1; bpm is limited to minTempoBpm..maxTempoBpm. */
std::vector<uint8_t> buildMidiFile (const std::vector<NoteEvent>& events, int32_t bars, int32_t bpm,
                                    const std::string& trackName);

/** Appends a chunk: the four characters of id ("MThd" or "MTrk"), the body's size as a 32-bit big-endian
    number, then the body. */
void appendChunk (std::vector<uint8_t>& out, const char* id, const std::vector<uint8_t>& body);

/** Appends value as a MIDI variable-length quantity (7-bit groups, most significant first). */
void writeVarLen (std::vector<uint8_t>& out, uint32_t value);

/** Writes the pattern as a MIDI file to path, whole or not at all (see writeFileInFolder). On failure returns
    false, sets *error (when error is not null) and leaves the destination as it was; on success *error is not
    touched. */
bool writePatternMidiFile (const std::wstring& path, const Pattern& pattern, int32_t bpm, std::string* error);

/** Writes the whole song, all sections on one timeline, as a MIDI file to path; results as writePatternMidiFile. */
bool writeSongMidiFile (const std::wstring& path, const Song& song, int32_t bpm, std::string* error);

/** As above, into a folder that the caller has opened and checked, so that what was checked is what is written
    into. */
bool writePatternMidiFile (const FileInFolder& destination, const Pattern& pattern, int32_t bpm, std::string* error);
bool writeSongMidiFile (const FileInFolder& destination, const Song& song, int32_t bpm, std::string* error);
