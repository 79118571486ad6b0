#pragma once
// Mesh particles: every particle drawn as a copy of one of up to four meshes, placed by its own
// matrix (frame × rotation × size × emitter scale). Indices are 16-bit, so a system's vertices are
// cut into at most eight ranges of at most 65534 vertices, each range's indices counting from its
// first vertex. The planner (main thread) checks the meshes, walks the particles in storage order
// and records the ranges; the generators (a geometry job) walk in drawing order and fill those
// ranges without ever passing the recorded totals, so a sorted system with meshes of different
// sizes stays inside what was reserved.
#include <cstdint>

#include "Runtime/Math/Matrix3x3.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Particles/Streams/ParticleVertexStreams.h"

class Mesh;
class VertexData;
class ParticleSystemParticles;
struct ParticleBillboardSheet;
struct ParticleSortEntry;
struct ParticleStreamDestinations;
struct SharedMeshGeometry;

constexpr uint32_t kMaxParticleMeshes = 4;
constexpr uint32_t kMaxParticleMeshRanges = 8;
/// Vertices of one range before the next particle starts another.
constexpr uint32_t kParticleMeshRangeVertices = 65534;
/// Vertices a mesh may have for its 16-bit indices to address them.
constexpr uint32_t kMaxParticleMeshVertices = 65536;
/// Subtracted from a particle's seed for the draw that picks its mesh.
constexpr uint32_t kParticleMeshChoiceOffset = uint32_t(-0x43ADB1A1);

/// One mesh of the list: its triangle indices and one reference on its geometry.
struct ParticleMeshRecord
{
    SharedMeshGeometry* geometry = nullptr;
    const VertexData* vertices = nullptr;
    const uint16_t* indices = nullptr;
    uint32_t indexCount = 0;
    uint32_t vertexCount = 0;
    /// False for a mesh of more than 65536 vertices: its particles count in the walk but draw nothing.
    bool drawable = true;
};

/// What the planner hands the generators and the draw.
struct ParticleMeshList
{
    uint16_t meshCount = 0;
    uint16_t rangeCount = 0;
    uint32_t largestVertexCount = 0;
    /// Per range: the walk's particle count where it ends, its cumulative vertex and index totals.
    uint32_t rangeEnds[kMaxParticleMeshRanges] = {};
    uint32_t rangeVertexEnds[kMaxParticleMeshRanges] = {};
    uint32_t rangeIndexEnds[kMaxParticleMeshRanges] = {};
    ParticleMeshRecord meshes[kMaxParticleMeshes];

    uint32_t GetVertexCount() const { return rangeCount != 0 ? rangeVertexEnds[rangeCount - 1] : 0; }
    uint32_t GetIndexCount() const { return rangeCount != 0 ? rangeIndexEnds[rangeCount - 1] : 0; }
    uint32_t GetRangeFirstVertex(uint32_t k) const { return k != 0 ? rangeVertexEnds[k - 1] : 0; }
    uint32_t GetRangeFirstIndex(uint32_t k) const { return k != 0 ? rangeIndexEnds[k - 1] : 0; }
};

/// The mesh of a particle among `meshCount`: the first k with k/n ≤ r ≤ (k + 1)/n (a boundary
/// takes the lower mesh), r drawn from its seed; 0 for a single mesh.
uint32_t ChooseParticleMesh(uint32_t seed, uint32_t meshCount);

/// Whether a mesh can be copied for particles: a float position channel, the other channels in the
/// forms the writers read (float normals, tangents and texture sets, byte colours), every channel
/// inside its stream's vertex and every stream inside the vertex bytes, and its triangle indices
/// (sub-mesh 0) inside the vertex count. Names what is wrong in `reason` when not.
bool IsUsableParticleMesh(const Mesh& mesh, const char*& reason);

/// Fills `list` from `meshes` (null entries end the run): each usable mesh takes a reference on
/// its geometry; a mesh that is not usable ends the run with one warning naming it, a mesh of
/// more than 65536 vertices stays in the walk drawing nothing, with one warning. Then walks the
/// particles in storage order with the range rule; at the eighth cut it logs "Mesh particle system
/// has too many vertices - some particles will be ignored (%zu exceeds limit of %d)" with every
/// particle's vertices against 524280. Main thread.
void PlanParticleMeshBatches(const Mesh* const* meshes, uint32_t meshSlots, const ParticleSystemParticles& particles,
    ParticleMeshList& list, int32_t instanceID);
/// The layout of mesh particles without custom streams, from the first mesh: Position, Normal when
/// it has normals, Color, Tangent when it has tangents, and its texture sets up to the highest it
/// has (set 1 as four floats: the coordinates, then the frame blend and frame).
void BuildDefaultMeshParticleLayout(const VertexData& firstMesh, uint8_t* streams, ParticleVertexStreamLayout& layout);
/// Drops the list's geometry references. Any thread.
void ReleaseParticleMeshList(ParticleMeshList& list);

/// What the generators read besides the particles and the list.
struct ParticleMeshJob
{
    Matrix4x4f cameraToWorld = Matrix4x4f::identity;
    Matrix4x4f simulationToWorld = Matrix4x4f::identity;
    /// The emitter's rotation (local alignment).
    Matrix4x4f emitterRotation = Matrix4x4f::identity;
    Vector3f emitterScale{1.0f, 1.0f, 1.0f};
    /// 0 view, 1 world, 2 local, 3 facing, 4 velocity; any other value is view.
    int32_t alignment = 0;
    Vector3f pivot{0.0f, 0.0f, 0.0f};
    /// Three-angle rotations negated (the shape module aligns particles to their direction).
    bool negateRotation3D = false;
    bool customStreams = false;
    uint32_t rowBytes = 0;
    uint32_t texCoordSets = 0;
    uint32_t vertexStride = 0;
    /// The active stream list (46 bytes).
    const uint8_t* streams = nullptr;
    /// Sheet animation (frames present); null: none.
    const ParticleBillboardSheet* sheet = nullptr;
    /// Per particle colours (the count rounded up to 4); null: the storage's own.
    const uint32_t* colors = nullptr;
    /// Draw order; null: storage order.
    const ParticleSortEntry* order = nullptr;
};

/// The matrix of the particle at storage index `i` (frame × rotation, its centre in column 3, then
/// scaled by its size and the emitter's scale), its unscaled rotation and its pivot offset.
void BuildMeshParticleMatrix(const ParticleMeshJob& job, const ParticleSystemParticles& particles, uint32_t i,
    Matrix4x4f& matrix, Matrix3x3f& rotation, Vector3f& pivotOffset);

/// Writes every particle of `list`'s ranges: the vertices at `vertices` (the list's vertex count of
/// `job.vertexStride` bytes each) and the indices at `indices` (its index count). A particle that no
/// longer fits its range goes to the next; past the last range the rest are dropped. Slots a range
/// leaves unwritten get zero vertices and indices at its first vertex, so nothing stale is drawn.
void GenerateMeshParticles(const ParticleMeshList& list, const ParticleMeshJob& job, const ParticleSystemParticles& particles,
    uint8_t* vertices, uint16_t* indices);
/// The same with the mesh of each particle chosen by ChooseParticleMesh.
void GenerateMultiMeshParticles(const ParticleMeshList& list, const ParticleMeshJob& job,
    const ParticleSystemParticles& particles, uint8_t* vertices, uint16_t* indices);
