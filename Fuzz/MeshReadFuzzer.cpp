// A Mesh's stored form from untrusted bytes: the binary read in either byte order and the
// type-checked read under the class's own layout, then the load completion's checks and an upload to
// the null device (the bounds check opens it; the formats the device reads and its colour order
// come first). Checked on every input, after the read and again after the upload:
// - the read mesh is refused (cleared: no vertices, no indices, no skin, one empty sub-mesh) or
//   passes the loaded-geometry checks: every sub-mesh range lies inside the index buffer, every
//   index is below the vertex count, the skin is empty or one per vertex;
// - its vertex data describes exactly the block it holds (no read or draw can leave it);
// - every blend-shape channel's frames and deltas lie inside their arrays.
//
// Input: byte 0 picks the read (bit 0 the other byte order, bit 1 the type-checked kind); the rest
// is the object's bytes.
#include <cstdint>
#include <cstring>

#include "Fuzz/FuzzCheck.h"
#include "Fuzz/FuzzMeshChecks.h"
#include "Fuzz/FuzzObjectTarget.h"
#include "Runtime/GfxDevice/Caps/GraphicsCaps.h"
#include "Runtime/GfxDevice/Null/NullGfxDevice.h"
#include "Runtime/Rendering/Meshes/Mesh.h"
#include "Runtime/Rendering/Meshes/MeshTransfer.h"
#include "Runtime/Serialization/TransferOptions.h"

namespace
{
struct MeshFuzzState
{
    FuzzObjectTarget<Mesh> target{"Mesh", FuzzObjectReset::kBeforeEachRead};
    // Its buffers are released after every input.
    NullGfxDevice device;
    MeshFuzzState() { FillNullGpuCapabilities(GetGpuCapabilities()); }
};

void CheckMesh(Mesh& mesh, bool uploaded = false)
{
    const SharedMeshGeometry& geometry = mesh.GetGeometry();
    const uint32_t vertexCount = geometry.m_VertexData.GetVertexCount();
    // A mesh no longer readable frees its CPU copies after the upload (its sub-meshes keep their ranges
    // for the device's buffers).
    const bool freed = uploaded && !mesh.IsReadable();
    CheckFuzzVertexData(geometry.m_VertexData, freed);
    const bool indicesFreed = freed && geometry.m_IndexBuffer.empty();
    for (const SubMesh& subMesh : geometry.m_SubMeshes)
        QUELT_FUZZ_CHECK(
            indicesFreed || uint64_t(subMesh.firstByte) + uint64_t(subMesh.indexCount) * 2 <= geometry.m_IndexBuffer.size(),
            "a sub-mesh passes the index buffer");
    QUELT_FUZZ_CHECK(mesh.AreIndicesBelow(vertexCount), "an index reaches the vertex count");
    QUELT_FUZZ_CHECK(geometry.m_Skin.empty() || geometry.m_Skin.size() == vertexCount, "a skin of another count");
    BlendShapeData& shapes = mesh.GetBlendShapeData();
    QUELT_FUZZ_CHECK(shapes.Validate(vertexCount) == 0, "a blend-shape channel passes its arrays");
}
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    MeshFuzzState& state = FuzzObjectState<MeshFuzzState>();
    const bool swapped = (data[0] & 1) != 0;
    const bool typeChecked = (data[0] & 2) != 0;
    Mesh& mesh = *state.target.read;
    mesh.Reset();
    if (typeChecked)
        ReadTypeCheckedFuzzRoot(state.target.layout, mesh, "Mesh", data + 1, size - 1,
            swapped ? uint32_t(kTransferSwapByteOrder) : 0u);
    else if (swapped)
        ReadFuzzRoot<SwappedBinaryStreamReadTransfer>(mesh, "Mesh", data + 1, size - 1);
    else
        ReadFuzzRoot<BinaryStreamReadTransfer>(mesh, "Mesh", data + 1, size - 1);
    CheckMesh(mesh);
    mesh.ValidateLoadedGeometry();
    CheckMesh(mesh);
    mesh.UploadMeshData(state.device, false);
    CheckMesh(mesh, true);
    mesh.ReleaseDeviceBuffers(state.device);
    return 0;
}
