// The packed vectors of a compressed mesh from untrusted bytes, through DecompressMesh. Checked on
// every input: the record is refused ("Corrupt compressed mesh", the mesh left as it was) or the
// decoded mesh has exactly the counts the record states: m_Vertices / 3 vertices, two index bytes
// per m_Triangles item, a skin of one element per vertex when weights are stored, none otherwise.
//
// Input: the stored "CompressedMesh" record in the binary form.
#include <cstdint>

#include "Fuzz/FuzzCheck.h"
#include "Fuzz/FuzzObjectTarget.h"
#include "Fuzz/FuzzTransfers.h"
#include "Runtime/Rendering/Meshes/Mesh.h"
#include "Runtime/Rendering/Meshes/MeshTransfer.h"
#include "Runtime/Rendering/Meshes/PackedBitVector.h"

namespace
{
struct CompressedMeshFuzzState
{
    Mesh* mesh = static_cast<Mesh*>(CreateObjectOfType(Mesh::GetClassTypeRecord()));
};
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    CompressedMeshFuzzState& state = FuzzObjectState<CompressedMeshFuzzState>();
    QUELT_FUZZ_CHECK(state.mesh != nullptr, "no mesh could be made");
    Mesh& mesh = *state.mesh;
    mesh.Reset();
    mesh.ResizeVertices(3, 0x01);
    CompressedMesh compressed;
    if (!ReadFuzzRoot(compressed, "CompressedMesh", data, size))
        return 0;
    if (!DecompressMesh(compressed, mesh))
    {
        QUELT_FUZZ_CHECK(mesh.GetVertexCount() == 3 && mesh.GetGeometry().m_IndexBuffer.empty(),
            "a refused record changed the mesh");
        return 0;
    }
    const SharedMeshGeometry& geometry = mesh.GetGeometry();
    QUELT_FUZZ_CHECK(mesh.GetVertexCount() == compressed.m_Vertices.m_NumItems / 3, "another vertex count");
    QUELT_FUZZ_CHECK(geometry.m_IndexBuffer.size() == size_t(compressed.m_Triangles.m_NumItems) * 2, "another index count");
    QUELT_FUZZ_CHECK(geometry.m_Skin.size() == (compressed.m_Weights.m_NumItems != 0 ? mesh.GetVertexCount() : 0u),
        "another skin count");
    QUELT_FUZZ_CHECK(mesh.AreIndicesBelow(mesh.GetVertexCount()), "a decoded index reaches the vertex count");
    return 0;
}
