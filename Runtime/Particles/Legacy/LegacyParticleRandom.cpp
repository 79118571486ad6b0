/*
 * Holds four generators and hands out references to them, so every draw by one caller advances
 * what the next caller of that generator gets. Reseeding restarts the same object in place: a
 * reference obtained earlier stays valid and continues from the start of the sequence.
 */
#include "Runtime/Particles/Legacy/LegacyParticleRandom.h"

namespace
{
// Seeded before main by their constructors, so the first frame already draws the known sequences.
Rand s_AnimatorRandom(kLegacyAnimatorRandomSeed);
Rand s_EllipsoidRandom(kLegacyEllipsoidRandomSeed);
Rand s_MeshRandom(kLegacyMeshRandomSeed);
Rand s_EmissionRandom(kLegacyEmissionRandomSeed);
} // namespace

Rand& GetLegacyAnimatorRandom() { return s_AnimatorRandom; }
Rand& GetLegacyEllipsoidRandom() { return s_EllipsoidRandom; }
Rand& GetLegacyMeshRandom() { return s_MeshRandom; }
Rand& GetLegacyEmissionRandom() { return s_EmissionRandom; }

void ReseedLegacyAnimatorRandom() { s_AnimatorRandom.InitState(kLegacyAnimatorRandomSeed); }
void ReseedLegacyEllipsoidRandom() { s_EllipsoidRandom.InitState(kLegacyEllipsoidRandomSeed); }
void ReseedLegacyMeshRandom() { s_MeshRandom.InitState(kLegacyMeshRandomSeed); }
void ReseedLegacyEmissionRandom() { s_EmissionRandom.InitState(kLegacyEmissionRandomSeed); }
