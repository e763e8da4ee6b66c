#pragma once

#include "GrooveTypes.h"

#include <array>

/** The most bars a pattern has. */
constexpr int32_t maxPatternBars = 192;

/** Generates the pattern for a section kind, bar count (clamped to 1..maxPatternBars) and salt.
    Deterministic to the bit for equal inputs. */
Pattern generatePattern (const GeneratorSettings& settings, int32_t kind, int32_t bars, uint32_t salt);

/** Clamps every start into the pattern, sorts by start, note and velocity, and drops each event that has the note
    of the last retained event and starts less than 0.02 beats from it. Only the last retained event is compared,
    whatever its note: a retained event of the same note further back does not count. */
void finalizePattern (Pattern& pattern);

//==============================================================================
// What the generator and the mutation can leave in a pattern, for judging a pattern that did not come from them.

/** Every velocity the generator writes lies in this range: the hit rule limits it so. */
constexpr int32_t lowestGeneratedVelocity = 20;
constexpr int32_t highestGeneratedVelocity = 127;

/** The most hits of each lane (Kick, Snare, Hats, Perc) that start within one bar's four beats, 4 l <= start < 4 l + 4,
    in a pattern made by generatePattern or mutatePattern.

    Per bar the generator tries at most, per lane, over every genre and kind:
      Kick   5  Electronic: four on the beats and one at 2.75.
      Snare  6  Drum & Bass: two backbeats and a ghost at 2.75, two ghost snares, and the fill's last hit.
      Hats  20  16 closed hats with 4 open ones (House, Electronic), or with a 4-hit roll (Trap).
      Perc  15  two percussion hits, six experimental hits at stride 3, and the seven fill hits before the last.
    Each hit lands at most once. Swing moves a hit up to 0.085 beats later and timing humanize up to 0.07 beats either
    way: no hit leaves its bar forwards (the latest, the last of a Trap roll, stays before beat 3.94 of it), but one on
    the bar's first beat can land in the bar before. There is one such hit on Kick, Hats and Perc, none on Snare.
    Hence 6, 6, 21 and 16. Finishing only clamps into the pattern's last bar and drops hits.

    Each lane on its own: a mutation keeps the locked lanes of a pattern that may have been made with another genre
    or kind (or read back from a saved state), so a lane's hits never outnumber that lane's maximum, while the sum
    over lanes of one genre would not hold. Counted per bar rather than over the whole pattern, so that no stretch of
    a long pattern may gather the hits of all its other bars. */
constexpr std::array<int32_t, numDrumLanes> mostLaneHitsStartingInABar{6, 6, 21, 16};

/** The length in beats that the generator gives every hit of a lane 0..3; 0 for any other lane. */
double generatedLengthBeats (int32_t lane) noexcept;

/** True when some pass of the generator writes the note on the lane 0..3. */
bool generatorWritesNoteOnLane (int32_t lane, int32_t note) noexcept;

/** Follows a pattern's events in list order and says whether they are still such as generatePattern and
    mutatePattern leave: each hit a note its lane carries, of its lane's length, with a velocity the generator gives,
    starting within the pattern as finalizePattern clamps it; the list in finalizePattern's order and left unchanged
    by its removal of near-duplicates; no bar holding more hits of a lane than mostLaneHitsStartingInABar. Constant
    work per hit, so a list can be judged while it is being read. */
class GeneratedShapeCheck
{
public:
    /** For a pattern of the given bar count, 1..maxPatternBars. */
    explicit GeneratedShapeCheck (int32_t bars) noexcept;

    /** False for the first hit that breaks the shape, and for every hit after it. */
    bool accepts (const NoteEvent& event) noexcept;

private:
    double lastStart;
    bool broken = false;
    bool hasPrevious = false;
    NoteEvent previous{};
    double currentBar = 0.0;
    std::array<int32_t, numDrumLanes> hitsInBar{};
};

/** True when every event of the pattern passes GeneratedShapeCheck. */
bool hasGeneratedShape (const Pattern& pattern) noexcept;
