#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include "SoundingNotes.h"

#include <array>
#include <limits>
#include <vector>

/** A block's outgoing MIDI, built in time linear in its messages.

    The framework's MidiBuffer::addEvent finds a message's place by walking the buffer from its start, so a block that
    adds its messages one by one costs the square of their number. This gives the buffer those calls would give: the
    passed-through input first at each sample position, in its own order, then the generated messages in the order
    they were added, all in order of sample position. It writes the buffer's storage as the framework lays it out: a
    32-bit sample position, a 16-bit byte count, the bytes.

    It also keeps which generated notes sound (SoundingNotes), following the generated messages in the order they go
    out, so that a block can end them all at its start.

    Audio thread, except reserve. Nothing allocates once the scratch space has reached a block's needs. */
class BlockMidi
{
public:
    /** Room for this many generated messages without growing, its memory written once; prepareToPlay. */
    void reserve (size_t numMessages);

    /** Starts a block: no generated messages. */
    void clear() noexcept { generated.clear(); }

    /** A three-byte message at a sample position of the block (0 or more). */
    void addGenerated (int sample, juce::uint8 status, juce::uint8 data1, juce::uint8 data2);

    /** Ends every generated note that sounds: the block writes a note-off for each at sample 0, ahead of everything
        else it writes. Their own note-offs, should the groove bring them later, are left out. */
    void endSoundingNotes() noexcept;

    /** Forgets the sounding notes without ending them; prepareToPlay, when the host starts from silence. */
    void forgetSoundingNotes() noexcept;

    /** The notes ended at this block's start, then the input and the generated messages, into output, which is
        cleared first. The input must be in order of sample position, as every buffer that copyMessages or addEvent
        builds is, and must not be output. */
    void writeInto (const juce::MidiBuffer& input, juce::MidiBuffer& output);

    /** Copies the messages of input for which keep (message) is true into output, which is cleared first, as addEvent
        would add them one by one: each with its byte count cut to the message it holds, none that holds none, and in
        order of sample position. Linear when the input is in that order, as every buffer that addEvent builds is. */
    template<typename Keep>
    static void copyMessages (const juce::MidiBuffer& input, juce::MidiBuffer& output, Keep&& keep)
    {
        output.clear();
        int lastSample = std::numeric_limits<int>::min();

        for (const auto message : input)
            if (keep (message))
                copyMessage (output, message, lastSample);
    }

private:
    /** Appends the message, or inserts it where addEvent would when it lies before lastSample, the position of the
        output's last message, which it keeps. */
    static void copyMessage (juce::MidiBuffer& output, const juce::MidiMessageMetadata& message, int& lastSample);

    struct Message
    {
        int sample;
        std::array<juce::uint8, 3> bytes;
    };

    /** Orders the generated messages by sample position, keeping the order of those at the same position. */
    void sortGenerated() noexcept;

    std::vector<Message> generated, sorted;

    SoundingNotes sounding;

    /** Note-offs per note number that endSoundingNotes asked for, written at the start of the block. */
    std::array<uint32_t, SoundingNotes::numNotes> ending{};
    uint64_t numEnding = 0;
};
