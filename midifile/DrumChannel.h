// The MIDI channel of the generated hits, shared by the MIDI file writer and the processor's live output so that a
// file and a playback put the same notes on the same channel. Standard library only.
#pragma once

#include <cstdint>

/** The General MIDI drum channel, counted from 1 as users see it. */
constexpr int drumChannel = 10;

/** The status bytes of a note-on and a note-off on drumChannel. */
constexpr uint8_t drumNoteOnStatus = static_cast<uint8_t> (0x90 | (drumChannel - 1));
constexpr uint8_t drumNoteOffStatus = static_cast<uint8_t> (0x80 | (drumChannel - 1));
