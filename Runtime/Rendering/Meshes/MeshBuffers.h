#pragma once
// A mesh's device buffers: one index buffer (the sub-meshes' indices and their triangle-list
// copies) and one vertex buffer per vertex stream, shared by reference with the draw data that
// renderers build. The buffers belong to the mesh, which deletes them when it replaces or releases
// them; dropping the last reference frees the record only. References are dropped on any thread.
#include <atomic>
#include <cstdint>

#include "Runtime/Memory/MemoryLabels.h"
#include "Runtime/Rendering/Meshes/VertexData.h"

class GfxDevice;
class VertexLayout;
struct GfxBuffer;

struct MeshStreamBuffer
{
    GfxBuffer* buffer = nullptr;
    uint32_t stride = 0;
};

struct MeshBuffers
{
    static MeshBuffers* Create(MemLabelIdentifier label);
    /// An exclusive copy (same buffers, layout and label), reference count 1.
    static MeshBuffers* CreateCopy(const MeshBuffers& source, MemLabelIdentifier label);
    /// Adds `count` holders. Any thread.
    void AddRef(int32_t count = 1) { m_RefCount.fetch_add(count, std::memory_order_relaxed); }
    /// The last holder frees the record under its label (the buffers stay). Any thread.
    void Release();
    int32_t GetRefCount() const { return m_RefCount.load(std::memory_order_acquire); }

    /// Deletes the index buffer and every stream buffer, clears the layout.
    void ReleaseBuffers(GfxDevice& device);
    void ReleaseIndexBuffer(GfxDevice& device);
    void ReleaseStream(GfxDevice& device, int stream);

    MemLabelIdentifier m_Label = kMemDefault;
    std::atomic<int32_t> m_RefCount{1};
    GfxBuffer* m_IndexBuffer = nullptr;
    MeshStreamBuffer m_Streams[kMaxVertexStreams];
    VertexLayout* m_VertexLayout = nullptr;
};
