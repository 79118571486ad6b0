// A canvas's batch build from untrusted renderer state: up to 64 render entries made from the
// input (meshes of any vertex and index counts and sub-mesh ranges, colours, alpha, clip
// rectangles, nested-canvas placeholders, inherited group alphas, materials and textures from
// small pools, overlay or world space, extra vertex channels), batched by the chain on three job
// workers, and written by the geometry job into device buffers of exactly the size the canvas asked
// for (so the address sanitizer sees any byte past them). Checked on every input:
// - no batch holds more than 65535 vertices, and every index a batch's range covers is below that
//   batch's vertex count;
// - the batches' ranges lie inside the buffers;
// - "TempJobAlloc" and "Geometry" are back where they were after every frame.
//
// Input: byte 0 the canvas (bit 0 world space, bits 1-5 the extra channels, bit 6 canvas alpha
// 0.5, bit 7 alpha 0); byte 1 the renderer count (of 65); then four meshes, each a vertex count
// (2 bytes), an index count (2 bytes), a sub-mesh count (1 byte, of 10) and per sub-mesh first
// index, index count, first vertex and vertex count (2 bytes each), the indices following from the
// rest of the input; then 8 bytes per renderer: mesh, material, texture, alpha, flags (bit 0 clip,
// bit 1 nested canvas, bit 2 culled), x, y and a group alpha. Missing bytes read as 0. The seeds
// are written by QueltShaderFixtureWriter --canvas-fuzz-seeds.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <vector>

#include "Fuzz/FuzzCheck.h"
#include "Runtime/Core/Jobs/JobFence.h"
#include "Runtime/Core/Jobs/JobQueue.h"
#include "Runtime/GfxDevice/Caps/GraphicsCaps.h"
#include "Runtime/GfxDevice/Geometry/GfxBuffer.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceRegistry.h"
#include "Runtime/GfxDevice/Null/NullGfxDevice.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Objects/Types/RegisterAllClasses.h"
#include "Runtime/Objects/Types/TypeRegistry.h"
#include "Runtime/Rendering/Materials/Material.h"
#include "Runtime/Rendering/Meshes/MeshDrawData.h"
#include "Runtime/Rendering/Meshes/MeshGeometry.h"
#include "Runtime/Rendering/Meshes/VertexFormat.h"
#include "Runtime/UI/Batching/CanvasBatchData.h"
#include "Runtime/UI/Batching/CanvasBatchJobs.h"
#include "Runtime/UI/Batching/CanvasRenderEntry.h"

namespace
{
constexpr int32_t kMaxRenderers = 64;
constexpr int32_t kMeshPool = 4;
constexpr int32_t kMaterialPool = 3;

// Each buffer maps to memory of exactly its created size.
class ExactBufferDevice : public NullGfxDevice
{
public:
    void* BeginBufferWrite(GfxBuffer* buffer, size_t offset, size_t size) override
    {
        std::vector<uint8_t>& memory = m_Memory[buffer];
        if (memory.size() != buffer->m_Desc.m_Size)
            memory.assign(buffer->m_Desc.m_Size, 0);
        if (offset + size > memory.size())
            return nullptr;
        return memory.data() + offset;
    }
    void DeleteBuffer(GfxBuffer* buffer) override
    {
        // A later buffer may come at the same address: its memory starts afresh.
        m_Memory.erase(buffer);
        NullGfxDevice::DeleteBuffer(buffer);
    }
    const std::vector<uint8_t>* Memory(GfxBuffer* buffer) const
    {
        auto found = m_Memory.find(buffer);
        return found != m_Memory.end() ? &found->second : nullptr;
    }

private:
    std::map<GfxBuffer*, std::vector<uint8_t>> m_Memory;
};

class ByteReader
{
public:
    ByteReader(const uint8_t* data, size_t size) : m_Data(data), m_Size(size) {}
    uint8_t U8() { return m_At < m_Size ? m_Data[m_At++] : 0; }
    uint16_t U16()
    {
        const uint16_t low = U8();
        return uint16_t(low | uint16_t(U8()) << 8);
    }

private:
    const uint8_t* m_Data;
    size_t m_Size;
    size_t m_At = 0;
};

struct CanvasFuzzState
{
    CanvasFuzzState()
    {
        RegisterAllClasses();
        GetTypeRegistry()->InitializeTypeIndices();
        FillNullGpuCapabilities(GetGpuCapabilities());
        device = new ExactBufferDevice();
        SetGfxDevice(device);
        SetExecutingGfxDevice(device);
        for (int32_t i = 0; i < kMaterialPool; ++i)
            materials.push_back(static_cast<Material*>(CreateObjectOfType(Material::GetClassTypeRecord())));
        CreateJobQueue("Canvas Fuzz Jobs", "Canvas Fuzz Worker", 3);
    }
    ExactBufferDevice* device = nullptr;
    std::vector<Material*> materials;
};

SharedMeshGeometry* ReadMesh(ByteReader& in)
{
    SharedMeshGeometry* geometry = SharedMeshGeometry::Create(kMemGeometry);
    const uint32_t vertexCount = in.U16() % 2048;
    const uint32_t indexCount = in.U16() % 4096;
    const uint32_t mask = VertexChannelBit(0) | VertexChannelBit(3);
    const uint32_t streams[kMaxVertexStreams] = {mask, 0, 0, 0};
    geometry->m_VertexData.Resize(vertexCount, mask, 0, streams, kDefaultChannelFormats);
    const uint32_t subMeshes = in.U8() % 10;
    geometry->m_SubMeshes.resize_initialized(subMeshes);
    for (uint32_t s = 0; s < subMeshes; ++s)
    {
        SubMesh& subMesh = geometry->m_SubMeshes[s];
        subMesh.firstByte = uint32_t(in.U16()) * 2;
        subMesh.indexCount = in.U16();
        subMesh.firstVertex = in.U16();
        subMesh.vertexCount = in.U16();
    }
    geometry->m_IndexBuffer.resize_initialized(size_t(indexCount) * 2);
    for (uint32_t i = 0; i < indexCount; ++i)
    {
        const uint16_t index = in.U16();
        std::memcpy(geometry->m_IndexBuffer.data() + i * 2, &index, 2);
    }
    for (uint32_t v = 0; v < vertexCount; ++v)
    {
        const float position[3] = {float(in.U8()), float(in.U8()), 0.0f};
        std::memcpy(geometry->m_VertexData.GetChannelDataPtr(0) + v * geometry->m_VertexData.GetChannelStride(0), position,
            sizeof(position));
    }
    return geometry;
}

void CheckBatches(const CanvasFuzzState& state, const CanvasBatchData& data)
{
    const std::vector<uint8_t>* indices = data.m_IndexBuffer != nullptr ? state.device->Memory(data.m_IndexBuffer->m_Buffer) : nullptr;
    const std::vector<uint8_t>* vertices = data.m_VertexBuffer != nullptr ? state.device->Memory(data.m_VertexBuffer->m_Buffer) : nullptr;
    for (int32_t b = 0; b < data.m_UsedBatchCount; ++b)
    {
        const CanvasBatch& batch = data.m_Batches[size_t(b)];
        QUELT_FUZZ_CHECK(batch.m_VertexCount >= 0 && uint32_t(batch.m_VertexCount) <= kCanvasMaxBatchVertices,
            "a batch holds more vertices than 16-bit indices reach");
        if (batch.m_IndexCount == 0)
            continue;
        QUELT_FUZZ_CHECK(indices != nullptr && vertices != nullptr, "a batch draws without buffers");
        QUELT_FUZZ_CHECK(batch.m_FirstIndexByte >= 0 && size_t(batch.m_FirstIndexByte) + size_t(batch.m_IndexCount) * 2 <= indices->size(),
            "a batch's indices run past the index buffer");
        QUELT_FUZZ_CHECK(batch.m_FirstVertex >= 0
                && (size_t(batch.m_FirstVertex) + size_t(batch.m_VertexCount)) * data.m_VertexStride <= vertices->size(),
            "a batch's vertices run past the vertex buffer");
        for (int32_t i = 0; i < batch.m_IndexCount; ++i)
        {
            uint16_t index;
            std::memcpy(&index, indices->data() + batch.m_FirstIndexByte + size_t(i) * 2, 2);
            QUELT_FUZZ_CHECK(index < batch.m_VertexCount, "an index reaches past its batch's vertices");
        }
    }
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static CanvasFuzzState* state = new CanvasFuzzState;
    ByteReader in(data, size);
    const int64_t geometryBefore = GetMemoryLabelLiveBytes(kMemGeometry);
    const uint8_t canvasFlags = in.U8();
    const int32_t count = in.U8() % (kMaxRenderers + 1);
    std::vector<SharedMeshGeometry*> meshes;
    for (int32_t m = 0; m < kMeshPool; ++m)
        meshes.push_back(ReadMesh(in));

    const int64_t tempBefore = GetMemoryLabelLiveBytes(kMemTempJobAlloc);
    {
        CanvasRenderEntryList list;
        std::vector<std::unique_ptr<CanvasRenderEntryHandle>> handles;
        for (int32_t r = 0; r < count; ++r)
        {
            const uint8_t meshIndex = in.U8();
            const uint8_t material = in.U8();
            const uint8_t texture = in.U8();
            const uint8_t alpha = in.U8();
            const uint8_t flags = in.U8();
            const float x = float(in.U8()) * 4.0f;
            const float y = float(in.U8()) * 4.0f;
            const uint8_t group = in.U8();
            handles.push_back(std::make_unique<CanvasRenderEntryHandle>());
            list.AddEntry(*handles.back());
            CanvasRenderEntry& entry = list.m_Entries.back();
            entry.m_OrderIndex = r;
            entry.m_Matrix.SetTranslate(Vector3f(x, y, 0.0f));
            if (flags & 2)
            {
                // A nested canvas's place among the entries.
                entry.m_NestedCanvas = true;
                entry.SetCanvasBounds(MinMaxAABB(Vector3f(x, y, 0.0f), Vector3f(x + 10.0f, y + 10.0f, 0.0f)));
                continue;
            }
            SharedMeshGeometry* geometry = meshes[meshIndex % kMeshPool];
            geometry->AddRef();
            entry.m_SharedGeometry = geometry;
            const int32_t drawn = int32_t(std::min<size_t>(geometry->m_SubMeshes.size(), kCanvasMaxSubMeshes));
            entry.m_DrawCount = drawn;
            int64_t vertexTotal = 0;
            int64_t indexTotal = 0;
            for (int32_t s = 0; s < drawn; ++s)
            {
                entry.m_SubMeshes[s] = geometry->m_SubMeshes[size_t(s)];
                entry.m_MaterialIDs[s] = state->materials[size_t((material + s) % kMaterialPool)]->GetInstanceID();
                vertexTotal += geometry->m_SubMeshes[size_t(s)].vertexCount;
                indexTotal += geometry->m_SubMeshes[size_t(s)].indexCount;
            }
            entry.m_TextureID = texture % 3;
            entry.m_AlphaTextureID = (texture >> 2) % 2;
            entry.m_AlphaOnlyTexture = (texture & 0x80) != 0;
            entry.m_Color = ColorRGBAf(1.0f, float(texture) / 255.0f, 0.5f, float(alpha) / 255.0f);
            entry.m_InheritedAlpha = float(group) / 255.0f;
            entry.m_ClipEnabled = (flags & 1) != 0;
            entry.m_ClipRect = Vector4f(x, y, float(alpha), float(group));
            entry.m_Culled = (flags & 4) != 0;
            entry.m_LocalBounds = MinMaxAABB(Vector3f(0, 0, 0), Vector3f(255, 255, 0));
            MinMaxAABB bounds(Vector3f(x, y, 0.0f), Vector3f(x + 255.0f, y + 255.0f, (flags & 8) ? 1.0f : 0.0f));
            entry.SetCanvasBounds(bounds);
            list.m_VertexTotal = int32_t(std::min<int64_t>(int64_t(list.m_VertexTotal) + vertexTotal, INT32_MAX));
            list.m_IndexTotal = int32_t(std::min<int64_t>(int64_t(list.m_IndexTotal) + indexTotal, INT32_MAX));
        }

        CanvasBatchData batches;
        CanvasBatchSettings settings;
        settings.m_ScreenSpace = (canvasFlags & 1) == 0;
        settings.m_ChannelFlags = (canvasFlags >> 1) & 31;
        settings.m_MinimumCellSize = 1;
        const float canvasAlpha = (canvasFlags & 0x80) ? 0.0f : ((canvasFlags & 0x40) ? 0.5f : 1.0f);
        // Two frames: the second reuses the first's buffers and batch records.
        for (int frame = 0; frame < 2; ++frame)
        {
            ScheduleCanvasBatchJobs(*state->device, batches, canvasAlpha > 0.0f ? int32_t(list.m_Entries.size()) : 0,
                list.m_Entries.data(), list.m_VertexTotal, list.m_IndexTotal, settings, canvasAlpha);
            SyncFence(batches.m_Fence);
            if (batches.m_GeometryJobHandle != 0)
                state->device->SyncGeometryJob(batches.m_GeometryJobHandle);
            batches.m_GeometryJobHandle = 0;
            CheckBatches(*state, batches);
            QUELT_FUZZ_CHECK(GetMemoryLabelLiveBytes(kMemTempJobAlloc) == tempBefore, "a frame left memory behind under \"TempJobAlloc\"");
        }
        batches.Clear(state->device);
        list.ClearEntries(batches.m_Fence);
    }
    for (SharedMeshGeometry* mesh : meshes)
        mesh->Release();
    QUELT_FUZZ_CHECK(GetMemoryLabelLiveBytes(kMemGeometry) == geometryBefore, "the canvas left memory behind under \"Geometry\"");
    return 0;
}
