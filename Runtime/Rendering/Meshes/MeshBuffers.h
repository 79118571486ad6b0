#pragma once
// The device buffers of one geometry: one index buffer (the sub-meshes' indices and their
// triangle-list copies) and one vertex buffer per vertex stream, shared by reference with the draw
// data and render nodes that renderers build. References are dropped on any thread.
//
// Who deletes the buffers depends on the owner. A mesh's buffers belong to the mesh, which deletes
// them when it replaces or releases them; dropping the last reference frees the record only. A set
// made with CreateOwning (sprites, tilemaps) owns its buffers: its owner deletes them in place only
// while it is the sole holder and otherwise detaches the set, and the last holder deletes them,
// at once on the main thread, else queued for FreeDetachedMeshBuffers on the main thread.
#include <atomic>
#include <cstdint>

#include "Runtime/Memory/MemoryLabels.h"
#include "Runtime/Rendering/Meshes/VertexData.h"

class GfxDevice;
class VertexLayout;
struct GfxBuffer;
struct GfxBufferDesc;

struct MeshStreamBuffer
{
    GfxBuffer* buffer = nullptr;
    uint32_t stride = 0;
};

struct MeshBuffers
{
    static MeshBuffers* Create(MemLabelIdentifier label);
    /// A set that owns its buffers: its last holder deletes them.
    static MeshBuffers* CreateOwning(MemLabelIdentifier label);
    /// An exclusive copy (same buffers, layout and label), reference count 1.
    static MeshBuffers* CreateCopy(const MeshBuffers& source, MemLabelIdentifier label);
    /// Adds `count` holders. Any thread.
    void AddRef(int32_t count = 1) { m_RefCount.fetch_add(count, std::memory_order_relaxed); }
    /// The last holder frees the record under its label; the buffers of an owning set go with it
    /// (queued when the last holder is not the main thread). Any thread.
    void Release();
    int32_t GetRefCount() const { return m_RefCount.load(std::memory_order_acquire); }

    /// Deletes the index buffer and every stream buffer, clears the layout.
    void ReleaseBuffers(GfxDevice& device);
    void ReleaseIndexBuffer(GfxDevice& device);
    void ReleaseStream(GfxDevice& device, int stream);
    /// Refills the index buffer in place when its description equals `desc` and its mode is an
    /// updatable one (1 dynamic, 2 stream); otherwise deletes it and creates a new one.
    void UpdateIndexBuffer(GfxDevice& device, const GfxBufferDesc& desc, const void* data, uint32_t flags);

    MemLabelIdentifier m_Label = kMemDefault;
    std::atomic<int32_t> m_RefCount{1};
    GfxBuffer* m_IndexBuffer = nullptr;
    MeshStreamBuffer m_Streams[kMaxVertexStreams];
    VertexLayout* m_VertexLayout = nullptr;
    bool m_OwnsBuffers = false;
};

/// Deletes the buffers of the owning sets whose last holder was a worker thread, and frees the
/// records. Main thread (the sprite module runs it every frame, before uploads and at clean-up).
void FreeDetachedMeshBuffers();
