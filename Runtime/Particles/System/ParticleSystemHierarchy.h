#pragma once
// The script operations that act on a particle system and, on request, on every particle system
// in the Transform hierarchy below it, depth first in child order. Sub-emitters belong to their
// parents: a system that a system met earlier in the walk emits into is handled through that
// parent and not as a system of its own. Main thread; every system touched is synced first.
#include <cstdint>

#include "Runtime/Particles/System/ParticleSystem.h"

class Transform;

/// Plays each system whose GameObject is active (prewarm allowed); a sub-emitter met later only
/// takes its emitter pose afresh and is watched for moves, for its parent to restart.
void PlayParticleSystems(Transform& transform, bool withChildren);
/// Stops each system; with kParticleStopEmittingAndClear its sub-emitters are stopped and
/// cleared too.
void StopParticleSystems(Transform& transform, bool withChildren, ParticleStopBehavior behavior);
/// Pauses each system and its sub-emitters.
void PauseParticleSystems(Transform& transform, bool withChildren);
/// Clears each system and its sub-emitters.
void ClearParticleSystems(Transform& transform, bool withChildren);
/// True as soon as a system or one of its sub-emitters is alive.
bool AreParticleSystemsAlive(Transform& transform, bool withChildren);
/// Simulates each system by `time`; with `restart` its sub-emitters restart first (simulated by 0).
void SimulateParticleSystems(Transform& transform, bool withChildren, float time, bool restart, bool fixedSteps);
