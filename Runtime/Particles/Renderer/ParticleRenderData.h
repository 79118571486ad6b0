#pragma once
// Where a particle renderer's geometry of the last batch that included it lies: the chunk its
// system's job wrote into, the byte offsets of its vertices and of its quad indices there, how
// many particles it drew and in which vertex layout. The scheduler rewrites it per batch on the
// main thread; render nodes carry a copy, so a draw never reads the renderer.
#include <cstdint>

#include "Runtime/GfxDevice/Geometry/TransientGeometryChunk.h"
#include "Runtime/Rendering/Meshes/VertexFormat.h"

struct ParticleRenderData
{
    TransientGeometryChunk chunk;
    uint32_t vertexByteOffset = 0;
    uint32_t indexByteOffset = 0;
    /// Particles written; 0: nothing to draw.
    uint32_t particleCount = 0;
    uint32_t vertexStride = 0;
    /// The layout the vertices were written in.
    uint32_t channelMask = 0;
    VertexChannelFormats formats{};
    /// Renderers whose nodes share this key draw in one batch (the custom stream list's hash).
    uint32_t batchKey = 0;
    /// How the particles show against sprite masks: 0 ignores them, 1 inside, 2 outside.
    int32_t maskInteraction = 0;
    /// Mesh particles: the 16-bit index ranges, each drawn from its own first vertex (cumulative
    /// vertex and index totals); 0 ranges: billboards over the shared quad list.
    uint16_t meshRangeCount = 0;
    uint32_t meshRangeVertexEnds[8] = {};
    uint32_t meshRangeIndexEnds[8] = {};
    /// Trails: their own chunk (one triangle strip of every trail of the system), where the
    /// system's vertices lie in it and whether they carry normals and tangents.
    TransientGeometryChunk trailChunk;
    uint32_t trailVertexCount = 0;
    uint32_t trailVertexByteOffset = 0;
    bool trailLit = false;
};
