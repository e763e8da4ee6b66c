#pragma once

#include "GrooveTypes.h"

#include <array>
#include <cstdint>

/*  Reference data of the generator, shared by the event tests and the draw-count tests. Any change to the order in
    which hits are tried, or to how many draws each consumes, shows up here. */
namespace golden
{
/** Default settings, a 2-bar Verse with salt 0. */
constexpr uint32_t verseSeed = 0xC88534B7u;
constexpr uint32_t verseHitAttempts = 32;
constexpr uint32_t verseDraws = 84;

struct ExpectedEvent
{
    double startBeat; // to six decimals
    double lengthBeats;
    int32_t note;
    int32_t velocity;
    int32_t lane;
};

constexpr std::array<ExpectedEvent, 26> verseEvents{{
    {0.000000, 0.11, 36, 109, laneKick}, {0.000234, 0.07, 42, 73, laneHats},  {0.494026, 0.07, 42, 66, laneHats},
    {0.768478, 0.11, 40, 57, laneSnare}, {0.999233, 0.07, 42, 73, laneHats},  {1.001207, 0.11, 38, 100, laneSnare},
    {1.501124, 0.11, 36, 95, laneKick},  {1.502826, 0.07, 42, 59, laneHats},  {2.501219, 0.11, 36, 98, laneKick},
    {2.502104, 0.07, 42, 70, laneHats},  {2.992167, 0.07, 42, 74, laneHats},  {3.002002, 0.11, 38, 107, laneSnare},
    {3.493283, 0.07, 42, 66, laneHats},  {3.998024, 0.11, 36, 101, laneKick}, {4.008389, 0.07, 42, 66, laneHats},
    {4.504240, 0.07, 42, 61, laneHats},  {4.998349, 0.11, 38, 99, laneSnare}, {5.005434, 0.07, 42, 72, laneHats},
    {5.501485, 0.11, 36, 102, laneKick}, {5.502617, 0.07, 42, 69, laneHats},  {6.002146, 0.07, 42, 80, laneHats},
    {6.502657, 0.11, 36, 104, laneKick}, {6.763691, 0.11, 40, 48, laneSnare}, {7.001876, 0.11, 38, 103, laneSnare},
    {7.005818, 0.07, 42, 68, laneHats},  {7.266290, 0.11, 36, 95, laneKick},
}};

/** Default settings with experimental 0.8 and variation 0.7, a 2-bar Fill with salt 0: every pass runs somewhere. */
constexpr uint32_t fillSeed = 0x5DABD059u;

inline GeneratorSettings fillSettings (int32_t genre)
{
    GeneratorSettings settings;
    settings.genre = genre;
    settings.experimental = 0.8f;
    settings.variation = 0.7f;
    return settings;
}

struct FillFingerprint
{
    int32_t genre;
    size_t events;
    int velocitySum;
    uint32_t draws;
};

constexpr std::array<FillFingerprint, 7> fillFingerprints{{
    {genreBoomBap, 61, 5386, 195},
    {genreTrap, 60, 5259, 199},
    {genreDub, 42, 3757, 151},
    {genreHouse, 72, 6512, 225},
    {genreDrumAndBass, 61, 5417, 195},
    {genreJazzHop, 56, 4973, 189},
    {genreElectronic, 72, 6476, 227},
}};
} // namespace golden
