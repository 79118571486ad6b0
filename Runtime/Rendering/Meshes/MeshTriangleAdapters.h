#pragma once
// Two readers of a mesh's triangle indices with one signature, so that a caller picks one by
// address and calls it: one sub-mesh's triangles, or those of every sub-mesh in order (the
// sub-mesh argument is then ignored). Strips and quads come back as triangle lists; a sub-mesh of
// lines or points reports its error and gives none.
//
//     const MeshTrianglesAdapter read = subMesh == -1 ? GetAllTrianglesAdapter : GetSubMeshTrianglesAdapter;
//     read(mesh, uint32_t(subMesh), triangles);
#include <cstdint>

#include "Runtime/Memory/Containers/DynamicArray.h"

class Mesh;

using MeshTrianglesAdapter = void (*)(const Mesh& mesh, uint32_t subMesh, dynamic_array<uint32_t>& out);

/// Replaces `out` with the triangles of sub-mesh `subMesh`; empty after an error.
void GetSubMeshTrianglesAdapter(const Mesh& mesh, uint32_t subMesh, dynamic_array<uint32_t>& out);
/// Replaces `out` with the triangles of every sub-mesh in order; `ignoredSubMesh` is not read.
void GetAllTrianglesAdapter(const Mesh& mesh, uint32_t ignoredSubMesh, dynamic_array<uint32_t>& out);
