#pragma once
// The triangle-list copies the upload appends for quad and strip sub-meshes, and the index range a
// draw of one sub-mesh uses. Main thread.
#include <cstdint>

#include "Runtime/Memory/Containers/DynamicArray.h"

class Mesh;
struct DrawBuffersRange;
struct SubMesh;

/// Appends each quads or triangle-strip sub-mesh's triangles to `indices` (the whole index buffer
/// as 16-bit values) and records where its copy starts and how many indices it has.
void TriangulateSubMeshes(dynamic_array<uint16_t>& indices, SubMesh* subMeshes, size_t subMeshCount);
/// When some sub-mesh is quads or a strip: fills `uploadIndices` (label "TempAlloc") with the
/// mesh's indices followed by the triangle copies, which is what the device's index buffer gets,
/// and records the copies' ranges in the sub-meshes. The geometry's own index buffer is left as it
/// is. False (and `uploadIndices` untouched) when no sub-mesh needs a copy.
bool BuildTriangleListCopies(Mesh& mesh, dynamic_array<uint16_t>& uploadIndices);
/// The draw range of sub-mesh `index` (clamped to the last one): quads draw from their triangle
/// copy unless tessellating, strips from theirs only when tessellating. False without sub-meshes.
bool GetSubMeshDrawRange(const Mesh& mesh, size_t index, bool tessellating, DrawBuffersRange& range);
