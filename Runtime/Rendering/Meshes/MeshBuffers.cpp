#include "Runtime/Rendering/Meshes/MeshBuffers.h"

#include <new>

#include "Runtime/GfxDevice/Interface/GfxDevice.h"
#include "Runtime/Memory/Allocation.h"

MeshBuffers* MeshBuffers::Create(MemLabelIdentifier label)
{
    MeshBuffers* buffers = new (AllocateMemory(sizeof(MeshBuffers), 16, label)) MeshBuffers();
    buffers->m_Label = label;
    return buffers;
}

MeshBuffers* MeshBuffers::CreateCopy(const MeshBuffers& source, MemLabelIdentifier label)
{
    MeshBuffers* copy = Create(label);
    copy->m_IndexBuffer = source.m_IndexBuffer;
    for (int stream = 0; stream < kMaxVertexStreams; ++stream)
        copy->m_Streams[stream] = source.m_Streams[stream];
    copy->m_VertexLayout = source.m_VertexLayout;
    return copy;
}

void MeshBuffers::Release()
{
    if (m_RefCount.fetch_sub(1, std::memory_order_acq_rel) != 1)
        return;
    const MemLabelIdentifier label = m_Label;
    this->~MeshBuffers();
    FreeMemory(this, label);
}

void MeshBuffers::ReleaseBuffers(GfxDevice& device)
{
    ReleaseIndexBuffer(device);
    for (int stream = 0; stream < kMaxVertexStreams; ++stream)
        ReleaseStream(device, stream);
    m_VertexLayout = nullptr;
}

void MeshBuffers::ReleaseIndexBuffer(GfxDevice& device)
{
    if (m_IndexBuffer != nullptr)
        device.DeleteBuffer(m_IndexBuffer);
    m_IndexBuffer = nullptr;
}

void MeshBuffers::ReleaseStream(GfxDevice& device, int stream)
{
    if (m_Streams[stream].buffer != nullptr)
        device.DeleteBuffer(m_Streams[stream].buffer);
    m_Streams[stream] = MeshStreamBuffer();
}
