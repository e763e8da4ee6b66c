#pragma once

// The eighteen host parameters as the tests expect them, written out here rather than taken from the product's own
// table, so that a change there has to be made here as well. The processor's layout and the built VST3 module are
// both checked against this one list.

#include "GrooveTypes.h"

#include <vector>

struct ExpectedParameter
{
    const char* identifier;
    const char* name;
    float defaultValue;              // in the parameter's own range: the item index for a choice
    const char* defaultText;         // what a host shows for the default
    std::vector<const char*> items;  // empty for a percent parameter
    float GeneratorSettings::*field; // the settings control a percent parameter feeds

    bool isChoice() const { return !items.empty(); }

    /** The default as hosts see it: a choice's index is normalised over its items, so index 1 of 7 items is 1/6. */
    float defaultNormalised() const
    {
        return isChoice() ? defaultValue / static_cast<float> (items.size() - 1) : defaultValue;
    }

    /** The unit hosts show beside the value. */
    const char* label() const { return isChoice() ? "" : "%"; }
};

inline const std::vector<ExpectedParameter> expectedParameters{
    {"genre",
     "Genre",
     0.0f,
     "Boom Bap",
     {"Boom Bap", "Trap", "Dub", "House", "Drum & Bass", "Jazz-Hop", "Electronic"},
     nullptr},
    {"density", "Density", 0.48f, "48", {}, &GeneratorSettings::density},
    {"energy", "Energy", 0.58f, "58", {}, &GeneratorSettings::energy},
    {"syncopation", "Syncopation", 0.42f, "42", {}, &GeneratorSettings::syncopation},
    {"swing", "Swing", 0.18f, "18", {}, &GeneratorSettings::swing},
    {"variation", "Variation", 0.35f, "35", {}, &GeneratorSettings::variation},
    {"experimental", "Experimental", 0.12f, "12", {}, &GeneratorSettings::experimental},
    {"timing", "Timing Humanize", 0.16f, "16", {}, &GeneratorSettings::timing},
    {"velocity", "Velocity Humanize", 0.22f, "22", {}, &GeneratorSettings::velocity},
    {"play_mode", "Playback", 0.0f, "Pattern", {"Pattern", "Full Song"}, nullptr},
    {"pattern_length",
     "Pattern Length",
     1.0f,
     "2 bars",
     {"1 bar", "2 bars", "3 bars", "4 bars", "5 bars", "7 bars", "8 bars"},
     nullptr},
    {"song_duration",
     "Song Duration",
     0.0f,
     "Genre average",
     {"Genre average", "2:00", "2:30", "3:00", "3:30", "4:00", "5:00"},
     nullptr},
    {"song_structure", "Song Structure", 0.0f, "Classic", {"Classic", "Verse / Chorus", "Club", "Minimal"}, nullptr},
    {"sound_kit", "Sound Kit", 0.0f, "Studio", {"Studio", "808", "Dusty", "Electronic", "MIDI Only"}, nullptr},
    {"kick_probability", "Kick Probability", 1.0f, "100", {}, &GeneratorSettings::kickProbability},
    {"snare_probability", "Snare Probability", 1.0f, "100", {}, &GeneratorSettings::snareProbability},
    {"hats_probability", "Hats Probability", 1.0f, "100", {}, &GeneratorSettings::hatsProbability},
    {"percussion_probability", "Percussion Probability", 1.0f, "100", {}, &GeneratorSettings::percussionProbability},
};
