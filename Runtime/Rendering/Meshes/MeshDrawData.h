#pragma once
// What renderers take from a mesh to draw it: a node's MeshDrawData (references on the mesh's
// shared geometry and device buffers, an optional mesh lending extra streams, skinned output
// buffers) and the stream set and range a sub-mesh draw hands to the device. The meshes subsystem
// installs the device layer's mesh draw services from here at start-up.
#include <atomic>
#include <cstdint>

#include "Runtime/Memory/MemoryLabels.h"

class GfxDevice;
class Mesh;
struct DrawBuffersRange;
struct GfxBuffer;
struct MeshDrawBuffers;
class VertexLayout;
struct VertexDeclaration;
struct MeshDrawData;
struct MeshDrawServices;
struct SharedMeshGeometry;

/// A device vertex buffer shared by the renderer that writes it and the nodes that draw from it.
/// The last holder deletes the buffer through the calling thread's device and frees the holder.
struct SharedVertexBuffer
{
    static SharedVertexBuffer* Create(MemLabelIdentifier label, GfxBuffer* buffer);
    void AddRef() { m_RefCount.fetch_add(1, std::memory_order_relaxed); }
    /// Any thread.
    void Release();

    MemLabelIdentifier m_Label = kMemGeometry;
    std::atomic<int32_t> m_RefCount{1};
    GfxBuffer* m_Buffer = nullptr;
};

/// Builds `data` from the mesh, taking one reference on every record and holder it stores. The
/// mesh's pending changes are uploaded by the caller first. Main thread.
void BuildMeshDrawData(MeshDrawData& data, Mesh& mesh, Mesh* additionalStreams, int32_t rendererInstanceID,
    SharedVertexBuffer* skinned, SharedVertexBuffer* previousSkinned);
/// Drops every reference `data` holds and clears it. Any thread.
void ReleaseMeshDrawData(MeshDrawData& data);

/// The streams and declaration of a draw for the requested channels; false (and an empty `out`)
/// for a mesh without vertex layout or vertices. Any thread that has `device`.
bool FillDrawBuffers(GfxDevice& device, const MeshDrawData& data, uint32_t requestedChannels, MeshDrawBuffers& out,
    bool appendOnly, bool addPreviousFrameStream);
/// FillDrawBuffers without the previous-frame stream, then the range of the sub-mesh (its index
/// clamped to the last one); false when nothing can be drawn.
bool FillDrawBuffersForSubMesh(GfxDevice& device, const MeshDrawData& data, uint32_t requestedChannels,
    int32_t subMeshIndex, MeshDrawBuffers& out, DrawBuffersRange& range, bool appendOnly);
/// A sub-mesh's draw range: the triangle-list copy for quads (not tessellating) and for strips
/// (tessellating), its own range otherwise.
DrawBuffersRange GetSubMeshDrawRange(const SharedMeshGeometry& geometry, uint32_t subMeshIndex, bool tessellating);

/// Appends the device's default buffers (one per kind, in ascending channel order, as the layouts'
/// declarations number them) for the requested channels the device defaults and the vertex data
/// lacks; normals and tangents come from the packed kind, or the float kind with floatNormalDefaults.
void AddDefaultVertexStreams(GfxDevice& device, MeshDrawBuffers& buffers, uint32_t vertexCount, uint32_t requested,
    uint32_t available, bool floatNormalDefaults = false);

/// The device's declaration of `layout` for the requested channels (defaults from the device's
/// default streams). Any thread that has `device`.
VertexDeclaration* GetDeviceLayoutDeclaration(GfxDevice& device, VertexLayout& layout, uint32_t requestedChannels,
    const VertexLayout* extra = nullptr, bool floatNormalDefaults = false);

/// Brings the geometry's device view up to date. Main thread.
void UpdateSharedMeshData(SharedMeshGeometry& geometry);

/// The services the meshes subsystem installs into the device layer.
const MeshDrawServices& GetMeshesDrawServices();
