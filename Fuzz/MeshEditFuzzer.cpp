// A fuzzed sequence of edits applied to a fixture mesh, each followed by an upload to the null
// device: index writes of every topology, width and flag into any sub-mesh, sub-mesh count
// changes, blend-shape frames with any name, weight and array length, the recalculations, vertex
// and channel setters with short, long and null arrays, welds of the vertex data, and the upload
// that makes the mesh no longer readable.
// Checked after every step: each edit is either applied or refused (a refused index write leaves
// the index data byte for byte, a refused frame leaves the blend shapes); every index is below
// the vertex count, the sub-meshes lie one after another inside the index buffer with their vertex
// ranges inside the vertex count, the vertex layout describes its block, and every blend-shape
// delta names a vertex of the mesh.
//
// Input: a byte per step picks the edit, the bytes after it are its arguments.
#include <cstdint>
#include <cstring>
#include <vector>

#include "Fuzz/FuzzByteReader.h"
#include "Fuzz/FuzzCheck.h"
#include "Fuzz/FuzzMeshChecks.h"
#include "Fuzz/FuzzObjectTarget.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/NullGfxDevice.h"
#include "Runtime/Objects/Scripting/ScriptComponentServices.h"
#include "Runtime/Rendering/Meshes/Mesh.h"
#include "Runtime/Rendering/Meshes/MeshScriptCalls.h"
#include "Runtime/Rendering/Meshes/WeldVertices.h"

namespace
{
constexpr uint32_t kMeshEditFuzzGridSide = 4;
constexpr uint32_t kMeshEditFuzzMaxSteps = 48;

bool g_MeshEditFuzzRaised = false;

struct MeshEditFuzzState
{
    Mesh* mesh = static_cast<Mesh*>(CreateObjectOfType(Mesh::GetClassTypeRecord()));
    NullGfxDevice device;
    ScriptComponentServices scripts;
    MeshEditFuzzState()
    {
        FillNullGpuCapabilities(GetGpuCapabilities());
        scripts.raiseArgumentException = [](const char*) { g_MeshEditFuzzRaised = true; };
        SetScriptComponentServices(&scripts);
    }
};

// A 4 x 4 grid with positions, normals and uv set 0 in two triangle sub-meshes.
void MeshEditFuzzResetFixture(Mesh& mesh)
{
    mesh.Reset();
    const uint32_t side = kMeshEditFuzzGridSide;
    mesh.ResizeVertices(side * side, VertexChannelBit(kVertexChannelVertex) | VertexChannelBit(kVertexChannelNormal) |
            VertexChannelBit(kVertexChannelTexCoord0));
    VertexData& data = mesh.GetGeometry().m_VertexData;
    for (uint32_t v = 0; v < side * side; ++v)
    {
        const float position[3] = {float(v % side), float(v / side), 0.0f};
        const float normal[3] = {0, 0, 1};
        const float uv[2] = {float(v % side) / float(side - 1), float(v / side) / float(side - 1)};
        std::memcpy(data.GetChannelDataPtr(kVertexChannelVertex) + v * data.GetChannelStride(kVertexChannelVertex), position, 12);
        std::memcpy(data.GetChannelDataPtr(kVertexChannelNormal) + v * data.GetChannelStride(kVertexChannelNormal), normal, 12);
        std::memcpy(data.GetChannelDataPtr(kVertexChannelTexCoord0) + v * data.GetChannelStride(kVertexChannelTexCoord0), uv, 8);
    }
    std::vector<uint32_t> triangles[2];
    for (uint32_t y = 0; y + 1 < side; ++y)
        for (uint32_t x = 0; x + 1 < side; ++x)
        {
            const uint32_t a = y * side + x, b = a + 1, c = a + side, d = c + 1;
            for (uint32_t index : {a, b, c, c, b, d})
                triangles[y % 2].push_back(index);
        }
    mesh.SetSubMeshCount(2, false);
    for (uint32_t s = 0; s < 2; ++s)
        mesh.SetIndices32(triangles[s].data(), uint32_t(triangles[s].size()), s, kPrimitiveTriangles, true);
    mesh.RecalculateBounds();
}

void MeshEditFuzzCheck(Mesh& mesh)
{
    const SharedMeshGeometry& geometry = mesh.GetGeometry();
    const uint32_t vertexCount = geometry.m_VertexData.GetVertexCount();
    // A mesh no longer readable gave its vertex block and index buffer back after the upload; its
    // layout and sub-mesh ranges stay as they were drawn.
    const bool readable = mesh.IsReadable();
    CheckFuzzVertexData(geometry.m_VertexData, !readable);
    QUELT_FUZZ_CHECK(mesh.AreIndicesBelow(vertexCount), "an index reaches the vertex count");
    uint64_t expected = 0;
    for (const SubMesh& subMesh : geometry.m_SubMeshes)
    {
        QUELT_FUZZ_CHECK(!readable || subMesh.firstByte == expected, "a sub-mesh does not start where the previous one ends");
        expected += uint64_t(subMesh.indexCount) * 2;
        QUELT_FUZZ_CHECK(subMesh.indexCount == 0 || uint64_t(subMesh.firstVertex) + subMesh.vertexCount <= vertexCount,
            "a sub-mesh vertex range passes the vertex count");
    }
    QUELT_FUZZ_CHECK(!readable || expected == geometry.m_IndexBuffer.size(),
        "the index buffer does not end with the last sub-mesh");
    QUELT_FUZZ_CHECK(geometry.m_Skin.empty() || geometry.m_Skin.size() == vertexCount, "a skin of another count");
    QUELT_FUZZ_CHECK(mesh.GetBlendShapeData().Validate(vertexCount) == 0, "a blend-shape channel passes its arrays");
    for (const BlendShapeVertex& record : mesh.GetBlendShapeData().vertices)
        QUELT_FUZZ_CHECK(record.index < vertexCount, "a blend-shape delta names a vertex past the vertex count");
}

struct MeshEditFuzzIndexSnapshot
{
    std::vector<uint8_t> bytes;
    std::vector<uint32_t> ranges;

    explicit MeshEditFuzzIndexSnapshot(const Mesh& mesh)
    {
        const SharedMeshGeometry& geometry = mesh.GetGeometry();
        bytes.assign(geometry.m_IndexBuffer.begin(), geometry.m_IndexBuffer.end());
        for (const SubMesh& subMesh : geometry.m_SubMeshes)
            for (uint32_t value : {subMesh.firstByte, subMesh.indexCount, uint32_t(subMesh.topology)})
                ranges.push_back(value);
    }
    bool operator==(const MeshEditFuzzIndexSnapshot& other) const { return bytes == other.bytes && ranges == other.ranges; }
};

void MeshEditFuzzWriteIndices(Mesh& mesh, FuzzByteReader& input)
{
    const uint8_t shape = input.Byte();
    const int32_t topology = int32_t(shape % 7);  // 6 is no topology at all
    const bool sixteenBit = (shape & 0x08) != 0;
    const bool script = (shape & 0x10) != 0;
    const uint32_t subMesh = input.Below(mesh.GetSubMeshCount() + 2);
    const uint32_t count = input.Below(64);
    const uint32_t vertexCount = mesh.GetVertexCount();
    std::vector<uint32_t> wide(count);
    std::vector<uint16_t> narrow(count);
    for (uint32_t i = 0; i < count; ++i)
    {
        // Mostly valid indices, now and then one at or past the vertex count.
        const uint8_t pick = input.Byte();
        wide[i] = pick == 0xFF ? vertexCount + input.Byte() : (vertexCount == 0 ? pick : pick % vertexCount);
        narrow[i] = uint16_t(wide[i]);
    }
    const MeshEditFuzzIndexSnapshot before(mesh);
    bool written = false;
    if (script)
    {
        const int32_t arrayLength = int32_t(count) - int32_t(input.Below(3)) + 1;
        written = Mesh_SetTrianglesImpl(mesh, (shape & 0x20) != 0 ? -1 : int32_t(subMesh), topology,
            reinterpret_cast<const int32_t*>(wide.data()), arrayLength, int32_t(count), (shape & 0x40) != 0);
    }
    else
    {
        uint32_t flags = (shape & 0x20) != 0 ? uint32_t(kMeshIndicesKeepBounds) : 0u;
        if (sixteenBit)
            flags |= kMeshIndices16Bit;
        if ((shape & 0x40) != 0 && subMesh == 0)
            flags |= kMeshIndicesWholeMeshRange;
        // Reserved room is zero-filled for its caller to write next; a mesh without vertices has no
        // index a caller could write there, so no caller reserves room in one.
        const bool reserve = (shape & 0x80) != 0 && (vertexCount != 0 || count == 0);
        if (reserve)
            flags |= kMeshIndicesReserveOnly;
        const void* source = reserve ? nullptr : sixteenBit ? static_cast<const void*>(narrow.data()) : wide.data();
        written = mesh.SetIndices(source, count, subMesh, topology, flags);
    }
    if (!written && !(script && (shape & 0x20) != 0))
        QUELT_FUZZ_CHECK(before == MeshEditFuzzIndexSnapshot(mesh), "a refused index write changed the index data");
}

void MeshEditFuzzAddFrame(Mesh& mesh, FuzzByteReader& input)
{
    const uint8_t shape = input.Byte();
    const char names[][2] = {"A", "B", "C"};
    const uint32_t vertexCount = mesh.GetVertexCount();
    const uint32_t length = vertexCount + input.Below(3) - ((shape & 0x40) != 0 && vertexCount != 0 ? 1 : 0);
    std::vector<Vector3f> deltas[3];
    for (std::vector<Vector3f>& array : deltas)
    {
        array.resize(length);
        for (Vector3f& delta : array)
        {
            const uint8_t pick = input.Byte();
            delta = pick < 0x80 ? Vector3f(0, 0, 0) : Vector3f(float(pick & 7) * 0.5f, -float(pick >> 5), 1e-5f);
        }
    }
    const BlendShapeData& shapes = mesh.GetBlendShapeData();
    const size_t channels = shapes.channels.size(), frames = shapes.shapes.size(), records = shapes.vertices.size();
    g_MeshEditFuzzRaised = false;
    const bool added = mesh.AddBlendShapeFrame(names[shape % 3], float(int(input.Byte()) - 64), deltas[0],
        (shape & 0x08) != 0 ? std::span<const Vector3f>(deltas[1]) : std::span<const Vector3f>(),
        (shape & 0x10) != 0 ? std::span<const Vector3f>(deltas[2]) : std::span<const Vector3f>());
    QUELT_FUZZ_CHECK(added != g_MeshEditFuzzRaised, "a frame was neither added nor refused with an exception");
    if (!added)
        QUELT_FUZZ_CHECK(shapes.channels.size() == channels && shapes.shapes.size() == frames && shapes.vertices.size() == records,
            "a refused frame changed the blend shapes");
}

void MeshEditFuzzSetChannels(Mesh& mesh, FuzzByteReader& input)
{
    const uint8_t shape = input.Byte();
    const uint32_t vertexCount = mesh.GetVertexCount();
    // Fewer, as many, more, or past the vertex limit.
    const uint32_t counts[] = {vertexCount > 0 ? vertexCount - 1 : 0, vertexCount, vertexCount + 5, 65536, 0};
    const uint32_t count = counts[(shape >> 4) % 5];
    std::vector<float> values(size_t(count) * 4 + 4);
    for (size_t i = 0; i < values.size() && i < 256; ++i)
        values[i] = float(int(input.Byte()) - 128) * 0.25f;
    const bool null = (shape & 0x08) != 0;
    switch (shape % 4)
    {
        case 0: mesh.SetVertices(null ? nullptr : reinterpret_cast<const Vector3f*>(values.data()), count); break;
        case 1: mesh.SetNormals(null ? nullptr : reinterpret_cast<const Vector3f*>(values.data()), count); break;
        case 2:
            mesh.SetUVs(int32_t(input.Below(6)) - 1, null ? nullptr : values.data(), int32_t(input.Below(6)), count);
            break;
        default: mesh.SetColors32(null ? nullptr : reinterpret_cast<const ColorRGBA32*>(values.data()), count); break;
    }
}

void MeshEditFuzzWeld(Mesh& mesh, FuzzByteReader& input)
{
    dynamic_array<uint32_t> perVertex(kMemTempAlloc), kept(kMemTempAlloc), remap(kMemTempAlloc);
    const float tolerance = float(input.Byte() % 4) * 0.5f;
    WeldVertices(mesh.GetVertexData(), perVertex, tolerance, kept, remap);
    const uint32_t vertexCount = mesh.GetVertexCount();
    QUELT_FUZZ_CHECK(remap.empty() || remap.size() == vertexCount, "a remap of another count");
    for (uint32_t target : remap)
        QUELT_FUZZ_CHECK(target < kept.size(), "a remap entry past the kept list");
    for (uint32_t source : kept)
        QUELT_FUZZ_CHECK(source < vertexCount, "a kept vertex past the vertex count");
}

void MeshEditFuzzReadBack(Mesh& mesh, FuzzByteReader& input)
{
    dynamic_array<uint32_t> out(kMemTempAlloc);
    const uint32_t subMesh = input.Below(mesh.GetSubMeshCount() + 2);
    mesh.GetTriangles(subMesh, out);
    mesh.GetIndices(subMesh, out);
    for (uint32_t index : out)
        QUELT_FUZZ_CHECK(index < mesh.GetVertexCount(), "a read index reaches the vertex count");
    uint32_t a, b, c;
    mesh.GetTriangle(input.Below(64), a, b, c);
    const int32_t channel = int32_t(input.Below(6)) - 1;
    std::vector<Vector3f> read(mesh.GetVertexCount() + input.Below(2));
    mesh.GetBlendShapeFrameVertices(channel, int32_t(input.Below(4)) - 1, read, {}, {});
    Mesh_GetIndexStartImpl(mesh, int32_t(input.Below(mesh.GetSubMeshCount() + 3)) - 1);
}
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    MeshEditFuzzState& state = FuzzObjectState<MeshEditFuzzState>();
    QUELT_FUZZ_CHECK(state.mesh != nullptr, "no mesh could be made");
    Mesh& mesh = *state.mesh;
    MeshEditFuzzResetFixture(mesh);
    MeshEditFuzzCheck(mesh);
    FuzzByteReader input(data, size);
    for (uint32_t step = 0; step < kMeshEditFuzzMaxSteps && !input.AtEnd(); ++step)
    {
        switch (input.Byte() % 10)
        {
            case 0:
            case 1: MeshEditFuzzWriteIndices(mesh, input); break;
            case 2:
            {
                const uint8_t pick = input.Byte();
                // Now and then the upload that makes the mesh no longer readable: the edits after it
                // find no vertex block and no index buffer.
                if (pick == 0xFE)
                {
                    mesh.UploadMeshData(state.device, true);
                    break;
                }
                // Now and then a large count: thousands of empty sub-meshes must stay consistent.
                const int32_t count = pick == 0xFF ? int32_t(input.Below(20000)) : int32_t(pick % 6) - 1;
                Mesh_set_subMeshCount(mesh, count);
                break;
            }
            case 3: MeshEditFuzzAddFrame(mesh, input); break;
            case 4: mesh.RecalculateBounds(); break;
            case 5: mesh.RecalculateNormals(); break;
            case 6: mesh.RecalculateTangents(); break;
            case 7: MeshEditFuzzSetChannels(mesh, input); break;
            case 8: MeshEditFuzzWeld(mesh, input); break;
            default: MeshEditFuzzReadBack(mesh, input); break;
        }
        MeshEditFuzzCheck(mesh);
        mesh.UploadMeshData(state.device, false);
        MeshEditFuzzCheck(mesh);
    }
    mesh.ReleaseDeviceBuffers(state.device);
    return 0;
}
