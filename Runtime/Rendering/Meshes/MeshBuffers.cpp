/*
 * Creates, shares and frees the reference-counted records that hold a geometry's device buffers. A
 * record starts with one reference, and the Release that drops the last one either destroys it at
 * once or, for an owning set released on a worker, puts it in a mutex-guarded list.
 * FreeDetachedMeshBuffers later empties that list and destroys the records through the same
 * helper. The remaining methods delete or refill single buffers and clear the pointers they
 * delete, so that releasing again does nothing.
 */
#include "Runtime/Rendering/Meshes/MeshBuffers.h"

#include <mutex>
#include <new>

#include "Runtime/Core/Threads/CurrentThread.h"
#include "Runtime/GfxDevice/Interface/GfxDevice.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceRegistry.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Memory/Containers/DynamicArray.h"

namespace
{
// Owning sets whose last holder was a worker: device buffers are deleted on the main thread only.
std::mutex g_DetachedMeshBuffersMutex;
dynamic_array<MeshBuffers*> g_DetachedMeshBuffers(kMemVertexData);

void DestroyMeshBuffersRecord(MeshBuffers* buffers)
{
    if (buffers->m_OwnsBuffers)
    {
        if (GfxDevice* device = GetGfxDevice())
            buffers->ReleaseBuffers(*device);
    }
    // The label is stored inside the record, so it is copied out before the destructor runs and
    // then used to free the memory.
    const MemLabelIdentifier label = buffers->m_Label;
    buffers->~MeshBuffers();
    FreeMemory(buffers, label);
}
} // namespace

MeshBuffers* MeshBuffers::Create(MemLabelIdentifier label)
{
    MeshBuffers* buffers = new (AllocateMemory(sizeof(MeshBuffers), 16, label)) MeshBuffers();
    buffers->m_Label = label;
    return buffers;
}

MeshBuffers* MeshBuffers::CreateOwning(MemLabelIdentifier label)
{
    MeshBuffers* buffers = Create(label);
    buffers->m_OwnsBuffers = true;
    return buffers;
}

// The copy keeps m_OwnsBuffers false even when the source owns its buffers, so dropping the copy
// does not delete them. It holds bare pointers and does not keep the source's buffers alive.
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
    // fetch_sub returns the count before the decrement, so 1 means this was the last holder. The
    // acquire-release order lets that holder see what the others wrote before they let go.
    if (m_RefCount.fetch_sub(1, std::memory_order_acq_rel) != 1)
        return;
    // A set that does not own its buffers has only its memory to free and is destroyed on
    // whichever thread gets here.
    if (m_OwnsBuffers && !CurrentThread::IsMainThread())
    {
        const std::lock_guard<std::mutex> lock(g_DetachedMeshBuffersMutex);
        g_DetachedMeshBuffers.push_back(this);
        return;
    }
    DestroyMeshBuffersRecord(this);
}

void FreeDetachedMeshBuffers()
{
    dynamic_array<MeshBuffers*> detached(kMemVertexData);
    {
        const std::lock_guard<std::mutex> lock(g_DetachedMeshBuffersMutex);
        if (g_DetachedMeshBuffers.empty())
            return;
        // The list is swapped out under the lock and destroyed after it is released, so workers
        // that queue sets do not wait for the device deletes.
        detached.swap(g_DetachedMeshBuffers);
    }
    for (MeshBuffers* buffers : detached)
        DestroyMeshBuffersRecord(buffers);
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
    // Resets the stride along with the pointer, so an emptied stream carries no layout of the old
    // buffer.
    m_Streams[stream] = MeshStreamBuffer();
}

void MeshBuffers::UpdateIndexBuffer(GfxDevice& device, const GfxBufferDesc& desc, const void* data, uint32_t flags)
{
    if (m_IndexBuffer != nullptr)
    {
        const GfxBufferDesc& old = m_IndexBuffer->m_Desc;
        const bool same = old.m_Size == desc.m_Size && old.m_Target == desc.m_Target && old.m_Mode == desc.m_Mode &&
            old.m_Usage == desc.m_Usage && old.m_Stride == desc.m_Stride && old.m_Flags == desc.m_Flags;
        // Updating in place keeps the same GfxBuffer pointer. A change of size or of another
        // compared field replaces the buffer, and pointers held elsewhere, such as those in a
        // CreateCopy record, then no longer match this one.
        if (same && (old.m_Mode == 1 || old.m_Mode == 2))
        {
            device.UpdateBuffer(m_IndexBuffer, data, flags);
            return;
        }
        device.DeleteBuffer(m_IndexBuffer);
        m_IndexBuffer = nullptr;
    }
    m_IndexBuffer = device.CreateBuffer(desc, data, flags);
}
