#pragma once
// What a system's settings say about its life without simulating it: whether a culled system has
// run out, whether its motion has a closed form, and the module hooks of a new play. Main thread.
#include <cstdint>

class ParticleSystemModules;
struct ParticleSystemReadOnlyState;
struct ParticleSystemState;

/// A culled system is not simulated, so its end is estimated from the clocks: a non-looping one
/// has ended when now - cullTime + time passes the duration plus the start lifetime, one whose
/// emission stopped when now - stopTime passes the start lifetime.
bool IsExpiredWhileCulled(const ParticleSystemState& state, const ParticleSystemReadOnlyState& settings,
    const ParticleSystemModules& modules, double now);

/// True when the motion of every particle has a closed form over its age, so the bounds can be
/// computed without reading particles and the system may be culled.
bool ComputeSupportsProcedural(const ParticleSystemReadOnlyState& settings, const ParticleSystemModules& modules);

/// Every module's play hook, switched on or not: the random draws reseeded from `seed` and the
/// running values restarted, so a replay with the same seed repeats its sequences.
void PrepareModulesForPlay(ParticleSystemModules& modules, uint32_t seed);
