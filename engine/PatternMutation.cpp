/*
 * Builds the variation by generating a whole new pattern with the current kind, bars and a new
 * salt, then putting back the current pattern's hits in each locked lane before finishing.
 */
#include "PatternMutation.h"

#include "PatternGenerator.h"

#include <algorithm>

Pattern mutatePattern (const GeneratorSettings& settings, const Pattern& current, const bool (&locks)[numDrumLanes],
                       uint32_t salt)
{
    Pattern result = generatePattern (settings, current.kind, current.bars, salt);
    result.name = current.name + " Mutated";

    auto& events = result.events;

    for (int32_t lane = 0; lane < numDrumLanes; ++lane)
    {
        if (!locks[lane])
            continue;

        // Generated hits of a locked lane go first, so that lane ends up holding only the current
        // pattern's hits.
        events.erase (
            std::remove_if (events.begin(), events.end(), [lane] (const NoteEvent& e) { return e.lane == lane; }),
            events.end());

        std::copy_if (current.events.begin(), current.events.end(), std::back_inserter (events),
                      [lane] (const NoteEvent& e) { return e.lane == lane; });
    }

    // Kept hits go through the same finishing as new ones, near-duplicate removal included.
    finalizePattern (result);
    return result;
}
