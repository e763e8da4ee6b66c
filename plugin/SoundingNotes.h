#pragma once

#include <array>
#include <cstdint>

/** The generated notes that have gone out and not yet ended, per note number of the drum channel.

    A receiver that gets a note-on and never its note-off holds the note for ever, so when playback stops, jumps or
    switches to other content mid-note, the block ends every note still sounding. Counts rather than flags: the groove
    can strike a note again before the note-off of its previous hit (same-note hits lie 0.02 beat apart, with lengths
    of 0.07 and 0.11), and every note-on must get exactly one note-off.

    Fed the generated messages in the order they go out. Fixed storage: no allocation, no lock; audio thread only. */
class SoundingNotes
{
public:
    static constexpr int numNotes = 128;

    /** A generated note-on: counts the note as sounding. A note-on with velocity 0 starts nothing. */
    void noteOn (int note, int velocity) noexcept
    {
        if (velocity > 0)
            ++sounding[index (note)];
    }

    /** A generated note-off: true when it is to go out. It ends a sounding note; with none sounding it is the groove's
        own note-off of a note that endAll ended early, and stays out, unless none was ended early: then it goes out as
        it always has (a host starting mid-note). */
    bool noteOff (int note) noexcept
    {
        auto& count = sounding[index (note)];

        if (count > 0)
        {
            --count;
            return true;
        }

        auto& early = endedEarly[index (note)];

        if (early > 0)
        {
            --early;
            return false;
        }

        return true;
    }

    /** Ends every sounding note: calls endNote (note) once for each note-on that has had no note-off yet. The notes
        ended early are remembered until the next endAll, so that their own note-offs are not sent twice. */
    template<typename EndNote> void endAll (EndNote&& endNote)
    {
        for (int note = 0; note < numNotes; ++note)
        {
            const auto count = sounding[static_cast<size_t> (note)];
            endedEarly[static_cast<size_t> (note)] = count;
            sounding[static_cast<size_t> (note)] = 0;

            for (uint32_t i = 0; i < count; ++i)
                endNote (note);
        }
    }

    /** How many note-offs endAll would send now. */
    uint64_t numSounding() const noexcept
    {
        uint64_t total = 0;

        for (const auto count : sounding)
            total += count;

        return total;
    }

    /** Forgets every note, sounding or ended early: after prepareToPlay the host starts from silence. */
    void forget() noexcept
    {
        sounding.fill (0);
        endedEarly.fill (0);
    }

private:
    static size_t index (int note) noexcept { return static_cast<size_t> (note & 0x7f); }

    std::array<uint32_t, numNotes> sounding{};
    std::array<uint32_t, numNotes> endedEarly{};
};
