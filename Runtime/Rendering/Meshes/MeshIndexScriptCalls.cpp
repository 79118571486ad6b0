// The "QueltEngine.Mesh" internal calls of sub-meshes, indices and derived geometry.
#include <cstdio>

#include "Runtime/Core/Logging/LogEntry.h"
#include "Runtime/Core/Logging/ReportError.h"
#include "Runtime/Objects/Scripting/ScriptComponentServices.h"
#include "Runtime/Rendering/Meshes/Mesh.h"
#include "Runtime/Rendering/Meshes/MeshScriptCalls.h"
#include "Runtime/Rendering/Meshes/MeshTriangleAdapters.h"

namespace
{
// False after raising when `subMesh` names no sub-mesh of the mesh.
bool SubMeshSpliceCheckScriptIndex(const Mesh& mesh, int32_t subMesh, const char* call)
{
    // The sign is tested before the cast, because a negative number becomes a huge size_t. Callers
    // must stop on false, since GetSubMesh is then given an index that names nothing.
    if (subMesh >= 0 && size_t(subMesh) < mesh.GetSubMeshCount())
        return true;
    char message[192];
    std::snprintf(message, sizeof(message), "%s: sub-mesh index %d is out of bounds; the mesh has %d sub-meshes", call,
        int(subMesh), int(mesh.GetSubMeshCount()));
    RaiseArgumentException(message);
    return false;
}

// Shared body of SetTriangles and SetIndices: checks the count against the managed array, resolves
// sub-mesh -1, then hands the values on as unsigned. A negative index such as -1 becomes
// 4294967295, so the vertex-count check in SetIndices sees it as far too large.
bool SubMeshSpliceSetFromScript(Mesh& mesh, int32_t subMesh, int32_t topology, const int32_t* indices,
    int32_t arrayLength, int32_t count, bool calculateBounds, const char* call)
{
    // A null array is left to the native check, which reports it.
    if (indices != nullptr && (count < 0 || arrayLength < 0 || count > arrayLength))
    {
        char message[192];
        std::snprintf(message, sizeof(message), "%s: index count %d does not fit the array of length %d", call, int(count),
            int(arrayLength));
        RaiseArgumentException(message);
        return false;
    }
    // The unsigned cast below would turn a count of -1 into 4294967295. A null array with a
    // positive count still fails in SetIndices, while null with 0 empties the sub-mesh.
    if (indices == nullptr && count < 0)
        count = 0;
    // Sub-mesh -1 stands for the whole mesh: it is brought to exactly one sub-mesh, which then
    // receives the indices.
    if (subMesh == -1)
    {
        mesh.SetSubMeshCount(1, true);
        subMesh = 0;
    }
    // Negative sub-mesh indices other than -1 reach the native check as out of bounds.
    return mesh.SetIndices32(reinterpret_cast<const uint32_t*>(indices), uint32_t(count), uint32_t(subMesh), topology,
        calculateBounds);
}

void MeshTriangleReadToScript(const dynamic_array<uint32_t>& indices, dynamic_array<int32_t>& out)
{
    out.resize_uninitialized(indices.size());
    for (size_t i = 0; i < indices.size(); ++i)
        out[i] = int32_t(indices[i]);
}
}

void Mesh_set_subMeshCount(Mesh& mesh, int32_t count)
{
    // A negative count is logged and ignored, not raised as an exception; cast to unsigned it
    // would ask for billions of sub-meshes. Zero is allowed and empties the index buffer too.
    if (count < 0)
    {
        ReportFixedPlace("subMeshCount can't be set to negative value", kLogModeError);
        return;
    }
    mesh.SetSubMeshCount(uint32_t(count), true);
}

int32_t Mesh_get_subMeshCount(const Mesh& mesh)
{
    return int32_t(mesh.GetSubMeshCount());
}

int32_t Mesh_GetIndexStartImpl(const Mesh& mesh, int32_t subMesh)
{
    if (!SubMeshSpliceCheckScriptIndex(mesh, subMesh, "Mesh.GetIndexStart"))
        return 0;
    // Turns a byte offset into an index position: stored indices take 2 bytes, so firstByte 12 is
    // index 6.
    return int32_t(mesh.GetSubMesh(size_t(subMesh)).firstByte / 2);
}

int32_t Mesh_GetIndexCountImpl(const Mesh& mesh, int32_t subMesh)
{
    if (!SubMeshSpliceCheckScriptIndex(mesh, subMesh, "Mesh.GetIndexCount"))
        return 0;
    return int32_t(mesh.GetSubMesh(size_t(subMesh)).indexCount);
}

bool Mesh_SetTrianglesImpl(Mesh& mesh, int32_t subMesh, int32_t topology, const int32_t* indices, int32_t arrayLength,
    int32_t count, bool calculateBounds)
{
    return SubMeshSpliceSetFromScript(mesh, subMesh, topology, indices, arrayLength, count, calculateBounds,
        "Mesh.SetTriangles");
}

bool Mesh_SetIndicesImpl(Mesh& mesh, int32_t subMesh, int32_t topology, const int32_t* indices, int32_t arrayLength,
    int32_t count, bool calculateBounds)
{
    return SubMeshSpliceSetFromScript(mesh, subMesh, topology, indices, arrayLength, count, calculateBounds,
        "Mesh.SetIndices");
}

void Mesh_GetTrianglesImpl(const Mesh& mesh, int32_t subMesh, dynamic_array<int32_t>& out)
{
    dynamic_array<uint32_t> triangles(kMemTempAlloc);
    // Only -1 selects the reader of all sub-meshes; other negative values go to the single
    // sub-mesh reader as very large unsigned numbers.
    const MeshTrianglesAdapter read = subMesh == -1 ? GetAllTrianglesAdapter : GetSubMeshTrianglesAdapter;
    read(mesh, uint32_t(subMesh), triangles);
    MeshTriangleReadToScript(triangles, out);
}

void Mesh_GetIndicesImpl(const Mesh& mesh, int32_t subMesh, dynamic_array<int32_t>& out)
{
    dynamic_array<uint32_t> indices(kMemTempAlloc);
    // Here -1 has no special meaning: it arrives as 0xFFFFFFFF, GetIndices reports it as out of
    // bounds and the script gets an empty list.
    mesh.GetIndices(uint32_t(subMesh), indices);
    MeshTriangleReadToScript(indices, out);
}

void Mesh_RecalculateBoundsImpl(Mesh& mesh)
{
    mesh.RecalculateBounds();
}

void Mesh_RecalculateNormalsImpl(Mesh& mesh)
{
    mesh.RecalculateNormals();
}

void Mesh_RecalculateTangentsImpl(Mesh& mesh)
{
    mesh.RecalculateTangents();
}
