/*
 * Generates a drum pattern deterministically from settings, section kind, bar count and salt, and
 * checks whether a pattern has the shape such generation gives. generatePattern builds a
 * Generator, whose constructor derives the pattern seed and the effective energy and density, then
 * seeds std::mt19937. run applies eight passes to each bar in a fixed order, and every candidate
 * hit goes through tryHit, which draws from that one stream. finalizePattern clamps, sorts and
 * thins the events, and GeneratedShapeCheck tests events one at a time against the same lane
 * tables, limits and ordering.
 */
#include "PatternGenerator.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <random>

#ifdef PULSEWRIGHT_ENGINE_TEST_HOOKS
#include "GeneratorTestHooks.h"
// Counts through the thread-local hooks only in a test build; otherwise each call expands to
// nothing.
#define PULSEWRIGHT_COUNT(field) (++engine_test_hooks::lastGenerateCounts.field)
#else
#define PULSEWRIGHT_COUNT(field) ((void)0)
#endif

/*  Every pattern must come out the same bit for bit on every machine and build, so the arithmetic below is spelled
    out: single precision for probabilities, accents, energy and the settings, double for beat positions, one
    rounding per operation in the order written (the build forbids fused multiply-add). The number of random draws
    each hit consumes is part of the result too: one for a rejected hit, three for a landed one. */

namespace
{
constexpr uint32_t goldenRatio = 0x9E3779B9u;
constexpr uint32_t mixMultiplier = 0x7FEB352Du;

// Per-lane values: the base velocity before the accent term, a weight on timing jitter, and the
// fixed event length that accepts compares exactly.
struct LaneConstants
{
    int32_t baseVelocity;
    double timingWeight;
    double lengthBeats;
};

constexpr LaneConstants laneConstants[numDrumLanes] = {
    {91, 0.25, 0.11}, // Kick
    {88, 0.48, 0.11}, // Snare
    {66, 0.82, 0.07}, // Hats
    {64, 1.0, 0.11},  // Perc
};

namespace note
{
constexpr int32_t kick = 36;
constexpr int32_t sideStick = 37;
constexpr int32_t snare = 38;
constexpr int32_t snare2 = 40;
constexpr int32_t closedHat = 42;
constexpr int32_t openHat = 46;
constexpr int32_t lowTom = 45;
constexpr int32_t midTom = 47;
constexpr int32_t highTom = 50;
} // namespace note

/** The notes each lane carries, from the passes below. The fill puts 45, 47, 50 and 38 on Perc and its last hit, one
    of the same four, on Snare; Perc also carries the side stick, the Jazz-Hop tom and the experimental toms. */
constexpr std::array<std::array<int32_t, 5>, numDrumLanes> laneNotes{{
    {note::kick, note::kick, note::kick, note::kick, note::kick},
    {note::snare, note::snare2, note::lowTom, note::midTom, note::highTom},
    {note::closedHat, note::openHat, note::openHat, note::openHat, note::openHat},
    {note::sideStick, note::snare, note::lowTom, note::midTom, note::highTom},
}};

/** finalizePattern's order: start, then note, then velocity. */
bool comesBefore (const NoteEvent& a, const NoteEvent& b) noexcept
{
    // Exact comparisons: equal starts fall through to note, then velocity; lane and length play no
    // part.
    if (a.startBeat != b.startBeat)
        return a.startBeat < b.startBeat;

    if (a.note != b.note)
        return a.note < b.note;

    return a.velocity < b.velocity;
}

/** What finalizePattern drops when it follows the event that it kept last. */
bool isNearDuplicate (const NoteEvent& candidate, const NoteEvent& kept) noexcept
{
    // Example: two note-36 events at 1.000 and 1.015 beats are near duplicates; at 1.000 and 1.020
    // they are not.
    return candidate.note == kept.note && std::abs (candidate.startBeat - kept.startBeat) < 0.02;
}

/** The latest start that finalizePattern leaves. Computed in double so that no bar count, however wild, can overflow
    on the way. */
double lastStartOf (int32_t bars) noexcept
{
    return static_cast<double> (bars) * 4.0 - 0.001;
}

// Two mixing rounds: salt and kind are folded into h, then h into the settings seed, so the same
// settings give different streams for different kinds or salts. Unsigned arithmetic wraps, so no
// step overflows.
uint32_t mixPatternSeed (uint32_t settingsSeed, uint32_t kind, uint32_t salt) noexcept
{
    uint32_t h = salt ^ (kind + goldenRatio + (salt << 6) + (salt >> 2));
    h = (h ^ (h >> 16)) * mixMultiplier;
    h = h ^ (h >> 15);

    uint32_t s = settingsSeed;
    s = s ^ (h + goldenRatio + (s << 6) + (s >> 2));
    s = (s ^ (s >> 16)) * mixMultiplier;
    s = s ^ (s >> 15);
    return s;
}

/** The working state of one generatePattern call. */
class Generator
{
public:
    Generator (const GeneratorSettings& s, int32_t kindIn, int32_t barsIn, uint32_t salt)
        : settings (s)
        , kind (kindIn)
    {
        pattern.kind = kind;
        // Clamped before anything uses it, so a zero or negative request still yields one bar.
        pattern.bars = std::clamp (barsIn, 1, maxPatternBars);
        pattern.name = patternName (settings.genre, kind);
        pattern.seed = mixPatternSeed (settings.seed, static_cast<uint32_t> (kind), salt);
        random.seed (pattern.seed);

        // For a Breakdown (offset -0.34) with energy 0.58 and density 0.48: energy becomes 0.24
        // and density -0.187 + 0.48 = 0.293. baseHatCount is then 8 and hatProbability about
        // 0.824.
        const float offset = sectionEnergyOffset (kind);
        energy = limitToUnit (offset + settings.energy);
        density = limitToUnit (offset * 0.55f + settings.density);
        totalBeats = static_cast<double> (pattern.bars * 4);

        baseHatCount = density > 0.56f ? 16 : 8;
        hatProbability = density * 0.22f + 0.76f;

        // Energy 0.58 gives round(3.84) = 4, added to every velocity; energy 0 gives -24 and
        // energy 1 gives +24.
        velocityOffset = static_cast<int32_t> (std::round ((energy - 0.5f) * 48.0f));
    }

    Pattern run()
    {
        // Every pass runs for one bar before the next bar starts. They share one random stream, so
        // inserting, removing or reordering any tryHit changes every hit after it.
        for (int32_t bar = 0; bar < pattern.bars; ++bar)
        {
            const double barStart = 4.0 * bar;
            const bool odd = (bar % 2) != 0;

            corePass (barStart, odd);
            hatsPass (barStart);
            openHatsPass (barStart);
            hatRollPass (barStart, odd);
            ghostSnarePass (barStart);
            percussionPass (barStart);
            experimentalPass (barStart, bar);
            fillPass (barStart, bar);
        }

        // Generation pushes events in pass order, not time order; this puts them in pattern order.
        finalizePattern (pattern);
        return std::move (pattern);
    }

private:
    //==============================================================================
    // The random stream: one engine output per draw, its top 24 bits scaled into 0 .. 1 - 2^-24.
    float unitDraw()
    {
        PULSEWRIGHT_COUNT (draws);
        // mt19937 yields 32-bit values. The top 24 bits fit a float mantissa, so the product is
        // exact and never reaches 1.
        const auto r = static_cast<uint32_t> (random());
        return static_cast<float> (r >> 8) * 0x1p-24f;
    }

    float signedUniform()
    {
        const float unit = unitDraw();
        // Range -1 .. 1 - 2^-23, from a single draw.
        return (unit + unit) - 1.0f;
    }

    //==============================================================================
    static int32_t accentTerm (float accent) noexcept { return static_cast<int32_t> (accent * 22.0f); }

    // The hit rule. velocityBase is the lane's base velocity plus the accent term, or the fixed base of the hits
    // that have one; integer addition makes the two forms of the velocity sum the same.
    void tryHit (int32_t lane, int32_t noteNumber, double t, float probability, int32_t velocityBase, bool ghost)
    {
        // An out-of-range lane returns before drawing, so it consumes nothing and is not counted.
        if (static_cast<uint32_t> (lane) >= static_cast<uint32_t> (numDrumLanes))
            return;

        PULSEWRIGHT_COUNT (hitAttempts);

        float chance = probability * settings.laneProbability (lane);
        // The draw comes before the chance is limited, so each hit past the lane check consumes
        // exactly one draw whether it lands or not.
        const float draw = unitDraw();
        chance = limitToUnit (chance);

        // A chance of 0 never lands, and a chance of 1 always does, since draws stay below 1.
        if (!(chance > draw))
            return;

        // Swing applies to odd sixteenths, found by rounding the grid position. Example: t = 1.75
        // gives floor(7.5) = 7, which is odd, so swing 0.18 moves the hit 0.0153 beats later.
        // barStart adds a multiple of 16 and leaves the parity alone.
        const auto sixteenth = static_cast<int32_t> (std::floor (t * 4.0 + 0.5));

        if ((sixteenth % 2) != 0)
            t = t + static_cast<double> (settings.swing) * 0.085;

        const float timingDraw = signedUniform();
        // Jitter is signedUniform times timing * 0.07 * the lane weight. With timing 0.16, a hat
        // moves at most 0.009184 beats either way.
        t = t + static_cast<double> (timingDraw) *
                    ((static_cast<double> (settings.timing) * 0.07) * laneConstants[lane].timingWeight);

        // Uses the same last start that finalizePattern uses, so a late hit cannot spill past the
        // pattern's end.
        if (totalBeats - 0.001 <= t)
            t = totalBeats - 0.001;

        if (t < 0.0)
            t = 0.0;

        const float velocityDraw = signedUniform();
        // Truncated toward zero, so velocity 0.22 gives at most plus or minus 7.
        const auto humanize = static_cast<int32_t> ((velocityDraw * settings.velocity) * 36.0f);
        int32_t v = velocityOffset + velocityBase + humanize;

        // Ghosts drop by 27 and never exceed 70. Example: a Boom Bap ghost snare with base 88,
        // accent term -13, offset 4 and no humanize gives min(52, 70) = 52.
        if (ghost)
            v = std::min (v - 27, 70);

        // Every velocity ends in 20 .. 127, ghost or not.
        v = std::min (v, 127);
        v = std::max (v, 20);

        pattern.events.push_back ({t, laneConstants[lane].lengthBeats, noteNumber, v, lane});
    }

    void hit (int32_t lane, int32_t noteNumber, double t, float accent, float probability, bool ghost = false)
    {
        // The accent term truncates toward zero: -0.6 gives -13, and 0.45 gives 9.
        tryHit (lane, noteNumber, t, probability, laneConstants[lane].baseVelocity + accentTerm (accent), ghost);
    }

    void fixedBaseHit (int32_t noteNumber, double t, int32_t base, float probability)
    {
        // Always Perc, with a fixed base velocity in place of the lane's base and accent term.
        tryHit (lanePerc, noteNumber, t, probability, base, false);
    }

    //==============================================================================
    void corePass (double barStart, bool odd)
    {
        const float syncopation = settings.syncopation;
        const float variation = settings.variation;

        // A genre value outside Genre adds no core hits and consumes no draws here.
        switch (settings.genre)
        {
            case genreBoomBap:
            case genreJazzHop:
                hit (laneKick, note::kick, barStart, 0.45f, 1.0f);
                hit (laneKick, note::kick, barStart + 1.5, 0.0f, density * 0.45f + 0.45f);
                hit (laneKick, note::kick, barStart + 2.5, 0.15f, density * 0.28f + 0.62f);
                // Odd bars double the syncopation-driven chance of this late kick.
                hit (laneKick, note::kick, barStart + 3.25, -0.1f, odd ? 0.9f * syncopation : 0.45f * syncopation);
                hit (laneSnare, note::snare, barStart + 1.0, 0.35f, 1.0f);
                hit (laneSnare, note::snare, barStart + 3.0, 0.48f, 1.0f);
                break;

            case genreTrap:
                hit (laneKick, note::kick, barStart, 0.5f, 1.0f);
                hit (laneKick, note::kick, barStart + 1.75, 0.05f, density * 0.45f + 0.35f);
                hit (laneKick, note::kick, barStart + 2.75, 0.2f, syncopation * 0.5f + 0.4f);
                hit (laneKick, note::kick, barStart + 3.5, 0.0f, odd ? variation : 0.12f);
                hit (laneSnare, note::snare, barStart + 2.0, 0.5f, 1.0f);
                // Never lands in even bars, but is still tried so that both bar parities consume the same draws.
                hit (laneSnare, note::snare2, barStart + 3.75, -0.2f, odd ? variation * 0.7f : 0.0f);
                break;

            case genreDub:
                hit (laneKick, note::kick, barStart, 0.5f, 0.9f);
                hit (laneKick, note::kick, barStart + 2.5, 0.1f, density * 0.48f + 0.22f);
                hit (laneSnare, note::snare, barStart + 3.0, 0.36f, 0.86f);
                break;

            case genreHouse:
                for (int i = 0; i < 4; ++i)
                    hit (laneKick, note::kick, barStart + i, 0.45f, 1.0f);

                hit (laneSnare, note::snare, barStart + 1.0, 0.25f, density * 0.2f + 0.78f);
                hit (laneSnare, note::snare, barStart + 3.0, 0.3f, density * 0.2f + 0.78f);
                break;

            case genreDrumAndBass:
                hit (laneKick, note::kick, barStart, 0.5f, 1.0f);
                hit (laneKick, note::kick, barStart + 1.75, 0.1f, syncopation * 0.4f + 0.55f);
                hit (laneKick, note::kick, barStart + 2.5, 0.05f, density * 0.5f + 0.35f);
                hit (laneSnare, note::snare, barStart + 1.0, 0.5f, 1.0f);
                hit (laneSnare, note::snare, barStart + 3.0, 0.55f, 1.0f);
                hit (laneSnare, note::snare2, barStart + 2.75, -0.55f, variation * 0.5f + 0.25f, true);
                break;

            case genreElectronic:
                for (int i = 0; i < 4; ++i)
                    hit (laneKick, note::kick, barStart + i, 0.42f, i == 0 ? 1.0f : density * 0.26f + 0.72f);

                hit (laneSnare, note::snare, barStart + 1.0, 0.3f, 1.0f);
                hit (laneSnare, note::snare, barStart + 3.0, 0.36f, 1.0f);
                hit (laneKick, note::kick, barStart + 2.75, -0.2f, syncopation * 0.58f);
                break;

            default:
                break;
        }
    }

    void hatsPass (double barStart)
    {
        const int32_t genre = settings.genre;
        // Trap and Drum & Bass always use sixteenths, other genres eighths or sixteenths by
        // density, and a breakdown always eighths; perBeat is then 2 or 4.
        int32_t count = (genre == genreTrap || genre == genreDrumAndBass) ? 16 : baseHatCount;

        if (kind == kindBreakdown)
            count = 8;

        const int32_t perBeat = count / 4;

        for (int32_t i = 0; i < count; ++i)
        {
            const bool onBeat = (i % perBeat) == 0;
            float probability = hatProbability;

            if (genre == genreDub)
                probability = onBeat ? 0.18f : density * 0.35f + 0.52f;
            else if (genre == genreJazzHop)
                probability = onBeat ? hatProbability * 0.72f : hatProbability * 0.9f;

            // i * 4 is formed as an integer before the division; with 8 hats, i = 3 falls 1.5
            // beats into the bar.
            const double beat = static_cast<double> (i * 4) / count + barStart;
            hit (laneHats, note::closedHat, beat, onBeat ? 0.14f : -0.2f, probability);
        }
    }

    void openHatsPass (double barStart)
    {
        if (settings.genre != genreHouse && settings.genre != genreElectronic)
            return;

        for (int j = 0; j < 4; ++j)
            hit (laneHats, note::openHat, (barStart + j) + 0.5, 0.18f, density * 0.4f + 0.55f);
    }

    void hatRollPass (double barStart, bool odd)
    {
        if (settings.genre != genreTrap)
            return;

        // Odd bars roll from beat 3.5; even bars roll from 1.5, and only when variation is above
        // 0.62. Three or four hits follow, an eighth of a beat apart, and the last one is
        // accented.
        double start = 3.5;

        if (!odd)
        {
            if (!(settings.variation > 0.62f))
                return;

            start = 1.5;
        }

        const int n = settings.energy > 0.68f ? 4 : 3;

        for (int j = 0; j < n; ++j)
            hit (laneHats, note::closedHat, (barStart + start) + j * 0.125, j == n - 1 ? 0.2f : -0.28f,
                 settings.variation * 0.5f + 0.45f);
    }

    void ghostSnarePass (double barStart)
    {
        const int32_t genre = settings.genre;

        if (genre != genreBoomBap && genre != genreDrumAndBass && genre != genreJazzHop)
            return;

        hit (laneSnare, note::snare2, barStart + 0.75, -0.6f, settings.variation * 0.48f + 0.18f, true);
        hit (laneSnare, note::snare2, barStart + 2.75, -0.6f, settings.variation * 0.52f + 0.24f, true);
    }

    void percussionPass (double barStart)
    {

        switch (settings.genre)
        {
            case genreDub:
                fixedBaseHit (note::sideStick, barStart + 1.5, 61, density * 0.45f + 0.4f);
                hit (lanePerc, note::sideStick, barStart + 3.5, 0.05f, density * 0.4f + 0.5f);
                break;

            case genreJazzHop:
                hit (lanePerc, note::sideStick, barStart + 1.75, -0.2f, density * 0.45f + 0.2f);
                hit (lanePerc, note::highTom, barStart + 3.5, -0.1f, settings.variation * 0.5f);
                break;

            case genreHouse:
            case genreElectronic:
                hit (lanePerc, note::sideStick, barStart + 1.5, -0.1f, settings.syncopation * 0.56f);
                hit (lanePerc, note::sideStick, barStart + 3.5, 0.0f, settings.syncopation * 0.62f);
                break;

            default:
                break;
        }
    }

    void experimentalPass (double barStart, int32_t bar)
    {
        const float experimental = settings.experimental;

        // Experimental at or below 0.32 adds nothing.
        if (!(experimental > 0.32f))
            return;

        const int32_t stride = experimental > 0.72f ? 3 : 5;

        // The start shifts by two sixteenths each bar. Example: experimental 0.5 gives stride 5,
        // so bar 1 starts at 2 and hits sixteenths 2, 7 and 12, each with chance 0.525. Odd
        // sixteenths get the low tom and even ones the mid tom.
        for (int32_t sixteenth = (2 * bar) % stride; sixteenth < 16; sixteenth += stride)
            fixedBaseHit ((sixteenth % 2) != 0 ? note::lowTom : note::midTom, sixteenth * 0.25 + barStart, 60,
                          experimental * 0.75f + 0.15f);
    }

    void fillPass (double barStart, int32_t bar)
    {
        const bool lastBar = bar == pattern.bars - 1;
        // A Fill section gets a fill in every bar; Pre-Chorus, Verse Variation and High Chorus get
        // one only in their last bar.
        const bool wanted =
            kind == kindFill ||
            (lastBar && (kind == kindPreChorus || kind == kindVerseVariation || kind == kindHighChorus));
        if (!wanted)
            return;

        static constexpr int32_t fillNotes[] = {note::lowTom, note::midTom, note::highTom, note::snare};

        // energy is already 0..1, so n is 3 .. 8. Example: energy 0.74 gives n = 6 and step 0.25,
        // with hits at beats 2.5 to 3.75 of the bar. The last hit lands on Snare with the mid tom
        // (index 5 % 4 = 1), and accents rise from 0 to 5/6.
        const int32_t n = 3 + static_cast<int32_t> (5.0f * energy);
        const double step = 1.5 / n;

        for (int32_t j = 0; j < n; ++j)
        {
            const bool last = j == n - 1;
            hit (last ? laneSnare : lanePerc, fillNotes[j % 4], j * step + (barStart + 2.5),
                 static_cast<float> (j) / static_cast<float> (n), 0.96f);
        }
    }

    //==============================================================================
    const GeneratorSettings& settings;
    const int32_t kind;
    // One stream per call, seeded with pattern.seed, so the result depends only on settings, kind,
    // bars and salt.
    std::mt19937 random;
    // Filled by the passes and moved out by run, after which the Generator is not used.
    Pattern pattern;

    // bars * 4; tryHit clamps starts just below it.
    double totalBeats = 0.0;
    float energy = 0.0f;
    float density = 0.0f;
    float hatProbability = 0.0f;
    int32_t baseHatCount = 8;
    int32_t velocityOffset = 0;
};
} // namespace

Pattern generatePattern (const GeneratorSettings& settings, int32_t kind, int32_t bars, uint32_t salt)
{
#ifdef PULSEWRIGHT_ENGINE_TEST_HOOKS
    // Reset so that the counts describe only this call.
    engine_test_hooks::lastGenerateCounts = {};
#endif

    return Generator (settings, kind, bars, salt).run();
}

void finalizePattern (Pattern& pattern)
{
    auto& events = pattern.events;
    const double limit = lastStartOf (pattern.bars);

    for (auto& e : events)
    {
        // A NaN start fails the comparison and becomes limit.
        double t = e.startBeat < limit ? e.startBeat : limit;

        if (t < 0.0)
            t = 0.0;

        e.startBeat = t;
    }

    std::sort (events.begin(), events.end(), comesBefore);

    // The thinning below needs at least one event, because it keeps kept + 1.
    if (events.empty())
        return;

    // Each event is compared with the last one kept, never with one already dropped, whatever its lane.
    size_t kept = 0;

    // Example: note 36 at 1.000, 1.015 and 1.030 keeps 1.000 and 1.030, since 1.030 is compared
    // with 1.000. A kick at 1.010 that follows a snare at 1.005 is compared with the snare and
    // kept, even with a kick at 1.000 before them.
    for (size_t i = 1; i < events.size(); ++i)
    {
        if (isNearDuplicate (events[i], events[kept]))
            continue;

        events[++kept] = events[i];
    }

    events.resize (kept + 1);
}

//==============================================================================
double generatedLengthBeats (int32_t lane) noexcept
{
    // Uses the same unsigned range test as tryHit. Any other lane gets length 0, which no
    // generated event has.
    if (static_cast<uint32_t> (lane) >= static_cast<uint32_t> (numDrumLanes))
        return 0.0;

    return laneConstants[lane].lengthBeats;
}

bool generatorWritesNoteOnLane (int32_t lane, int32_t note) noexcept
{
    if (static_cast<uint32_t> (lane) >= static_cast<uint32_t> (numDrumLanes))
        return false;

    const auto& notes = laneNotes[static_cast<size_t> (lane)];
    // Rows are padded to five entries with repeats, which does not change the answer.
    return std::find (notes.begin(), notes.end(), note) != notes.end();
}

GeneratedShapeCheck::GeneratedShapeCheck (int32_t bars) noexcept
    : lastStart (lastStartOf (bars))
{
}

// Events must come one at a time in pattern order. Once one fails, broken stays set and every
// later event is refused.
bool GeneratedShapeCheck::accepts (const NoteEvent& e) noexcept
{
    // The length is compared to the bit: the generator writes its lane's constant and nothing changes it. A time that
    // is not finite fails here, NaN every comparison and infinity a bound.
    broken = broken || !generatorWritesNoteOnLane (e.lane, e.note) ||
             !(e.lengthBeats == generatedLengthBeats (e.lane)) || e.velocity < lowestGeneratedVelocity ||
             e.velocity > highestGeneratedVelocity || !(e.startBeat >= 0.0) || !(e.startBeat <= lastStart) ||
             (hasPrevious && (comesBefore (e, previous) || isNearDuplicate (e, previous)));

    if (broken)
        return false;

    // A start of 0 .. lastStart divided by 4 is exact, so the bar is the one the start lies in.
    const double bar = std::floor (e.startBeat * 0.25);

    // Starts never decrease in an accepted sequence, so a change of bar means a new bar, and the
    // per-lane counts start again.
    if (bar != currentBar)
    {
        currentBar = bar;
        hitsInBar.fill (0);
    }

    const auto lane = static_cast<size_t> (e.lane);
    // Counts how many events of each lane start in this bar, against that lane's limit.
    broken = ++hitsInBar[lane] > mostLaneHitsStartingInABar[lane];
    previous = e;
    hasPrevious = true;
    return !broken;
}

bool hasGeneratedShape (const Pattern& pattern) noexcept
{
    // all_of stops at the first refused event.
    GeneratedShapeCheck check (pattern.bars);
    return std::all_of (pattern.events.begin(), pattern.events.end(),
                        [&] (const NoteEvent& e) { return check.accepts (e); });
}
