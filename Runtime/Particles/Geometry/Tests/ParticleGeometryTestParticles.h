/*
 * Supplies repeatable inputs for the geometry job tests: a filled particle storage, a lookup from
 * a system to its renderer, and a small indexed mesh. Values are computed from the particle or
 * vertex index, so two fills with the same count are identical and results can be compared between
 * runs.
 */
#pragma once
// Particles for the geometry job tests: along x in rows, sizes growing, seeded colours and seeds,
// moving up, all alive; the renderer beside a system; and a cube for mesh particles.
#include <cstdint>
#include <cstring>
#include <vector>

#include "Runtime/Objects/GameObject/GameObject.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Particles/Renderer/ParticleSystemRenderer.h"
#include "Runtime/Particles/Storage/ParticleSystemParticles.h"
#include "Runtime/Particles/System/ParticleSystem.h"
#include "Runtime/Rendering/Meshes/Mesh.h"
#include "Runtime/Rendering/Meshes/MeshGeometry.h"

inline void FillGeometryTestParticles(ParticleSystemParticles& particles, uint32_t count)
{
    particles.ReserveForCount(count);
    particles.Resize(count);
    for (uint32_t i = 0; i < count; ++i)
    {
        // The periods 97, 13 and 7 share no factor, so a position repeats only after 97 × 13 × 7 =
        // 8827 particles.
        particles.position.x[i] = 0.5f * float(i % 97);
        particles.position.y[i] = 0.25f * float(i % 13);
        particles.position.z[i] = 5.0f + 0.01f * float(i % 7);
        // Both velocity sets are cleared first; the y velocity set further down has to come after
        // this loop or it would be lost.
        for (ParticleFloat3Arrays* a : {&particles.velocity, &particles.moduleVelocity})
        {
            a->x[i] = 0.0f;
            a->y[i] = 0.0f;
            a->z[i] = 0.0f;
        }
        particles.velocity.y[i] = 1.0f + float(i % 3);
        particles.rotation.z[i] = 0.1f * float(i % 11);
        particles.size.x[i] = 0.5f + 0.125f * float(i % 5);
        // The casts wrap at 256, so neighbours differ in each colour byte: particle 40 gets (40,
        // 24, 8).
        particles.color[i] = ColorRGBA32(uint8_t(i), uint8_t(i * 7), uint8_t(i * 13), 255);
        // The product wraps at 32 bits. An odd multiplier maps different indices to different
        // seeds.
        particles.randomSeed[i] = i * 2654435761u;
        // Ages run from 0 to 89 percent, so no particle reaches the end of its life.
        particles.agePercent[i] = float(i % 90);
    }
}

inline ParticleSystemRenderer& GeometryTestRendererOf(ParticleSystem& system)
{
    // The game object must carry a renderer, because the found component is dereferenced directly.
    return *static_cast<ParticleSystemRenderer*>(
        FindComponentOfType(*system.GetGameObjectPtr(), *ParticleSystemRenderer::GetClassTypeRecord()));
}

// The 24-vertex cube with normals and one texture set: face f holds vertices 4f .. 4f + 3, two
// triangles a face.
inline Mesh* MakeParticleTestCube()
{
    // The mesh passes to the caller, who has to destroy it.
    Mesh* mesh = static_cast<Mesh*>(CreateObjectOfType(Mesh::GetClassTypeRecord()));
    mesh->ResizeVertices(24, VertexChannelBit(kVertexChannelVertex) | VertexChannelBit(kVertexChannelNormal) |
                                 VertexChannelBit(kVertexChannelTexCoord0));
    VertexData& data = mesh->GetGeometry().m_VertexData;
    std::vector<uint16_t> indices;
    for (uint32_t v = 0; v < 24; ++v)
    {
        const uint32_t face = v / 4;
        const float sign = face % 2 == 0 ? 1.0f : -1.0f;
        float position[3] = {(v & 1) ? 0.5f : -0.5f, (v & 2) ? 0.5f : -0.5f, 0.0f};
        float normal[3] = {0.0f, 0.0f, 0.0f};
        position[face / 2] = 0.5f * sign;
        // The face number divided by two picks the axis and its parity the sign: face 3 gets
        // normal (0, -1, 0).
        normal[face / 2] = sign;
        const float uv[2] = {(v & 1) ? 1.0f : 0.0f, (v & 2) ? 1.0f : 0.0f};
        // Each vertex is reached through the channel's stride because channels may share a stream.
        // The 12 and 8 bytes are three and two floats.
        std::memcpy(data.GetChannelDataPtr(kVertexChannelVertex) + v * data.GetChannelStride(kVertexChannelVertex), position, 12);
        std::memcpy(data.GetChannelDataPtr(kVertexChannelNormal) + v * data.GetChannelStride(kVertexChannelNormal), normal, 12);
        std::memcpy(data.GetChannelDataPtr(kVertexChannelTexCoord0) + v * data.GetChannelStride(kVertexChannelTexCoord0), uv, 8);
    }
    for (uint16_t face = 0; face < 6; ++face)
    {
        const uint16_t b = uint16_t(face * 4);
        // The two triangles share the edge b + 1, b + 2: face 1 gives 4, 5, 6 and 6, 5, 7, and six
        // faces give 36 indices.
        for (uint16_t i : {b, uint16_t(b + 1), uint16_t(b + 2), uint16_t(b + 2), uint16_t(b + 1), uint16_t(b + 3)})
            indices.push_back(i);
    }
    mesh->SetIndices16(indices.data(), uint32_t(indices.size()), 0, kPrimitiveTriangles, false);
    return mesh;
}
