#pragma once
// Combining several placed meshes into one: the vertex channels of the valid instances are
// concatenated (transformed when asked), and one sub-mesh of each instance gives its triangles with
// that instance's vertex offset, merged into one sub-mesh or one sub-mesh per instance. The
// scripts' combine call and static batching (vertices first, then one sub-mesh per renderer
// sub-mesh) are the two users. Main thread.
#include <cstdint>
#include <span>

#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Vector4.h"

class Mesh;

/// One placed mesh to combine.
struct CombineInstance
{
    Mesh* mesh = nullptr;
    /// Channels it has replace the mesh's own (static batching only); same vertex count required.
    Mesh* additionalStreams = nullptr;
    /// The sub-mesh whose triangles are appended.
    int32_t subMeshIndex = 0;
    /// Placement; its determinant also decides the winding.
    Matrix4x4f transform = Matrix4x4f::identity;
    /// (scale u, scale v, offset u, offset v) applied to uv set 1, and the realtime one to uv set 2.
    Vector4f lightmapScaleOffset{1, 1, 0, 0};
    Vector4f realtimeLightmapScaleOffset{1, 1, 0, 0};
    /// First vertex in the destination, used when the index step takes given offsets.
    int32_t vertexOffset = 0;
};

/// An element of the scripts' combine array, as the managed side lays it out.
struct ScriptCombineInstance
{
    int32_t meshInstanceID;
    int32_t subMeshIndex;
    float transform[16];
    float lightmapScaleOffset[4];
    float realtimeLightmapScaleOffset[4];
};
static_assert(sizeof(ScriptCombineInstance) == 104, "the managed element is 104 bytes");

/// An element of static batching's vertex array.
struct StaticBatchMeshInstance
{
    int32_t meshInstanceID;
    int32_t unused;
    int32_t additionalStreamsInstanceID;
    float transform[16];
    float lightmapScaleOffset[4];
    float realtimeLightmapScaleOffset[4];
};
static_assert(sizeof(StaticBatchMeshInstance) == 108, "the managed element is 108 bytes");

/// An element of static batching's index array.
struct StaticBatchSubMeshInstance
{
    int32_t meshInstanceID;
    int32_t vertexOffset;
    int32_t unused;
    int32_t subMeshIndex;
    float transform[16];
};
static_assert(sizeof(StaticBatchSubMeshInstance) == 80, "the managed element is 80 bytes");

/// Combines the instances into `destination` (which must be readable and not among them); reports
/// and leaves out instances it cannot combine, then recalculates the bounds.
void CombineMeshes(std::span<const CombineInstance> instances, Mesh& destination, bool mergeSubMeshes, bool useMatrices);
/// Rebuilds the destination's vertex data, skin, bind poses and bone name hashes from the valid
/// instances, and names it `name`.
void CombineMeshVertices(std::span<const CombineInstance> instances, const char* name, Mesh& destination, bool useMatrices);
/// Rebuilds the destination's sub-meshes and indices from the instances' triangles.
void CombineMeshIndices(std::span<const CombineInstance> instances, Mesh& destination, bool mergeSubMeshes, bool useGivenOffsets);
/// A new mesh holding the vertices of the instances in the space of their matrices; null when no
/// mesh could be made.
Mesh* CombineVerticesForStaticBatch(std::span<const StaticBatchMeshInstance> instances, const char* name);
/// One sub-mesh per element in `combined`, then the mesh goes to the device keeping only its indices.
void CombineIndicesForStaticBatch(std::span<const StaticBatchSubMeshInstance> instances, Mesh& combined);

// The bodies of the script calls.
void Mesh_CombineMeshes(Mesh& destination, std::span<const ScriptCombineInstance> instances, bool mergeSubMeshes,
    bool useMatrices, bool hasLightmapData);
Mesh* StaticBatchingHelper_InternalCombineVertices(std::span<const StaticBatchMeshInstance> instances, const char* name);
void StaticBatchingHelper_InternalCombineIndices(std::span<const StaticBatchSubMeshInstance> instances, Mesh& combined);
