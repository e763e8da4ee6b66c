#pragma once

#include "ParameterTable.h"

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <iterator>

//==============================================================================
/**
    What the state restores have done, kept so that a window can tell the late echoes of a restore from real control
    changes. A restore sets every parameter, and a window's controls hear of it: at once when the host restores on the
    message thread, later, through the message queue, when it restores on a thread of its own. Either way such a change
    asks for nothing: the restore brought its own pattern and song, which a new song or a regeneration would replace.

    The processor owns one. Its restore side runs on whichever thread the host restores on (the names say
    OnAnyThread); each window judges its controls' changes through a MessageThreadFilter of its own.
*/
class RestoreEchoes
{
public:
    static constexpr size_t numParameters = std::size (parameterTable);

    /** One restore under way, from its start until it ends, also when an exception ends it early: meanwhile every
        control change is its echo. A restore that reaches finish counts as one that took a block. */
    class Restoring
    {
    public:
        ~Restoring();

        Restoring (const Restoring&) = delete;
        Restoring& operator= (const Restoring&) = delete;

        /** The value, 0..1, that the restore gave the parameter at `parameterIndex`; indices outside the table are
            ignored. Call it for each parameter before finish. */
        void recordValue (size_t parameterIndex, float value) noexcept;

        /** Counts the restore, after every value has been recorded. */
        void finish() noexcept;

    private:
        friend class RestoreEchoes;
        explicit Restoring (RestoreEchoes& owner) noexcept;

        RestoreEchoes& echoes;
    };

    /** Marks a restore as under way until the result is destroyed. The caller holds the processor's stateLock, so
        restores never overlap. */
    [[nodiscard]] Restoring beginRestoreOnAnyThread() noexcept { return Restoring (*this); }

    //==============================================================================
    /**
        One window's view of the restores; message thread only. It remembers, for each parameter, the restores it has
        already judged a change of that parameter against, so that only the first change after a restore can be the
        restore's late arrival.
    */
    class MessageThreadFilter
    {
    public:
        /** The restores made before the window opened count as seen: its controls open showing their values. */
        explicit MessageThreadFilter (const RestoreEchoes& restoresToWatch) noexcept;

        /** True when a change that brings `value` (0..1) to the parameter at `parameterIndex` comes from a restore:
            it arrives while the restore runs, or it is the first change of that parameter since the restore and
            brings the value the restore gave it. A later change back to that value is the user's or the host's.
            Such an echo neither builds a song nor asks for a regeneration. */
        bool isEchoOfRestore (size_t parameterIndex, float value) noexcept;

        /** Stands for the restores made so far; restoredSince tells whether one has been made after it. */
        using Mark = uint32_t;
        Mark mark() const noexcept;

        /** True when a restore has ended since `earlier` was taken: work asked for before it would replace the
            pattern and song it brought. */
        bool restoredSince (Mark earlier) const noexcept;

    private:
        const RestoreEchoes& echoes;
        std::array<uint32_t, numParameters> restoresSeenByParameter{};
    };

private:
    std::atomic<bool> restoring{false};

    /** Restores that took a block; moves on only after the values of that restore have been stored. */
    std::atomic<uint32_t> restoreCount{0};

    /** The value, 0..1, that the last restore gave each parameter, by its index. */
    std::array<std::atomic<float>, numParameters> restoredValues{};
};
