// The device buffers of a sprite's render data: made afresh on every upload from the geometry,
// never refilled in place, so a render node still drawing the previous set keeps valid buffers.
#include "Runtime/2D/Sprites/SpriteRenderData.h"

#include "Runtime/GfxDevice/Caps/GraphicsCaps.h"
#include "Runtime/GfxDevice/Geometry/DrawBuffersRange.h"
#include "Runtime/GfxDevice/Geometry/GfxBuffer.h"
#include "Runtime/GfxDevice/Services/MeshDrawServices.h"
#include "Runtime/GfxDevice/Interface/GfxDevice.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceRegistry.h"
#include "Runtime/Rendering/Meshes/MeshBuffers.h"
#include "Runtime/Rendering/Meshes/MeshDrawData.h"
#include "Runtime/Rendering/Meshes/MeshGeometry.h"
#include "Runtime/Rendering/Meshes/VertexLayout.h"

namespace
{
constexpr uint32_t kSpriteVertexBufferKind = 1;
constexpr uint32_t kSpriteIndexBufferKind = 2;
// The device copies the initial contents at creation.
constexpr uint32_t kSpriteBufferCreationFlags = 1;

GfxBufferDesc SpriteBufferDesc(uint32_t size, uint32_t kind)
{
    GfxBufferDesc desc;
    desc.m_Size = size;
    desc.m_Target = kind;
    desc.m_Mode = 0;
    desc.m_Usage = 0;
    desc.m_Stride = 0;
    desc.m_Flags = 0;
    return desc;
}
} // namespace

void SpriteRenderData::UpdateGPUBuffers()
{
    if (!m_BuffersDirty)
        return;
    GfxDevice* device = GetGfxDevice();
    if (device == nullptr)
        return;
    FreeDetachedMeshBuffers();
    if (m_Buffers->GetRefCount() == 1)
        m_Buffers->ReleaseBuffers(*device);
    else
        UnshareBuffers();
    MeshBuffers& buffers = *m_Buffers;
    SharedMeshGeometry* geometry = AcquireSharedGeometry();
    const VertexData& vertices = geometry->m_VertexData;
    for (int stream = 0; stream < kMaxVertexStreams; ++stream)
    {
        const StreamInfo& info = vertices.GetStream(stream);
        if (vertices.GetVertexCount() == 0 || info.channelMask == 0 || vertices.GetDataPtr() == nullptr)
        {
            buffers.ReleaseStream(*device, stream);
            continue;
        }
        const GfxBufferDesc desc = SpriteBufferDesc(info.stride * vertices.GetVertexCount(), kSpriteVertexBufferKind);
        buffers.m_Streams[stream].buffer =
            device->CreateBuffer(desc, vertices.GetDataPtr() + info.offset, kSpriteBufferCreationFlags);
        buffers.m_Streams[stream].stride = info.stride;
        device->SetBufferName(buffers.m_Streams[stream].buffer, "Sprite-Mesh-VB");
    }
    buffers.m_VertexLayout = &GetVertexLayoutCache().GetLayout(vertices.GetChannels());
    const size_t indexBytes = geometry->m_IndexBuffer.size();
    if (indexBytes < 2)
        buffers.ReleaseIndexBuffer(*device);
    else
    {
        // A stray odd byte is no index.
        const GfxBufferDesc desc = SpriteBufferDesc(uint32_t(indexBytes & ~size_t(1)), kSpriteIndexBufferKind);
        buffers.UpdateIndexBuffer(*device, desc, geometry->m_IndexBuffer.data(), kSpriteBufferCreationFlags);
        device->SetBufferName(buffers.m_IndexBuffer, "Sprite-Mesh-IB");
    }
    // A threaded device reads the vertex and index bytes when it replays the creations: it drops
    // the reference after those commands, so a later write copies the geometry instead of
    // changing what the device still has to read. With no mesh services installed no device can
    // hand it back, so it is dropped here.
    if (GetMeshDrawServices() != nullptr)
        device->ReleaseSharedMeshData(&geometry->m_DeviceView);
    else
        geometry->Release();
    m_BuffersDirty = false;
}

void SpriteRenderData::ReleaseGPUBuffers()
{
    if (m_Buffers->GetRefCount() == 1)
    {
        if (GfxDevice* device = GetGfxDevice())
            m_Buffers->ReleaseBuffers(*device);
    }
    else
        UnshareBuffers();
    m_BuffersDirty = true;
    m_UVDirty = true;
}

bool GetSpriteDrawBuffers(GfxDevice& device, const SharedMeshGeometry& geometry, const MeshBuffers& buffers,
    uint32_t neededChannels, bool floatNormalDefaults, MeshDrawBuffers& out, DrawBuffersRange& range)
{
    out = MeshDrawBuffers();
    const uint32_t vertexCount = geometry.m_VertexData.GetVertexCount();
    if (buffers.m_VertexLayout == nullptr || vertexCount == 0 || buffers.m_IndexBuffer == nullptr ||
        geometry.m_SubMeshes.empty())
        return false;
    out.m_IndexBuffer = buffers.m_IndexBuffer;
    for (int stream = 0; stream < kMaxVertexStreams && buffers.m_Streams[stream].buffer != nullptr; ++stream)
        out.m_Streams[out.m_StreamCount++] = {buffers.m_Streams[stream].buffer, buffers.m_Streams[stream].stride};
    AddDefaultVertexStreams(device, out, vertexCount, neededChannels, buffers.m_VertexLayout->GetChannelMask(),
        floatNormalDefaults);
    if (out.m_StreamCount == 0)
        return false;
    out.m_Declaration =
        GetDeviceLayoutDeclaration(device, *buffers.m_VertexLayout, neededChannels, nullptr, floatNormalDefaults);
    range = GetSubMeshDrawRange(geometry, 0, false);
    return true;
}
