#include <cstring>

#include "Runtime/GfxDevice/Geometry/GfxBuffer.h"
#include "Runtime/GfxDevice/Interface/GfxDevice.h"
#include "Runtime/GfxDevice/Caps/GraphicsCaps.h"
#include "Runtime/GfxDevice/Services/MeshDrawServices.h"
#include "Runtime/Rendering/Meshes/Mesh.h"
#include "Runtime/Rendering/Meshes/MeshBuffers.h"
#include "Runtime/Rendering/Meshes/MeshDrawData.h"
#include "Runtime/Rendering/Meshes/MeshTriangulation.h"
#include "Runtime/Rendering/Meshes/VertexLayout.h"

namespace
{
// Buffer descriptions carry the compute buffer ID in their flags word.
constexpr uint32_t kBufferTargetVertex = 1;
constexpr uint32_t kBufferTargetIndex = 2;
constexpr uint32_t kBufferTargetCompute = 4;
constexpr uint32_t kSkinnedStreamChannels = 0x83;
constexpr uint32_t kShaderCapsCompute = 0x4000;

// Only buffers made for frequent updates are updated in place; static ones are made anew. A
// buffer with compute access keeps the ID it was made with.
bool CanUpdateInPlace(const GfxBuffer* buffer, const GfxBufferDesc& desc)
{
    if (buffer == nullptr)
        return false;
    const GfxBufferDesc& old = buffer->m_Desc;
    return old.m_Size == desc.m_Size && old.m_Target == desc.m_Target && old.m_Mode == desc.m_Mode &&
        old.m_Usage == desc.m_Usage && old.m_Stride == desc.m_Stride && (old.m_Mode == 1 || old.m_Mode == 2);
}

// Updates `buffer` in place or replaces it; answers whether a new buffer was made.
bool SetBufferData(GfxDevice& device, GfxBuffer*& buffer, const GfxBufferDesc& desc, const void* data, uint32_t flags)
{
    if (CanUpdateInPlace(buffer, desc))
    {
        if (desc.m_Flags != 0)
            device.FreeComputeBufferID(desc.m_Flags);
        device.UpdateBuffer(buffer, data, flags);
        return false;
    }
    if (buffer != nullptr)
        device.DeleteBuffer(buffer);
    buffer = device.CreateBuffer(desc, data, flags);
    return true;
}

// Both the compute programs and the device's compute skinning are needed.
bool SupportsComputeSkinning(const GpuCapabilities& caps)
{
    return (caps.shaderCaps & kShaderCapsCompute) != 0 && caps.hasComputeSkinning;
}
}

MeshBuffers* Mesh::AcquireMeshBuffers()
{
    m_Buffers->AddRef();
    return m_Buffers;
}

void Mesh::UnshareMeshBuffers()
{
    if (m_Buffers->GetRefCount() == 1)
        return;
    MeshBuffers* copy = MeshBuffers::CreateCopy(*m_Buffers, GetMemoryLabel());
    m_Buffers->Release();
    m_Buffers = copy;
}

void Mesh::ReleaseDeviceBuffers(GfxDevice& device)
{
    UnshareMeshBuffers();
    m_Buffers->ReleaseBuffers(device);
    DeleteSkinBuffers(device);
}

void Mesh::MarkDynamic()
{
    if ((m_Flags & kMeshDynamic) != 0)
        return;
    m_Flags |= kMeshDynamic;
    MarkDataChanged(GetVertexData().GetChannelMask(), true);
}

void Mesh::UpdateDeviceBuffers(GfxDevice& device)
{
    if (!ValidateBounds())
        return;
    dynamic_array<uint16_t> triangulated(kMemTempAlloc);
    const bool hasCopies = (m_Flags & kMeshIndicesChanged) != 0 && BuildTriangleListCopies(*this, triangulated);
    // The device reads the geometry while it uploads: hold it until the upload is recorded.
    SharedMeshGeometry* held = AcquireSharedGeometry();
    UnshareMeshBuffers();
    MeshBuffers& buffers = *m_Buffers;
    const uint32_t mode = (m_Flags & kMeshDynamic) != 0 ? 1u : 0u;
    const uint32_t secondUsage = (m_Flags & kMeshSecondUsage) != 0 ? 1u : 0u;
    const VertexData& vertices = held->m_VertexData;
    if ((m_Flags & kMeshVertexDataChanged) != 0)
    {
        DeleteSkinBuffers(device);
        // Compute skinning reads and writes the skinned channels' stream as a compute buffer.
        const bool computeSkinned = SupportsComputeSkinning(GetGpuCapabilities()) && !held->m_Skin.empty();
        for (int stream = 0; stream < kMaxVertexStreams; ++stream)
        {
            const StreamInfo& info = vertices.GetStream(stream);
            if (info.channelMask == 0 || vertices.GetVertexCount() == 0 || vertices.GetDataPtr() == nullptr)
            {
                buffers.ReleaseStream(device, stream);
                continue;
            }
            GfxBufferDesc desc;
            desc.m_Size = vertices.GetVertexCount() * info.stride;
            desc.m_Target = kBufferTargetVertex;
            desc.m_Mode = mode;
            desc.m_Usage = secondUsage;
            desc.m_Stride = info.stride;
            desc.m_Flags = 0;
            if (computeSkinned && (info.channelMask & kSkinnedStreamChannels) != 0)
            {
                desc.m_Target |= kBufferTargetCompute;
                desc.m_Flags = device.CreateComputeBufferID();
            }
            // A buffer updated in place keeps the name it was given.
            if (SetBufferData(device, buffers.m_Streams[stream].buffer, desc, vertices.GetDataPtr() + info.offset, 1))
                device.SetBufferName(buffers.m_Streams[stream].buffer, GetName());
            buffers.m_Streams[stream].stride = info.stride;
        }
        buffers.m_VertexLayout = &GetVertexLayoutCache().GetLayout(vertices.GetChannels());
    }
    if ((m_Flags & kMeshIndicesChanged) != 0)
    {
        const size_t indexCount = hasCopies ? triangulated.size() : held->m_IndexBuffer.size() / 2;
        if (indexCount == 0)
            buffers.ReleaseIndexBuffer(device);
        else
        {
            GfxBufferDesc desc;
            desc.m_Size = uint32_t(indexCount * 2);
            desc.m_Target = kBufferTargetIndex;
            desc.m_Mode = mode;
            desc.m_Usage = secondUsage;
            desc.m_Stride = 0;
            desc.m_Flags = 0;
            const void* data = hasCopies ? static_cast<const void*>(triangulated.data()) : held->m_IndexBuffer.data();
            SetBufferData(device, buffers.m_IndexBuffer, desc, data, hasCopies ? 0 : 1);
            device.SetBufferName(buffers.m_IndexBuffer, GetName());
        }
    }
    // The device drops the reference after the commands that read the geometry; with no mesh
    // services installed no device can hand it back, so it is dropped here.
    if (GetMeshDrawServices() != nullptr)
        device.ReleaseSharedMeshData(&held->m_DeviceView);
    else
        held->Release();
    ClearChangeBits();
    DeleteSkinBuffers(device);
}

void Mesh::DeleteSkinBuffers(GfxDevice& device)
{
    for (GfxBuffer*& buffer : m_SkinBuffers)
    {
        if (buffer != nullptr)
            device.DeleteBuffer(buffer);
        buffer = nullptr;
    }
}

bool Mesh::FillDrawBuffers(GfxDevice& device, MeshDrawBuffers& out, uint32_t requestedChannels, Mesh* additionalStreams,
    bool appendOnly)
{
    // The streams' channels are drawn from their own buffers, which need their changes as much.
    for (Mesh* mesh : {this, additionalStreams})
        if (mesh != nullptr && (mesh->m_Flags & (kMeshVertexDataChanged | kMeshIndicesChanged)) != 0 &&
            (mesh->m_IsReadable || mesh->m_KeepVertices))
            mesh->UpdateDeviceBuffers(device);
    MeshDrawData data;
    BuildMeshDrawData(data, *this, additionalStreams, 0, nullptr, nullptr);
    const bool filled = ::FillDrawBuffers(device, data, requestedChannels, out, appendOnly, false);
    ReleaseMeshDrawData(data);
    return filled;
}

GfxBuffer* Mesh::GetSkinBuffer(GfxDevice& device, int bones)
{
    const void* skin = GetSkinForBoneCount(bones);
    if (skin == nullptr)
        return nullptr;
    MeshDrawBuffers scratch;
    FillDrawBuffers(device, scratch, 0, nullptr, false);
    if (scratch.m_IndexBuffer == nullptr && !m_Geometry->m_IndexBuffer.empty())
        return nullptr;
    GfxBuffer*& slot = m_SkinBuffers[bones == 4 ? 0 : bones == 2 ? 1 : 2];
    if (slot != nullptr)
        return slot;
    const uint32_t stride = bones == 1 ? 4u : bones == 2 ? 16u : 32u;
    GfxBufferDesc desc;
    desc.m_Size = stride * GetVertexCount();
    desc.m_Mode = 0;
    desc.m_Usage = 0;
    desc.m_Stride = stride;
    desc.m_Flags = 0;
    if (SupportsComputeSkinning(GetGpuCapabilities()))
    {
        desc.m_Target = kBufferTargetCompute;
        desc.m_Flags = device.CreateComputeBufferID();
    }
    else
        desc.m_Target = kBufferTargetVertex;
    slot = device.CreateBuffer(desc, skin, 0);
    return slot;
}

void Mesh::UploadMeshData(GfxDevice& device, bool markNoLongerReadable)
{
    if (markNoLongerReadable)
        m_IsReadable = false;
    ReleaseDerivedSkinData();
    DeleteSkinBuffers(device);
    ConvertVertexFormatsForDevice();
    if ((m_Flags & (kMeshVertexDataChanged | kMeshIndicesChanged)) != 0)
        UpdateDeviceBuffers(device);
    // Skinning reads the CPU copies, so a skinned mesh keeps them.
    if (m_IsReadable || !m_Geometry->m_Skin.empty())
        return;
    UnshareGeometry();
    if (!m_KeepVertices)
        m_Geometry->m_VertexData.Deallocate();
    if (!m_KeepIndices)
    {
        m_Geometry->m_IndexBuffer.clear();
        m_Geometry->m_IndexBuffer.shrink_to_fit();
    }
}
