#pragma once
// The systems that need per-frame work, and the source of new systems' seeds. The frame update
// walks the list; a system keeps its own position in it (liveIndex) so leaving is constant time
// and the order is not kept. Main thread.
#include <cstdint>

#include "Runtime/Memory/Containers/DynamicArray.h"

class ParticleSystem;

/// The live systems, in no particular order (label Manager).
dynamic_array<ParticleSystem*>& GetLiveParticleSystems();

/// The next seed for a new system: a generator seeded from the wall clock once per run.
uint32_t NextParticleSystemSeed();
