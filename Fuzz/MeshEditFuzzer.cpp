// A fuzzed sequence of edits applied to a fixture mesh, each followed by an upload to the null
// device: index writes of every topology, width and flag into any sub-mesh, sub-mesh count
// changes, blend-shape frames with any name, weight and array length, the recalculations, vertex
// and channel setters with short, long and null arrays, welds of the vertex data, and the upload
// that makes the mesh no longer readable, combines of the edited mesh and a second fixture into a
// third (now and then into one of its inputs), and static batches of script records with any
// instance ID, vertex offset and sub-mesh index.
// Checked after every step: each edit is either applied or refused (a refused index write leaves
// the index data byte for byte, a refused frame leaves the blend shapes); every index is below
// the vertex count, the sub-meshes lie one after another inside the index buffer with their vertex
// ranges inside the vertex count, the vertex layout describes its block, and every blend-shape
// delta names a vertex of the mesh. A combine gives as many vertices as its valid inputs hold, or,
// past 65,535 or into one of its inputs, is refused and changes none of the meshes.
//
// Input: a byte per step picks the edit, the bytes after it are its arguments.
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

#include "Fuzz/FuzzByteReader.h"
#include "Fuzz/FuzzCheck.h"
#include "Fuzz/FuzzMeshChecks.h"
#include "Fuzz/FuzzObjectTarget.h"
#include "Runtime/GfxDevice/Caps/GraphicsCaps.h"
#include "Runtime/GfxDevice/Null/NullGfxDevice.h"
#include "Runtime/Objects/Scripting/ScriptComponentServices.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Rendering/Meshes/Mesh.h"
#include "Runtime/Rendering/Meshes/MeshCombine.h"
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
    // The second input of a combine and the mesh it combines into.
    Mesh* second = static_cast<Mesh*>(CreateObjectOfType(Mesh::GetClassTypeRecord()));
    Mesh* combined = static_cast<Mesh*>(CreateObjectOfType(Mesh::GetClassTypeRecord()));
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

/// What a refused combine must leave as it was: the layout, the vertex bytes and the indices.
struct MeshEditFuzzMeshSnapshot
{
    uint32_t vertexCount = 0, channels = 0;
    std::vector<uint8_t> vertices;
    MeshEditFuzzIndexSnapshot indices;

    explicit MeshEditFuzzMeshSnapshot(const Mesh& mesh) : indices(mesh)
    {
        const VertexData& data = mesh.GetVertexData();
        vertexCount = data.GetVertexCount();
        channels = data.GetChannelMask();
        if (data.GetDataPtr() != nullptr)
            vertices.assign(data.GetDataPtr(), data.GetDataPtr() + data.GetDataSize());
    }
    bool operator==(const MeshEditFuzzMeshSnapshot& other) const
    {
        return vertexCount == other.vertexCount && channels == other.channels && vertices == other.vertices &&
            indices == other.indices;
    }
};

/// Identity, scaled, mirrored, collapsed onto a plane, all zero, sheared, or any bytes as floats.
Matrix4x4f MeshEditFuzzTransform(FuzzByteReader& input)
{
    Matrix4x4f transform = Matrix4x4f::identity;
    const uint8_t kind = input.Byte();
    const float scale = float(int(input.Byte()) - 128) * 0.125f;
    switch (kind % 7)
    {
        case 0: break;
        case 1:
            for (int i = 0; i < 3; ++i)
                transform.Get(i, i) = scale;
            break;
        case 2: transform.Get(kind % 3, kind % 3) = -1.0f; break;
        case 3: transform.Get(kind % 3, kind % 3) = 0.0f; break;
        case 4:
            for (int i = 0; i < 3; ++i)
                transform.Get(i, i) = 0.0f;
            break;
        case 5: transform.Get(0, 1) = scale; break;
        default:
            for (int i = 0; i < 12; ++i)
            {
                const uint8_t value = input.Byte();
                transform.Get(i % 3, i / 3) = value == 0xFF ? std::numeric_limits<float>::quiet_NaN()
                    : value == 0xFE                        ? std::numeric_limits<float>::infinity()
                                                           : float(int(value) - 128) * 0.5f;
            }
            break;
    }
    transform.Get(0, 3) = float(input.Byte());
    return transform;
}

Vector4f MeshEditFuzzScaleOffset(FuzzByteReader& input)
{
    const uint8_t pick = input.Byte();
    if (pick < 0x80)
        return Vector4f(1, 1, 0, 0);
    return Vector4f(float(pick & 3) * 0.5f, float((pick >> 2) & 3), float(int(input.Byte()) - 128) * 0.1f, 0.25f);
}

/// In range, one past the last, negative, or huge.
int32_t MeshEditFuzzSubMeshIndex(const Mesh* mesh, FuzzByteReader& input)
{
    const uint8_t pick = input.Byte();
    const int32_t count = mesh != nullptr ? int32_t(mesh->GetSubMeshCount()) : 0;
    switch (pick % 8)
    {
        case 0: return count;
        case 1: return -1 - int32_t(pick >> 3);
        case 2: return INT32_MAX;
        default: return count > 0 ? int32_t(pick >> 3) % count : 0;
    }
}

/// The second input: the grid again, or one holding so many vertices that a combine with it
/// comes near or past 65,535.
void MeshEditFuzzResetSecond(Mesh& second, FuzzByteReader& input)
{
    MeshEditFuzzResetFixture(second);
    const uint8_t pick = input.Byte();
    if (pick < 0xF0)
        return;
    // Past what the vertex setters take, as only a resize (an import) makes.
    const uint32_t count = 65535 - 64 + (uint32_t(pick & 0x0F) << 4);
    second.ResizeVertices(count, second.GetVertexData().GetChannelMask());
}

/// The vertices a combine takes from an instance, or zero where it leaves the instance out.
uint64_t MeshEditFuzzCombinedVertices(const CombineInstance& instance)
{
    const Mesh* mesh = instance.mesh;
    if (mesh == nullptr || !mesh->IsReadable() || instance.subMeshIndex < 0 ||
        uint32_t(instance.subMeshIndex) >= mesh->GetSubMeshCount())
        return 0;
    return mesh->GetVertexCount();
}

void MeshEditFuzzCombine(MeshEditFuzzState& state, FuzzByteReader& input)
{
    Mesh& mesh = *state.mesh;
    Mesh& second = *state.second;
    MeshEditFuzzResetSecond(second, input);
    const uint8_t shape = input.Byte();
    const bool mergeSubMeshes = (shape & 0x01) != 0;
    const bool useMatrices = (shape & 0x02) != 0;
    // Rarely into one of its inputs.
    Mesh* destination = state.combined;
    if ((shape & 0xF0) == 0xF0)
        destination = (shape & 0x04) != 0 ? &mesh : &second;
    else if ((shape & 0x08) != 0)
        destination->Reset();

    std::vector<CombineInstance> instances(1 + input.Below(4));
    uint64_t expected = 0;
    bool intoInput = false;
    for (CombineInstance& instance : instances)
    {
        const uint8_t pick = input.Byte();
        // Now and then the result of an earlier combine as an input.
        Mesh* const meshes[] = {&mesh, &second, nullptr, (pick & 0x80) != 0 ? state.combined : &mesh};
        instance.mesh = meshes[pick % 4];
        instance.subMeshIndex = MeshEditFuzzSubMeshIndex(instance.mesh, input);
        instance.transform = MeshEditFuzzTransform(input);
        instance.lightmapScaleOffset = MeshEditFuzzScaleOffset(input);
        instance.realtimeLightmapScaleOffset = MeshEditFuzzScaleOffset(input);
        intoInput = intoInput || instance.mesh == destination;
        expected += MeshEditFuzzCombinedVertices(instance);
    }
    Mesh* const all[] = {&mesh, &second, state.combined};
    std::vector<MeshEditFuzzMeshSnapshot> before;
    for (const Mesh* each : all)
        before.emplace_back(*each);
    const bool destinationReadable = destination->IsReadable();
    CombineMeshes(instances, *destination, mergeSubMeshes, useMatrices);

    const bool refused = intoInput || !destinationReadable || expected > 65535;
    for (size_t m = 0; m < std::size(all); ++m)
    {
        if (all[m] != destination)
            QUELT_FUZZ_CHECK(MeshEditFuzzMeshSnapshot(*all[m]) == before[m], "a combine changed one of its inputs");
        else if (refused)
            QUELT_FUZZ_CHECK(MeshEditFuzzMeshSnapshot(*all[m]) == before[m], "a refused combine changed its destination");
    }
    if (!refused)
        QUELT_FUZZ_CHECK(destination->GetVertexCount() == expected,
            "the combined vertex count is not the sum of the valid inputs");
    for (Mesh* checked : {&second, state.combined})
    {
        MeshEditFuzzCheck(*checked);
        checked->UploadMeshData(state.device, false);
        MeshEditFuzzCheck(*checked);
    }
}

/// A script's instance ID: one of the meshes, none, one that names nothing, or one of another kind.
int32_t MeshEditFuzzInstanceID(MeshEditFuzzState& state, FuzzByteReader& input)
{
    const uint8_t pick = input.Byte();
    switch (pick % 6)
    {
        case 0: return state.mesh->GetInstanceID();
        case 1: return state.second->GetInstanceID();
        case 2: return state.combined->GetInstanceID();
        case 3: return 0;
        case 4: return int32_t(0x7FFFFF00u | pick);
        default: return -int32_t(pick);
    }
}

/// Static batching's two script calls: the vertices into a new mesh, then its sub-meshes from
/// records with any instance ID, vertex offset and sub-mesh index.
void MeshEditFuzzStaticBatch(MeshEditFuzzState& state, FuzzByteReader& input)
{
    std::vector<StaticBatchMeshInstance> vertexRecords(input.Below(4));
    for (StaticBatchMeshInstance& record : vertexRecords)
    {
        record = StaticBatchMeshInstance{};
        record.meshInstanceID = MeshEditFuzzInstanceID(state, input);
        record.additionalStreamsInstanceID = input.Byte() < 0xC0 ? 0 : MeshEditFuzzInstanceID(state, input);
        const Matrix4x4f transform = MeshEditFuzzTransform(input);
        std::memcpy(record.transform, transform.m_Data, sizeof(record.transform));
        const Vector4f offsets[2] = {MeshEditFuzzScaleOffset(input), MeshEditFuzzScaleOffset(input)};
        std::memcpy(record.lightmapScaleOffset, &offsets[0], sizeof(record.lightmapScaleOffset));
        std::memcpy(record.realtimeLightmapScaleOffset, &offsets[1], sizeof(record.realtimeLightmapScaleOffset));
    }
    Mesh* batch = StaticBatchingHelper_InternalCombineVertices(vertexRecords, "Batch");
    if (batch == nullptr)
        return;
    MeshEditFuzzCheck(*batch);
    const uint32_t vertexCount = batch->GetVertexCount();
    std::vector<StaticBatchSubMeshInstance> indexRecords(input.Below(6));
    for (StaticBatchSubMeshInstance& record : indexRecords)
    {
        record = StaticBatchSubMeshInstance{};
        record.meshInstanceID = MeshEditFuzzInstanceID(state, input);
        const uint8_t pick = input.Byte();
        const int32_t offsets[] = {0, int32_t(pick % (vertexCount + 1)), int32_t(vertexCount), -int32_t(pick) - 1,
            INT32_MAX, INT32_MIN, int32_t(vertexCount) - 16, 65535};
        record.vertexOffset = offsets[pick % 8];
        const Mesh* named = nullptr;
        for (const Mesh* candidate : {state.mesh, state.second, state.combined})
            if (candidate->GetInstanceID() == record.meshInstanceID)
                named = candidate;
        record.subMeshIndex = MeshEditFuzzSubMeshIndex(named, input);
        const Matrix4x4f transform = MeshEditFuzzTransform(input);
        std::memcpy(record.transform, transform.m_Data, sizeof(record.transform));
    }
    StaticBatchingHelper_InternalCombineIndices(indexRecords, *batch);
    QUELT_FUZZ_CHECK(batch->GetSubMeshCount() == indexRecords.size(), "a static batch without one sub-mesh per record");
    MeshEditFuzzCheck(*batch);
    batch->UploadMeshData(state.device, false);
    MeshEditFuzzCheck(*batch);
    batch->ReleaseDeviceBuffers(state.device);
    DestroyObjectInstance(batch);
}
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    MeshEditFuzzState& state = FuzzObjectState<MeshEditFuzzState>();
    QUELT_FUZZ_CHECK(state.mesh != nullptr && state.second != nullptr && state.combined != nullptr, "no mesh could be made");
    Mesh& mesh = *state.mesh;
    MeshEditFuzzResetFixture(mesh);
    MeshEditFuzzCheck(mesh);
    MeshEditFuzzResetFixture(*state.second);
    state.combined->Reset();
    FuzzByteReader input(data, size);
    for (uint32_t step = 0; step < kMeshEditFuzzMaxSteps && !input.AtEnd(); ++step)
    {
        switch (input.Byte() % 12)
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
            case 9: MeshEditFuzzReadBack(mesh, input); break;
            case 10: MeshEditFuzzCombine(state, input); break;
            default: MeshEditFuzzStaticBatch(state, input); break;
        }
        MeshEditFuzzCheck(mesh);
        mesh.UploadMeshData(state.device, false);
        MeshEditFuzzCheck(mesh);
    }
    for (Mesh* used : {state.mesh, state.second, state.combined})
        used->ReleaseDeviceBuffers(state.device);
    return 0;
}
