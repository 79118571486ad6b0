#pragma once
// The legacy emitter that spawns on the vertices or triangles of a mesh (class 87) and pushes its
// particles along the mesh normals. The mesh comes from files: one with an index outside its
// vertices, fewer than 3 indices or a strip of only degenerate triangles spawns at the emitter.
// Main thread.
#include <cstdint>

#include "Runtime/Particles/Legacy/ParticleEmitter.h"

class Mesh;

class MeshParticleEmitter : public ParticleEmitter
{
    QUELT_DECLARE_OBJECT_CLASS(MeshParticleEmitter, ParticleEmitter)

public:
    MeshParticleEmitter(MemLabelIdentifier label, ObjectCreationMode mode);

    /// Vertices picked at random, no normal speed.
    void Reset() override;
    /// The emitter fields, then "m_InterpolateTriangles", "m_Systematic", the normal speed range
    /// and "m_Mesh".
    QUELT_DECLARE_OBJECT_TRANSFERS

    int32_t GetMesh() const { return m_Mesh; }
    void SetMesh(int32_t meshInstanceID) { m_Mesh = meshInstanceID; }
    int32_t GetVertexCursor() const { return m_VertexCursor; }

    bool interpolateTriangles = false;
    bool systematic = false; // takes precedence over interpolateTriangles
    float minNormalVelocity = 0.0f;
    float maxNormalVelocity = 0.0f;

protected:
    void InitNewParticles(dynamic_array<LegacyParticle>& particles, const Vector3f& emitterVelocity,
        const Matrix3x3f& rotation, size_t firstIndex) override;

private:
    int32_t m_VertexCursor = 0; // the systematic walk's next vertex; not stored
    int32_t m_Mesh = 0;
};

/// Registers class 87 with the reseed of the mesh generator at every scene activation.
void RegisterMeshParticleEmitterType();
