#pragma once
// An emission a sub-emitter could not make at once: queued in the system's runtime state and
// replayed, in closed form, when the system next simulates.
#include <cstdint>

struct ParticleEmissionEvent
{
    /// System time at the end of the window the particles were due in.
    float endTime = 0.0f;
    /// Seconds the event has aged since it was queued.
    float age = 0.0f;
    /// The emission accumulator when it was queued.
    float accumulator = 0.0f;
    /// Seconds between two births.
    float interval = 0.0f;
    int32_t count = 0;
    /// How many of the particles are rate particles with spread birth times.
    uint64_t spreadCount = 0;
};
