#pragma once
// Where a prewarm or a simulation over a given time starts, and how long a particle chain through
// sub-emitters lives. Sub-emitter lists come from files, so the chain walk stops at a system it has
// already passed on the way down. Main thread.
#include <cstdint>

class ParticleSystemModules;
struct ParticleSystemReadOnlyState;
struct ParticleSystemState;

/// A sub-emitter a list names: its modules (null when the instance ID names no live system) and
/// its name for messages.
struct ParticleSubEmitterTarget
{
    const ParticleSystemModules* modules = nullptr;
    const char* name = "";
};
/// Finds the system of an instance ID for the chain walk.
using ParticleSubEmitterLookup = ParticleSubEmitterTarget (*)(int32_t instanceID, void* userData);

/// The latest time a particle of the chain below a system lives when the system's particle dies
/// at `time`: each sub-emitter's longest start lifetime added, the longest chain taken; 0 without
/// sub-emitters. A system listed again below itself is skipped with the message "Sub-emitter loop
/// ignored at <name>" (once per system).
float GetSubEmitterChainLifetime(int32_t instanceID, const ParticleSystemModules& modules, float time,
    ParticleSubEmitterLookup lookup, void* userData);

/// Prepares a simulation up to time `until` (0 for a prewarm): sets state.time to where the run
/// starts and the emission accumulator to what emission up to there left, and answers in `span`
/// the time to simulate. False when nothing is to be simulated: a one-shot system past its end, or
/// times so large that a fixed step no longer moves them (logged as an error against the system).
bool ComputeSimulationStart(const ParticleSystemReadOnlyState& settings, ParticleSystemState& state,
    const ParticleSystemModules& modules, int32_t instanceID, float fixedStep, float until, float chainLifetime,
    float& span);
