/*
 * Both functions only forward to the mesh, which fills `out`; neither touches the list or checks
 * the sub-mesh index itself.
 */
#include "Runtime/Rendering/Meshes/MeshTriangleAdapters.h"

#include "Runtime/Rendering/Meshes/Mesh.h"

void GetSubMeshTrianglesAdapter(const Mesh& mesh, uint32_t subMesh, dynamic_array<uint32_t>& out)
{
    mesh.GetTriangles(subMesh, out);
}

void GetAllTrianglesAdapter(const Mesh& mesh, uint32_t /*ignoredSubMesh*/, dynamic_array<uint32_t>& out)
{
    mesh.GetAllTriangles(out);
}
