#pragma once
// The native bodies of the "QueltEngine.Mesh" internal calls, named after the managed members so
// the script bindings can register them as they are. Managed arrays arrive as their first
// element (null for a null array) and their managed length; managed results go into a caller's
// list. Every body checks the counts it is given against the array lengths, and the sub-mesh
// index it is given, before touching anything, and raises the argument exception otherwise.
#include <cstdint>

#include "Runtime/Memory/Containers/DynamicArray.h"
#include "Runtime/Memory/Containers/StringFwd.h"

class GfxDevice;
class Mesh;
struct Vector3f;

// Sub-meshes and indices.
void Mesh_set_subMeshCount(Mesh& mesh, int32_t count);
int32_t Mesh_get_subMeshCount(const Mesh& mesh);
int32_t Mesh_GetIndexStartImpl(const Mesh& mesh, int32_t subMesh);
int32_t Mesh_GetIndexCountImpl(const Mesh& mesh, int32_t subMesh);
bool Mesh_SetTrianglesImpl(Mesh& mesh, int32_t subMesh, int32_t topology, const int32_t* indices, int32_t arrayLength,
    int32_t count, bool calculateBounds);
bool Mesh_SetIndicesImpl(Mesh& mesh, int32_t subMesh, int32_t topology, const int32_t* indices, int32_t arrayLength,
    int32_t count, bool calculateBounds);
/// Sub-mesh -1 reads the triangles of every sub-mesh.
void Mesh_GetTrianglesImpl(const Mesh& mesh, int32_t subMesh, dynamic_array<int32_t>& out);
void Mesh_GetIndicesImpl(const Mesh& mesh, int32_t subMesh, dynamic_array<int32_t>& out);

// Derived geometry.
void Mesh_RecalculateBoundsImpl(Mesh& mesh);
void Mesh_RecalculateNormalsImpl(Mesh& mesh);
void Mesh_RecalculateTangentsImpl(Mesh& mesh);

// Blend shapes. Vector3 arrays as (first element or null, managed length).
void Mesh_AddBlendShapeFrame(Mesh& mesh, const char* name, float weight, const Vector3f* deltaVertices,
    int32_t deltaVerticesLength, const Vector3f* deltaNormals, int32_t deltaNormalsLength,
    const Vector3f* deltaTangents, int32_t deltaTangentsLength);
int32_t Mesh_get_blendShapeCount(const Mesh& mesh);
/// False (after raising) for a bad channel index.
bool Mesh_GetBlendShapeName(Mesh& mesh, int32_t channel, core::string& out);
int32_t Mesh_GetBlendShapeIndex(const Mesh& mesh, const char* name);
int32_t Mesh_GetBlendShapeFrameCount(Mesh& mesh, int32_t channel);
float Mesh_GetBlendShapeFrameWeight(Mesh& mesh, int32_t channel, int32_t frame);
void Mesh_GetBlendShapeFrameVertices(Mesh& mesh, int32_t channel, int32_t frame, Vector3f* deltaVertices,
    int32_t deltaVerticesLength, Vector3f* deltaNormals, int32_t deltaNormalsLength, Vector3f* deltaTangents,
    int32_t deltaTangentsLength);
void Mesh_ClearBlendShapes(Mesh& mesh);

// Vertex channels.
void Mesh_SetArrayForChannelImpl(Mesh& mesh, int32_t channel, bool colorAsBytes, int32_t dimension,
    const void* firstElement, int32_t arrayLength, int32_t count);
/// False stands for a null result (an absent or inaccessible channel).
bool Mesh_GetAllocArrayFromChannelImpl(const Mesh& mesh, int32_t channel, bool colorAsBytes, int32_t dimension,
    dynamic_array<uint8_t>& out);
void Mesh_GetArrayFromChannelImpl(const Mesh& mesh, int32_t channel, bool colorAsBytes, int32_t dimension,
    void* firstElement, int32_t arrayLength);
void* Mesh_GetNativeVertexBufferPtr(Mesh& mesh, int32_t index);
