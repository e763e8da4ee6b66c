#include "BlockMidi.h"

#include "DrumChannel.h"

#include <cstring>

namespace
{
/** The bytes of a message that the framework stores, of the bytes given: a system exclusive message up to its end
    marker, a meta event as long as it says, any other message as long as its status byte says, nothing without a
    status byte. The same rule as addEvent's, so that a copied message is stored as addEvent would store it. */
int storedBytes (const juce::uint8* data, int maxBytes) noexcept
{
    if (maxBytes <= 0)
        return 0;

    const auto status = static_cast<unsigned int> (*data);

    if (status == 0xf0 || status == 0xf7)
    {
        int i = 1;

        while (i < maxBytes)
            if (data[i++] == 0xf7)
                break;

        return i;
    }

    if (status == 0xff)
    {
        if (maxBytes == 1)
            return 1;

        const auto length = juce::MidiMessage::readVariableLengthValue (data + 1, maxBytes - 1);
        return juce::jmin (maxBytes, length.value + 2 + length.bytesUsed);
    }

    if (status >= 0x80)
        return juce::jmin (maxBytes,
                           juce::MidiMessage::getMessageLengthFromFirstByte (static_cast<juce::uint8> (status)));

    return 0;
}

constexpr int headerBytes = static_cast<int> (sizeof (juce::int32) + sizeof (juce::uint16));

/** Appends a message at the buffer's end, which must be its place. */
void append (juce::MidiBuffer& buffer, const juce::uint8* bytes, int numBytes, int sample)
{
    auto& data = buffer.data;
    const int offset = data.size();
    data.insertMultiple (offset, 0, headerBytes + numBytes);

    auto* d = data.begin() + offset;
    juce::writeUnaligned<juce::int32> (d, sample);
    juce::writeUnaligned<juce::uint16> (d + sizeof (juce::int32), static_cast<juce::uint16> (numBytes));
    std::memcpy (d + headerBytes, bytes, static_cast<size_t> (numBytes));
}

void append (juce::MidiBuffer& buffer, const std::array<juce::uint8, 3>& bytes, int sample)
{
    append (buffer, bytes.data(), static_cast<int> (bytes.size()), sample);
}
} // namespace

void BlockMidi::reserve (size_t numMessages)
{
    generated.reserve (numMessages);
    sorted.reserve (numMessages);

    // The system supplies the pages of new memory when they are first written: that happens here, not in the first
    // busy block.
    generated.resize (generated.capacity());
    sorted.resize (sorted.capacity());
    generated.clear();
    sorted.clear();
}

void BlockMidi::addGenerated (int sample, juce::uint8 status, juce::uint8 data1, juce::uint8 data2)
{
    generated.push_back ({sample, {status, data1, data2}});
}

void BlockMidi::copyMessage (juce::MidiBuffer& output, const juce::MidiMessageMetadata& message, int& lastSample)
{
    if (message.samplePosition < lastSample)
    {
        output.addEvent (message.data, message.numBytes, message.samplePosition);
        return;
    }

    const int numBytes = storedBytes (message.data, message.numBytes);

    if (numBytes > 0)
    {
        append (output, message.data, numBytes, message.samplePosition);
        lastSample = message.samplePosition;
    }
}

void BlockMidi::sortGenerated() noexcept
{
    // A stable radix sort on the position, a byte at a time, over as many bytes as the largest position has.
    int largest = 0;
    bool inOrder = true;

    for (size_t i = 0; i < generated.size(); ++i)
    {
        largest = std::max (largest, generated[i].sample);
        inOrder = inOrder && (i == 0 || generated[i - 1].sample <= generated[i].sample);
    }

    if (inOrder)
        return;

    sorted.resize (generated.size());

    for (int shift = 0; shift < 32 && (largest >> shift) > 0; shift += 8)
    {
        std::array<size_t, 257> starts{};

        for (const auto& m : generated)
            ++starts[static_cast<size_t> ((m.sample >> shift) & 0xff) + 1];

        for (size_t digit = 1; digit < starts.size(); ++digit)
            starts[digit] += starts[digit - 1];

        for (const auto& m : generated)
            sorted[starts[static_cast<size_t> ((m.sample >> shift) & 0xff)]++] = m;

        generated.swap (sorted);
    }
}

void BlockMidi::endSoundingNotes() noexcept
{
    sounding.endAll (
        [this] (int note)
        {
            ++ending[static_cast<size_t> (note)];
            ++numEnding;
        });
}

void BlockMidi::forgetSoundingNotes() noexcept
{
    sounding.forget();
    ending.fill (0);
    numEnding = 0;
}

void BlockMidi::writeInto (const juce::MidiBuffer& input, juce::MidiBuffer& output)
{
    output.clear();
    output.ensureSize (static_cast<size_t> (input.data.size()) +
                       (generated.size() + numEnding) * static_cast<size_t> (headerBytes + 3));
    sortGenerated();

    // The notes ended by a stop, a jump or a switch go first, so that a receiver has silenced them before anything
    // the block brings at its first sample.
    if (numEnding > 0)
    {
        for (size_t note = 0; note < ending.size(); ++note)
            for (uint32_t i = 0; i < ending[note]; ++i)
                append (output, {drumNoteOffStatus, static_cast<juce::uint8> (note), 0}, 0);

        ending.fill (0);
        numEnding = 0;
    }

    // Counted here, in the order the messages go out, so that several messages of one note in a block pair up as a
    // receiver sees them.
    const auto goesOut = [this] (const Message& m)
    {
        if (m.bytes[0] == drumNoteOnStatus)
            sounding.noteOn (m.bytes[1], m.bytes[2]);
        else if (m.bytes[0] == drumNoteOffStatus)
            return sounding.noteOff (m.bytes[1]);

        return true;
    };

    auto next = generated.cbegin();

    for (const auto message : input)
    {
        // At one position the input goes first: the generated messages at it were added after it.
        for (; next != generated.cend() && next->sample < message.samplePosition; ++next)
            if (goesOut (*next))
                append (output, next->bytes, next->sample);

        append (output, message.data, message.numBytes, message.samplePosition);
    }

    for (; next != generated.cend(); ++next)
        if (goesOut (*next))
            append (output, next->bytes, next->sample);
}
