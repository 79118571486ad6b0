// The batched draw callback of mesh-carrying render nodes: walks a run of queue entries and hands
// each stretch to the cheapest draw that can take it (static batch, dynamic batch, single node).
#include <algorithm>
#include <bit>

#include "Runtime/GfxDevice/Batching/BatchIndices.h"
#include "Runtime/GfxDevice/Interface/GfxDevice.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceRegistry.h"
#include "Runtime/GfxDevice/Batching/InstancingProps.h"
#include "Runtime/GfxDevice/Geometry/DrawBuffersRange.h"
#include "Runtime/GfxDevice/Batching/MeshBatching.h"
#include "Runtime/GfxDevice/Services/MeshDrawServices.h"
#include "Runtime/GfxDevice/RenderNodes/RenderNode.h"

namespace
{
// Nodes that fail this test are stepped over by the walk without a draw. A type value passes when
// it is the mesh renderer's own or lies at or above the first mesh-carrying one.
bool IsMeshCarryingNode(const RenderNode& node)
{
    return node.GetRendererType() == kRendererTypeMesh || node.GetRendererType() >= kRendererTypeFirstMeshCarrying;
}

// What the walk reads of one entry's mesh.
struct BatchCandidate
{
    const RenderNode* m_Node = nullptr;
    SharedMeshData* m_Mesh = nullptr;
    MeshDrawBuffers m_Buffers;
    const MeshSubMeshInfo* m_SubMeshes = nullptr;
    uint32_t m_SubMeshCount = 0;
    const MeshSubMeshInfo* m_SubMesh = nullptr;
    const MeshVertexDataInfo* m_VertexData = nullptr;
    // Set when the mesh's index data can be read on the CPU. A dynamic batch needs this because
    // its workers rewrite the indices; a static batch draws from its shared buffers and does
    // without.
    bool m_HasCpuIndices = false;
};

// False when the node has no mesh the batching can read (it is then drawn alone). The buffers are
// read only `withBuffers`: a node drawn alone reads them again in its own draw, so the head of a
// run reads them once a batch is about to use them (ReadHeadBuffers), and most draws read them once.
bool ReadBatchCandidate(const MeshDrawServices& services, const RenderNode* nodes, const RenderNodeQueueEntry& entry,
    uint32_t channelMask, BatchCandidate& out, bool withBuffers)
{
    out.m_Node = &nodes[entry.m_NodeIndex];
    out.m_Mesh = out.m_Node->m_Mesh.m_SharedMeshData;
    out.m_SubMeshes = nullptr;
    out.m_SubMeshCount = 0;
    out.m_SubMesh = nullptr;
    out.m_VertexData = nullptr;
    out.m_HasCpuIndices = false;
    // With `withBuffers` false the buffers in `out` are not written, so they must not be used
    // before ReadHeadBuffers has filled them.
    if (out.m_Mesh == nullptr || (withBuffers && !services.m_GetBuffers(*out.m_Node, channelMask, out.m_Buffers)))
        return false;
    out.m_SubMeshes = services.m_GetSubMeshes(*out.m_Mesh, out.m_SubMeshCount);
    if (out.m_SubMeshes == nullptr || out.m_SubMeshCount == 0)
        return false;
    // The clamp keeps the pointer inside the array: of 3 sub-meshes, index 7 gives the last one,
    // 2, and a negative index gives 0.
    out.m_SubMesh = &out.m_SubMeshes[ClampSubMeshIndex(static_cast<int32_t>(entry.m_SubMeshIndex), out.m_SubMeshCount)];
    out.m_VertexData = services.m_GetVertexData(*out.m_Mesh);
    size_t indexBytes = 0;
    out.m_HasCpuIndices = services.m_GetIndexData(*out.m_Mesh, indexBytes) != nullptr && indexBytes != 0;
    // Missing CPU indices do not make the read fail. They leave the flag false, and
    // FitsDynamicBatch turns the mesh away later.
    return out.m_VertexData != nullptr;
}

// The head's buffers, read when a batch starts from it; false: the head is drawn alone, as a node
// whose buffers cannot be read always was.
bool ReadHeadBuffers(const MeshDrawServices& services, uint32_t channelMask, BatchCandidate& head)
{
    return services.m_GetBuffers(*head.m_Node, channelMask, head.m_Buffers);
}

// The vertex limit is tested before the product, so the product stays small and cannot wrap. Three
// channels allow the full 300 vertices (3 x 300 = 900), while five allow 180.
bool FitsDynamicBatch(const BatchCandidate& candidate, uint32_t attributeCount)
{
    const uint32_t vertices = candidate.m_SubMesh->m_VertexCount;
    return candidate.m_HasCpuIndices && vertices <= kDynamicBatchMaxVertices &&
        vertices * attributeCount <= kDynamicBatchMaxAttributes && candidate.m_VertexData->m_IsDynamicBatchingLayout;
}

// A mirrored mesh has its triangle winding turned round. Drawn alone, the node hands its transform
// type to the device; a dynamic batch has one identity matrix for all its meshes and no place for
// a per-node flag.
bool HasOddNegativeScale(const RenderNode& node)
{
    return (node.m_RendererData.m_TransformType & kTransformTypeOddNegativeScale) != 0;
}

// Extra vertex streams are looked at for mesh renderers alone, so a node of another mesh-carrying
// type gives false here. Such a node can head a dynamic batch but cannot join one, since followers
// must be mesh renderers.
bool HasAdditionalStreams(const RenderNode& node)
{
    return node.GetRendererType() == kRendererTypeMesh && node.m_Mesh.m_AdditionalVertexStreams != nullptr;
}

// The walk visits the nodes in sort order, which is not their order in memory, and a run holds
// hundreds of them: each one's lines and its draw data would be fetched only when first read,
// one wait after another. The node is fetched some entries ahead of its draw, its draw data
// (found in the node, which has arrived by then) half as far ahead.
constexpr uint32_t kNodePrefetchDistance = 8;
constexpr uint32_t kDrawDataPrefetchDistance = 4;

// The bounds are written as position plus distance, not count minus distance, which would wrap for
// lists shorter than the distance. At position 0 this fetches the node of entry 8 and the draw
// data of entry 4.
void PrefetchAhead(const RenderNode* nodes, const RenderNodeList& list, uint32_t position)
{
    if (position + kNodePrefetchDistance < list.m_Count)
        PrefetchRenderNode(nodes[list.m_Entries[position + kNodePrefetchDistance].m_NodeIndex]);
    if (position + kDrawDataPrefetchDistance < list.m_Count)
    {
        const RenderNode& near = nodes[list.m_Entries[position + kDrawDataPrefetchDistance].m_NodeIndex];
        if (near.m_Mesh.m_DrawData != nullptr)
            __builtin_prefetch(near.m_Mesh.m_DrawData);
    }
}

// The matrix is set first because the callback receives just the node array, an index, the mask
// and the sub-mesh. A node without a callback still changes the device's matrix but draws nothing.
void DrawNodeAlone(const RenderNode* nodes, const RenderNodeQueueEntry& entry, uint32_t channelMask)
{
    const RenderNode& node = nodes[entry.m_NodeIndex];
    SetWorldMatrixAndType(node.m_RendererData.m_WorldMatrix, node.m_RendererData.m_TransformType);
    if (node.m_DrawCallback != nullptr)
        node.m_DrawCallback(nodes, entry.m_NodeIndex, channelMask, static_cast<int32_t>(entry.m_SubMeshIndex));
}
} // namespace

// Returns false when the services, the mesh, its buffers or its sub-meshes are missing. By then
// `buffers` may already have been written, but `range` has not. The instance fields of `range` are
// left to the caller.
bool GetInstancedMeshBuffers(const RenderNode& node, uint32_t channelMask, int32_t subMeshIndex, MeshDrawBuffers& buffers,
    DrawBuffersRange& range)
{
    const MeshDrawServices* services = GetMeshDrawServices();
    if (services == nullptr || node.m_Mesh.m_SharedMeshData == nullptr || !services->m_GetBuffers(node, channelMask, buffers))
        return false;
    uint32_t subMeshCount = 0;
    const MeshSubMeshInfo* subMeshes = services->m_GetSubMeshes(*node.m_Mesh.m_SharedMeshData, subMeshCount);
    if (subMeshes == nullptr || subMeshCount == 0)
        return false;
    const MeshSubMeshInfo& subMesh = subMeshes[ClampSubMeshIndex(subMeshIndex, subMeshCount)];
    range.m_Topology = subMesh.m_Topology;
    range.m_FirstIndexByte = static_cast<int32_t>(subMesh.m_FirstIndexByte);
    range.m_IndexCount = static_cast<int32_t>(subMesh.m_IndexCount);
    range.m_FirstVertex = static_cast<int32_t>(subMesh.m_FirstVertex);
    range.m_VertexCount = static_cast<int32_t>(subMesh.m_VertexCount);
    return true;
}

// A greedy walk: from each head it extends a run until an entry does not fit, draws that run and
// goes on after it. Entries are taken strictly in list order, so batching never changes the order
// of draws. Every branch moves `p` on by at least one.
void RenderMeshNodesBatched(const RenderNode* nodes, const RenderNodeList& list, uint32_t channelMask)
{
    if (list.m_Count == 0)
        return;
    // An instanced list is handed over whole, before the first node's properties are applied or
    // any prefetching is done.
    if (list.m_Instancing != nullptr)
    {
        RenderInstancedBatches(*list.m_Instancing, nodes, list.m_Entries, list.m_Count, channelMask, GetInstancedMeshBuffers);
        return;
    }
    GfxDevice* device = GetGfxDevice();
    if (device == nullptr)
        return;
    // The property block is applied once, from the first node. The walk itself does not apply
    // another node's block, so a batch is drawn with these values and the nodes of a list are
    // expected to agree on them.
    const RenderNode& first = nodes[list.m_Entries[0].m_NodeIndex];
    if (first.m_RendererData.m_CustomProperties != nullptr)
        device->ApplySharedPropertiesToCurrentProgram(*first.m_RendererData.m_CustomProperties);

    // The gap-filled mask serves just to count channels for the dynamic batch limit. The mask
    // given by the caller is the one passed on to the draws.
    const uint32_t filledMask = FillChannelMaskGaps(channelMask);
    const uint32_t attributeCount = static_cast<uint32_t>(std::popcount(filledMask));
    const MeshDrawServices* services = GetMeshDrawServices();

    // PrefetchAhead reaches no nearer than entry p + 8, so the first eight nodes have to be
    // fetched here.
    for (uint32_t ahead = 0; ahead < kNodePrefetchDistance && ahead < list.m_Count; ++ahead)
        PrefetchRenderNode(nodes[list.m_Entries[ahead].m_NodeIndex]);
    uint32_t p = 0;
    while (p < list.m_Count)
    {
        PrefetchAhead(nodes, list, p);
        const RenderNodeQueueEntry& entry = list.m_Entries[p];
        const RenderNode& node = nodes[entry.m_NodeIndex];
        if (!IsMeshCarryingNode(node))
        {
            ++p;
            continue;
        }
        BatchCandidate head;
        if (services == nullptr || !ReadBatchCandidate(*services, nodes, entry, channelMask, head, false))
        {
            DrawNodeAlone(nodes, entry, channelMask);
            ++p;
            continue;
        }
        const MeshSubMeshInfo& subMesh = *head.m_SubMesh;
        const int32_t topology = subMesh.m_Topology;
        const bool strip = topology == kMeshTopologyTriangleStrip;
        // The channels that the pass reads and the head's mesh has. Followers must give the same
        // set, because a batch is drawn with one vertex layout.
        const uint32_t intersection = channelMask & head.m_VertexData->m_ChannelMask;

        if (node.m_RendererData.m_StaticBatchSubMeshCount != 0)
        {
            if (!ReadHeadBuffers(*services, channelMask, head))
            {
                DrawNodeAlone(nodes, entry, channelMask);
                ++p;
                continue;
            }
            // The first strip counts one extra index and each later strip three: strips of 10 and
            // 8 indices count as 11 + 11 = 22.
            uint32_t total = subMesh.m_IndexCount + (strip ? 1u : 0u);
            uint32_t end = p + 1;
            for (; end < list.m_Count; ++end)
            {
                BatchCandidate next;
                const RenderNode& nextNode = nodes[list.m_Entries[end].m_NodeIndex];
                // The batch ID is compared first, so an entry of another batch ends the run before
                // its mesh is read.
                if (nextNode.m_MeshBatchID != node.m_MeshBatchID ||
                    !ReadBatchCandidate(*services, nodes, list.m_Entries[end], channelMask, next, true))
                    break;
                if (next.m_Buffers.m_IndexBuffer != head.m_Buffers.m_IndexBuffer ||
                    (channelMask & next.m_VertexData->m_ChannelMask) != intersection || next.m_SubMesh->m_Topology != topology)
                    break;
                const uint32_t added = next.m_SubMesh->m_IndexCount + (strip ? 3u : 0u);
                // The limit is tested for followers, not for the head. A head above it still goes
                // out, as a run of one.
                if (total + added > kStaticBatchMaxIndices)
                    break;
                total += added;
            }
            // The head's matrix, buffers and sub-mesh table stand for the whole run. A static node
            // with no followers is drawn this way too, not through its callback.
            DrawStaticBatchRanges(head.m_Mesh, head.m_SubMeshes, head.m_SubMeshCount, head.m_Buffers, list.m_Entries + p, end - p,
                channelMask, node.m_RendererData.m_WorldMatrix);
            p = end;
            continue;
        }

        // The head may have at most 31999 indices, while the joined total may reach 32000. Line
        // strips are left out because joining two of them would draw a line between them.
        const bool candidate = list.m_AllowDynamicBatching && subMesh.m_IndexCount + (strip ? 1u : 0u) <= kDynamicBatchMaxIndices - 1 &&
            topology != kMeshTopologyLineStrip && !HasAdditionalStreams(node) && !HasOddNegativeScale(node) &&
            FitsDynamicBatch(head, attributeCount);
        if (candidate)
        {
            BatchChannelFormats formats;
            GetChannelFormats(*head.m_VertexData, formats);
            uint32_t vertexTotal = subMesh.m_VertexCount;
            uint32_t indexTotal = subMesh.m_IndexCount + (strip ? 1u : 0u);
            uint32_t end = p + 1;
            for (; end < list.m_Count; ++end)
            {
                BatchCandidate next;
                const RenderNode& nextNode = nodes[list.m_Entries[end].m_NodeIndex];
                if (nextNode.GetRendererType() != kRendererTypeMesh || HasAdditionalStreams(nextNode) ||
                    !ReadBatchCandidate(*services, nodes, list.m_Entries[end], channelMask, next, true))
                    break;
                const uint32_t nextVertices = next.m_SubMesh->m_VertexCount;
                const uint32_t nextIndices = next.m_SubMesh->m_IndexCount + (strip ? 3u : 0u);
                // FitsDynamicBatch comes before the vertex sum, so at most 300 is added to the
                // total. The sum must stay within 65535 for 16-bit indices: at 65400 vertices,
                // another 300 would give 65700 and end the run.
                if (next.m_SubMesh->m_Topology != topology || !FitsDynamicBatch(next, attributeCount) ||
                    vertexTotal + nextVertices > kDynamicBatchMaxBatchVertices ||
                    indexTotal + nextIndices > kDynamicBatchMaxIndices || next.m_Buffers.m_IndexBuffer == nullptr ||
                    !AreChannelFormatsCompatible(channelMask, *next.m_VertexData, formats) ||
                    (channelMask & next.m_VertexData->m_ChannelMask) != intersection || nextNode.m_RendererData.m_StaticBatchSubMeshCount != 0 ||
                    HasOddNegativeScale(nextNode))
                    break;
                vertexTotal += nextVertices;
                indexTotal += nextIndices;
            }
            // A run of one gains nothing from batching and goes to its own callback. If the head's
            // buffers cannot be read, the head alone is drawn below and its followers are walked
            // again as heads.
            if (end - p >= 2 && ReadHeadBuffers(*services, channelMask, head))
            {
                DrawDynamicBatchWithJobs(nodes, list.m_Entries + p, end - p, channelMask, intersection, formats, topology);
                p = end;
                continue;
            }
        }
        DrawNodeAlone(nodes, entry, channelMask);
        ++p;
    }
}
