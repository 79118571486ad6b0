#pragma once
// The legacy particles' own random sequences: four process-wide xorshift generators, one each for
// the animator's random force, the ellipsoid and mesh spawn positions and the emission rate. They
// are shared by nothing else, so a scene that restarts them replays the same particles.
// Main thread only: they are plain state without locks.
#include <cstdint>

#include "Runtime/Math/Random.h"

constexpr uint32_t kLegacyAnimatorRandomSeed = 2u;
constexpr uint32_t kLegacyEllipsoidRandomSeed = 3u;
constexpr uint32_t kLegacyMeshRandomSeed = 4u;
constexpr uint32_t kLegacyEmissionRandomSeed = 5u;

Rand& GetLegacyAnimatorRandom();
Rand& GetLegacyEllipsoidRandom();
Rand& GetLegacyMeshRandom();
Rand& GetLegacyEmissionRandom();

/// Restarts each sequence from its seed (what a scene activation does to each of them).
void ReseedLegacyAnimatorRandom();
void ReseedLegacyEllipsoidRandom();
void ReseedLegacyMeshRandom();
void ReseedLegacyEmissionRandom();

/// One draw r in [0, 1] mapped to a * r + b * (1 - r): a at r = 1, b at r = 0.
inline float LegacyRangedRandom(Rand& random, float a, float b)
{
    const float r = random.GetFloat();
    return a * r + b * (1.0f - r);
}
