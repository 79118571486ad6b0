#pragma once
// Billboards in a custom stream layout: the quads the billboard generators wrote in the default
// layout, re-laid as position, then normal and colour when the list names them, then the
// particle's stream row with its per-corner places filled (texture coordinates, centre, corner
// number, world velocity), then the tangent when named. Runs inside the geometry job.
#include <cstdint>

#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Particles/Geometry/ParticleBillboards.h"
#include "Runtime/Particles/Streams/ParticleVertexStreamWriter.h"

/// Bytes one vertex of the layout takes for this destination table and row size.
uint32_t GetParticleCustomVertexBytes(const ParticleStreamDestinations& destinations, uint32_t rowBytes);

/// Writes 4 vertices per slot of `quads` (GetParticleBillboardVertexCount of the particle count)
/// into `out`, `vertexStride` bytes apart. `rows` holds one row of `rowBytes` per particle in
/// storage order, `order` (may be null) the particle of each slot as the generator drew them.
/// UV1 takes the next frame's cell of `sheet` when the sheet has frames, else UV0's coordinates.
/// Writes nothing when the stride is below what one vertex needs.
void WriteParticleCustomVertices(uint8_t* out, uint32_t vertexStride, const ParticleBillboardVertex* quads,
    const ParticleSortEntry* order, const ParticleSystemParticles& particles, const Matrix4x4f& simulationToWorld,
    const uint8_t* rows, uint32_t rowBytes, const ParticleStreamDestinations& destinations,
    const ParticleBillboardSheet* sheet = nullptr);
