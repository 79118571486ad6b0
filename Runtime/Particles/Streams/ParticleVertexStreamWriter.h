#pragma once
// The per-particle part of a custom particle vertex: for each stream of the list whose value is
// the same for all four corners of a particle, one row per particle written straight from the
// storage's arrays (structure of arrays to rows), at the stream's place in the row; the places of
// the streams the generator fills per corner (texture coordinates, centre, corner number) only
// reserved. The generator then copies a particle's row into each of its vertices. Runs inside a
// geometry job; reads only the storage, writes only the rows and the destination table.
#include <cstdint>

#include "Runtime/Particles/Streams/ParticleVertexStreams.h"

class ParticleSystemParticles;

/// Where each stream of a list lives after WriteParticleVertexStreams, by stream number: null when
/// absent or already complete in the rows; for streams 0 to 3 a non-null marker of presence; for the
/// per-corner streams (4 to 7, 10, 11) and for velocity and speed (19, 20) the first row's place.
struct ParticleStreamDestinations
{
    uint8_t* places[kMaxParticleVertexStreams];
    bool Has(uint32_t stream) const { return stream < uint32_t(kMaxParticleVertexStreams) && places[stream] != nullptr; }
};

/// Writes the storage's particle count of rows, `stride` bytes apart, from `rows`. `rotation3D`:
/// the 3D rotation streams carry all three angles (else (0, 0, z)); `frames` (may be null) holds
/// each particle's sheet frame in [0, 1], scaled by `frameCount` for the frame streams. A number
/// above 45 is reported once per occurrence as "Unexpected Particle System vertex stream (%d)" and
/// takes no place.
void WriteParticleVertexStreams(const uint8_t* streams, uint8_t* rows, uint32_t stride, bool rotation3D, float frameCount,
    const ParticleSystemParticles& particles, const float* frames, ParticleStreamDestinations& destinations);
