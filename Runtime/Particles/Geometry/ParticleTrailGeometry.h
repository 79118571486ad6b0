#pragma once
// Particle trails: for each particle with a recorded path, one camera-facing ribbon from its
// current position back along its history, its width and colour following the trail module's
// curves along the ribbon, its u one of four texture modes. The ribbons of a system follow one
// another as one triangle strip: each point gives two vertices, the head's first and the tail's
// second are doubled, so a trail of n history points takes (n + 2) × 2 vertices and consecutive
// trails join with triangles of no area. The offsets come from the line builder the line and trail
// renderers share. Runs inside a trail job; reads the particles and the modules, writes only its
// own vertex range.
#include <cstdint>

#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Vector3.h"

struct LineBuildData;
class MinMaxCurve;
class MinMaxGradient;
class ParticleSystemModules;
class ParticleSystemParticles;

/// Bytes of one trail vertex: position, colour, uv; lit: position, normal, colour, uv, tangent.
constexpr uint32_t kParticleTrailVertexStride = 24;
constexpr uint32_t kParticleLitTrailVertexStride = 52;

/// Texture modes of the trail module; any other value stretches.
enum ParticleTrailTextureMode : int32_t
{
    kParticleTrailStretch = 0,
    kParticleTrailTile = 1,
    kParticleTrailPointFraction = 2,
    kParticleTrailPointIndex = 3,
};

/// What a writer takes per trail.
struct TrailVertexParams
{
    const MinMaxCurve* widthOverTrail = nullptr;
    const MinMaxGradient* colorOverTrail = nullptr;
    float widthRandom = 0.0f;
    float colorRandom = 0.0f;
    float widthFactor = 1.0f;
    /// Red in the lowest byte.
    uint32_t baseColor = 0xFFFFFFFFu;
    int32_t textureMode = kParticleTrailStretch;
    /// Vertex colours with red and blue exchanged (the device reads blue first).
    bool blueFirst = false;
};

/// What a trail job reads besides the particles and the modules.
struct ParticleTrailJob
{
    /// Trail points to the camera: world to camera when the points are kept in world space while
    /// the system simulates locally, else world to camera after simulation to world.
    Matrix4x4f trailToView = Matrix4x4f::identity;
    Matrix4x4f cameraToWorld = Matrix4x4f::identity;
    /// The emitter's local to world: a living particle's head in world-space trails.
    Matrix4x4f emitterToWorld = Matrix4x4f::identity;
    Vector3f emitterScale{1.0f, 1.0f, 1.0f};
    bool sizeAffectsWidth = true;
    bool inheritParticleColor = true;
    /// Mesh particles: a three-axis size counts by its cube root (else by x and y alone).
    bool meshMode = false;
    /// The points are in world space while the system simulates in its own.
    bool worldSpaceFromLocal = false;
    bool lit = false;
    bool blueFirst = false;
};

/// (n + 2) × 2 per particle of n ≥ 1 history points, 0 without: the vertices the job writes.
uint64_t GetParticleTrailVertexCount(const ParticleSystemParticles& particles);

/// The two or three plain vertices of point `i` of a prepared trail (`data` after PrepareLinePoints
/// of `count` points): the first (v = 1) on the side the offset points to, the second (v = 0) on
/// the other; the head doubles its first, the tail its second.
void WriteTrailPointVertices(uint32_t i, uint32_t count, uint8_t*& out, const Matrix4x4f& cameraToWorld,
    const LineBuildData& data, float halfWidth, float u, uint32_t color, bool lit);

/// One trail of `count` ≥ 2 points (point 0 the head): (count + 1) × 2 vertices of 24 bytes.
void WriteTrailVertices(uint8_t*& out, LineBuildData& data, const TrailVertexParams& params, const Matrix4x4f& trailToView,
    const Matrix4x4f& cameraToWorld, const Vector3f* points, uint32_t count);
/// The same in the lit layout (52 bytes: the camera's z axis as normal, a tangent along the ribbon).
void WriteLitTrailVertices(uint8_t*& out, LineBuildData& data, const TrailVertexParams& params,
    const Matrix4x4f& trailToView, const Matrix4x4f& cameraToWorld, const Vector3f* points, uint32_t count);

/// Every trail of the system at `vertices` (GetParticleTrailVertexCount of them), in storage order.
void GenerateParticleTrails(uint8_t* vertices, const ParticleTrailJob& job, const ParticleSystemParticles& particles,
    const ParticleSystemModules& modules);
