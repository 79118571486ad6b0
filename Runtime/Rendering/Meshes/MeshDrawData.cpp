/*
 * Turns a mesh into the buffers, vertex declaration and index range of a draw, and keeps the
 * mesh's data alive while nodes refer to it. BuildMeshDrawData refreshes the geometry's device
 * view and takes references; FillDrawBuffers later gathers streams from that record, and
 * ReleaseMeshDrawData gives the references back. Streams go in a fixed order, the mesh's own, then
 * lent, previous-frame and default ones, because the declaration numbers them that way. The view
 * lives inside the reference-counted geometry, so a pointer to it is good only while a reference
 * is held. A table of functions offers the same work to the device layer and is installed at
 * start-up.
 */
#include "Runtime/Rendering/Meshes/MeshDrawData.h"

#include <algorithm>
#include <new>

#include "Runtime/GfxDevice/Batching/BatchIndices.h"
#include "Runtime/GfxDevice/Geometry/DrawBuffersRange.h"
#include "Runtime/GfxDevice/Interface/GfxDevice.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceRegistry.h"
#include "Runtime/GfxDevice/Caps/GraphicsCaps.h"
#include "Runtime/GfxDevice/Services/MeshDrawServices.h"
#include "Runtime/GfxDevice/RenderNodes/RenderNode.h"
#include "Runtime/GfxDevice/Geometry/VertexDeclarationCache.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Memory/Startup/RuntimeInitializeAndCleanup.h"
#include "Runtime/Rendering/Meshes/BatchVertexTransform.h"
#include "Runtime/Rendering/Meshes/Mesh.h"
#include "Runtime/Rendering/Meshes/MeshBuffers.h"
#include "Runtime/Rendering/Meshes/MeshGeometry.h"
#include "Runtime/Rendering/Meshes/VertexLayout.h"

namespace
{
// A draw binds at most this many of the mesh's own, lent and previous-frame streams; the default
// streams come after them.
constexpr int32_t kMaxDrawDataStreams = 4;

// For a device without a cache of its own: the layouts' declaration lists ask a declaration
// cache, and the device answers.
class DeviceDeclarations final : public VertexDeclarationCache
{
public:
    // Keeps a plain reference to the device, so an instance must not outlive it; the one use is a
    // local that lasts for a single call.
    explicit DeviceDeclarations(GfxDevice& device) : m_Device(device) {}
    VertexDeclaration* GetVertexDeclaration(const VertexChannelLayout& layout) override
    {
        return m_Device.GetVertexDeclaration(layout);
    }

protected:
    // Nothing is owned here: the getter above passes each layout to the device, so there is no
    // declaration to create or destroy.
    VertexDeclaration* CreateVertexDeclaration(const VertexChannelLayout&) override { return nullptr; }
    void DestroyVertexDeclaration(VertexDeclaration*) override {}

private:
    GfxDevice& m_Device;
};

bool AppendStream(MeshDrawBuffers& out, GfxBuffer* buffer, uint32_t stride)
{
    // At the limit the set is left unchanged and false is returned, which callers use to stop
    // adding and to leave the stream's channels out of the declaration.
    if (out.m_StreamCount >= kMaxDrawDataStreams)
        return false;
    out.m_Streams[out.m_StreamCount++] = {buffer, stride};
    return true;
}

const SharedMeshGeometry* GeometryOf(const SharedMeshData* data)
{
    return data != nullptr ? data->m_Geometry : nullptr;
}
} // namespace

// The new holder starts with a count of one, which belongs to the caller and is given up with
// Release.
SharedVertexBuffer* SharedVertexBuffer::Create(MemLabelIdentifier label, GfxBuffer* buffer)
{
    SharedVertexBuffer* holder =
        new (AllocateMemory(sizeof(SharedVertexBuffer), alignof(SharedVertexBuffer), label)) SharedVertexBuffer();
    // The label is kept because Release has to free the memory under the same label it was
    // allocated with.
    holder->m_Label = label;
    holder->m_Buffer = buffer;
    return holder;
}

void SharedVertexBuffer::Release()
{
    // fetch_sub returns the count before the subtraction, so 1 means this was the last holder. The
    // acquire-release order makes what other holders wrote visible here before the object is
    // destroyed.
    if (m_RefCount.fetch_sub(1, std::memory_order_acq_rel) != 1)
        return;
    if (m_Buffer != nullptr)
        if (GfxDevice* device = GetGfxDeviceOrMainDevice())
            device->DeleteBuffer(m_Buffer);
    // Copied out first, because the member can no longer be read once the destructor has run.
    const MemLabelIdentifier label = m_Label;
    this->~SharedVertexBuffer();
    FreeMemory(this, label);
}

// Copies what draws need from the geometry into its view. With a single holder the copy is made on
// every call, even when the view is marked current, because that holder may have changed the
// geometry in place.
void UpdateSharedMeshData(SharedMeshGeometry& geometry)
{
    SharedMeshData& view = geometry.m_DeviceView;
    // A view other holders may read is current: they took the geometry after it was built, and
    // every change since would have copied the geometry first.
    if (view.m_Current && geometry.GetRefCount() != 1)
        return;
    // m_Geometry is set once by the geometry's constructor: a worker dropping an upload's
    // reference reads it meanwhile.
    view.m_SubMeshes.resize_uninitialized(geometry.m_SubMeshes.size());
    // The entries were resized without initialisation, so a field added to the sub-mesh info has
    // to be filled in this loop as well.
    for (size_t i = 0; i < geometry.m_SubMeshes.size(); ++i)
    {
        const SubMesh& subMesh = geometry.m_SubMeshes[i];
        MeshSubMeshInfo& info = view.m_SubMeshes[i];
        info.m_FirstIndexByte = subMesh.firstByte;
        info.m_IndexCount = subMesh.indexCount;
        info.m_Topology = subMesh.topology;
        info.m_FirstVertex = subMesh.firstVertex;
        info.m_VertexCount = subMesh.vertexCount;
        info.m_TriangleFirstIndexByte = subMesh.trianglesFirstByte;
        info.m_TriangleIndexCount = subMesh.trianglesIndexCount;
    }
    const VertexData& vertices = geometry.m_VertexData;
    MeshVertexDataInfo& info = view.m_VertexData;
    info.m_Channels = vertices.GetChannels();
    for (int stream = 0; stream < kMaxVertexStreams; ++stream)
    {
        info.m_StreamStrides[stream] = vertices.GetStream(stream).stride;
        info.m_StreamOffsets[stream] = vertices.GetStream(stream).offset;
    }
    // This is the geometry's own block and not a copy, so readers of the view need a reference on
    // the geometry.
    info.m_Data = vertices.GetDataPtr();
    info.m_DataSize = vertices.GetDataSize();
    info.m_VertexCount = vertices.GetVertexCount();
    info.m_ChannelMask = vertices.GetChannelMask();
    // Worked out after the fields above, since it takes the filled info as its input.
    info.m_IsDynamicBatchingLayout = IsDynamicBatchingLayout(info);
    view.m_Current = true;
}

void BuildMeshDrawData(MeshDrawData& data, Mesh& mesh, Mesh* additionalStreams, int32_t rendererInstanceID,
    SharedVertexBuffer* skinned, SharedVertexBuffer* previousSkinned)
{
    // The reset drops no references, so a record that already holds some must go through
    // ReleaseMeshDrawData before it is built again.
    data = MeshDrawData();
    // The view is brought up to date while the mesh may still be the geometry's only holder.
    UpdateSharedMeshData(mesh.GetGeometry());
    // The reference is taken on the geometry while the record stores the address of the view
    // inside it; the view's m_Geometry leads back to the geometry when the reference is released.
    data.m_SharedMeshData = &mesh.AcquireSharedGeometry()->m_DeviceView;
    data.m_Buffers = mesh.AcquireMeshBuffers();
    if (additionalStreams != nullptr)
    {
        UpdateSharedMeshData(additionalStreams->GetGeometry());
        data.m_AdditionalSharedMeshData = &additionalStreams->AcquireSharedGeometry()->m_DeviceView;
        data.m_AdditionalBuffers = additionalStreams->AcquireMeshBuffers();
    }
    data.m_RendererInstanceID = rendererInstanceID;
    // The record takes its own references on the skinned buffers, so the renderer can release its
    // references while nodes still draw from them. Either buffer may be null.
    if (skinned != nullptr)
        skinned->AddRef();
    if (previousSkinned != nullptr)
        previousSkinned->AddRef();
    data.m_SkinnedVertexBuffer = skinned;
    data.m_PreviousSkinnedVertexBuffer = previousSkinned;
}

void ReleaseMeshDrawData(MeshDrawData& data)
{
    // The view goes away with its geometry, so it must not be touched after this release if that
    // was the last reference.
    if (data.m_SharedMeshData != nullptr)
        data.m_SharedMeshData->m_Geometry->Release();
    if (data.m_AdditionalSharedMeshData != nullptr)
        data.m_AdditionalSharedMeshData->m_Geometry->Release();
    if (data.m_Buffers != nullptr)
        data.m_Buffers->Release();
    if (data.m_AdditionalBuffers != nullptr)
        data.m_AdditionalBuffers->Release();
    if (data.m_SkinnedVertexBuffer != nullptr)
        data.m_SkinnedVertexBuffer->Release();
    if (data.m_PreviousSkinnedVertexBuffer != nullptr)
        data.m_PreviousSkinnedVertexBuffer->Release();
    // Clearing the pointers makes a second call on the same record do nothing.
    data = MeshDrawData();
}

void AddDefaultVertexStreams(GfxDevice& device, MeshDrawBuffers& buffers, uint32_t vertexCount, uint32_t requested,
    uint32_t available, bool floatNormalDefaults)
{
    // A channel needs a default only if it was requested, the device supplies a default for it and
    // the vertex data lacks it.
    const uint32_t needed = requested & GetGpuCapabilities().defaultStreamChannels & ~available;
    // Channels of one kind share a buffer: if two channels that both use the white kind are
    // missing, the first appends it and the second is skipped.
    bool appended[kDefaultVertexBufferKindCount] = {};
    for (int channel = 0; channel < kVertexChannelCount; ++channel)
    {
        if ((needed & VertexChannelBit(channel)) == 0)
            continue;
        const bool normalOrTangent = channel == kVertexChannelNormal || channel == kVertexChannelTangent;
        const int kind = normalOrTangent ? (floatNormalDefaults ? kDefaultVertexBufferNormalTangent : kDefaultVertexBufferColorOrder)
                                         : kDefaultVertexBufferWhiteColor;
        // Default streams have their own, separate limit, as they come on top of those counted by
        // AppendStream.
        if (appended[kind] || buffers.m_StreamCount >= kMaxMeshVertexStreams)
            continue;
        appended[kind] = true;
        uint32_t stride = 0;
        GfxBuffer* buffer = device.GetDefaultVertexBuffer(kind, vertexCount, stride);
        buffers.m_Streams[buffers.m_StreamCount++] = {buffer, stride};
    }
}

bool FillDrawBuffers(GfxDevice& device, const MeshDrawData& data, uint32_t requestedChannels, MeshDrawBuffers& out,
    bool appendOnly, bool addPreviousFrameStream)
{
    const SharedMeshGeometry* geometry = GeometryOf(data.m_SharedMeshData);
    const MeshBuffers* buffers = data.m_Buffers;
    // The output is cleared here even with appendOnly, so streams gathered by an earlier call are
    // gone after a failure.
    if (geometry == nullptr || buffers == nullptr || buffers->m_VertexLayout == nullptr ||
        geometry->m_VertexData.GetVertexCount() == 0)
    {
        out = MeshDrawBuffers();
        return false;
    }
    // With appendOnly the index buffer and streams from an earlier call stay and new ones go after
    // them.
    if (!appendOnly)
    {
        out.m_IndexBuffer = buffers->m_IndexBuffer;
        out.m_StreamCount = 0;
    }
    // Streams are filled from slot 0 without gaps, so the first empty slot ends the list.
    for (int stream = 0; stream < kMaxVertexStreams && buffers->m_Streams[stream].buffer != nullptr; ++stream)
        if (!AppendStream(out, buffers->m_Streams[stream].buffer, buffers->m_Streams[stream].stride))
            break;
    if (data.m_SkinnedVertexBuffer != nullptr)
    {
        out.m_Streams[0].m_Buffer = data.m_SkinnedVertexBuffer->m_Buffer;
        // When the mesh has no device stream of its own, the skinned buffer becomes the only one
        // and needs the stride set too; otherwise slot 0 keeps the stride it was given above.
        if (out.m_StreamCount < 1)
        {
            out.m_Streams[0].m_Stride = buffers->m_Streams[0].stride;
            out.m_StreamCount = 1;
        }
    }

    // Collects the channels that some bound stream supplies; what is requested but not in this
    // mask may get a default stream.
    uint32_t present = geometry->m_VertexData.GetChannelMask();
    const VertexLayout* extra = nullptr;
    const MeshBuffers* additional = data.m_AdditionalBuffers;
    if (additional != nullptr && additional->m_Streams[0].buffer != nullptr)
    {
        bool appended = false;
        for (int stream = 0; stream < kMaxVertexStreams && additional->m_Streams[stream].buffer != nullptr; ++stream)
        {
            if (!AppendStream(out, additional->m_Streams[stream].buffer, additional->m_Streams[stream].stride))
                break;
            appended = true;
        }
        // The lent layout and channels count only if at least one of their streams was added, or
        // the declaration would refer to a buffer that is not bound.
        if (appended)
        {
            extra = additional->m_VertexLayout;
            if (const SharedMeshGeometry* lent = GeometryOf(data.m_AdditionalSharedMeshData))
                present |= lent->m_VertexData.GetChannelMask();
        }
    }
    // AppendStream comes last in the condition, so a stream is added only when one was asked for
    // and exists. The previous frame's buffer has the same stride as the mesh's first stream.
    if (addPreviousFrameStream && data.m_PreviousSkinnedVertexBuffer != nullptr &&
        AppendStream(out, data.m_PreviousSkinnedVertexBuffer->m_Buffer, buffers->m_Streams[0].stride))
    {
        // The shader reads the previous frame's positions through the normal channel.
        requestedChannels |= VertexChannelBit(kVertexChannelNormal);
        // Marked as present so that no default normal stream is added beside it.
        present |= VertexChannelBit(kVertexChannelNormal);
        extra = g_MeshNormalStreamLayout.layout;
    }
    // In append mode neither default streams nor a declaration are produced, and the declaration
    // already in the output stays. Otherwise the defaults are appended only now, after all the
    // other streams, to match their place in the declaration.
    if (!appendOnly)
    {
        AddDefaultVertexStreams(device, out, geometry->m_VertexData.GetVertexCount(), requestedChannels, present);
        out.m_Declaration = GetDeviceLayoutDeclaration(device, *buffers->m_VertexLayout, requestedChannels, extra, false);
    }
    return out.m_IndexBuffer != nullptr || out.m_StreamCount > 0;
}

VertexDeclaration* GetDeviceLayoutDeclaration(GfxDevice& device, VertexLayout& layout, uint32_t requestedChannels,
    const VertexLayout* extra, bool floatNormalDefaults)
{
    const uint32_t defaults = GetGpuCapabilities().defaultStreamChannels;
    // The device's own cache keeps one generation for the device's life, so the layout answers
    // every later draw from the declaration it kept. A stand-in made per call takes a new
    // generation each time: the layout could never use what it kept and would build the element
    // list and ask the device again at every draw.
    if (VertexDeclarationCache* cache = device.GetVertexDeclarationCache())
        return layout.GetDeclaration(*cache, defaults, requestedChannels, extra, floatNormalDefaults);
    // Lives only for this call; it is the path for a device that offers no cache.
    DeviceDeclarations declarations(device);
    return layout.GetDeclaration(declarations, defaults, requestedChannels, extra, floatNormalDefaults);
}

namespace
{
// Written field by field into the caller's range: a range returned by value is stored in narrow
// pieces and read back whole by the copy, which waits on every draw.
void WriteSubMeshDrawRange(const SharedMeshGeometry& geometry, uint32_t subMeshIndex, bool tessellating,
    DrawBuffersRange& range)
{
    const SubMesh& subMesh = geometry.m_SubMeshes[subMeshIndex];
    // Without tessellation only quads switch to the triangle copy; with it only strips do, and
    // quads keep their own indices to serve as patches. Triangle lists use their own range in both
    // cases.
    const bool useCopy = tessellating ? subMesh.topology == kPrimitiveTriangleStrip : subMesh.topology == kPrimitiveQuads;
    if (useCopy)
    {
        range.m_Topology = kPrimitiveTriangles;
        range.m_FirstIndexByte = int32_t(subMesh.trianglesFirstByte);
        range.m_IndexCount = int32_t(subMesh.trianglesIndexCount);
    }
    else
    {
        range.m_Topology = subMesh.topology;
        range.m_FirstIndexByte = int32_t(subMesh.firstByte);
        range.m_IndexCount = int32_t(subMesh.indexCount);
    }
    // Indices are used as stored, with no offset added to them.
    range.m_BaseVertex = 0;
    range.m_FirstVertex = int32_t(subMesh.firstVertex);
    range.m_VertexCount = int32_t(subMesh.vertexCount);
    range.m_InstanceCount = 0;
    range.m_FirstInstance = 0;
}
} // namespace

DrawBuffersRange GetSubMeshDrawRange(const SharedMeshGeometry& geometry, uint32_t subMeshIndex, bool tessellating)
{
    DrawBuffersRange range;
    WriteSubMeshDrawRange(geometry, subMeshIndex, tessellating, range);
    return range;
}

bool FillDrawBuffersForSubMesh(GfxDevice& device, const MeshDrawData& data, uint32_t requestedChannels,
    int32_t subMeshIndex, MeshDrawBuffers& out, DrawBuffersRange& range, bool appendOnly)
{
    if (!FillDrawBuffers(device, data, requestedChannels, out, appendOnly, false))
        return false;
    // No null check is needed, since FillDrawBuffers returns true only when the record has a
    // geometry.
    const SharedMeshGeometry& geometry = *data.m_SharedMeshData->m_Geometry;
    const size_t count = geometry.m_SubMeshes.size();
    // This must come before the clamp, whose upper bound would be -1 and so below the lower one.
    // The streams are already filled at this point, but the range is left as it was.
    if (count == 0)
        return false;
    // With three sub-meshes, index 7 becomes 2 and -1 becomes 0. The 64-bit type keeps a negative
    // index negative through the comparison.
    const uint32_t index = uint32_t(std::clamp<int64_t>(subMeshIndex, 0, int64_t(count) - 1));
    // Hull (4) and domain (5) programs draw quads and strips as patches of their own ranges.
    const bool tessellating = device.IsShaderActive(4) || device.IsShaderActive(5);
    WriteSubMeshDrawRange(geometry, index, tessellating, range);
    return true;
}

namespace
{
// Fails without touching the output when the thread has no device or the node carries no draw
// data; otherwise the stream set is built from scratch.
bool GetNodeBuffers(const RenderNode& node, uint32_t channelMask, MeshDrawBuffers& out)
{
    GfxDevice* device = GetGfxDevice();
    if (device == nullptr || node.m_Mesh.m_DrawData == nullptr)
        return false;
    return FillDrawBuffers(*device, *node.m_Mesh.m_DrawData, channelMask, out, false, false);
}

const MeshSubMeshInfo* GetSubMeshes(const SharedMeshData& mesh, uint32_t& count)
{
    // The count is written even when it is zero, and the pointer is then null.
    count = uint32_t(mesh.m_SubMeshes.size());
    return count != 0 ? mesh.m_SubMeshes.data() : nullptr;
}

const MeshVertexDataInfo* GetVertexDataInfo(const SharedMeshData& mesh)
{
    return &mesh.m_VertexData;
}

const uint16_t* GetIndexData(const SharedMeshData& mesh, size_t& byteSize)
{
    const dynamic_array<uint8_t>& indices = mesh.m_Geometry->m_IndexBuffer;
    // The size is in bytes, not indices: 600 bytes are 300 indices of 16 bits.
    byteSize = indices.size();
    return indices.empty() ? nullptr : reinterpret_cast<const uint16_t*>(indices.data());
}

void RetainMesh(SharedMeshData& mesh)
{
    // Holding the view means holding its geometry, so the count is kept there; each call needs a
    // matching ReleaseMesh.
    mesh.m_Geometry->AddRef();
}

void ReleaseMesh(SharedMeshData& mesh)
{
    mesh.m_Geometry->Release();
}

VertexDeclaration* GetDeclaration(const VertexChannelLayout& layout)
{
    GfxDevice* device = GetGfxDevice();
    return device != nullptr ? device->GetVertexDeclaration(layout) : nullptr;
}

// The entries are matched to the table's members by position, so their order has to follow the
// declaration of MeshDrawServices. Being constant with static storage, the table can be handed out
// by address.
constexpr MeshDrawServices kMeshesDrawServices = {GetNodeBuffers, GetSubMeshes, GetVertexDataInfo, GetIndexData,
    RetainMesh, ReleaseMesh, GetBatchOutputLayout, TransformVerticesForBatch, GetDeclaration, ReleaseMeshDrawData,
    TransformVertexRunForBatch, TransformSpriteRunForBatch};

void InstallMeshDrawServices(void*)
{
    SetMeshDrawServices(&kMeshesDrawServices);
}

void RemoveMeshDrawServices(void*)
{
    // Takes the table back at cleanup, so the device layer no longer calls into the meshes code.
    SetMeshDrawServices(nullptr);
}

// Constructing this static object registers the pair of callbacks, so no other code has to call
// them by name.
RegisterRuntimeInitializeAndCleanup s_MeshDrawServicesRegistration(&InstallMeshDrawServices, &RemoveMeshDrawServices, 0);
} // namespace

const MeshDrawServices& GetMeshesDrawServices()
{
    // Returns the table itself, whether or not it is installed at the moment.
    return kMeshesDrawServices;
}
