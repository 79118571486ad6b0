#pragma once
// The quad index list every billboard system of a batch shares: two triangles per quad over its
// four vertices, for as many quads as the largest system needs and never more than 16-bit indices
// reach. Runs of a system longer than that are drawn from the same list (ParticleDrawRuns.h).
#include <cstdint>

#include "Runtime/GfxDevice/Geometry/TransientGeometryChunk.h"

/// Quads one run of billboards draws at most: 4 vertices each stay within 16-bit indices.
constexpr uint32_t kMaxParticleQuadsPerRun = 16384;

/// Indices the shared list holds for a largest system of `particleCount` billboards (raised to a
/// multiple of four): six per quad, for at most kMaxParticleQuadsPerRun quads.
uint32_t GetParticleQuadIndexCount(uint32_t particleCount);

/// Writes the list: b, b+1, b+2, b, b+2, b+3 for each quad's vertex base b, for whole quads of
/// `indexCount` (its indices past the last whole group of four quads are left).
void WriteParticleQuadIndices(uint16_t* out, uint32_t indexCount);

/// Appends the draws of one system's `particleCount` billboards of `stride`, in runs of at most
/// kMaxParticleQuadsPerRun particles: {stride, vertex offset, 4u, index offset, 6u} per run of u,
/// the vertex offset growing by 4 × stride × u. Answers the number of ranges written, at most
/// `capacity`; 0 when the run's offsets do not fit the range's 32-bit fields.
uint32_t AppendParticleDrawRuns(uint32_t stride, uint32_t vertexByteOffset, uint32_t indexByteOffset,
    uint32_t particleCount, TransientGeometryDrawRange* out, uint32_t capacity);
