#pragma once

// Per-vertex tangent space for normal mapping. The mesh code owns the loop over triangles and the
// per-vertex accumulators: it adds each corner of ComputeTriangleTangentContributions to the sums
// of that corner's vertex and turns every vertex's sums into a tangent with FinalizeVertexTangent.
// ComputeTangentFrames is the simpler float variant that builds whole 3x3 frames in one call.
// All functions are pure (they touch only the caller's buffers) and may be called from any thread.
#include <cstdint>

#include "Runtime/Math/Geometry/Vector3d.h"
#include "Runtime/Math/Vector4.h"

class Matrix3x3f;
struct Vector2f;
struct Vector3f;

/// What one triangle adds to the accumulators of one of its corners' vertices.
struct TangentCornerContribution
{
    Vector3d m_Tangent;
    Vector3d m_Bitangent;
};

/// What one triangle adds at its corners 0, 1, 2, in that order (18 doubles).
struct TriangleTangentContribution
{
    TangentCornerContribution m_Corners[3];
};

/// Texture-space tangent and bitangent of a triangle, weighted by |det| of its texture triangle and by each
/// corner's angle. Texture coordinates on one line (|det| below 1e-8) contribute zero vectors.
TriangleTangentContribution ComputeTriangleTangentContributions(const Vector3f& p0, const Vector3f& p1, const Vector3f& p2,
                                                                const Vector2f& w0, const Vector2f& w1, const Vector2f& w2);

/// Up to kCapacity triangles' corners in, and out what ComputeTriangleTangentContributions gives for
/// each before its corner angles scale it: the |det|-weighted unit tangent and bitangent and the
/// three corner angles. Corner k of triangle i is (px[k][i], py[k][i], pz[k][i]) with texture
/// coordinates (u[k][i], v[k][i]). The contribution of corner k is tangent * angle[k] and bitangent *
/// angle[k], each product exactly as ComputeTriangleTangentContributions rounds it.
struct TriangleTangentBatch
{
    static constexpr int kCapacity = 8;
    alignas(16) float px[3][kCapacity], py[3][kCapacity], pz[3][kCapacity];
    alignas(16) float u[3][kCapacity], v[3][kCapacity];
    alignas(16) double tangentX[kCapacity], tangentY[kCapacity], tangentZ[kCapacity];
    alignas(16) double bitangentX[kCapacity], bitangentY[kCapacity], bitangentZ[kCapacity];
    alignas(16) double angle[3][kCapacity];
};

/// Fills the outputs of the first `count` (at most kCapacity) triangles of `batch`, bit for bit those
/// of ComputeTriangleTangentContributions: four triangles to a register where the processor has
/// 256-bit registers (TriangleTangentBatchHasFourLanes), else two. Inputs past `count` may change.
void ComputeTriangleTangentBatch(TriangleTangentBatch& batch, int count);
/// Adds the first `count` triangles of a computed `batch` to the sums of their corners' vertices
/// (corners[i] names triangle i's three), in triangle and corner order, each product and sum
/// rounded as `sum += contribution` of ComputeTriangleTangentContributions' corners rounds it.
void AddTriangleTangentBatch(const TriangleTangentBatch& batch, int count, const uint32_t (*corners)[3],
                             TangentCornerContribution* sums);
/// The same, always two triangles to a register (what processors without 256-bit registers run).
void ComputeTriangleTangentBatchTwoLanes(TriangleTangentBatch& batch, int count);
bool TriangleTangentBatchHasFourLanes();

/// Tangent (x, y, z) orthogonal to the normal and handedness w = +1 or -1 from a vertex's accumulated sums;
/// sums too small or parallel to the normal fall back to the coordinate axes least aligned with it.
Vector4f FinalizeVertexTangent(const Vector3d& tangentSum, const Vector3d& bitangentSum, const Vector3f& normal);

/// FinalizeVertexTangent for `count` vertices, the same bits: vertex v's sums are sums[v], its normal
/// the three floats at normals + v * normalStride, and its tangent is written as four floats at
/// tangents + v * tangentStride. Four vertices to a register where the processor has 256-bit registers.
void FinalizeVertexTangents(const TangentCornerContribution* sums, const uint8_t* normals, size_t normalStride,
                            uint8_t* tangents, size_t tangentStride, size_t count);

/// One frame per vertex (columns tangent, bitangent, normal) from unweighted float sums over the triangles.
/// Triangles whose texture determinant is below 1e-6 in magnitude, or that name a vertex at or beyond
/// vertexCount, are skipped. `frames` holds vertexCount matrices; `indices` holds 3 * triangleCount entries.
void ComputeTangentFrames(const Vector3f* positions, const Vector2f* texCoords, const Vector3f* normals, Matrix3x3f* frames,
                          int vertexCount, const uint32_t* indices, int triangleCount);
