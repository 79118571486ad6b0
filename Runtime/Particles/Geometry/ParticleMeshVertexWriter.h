#pragma once
// One mesh particle's copy of its mesh: every vertex of the mesh moved into place by the particle's
// matrix, its normal and tangent turned, its colour tinted by the particle's and its texture sets
// copied or remapped into a cell of the texture sheet; with custom streams, the particle's row of
// stream values follows each vertex. Sixteen writers, one per combination of sheet animation and
// the Normal, Color and Tangent streams, so the vertex loop carries no test of a part that is
// absent: absent mesh channels are read as constants with a stride of 0. Runs inside a geometry
// job; reads the mesh, the particles and the sheet, writes only its output and the particle's row.
#include <cstdint>

#include "Runtime/Math/Matrix3x3.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Vector3.h"

class VertexData;
class ParticleSystemParticles;
struct ParticleBillboardSheet;
struct ParticleStreamDestinations;

/// Texture sets a mesh particle vertex carries at most.
constexpr uint32_t kMaxMeshParticleTexCoordSets = 4;

/// Where a mesh channel's values start and how far apart they lie; an absent channel reads a
/// constant (zeros, or white for colours) with a stride of 0.
struct ParticleMeshChannel
{
    const uint8_t* data = nullptr;
    uint32_t stride = 0;
};

/// A mesh's channels as the writers walk them, found once per mesh rather than per particle.
struct ParticleMeshChannels
{
    const VertexData* mesh = nullptr;
    ParticleMeshChannel position, normal, color, tangent;
    /// A missing set walks along with the nearest lower set that is present (zeros below set 0).
    ParticleMeshChannel texCoords[kMaxMeshParticleTexCoordSets];
};

/// Fills `channels` for `mesh`.
void PrepareMeshParticleChannels(const VertexData& mesh, ParticleMeshChannels& channels);

/// What one particle's copy is made from.
struct ParticleMeshVertexInput
{
    const VertexData* mesh = nullptr;
    /// The mesh's channels when the caller prepared them for this mesh; else (null, or prepared
    /// for another mesh) the writer finds them itself.
    const ParticleMeshChannels* channels = nullptr;
    /// Storage index of the particle (the draw order already applied).
    uint32_t particleIndex = 0;
    /// Red in the lowest byte; read only by the writers of Color.
    uint32_t color = 0xFFFFFFFFu;
    /// Custom layout: the texture sets go into the particle's row, and the row into each vertex.
    bool customStreams = false;
    /// Texture sets from set 0 upward (more than 4 are taken as 4).
    uint32_t texCoordSets = 0;
    /// Columns 0-2 the particle's scaled axes, column 3 its centre.
    Matrix4x4f matrix = Matrix4x4f::identity;
    /// The particle's orientation without its size: turns normals, tangents and the velocity.
    Matrix3x3f rotation = Matrix3x3f::identity;
    /// Added to every mesh position before the matrix.
    Vector3f pivotOffset{0.0f, 0.0f, 0.0f};
    const ParticleSystemParticles* particles = nullptr;
    /// Bytes of one particle's row (its whole four-byte words are copied).
    uint32_t rowBytes = 0;
    /// The row places of WriteParticleVertexStreams; the rows start at the Position entry.
    const ParticleStreamDestinations* destinations = nullptr;
    /// Sheet animation (the sheet writers only): its frames, grid or sprites and channel mask.
    const ParticleBillboardSheet* sheet = nullptr;
};

/// Writes the mesh's vertex count of vertices at `cursor` and advances it past them.
using ParticleMeshVertexWriter = void (*)(const ParticleMeshVertexInput& input, float*& cursor);

/// The writer of a job: with a sheet that animates (frames present and a set of its mask among the
/// first six), then by whether `destinations` has the Normal, Color and Tangent streams. Where the
/// processor has AVX the writer is its VEX-encoded form, which writes the same bytes; `allowVex`
/// false picks the SSE2 form anyway (the tests compare the two).
ParticleMeshVertexWriter SelectMeshVertexWriter(bool sheetAnimated, const ParticleStreamDestinations& destinations,
    bool allowVex = true);

/// Bytes of one vertex a writer makes: position, normal, colour, then the texture sets (set 1 with
/// its two frame floats) or the row's whole words, then the tangent.
uint32_t GetMeshParticleVertexStride(bool normal, bool color, bool tangent, uint32_t texCoordSets, bool customStreams,
    uint32_t rowBytes);

/// The two frame floats set 1 carries in the default layout: (blend, frame) of a sheet position.
void GetMeshParticleSheetFrame(float frameCount, float position, float& blend, float& frame);
